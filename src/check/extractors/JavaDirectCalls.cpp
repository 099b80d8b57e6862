// Uses of a Java rule type that need no typed variable: static factories, constructor
// expressions and the chains on them, annotations, statically imported names, imports.
#include "JavaParser.h"
#include "check/extractors/JavaExtractor.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors {

namespace {

using antlr::java::JavaParser;

// Character.isUpperCase / isLowerCase of the first UTF-16 unit: the letter category or
// the Other_Uppercase / Other_Lowercase property (both of the Basic Multilingual Plane).
bool isOtherUppercase(char16_t c) { return (c >= 0x2160 && c <= 0x216F) || (c >= 0x24B6 && c <= 0x24CF); }

bool isOtherLowercase(char16_t c) {
  // Both ends of a range belong to it, so a single character is written as a range with equal
  // ends.
  static constexpr char16_t ranges[][2] = {
      {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x02B0, 0x02B8}, {0x02C0, 0x02C1}, {0x02E0, 0x02E4},
      {0x0345, 0x0345}, {0x037A, 0x037A}, {0x10FC, 0x10FC}, {0x1D2C, 0x1D6A}, {0x1D78, 0x1D78},
      {0x1D9B, 0x1DBF}, {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2170, 0x217F},
      {0x24D0, 0x24E9}, {0x2C7C, 0x2C7D}, {0xA69C, 0xA69D}, {0xA770, 0xA770}, {0xA7F8, 0xA7F9},
      {0xAB5C, 0xAB5F}};
  for (const auto& range : ranges) {
    if (c >= range[0] && c <= range[1]) return true;
  }
  return false;
}

// Empty text gives no unit, and both case tests below then answer false.
std::optional<char16_t> firstUnit(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::u16string units = platform::toUtf16(text);
  if (units.empty()) return std::nullopt;
  return units[0];
}

bool startsUpperCase(const std::string& text) {
  auto c = firstUnit(text);
  // A character beyond the Basic Multilingual Plane takes two units, and the first alone is a
  // surrogate without a case. A name that opens with one therefore counts as neither upper nor
  // lower case.
  if (!c || (*c >= 0xD800 && *c <= 0xDFFF)) return false;
  return platform::generalCategory(*c) == 1 || isOtherUppercase(*c);
}

bool startsLowerCase(const std::string& text) {
  auto c = firstUnit(text);
  if (!c || (*c >= 0xD800 && *c <= 0xDFFF)) return false;
  return platform::generalCategory(*c) == 2 || isOtherLowercase(*c);
}

// The name names the rule's class: itself, fully qualified, or through any qualifier.
bool namesClass(const std::string& name, const std::string& type, const std::string& shortName) {
  // The dot in the suffix test keeps longer names out: for `Foo`, the name `a.Foo` passes and
  // `BigFoo` does not. isTypeMatch is wider and accepts both.
  return name == shortName || name == type || name.ends_with("." + shortName);
}

// The member a member reference ends in: a call, a field or constant, a generic call.
const antlr4::ParserRuleContext* memberOf(JavaParser::MemberReferenceExpressionContext* reference) {
  // The result points into the tree and is null when none of the three forms has an identifier;
  // the caller then reports nothing.
  if (auto* call = reference->methodCall(); call && call->identifier()) return call->identifier();
  if (reference->identifier()) return reference->identifier();
  if (auto* generic = reference->explicitGenericInvocation()) {
    auto* suffix = generic->explicitGenericInvocationSuffix();
    if (suffix && suffix->identifier()) return suffix->identifier();
  }
  return nullptr;
}

// A static import of any class of the rule's package brings the name in.
bool staticallyImported(const JavaExtractor::ImportTable& imports, const std::string& packageName,
                        const std::string& name) {
  // The closing dot stops the match at a package boundary: for package `a.b`, the import
  // `a.b.X.of` brings in `of`, while `a.bc.X.of` does not count.
  std::string packagePrefix = packageName + ".";
  for (const std::string& single : imports.staticSingleNames) {
    if (single.starts_with(packagePrefix) && single.ends_with("." + name)) return true;
  }
  // A wildcard does not tell which names it brings in, so one root under the package accepts
  // whatever name is asked about.
  for (const std::string& root : imports.staticWildcardRoots) {
    if (root.starts_with(packagePrefix)) return true;
  }
  return false;
}

bool importUnder(const std::string& qualified, const std::string& type) {
  // The type may be a comma-separated list, and one fitting piece is enough. With `a.b,c.d`, the
  // import `c.d.E` passes by the second piece, but `c.dx.E` fails because the piece must be
  // followed by a dot.
  for (const std::string& piece : platform::splitLiteral(type, ",")) {
    if (qualified == piece || qualified.starts_with(piece + ".")) return true;
  }
  return false;
}

}  // namespace

bool JavaExtractor::rootsAtMatchingStaticFactory(antlr4::ParserRuleContext* receiver, const std::string& type,
                                                 const std::string& shortName) {
  // A bare `Foo` is no member reference and is left to the caller's own comparison. What passes
  // here is a longer chain such as `Foo.builder().name()`, whose text begins with `Foo.`; a null
  // receiver fails the cast.
  if (!dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(receiver)) return false;
  std::string text = ParserUtils::text(receiver);
  return text.starts_with(shortName + ".") || text.starts_with(type + ".");
}

bool JavaExtractor::rootsAtMatchingConstructor(antlr4::ParserRuleContext* receiver, const std::string& type,
                                               const std::string& shortName) {
  // Steps down the receivers to the start of the chain: from `new Foo().a().b()` it passes `.b()`
  // and `.a()` and lands on the creation. A chain that starts with anything else fails the cast
  // after the loop.
  antlr4::ParserRuleContext* node = receiver;
  while (auto* reference = dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(node)) {
    if (!reference->expression()) break;
    node = reference->expression();
  }
  auto* creation = dynamic_cast<JavaParser::ObjectCreationExpressionContext*>(node);
  if (!creation || !creation->creator() || !creation->creator()->createdName()) return false;
  return isTypeMatch(ParserUtils::text(creation->creator()->createdName()), type, shortName);
}

// Hands classify to ParserUtils::flatten, which joins what it gives for the tree's nodes. A node
// yields one usage at most, but a chain can yield several: in `Foo.a().b()` the inner reference
// reports `a` and the outer one `b`.
platform::Seq<IdentifierUsageInfo> JavaExtractor::extractDirectCalls(const std::string& sourceFile, const Node& tree,
                                                                     const std::string& type,
                                                                     const std::string& shortName,
                                                                     const std::string& packageName,
                                                                     std::shared_ptr<const ImportTable> imports) {
  // The two flags open different branches: classRule the statically imported names, packageRule
  // the import declarations. `Foo` sets the first and `http` the second; a comma in the type sets
  // packageRule whatever the case of shortName, so both can hold.
  const bool classRule = startsUpperCase(shortName);
  const bool packageRule = type.find(',') != std::string::npos || startsLowerCase(shortName);
  // Everything is captured by value, here and in classify, so neither lambda depends on the
  // lifetime of the caller's arguments.
  auto usage = [sourceFile, type, shortName](const Text& member, const Node& context, const Node& definition) {
    return platform::Seq<IdentifierUsageInfo>::single(IdentifierUsageInfo(
        sourceFile, Identifier(sourceFile, type, shortName, definition), member, context));
  };
  auto classify = [=](const Node& node) -> platform::Seq<IdentifierUsageInfo> {
    antlr4::ParserRuleContext* raw = node.get();
    if (auto* reference = dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(raw)) {
      auto* receiver = reference->expression();
      std::string r = receiver ? ParserUtils::text(receiver) : "";
      bool matches = r == shortName || r == type || r.ends_with("." + shortName) ||
                     rootsAtMatchingConstructor(receiver, type, shortName) ||
                     rootsAtMatchingStaticFactory(receiver, type, shortName);
      if (!matches) return {};
      auto* member = memberOf(reference);
      if (!member) return {};
      // The receiver becomes the identifier's definition. When it is itself a member reference, as
      // in a longer chain, getScope() therefore answers LOCAL.
      return usage(ParserUtils::text(member), node, nodeOf(node, receiver));
    }
    if (auto* call = dynamic_cast<JavaParser::MethodCallExpressionContext*>(raw)) {
      // A call without a receiver says nothing about its class, so the file's static imports must
      // vouch for the name; without an import table nothing is reported.
      if (!classRule || !imports || !call->methodCall() || !call->methodCall()->identifier()) return {};
      std::string name = ParserUtils::text(call->methodCall()->identifier());
      if (!staticallyImported(*imports, packageName, name)) return {};
      return usage(name, node, node);
    }
    if (auto* identifier = dynamic_cast<JavaParser::IdentifierContext*>(raw)) {
      auto* primary = dynamic_cast<JavaParser::PrimaryContext*>(identifier->parent);
      // An identifier counts only directly under a primary, where it stands as an expression. A
      // declared variable's name or the member after a dot has another parent and is passed over.
      if (!primary || !classRule || !imports) return {};
      std::string name = ParserUtils::text(identifier);
      if (!staticallyImported(*imports, packageName, name)) return {};
      Node parent = nodeOf(node, primary);
      return usage(name, parent, parent);
    }
    if (auto* creation = dynamic_cast<JavaParser::ObjectCreationExpressionContext*>(raw)) {
      auto* creator = creation->creator();
      if (!creator || !creator->createdName()) return {};
      if (!namesClass(ParserUtils::text(creator->createdName()), type, shortName)) return {};
      // The creator is reported, not the whole `new` expression. Calls chained on the new object
      // are reported separately by the member reference branch.
      Node context = nodeOf(node, creator);
      return usage(shortName, context, context);
    }
    if (auto* annotation = dynamic_cast<JavaParser::AnnotationContext*>(raw)) {
      std::string name = annotation->qualifiedName() ? ParserUtils::text(annotation->qualifiedName()) : "";
      if (!namesClass(name, type, shortName)) return {};
      return usage(shortName, node, node);
    }
    if (auto* declaration = dynamic_cast<JavaParser::ImportDeclarationContext*>(raw)) {
      if (!packageRule) return {};
      std::string name = declaration->qualifiedName() ? ParserUtils::text(declaration->qualifiedName()) : "";
      if (!importUnder(name, type)) return {};
      return usage(shortName, node, node);
    }
    return {};
  };
  return ParserUtils::flatten<IdentifierUsageInfo>(tree, classify);
}

}  // namespace tolvane::check::extractors
