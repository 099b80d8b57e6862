// Uses of a Java rule type that need no typed variable: static factories, constructor
// expressions and the chains on them, annotations, statically imported names, imports.
#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <typeinfo>
#include <unordered_map>

#include "JavaParser.h"
#include "check/antlr/SlimTokens.h"
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaFileFacts.h"
#include "check/extractors/java/JavaTreeIndex.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::java {

namespace {

using antlr::java::JavaParser;
using antlr4::tree::ParseTree;

// Bounded views of node texts, per tree. The chain tests read only the first or last
// few characters of a receiver, whose whole text grows with the chain: reading it whole
// for every link of a long chain would cost the square of the chain's length.
class TreeTexts {
 public:
  // With `leaves`, counts the tree's leaves there.
  explicit TreeTexts(ParseTree* root, LeafDigest* leaves = nullptr) {
    struct Frame {
      ParseTree* node;
      std::size_t next;
    };
    // A rule node's leaves are those between its first and last token. Error recovery
    // can break that (a conjured token has no index, a node may lack a last token); such
    // a tree keeps each node's range in a map instead.
    bool byTokens = true;
    // Leaves that are consecutive slim tokens of one file are read from there, with no
    // list of their own.
    bool consecutive = true;
    std::optional<std::size_t> firstPosition;
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.node->children.size()) {
        stack.pop_back();
        continue;
      }
      ParseTree* child = top.node->children[top.next++];
      NodeClass kind = nodeClass(child);
      if (kind == NodeClass::TERMINAL) {
        auto* leaf = static_cast<antlr4::tree::TerminalNode*>(child);
        if (leaves) leaves->add(leaf->getSymbol()->getTokenIndex(), leaf->getSymbol()->getType());
        if (consecutive) {
          const auto* slim = typeid(*leaf) == typeid(antlr::SlimLeaf) ? static_cast<const antlr::SlimLeaf*>(leaf) : nullptr;
          std::optional<std::size_t> position = slim ? slim->position() : std::nullopt;
          if (!position || (run_ && &slim->file() != &run_->file())) {
            consecutive = false;
          } else if (!run_) {
            run_ = slim;
            firstPosition = position;
          } else if (*position != *firstPosition + leaves_.size()) {
            consecutive = false;
          }
        }
        std::size_t index = leaf->getSymbol()->getTokenIndex();
        if (index >= UINT32_MAX || (!leafTokens_.empty() && index <= leafTokens_.back())) byTokens = false;
        leaves_.push_back(leaf);
        leafTokens_.push_back(static_cast<std::uint32_t>(index));
      } else {
        auto* rule = kind == NodeClass::OTHER ? nullptr : static_cast<antlr4::ParserRuleContext*>(child);
        if (!rule || !rule->start || !rule->stop) byTokens = false;
        stack.push_back({child, 0});
      }
    }
    if (auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(root); !rule || !rule->start || !rule->stop) {
      byTokens = false;
    }
    if (byTokens && consecutive) {
      runLength_ = leaves_.size();
      std::vector<antlr4::tree::TerminalNode*>().swap(leaves_);
      std::vector<std::uint32_t>().swap(leafTokens_);
      return;
    }
    run_ = nullptr;
    if (byTokens) {
      leaves_.shrink_to_fit();
      leafTokens_.shrink_to_fit();
      return;
    }
    leafTokens_.clear();
    leafTokens_.shrink_to_fit();
    std::size_t leafCount = 0;
    stack.push_back({root, 0});
    ranges_[root].first = 0;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.node->children.size()) {
        ranges_[top.node].second = leafCount;
        stack.pop_back();
        continue;
      }
      ParseTree* child = top.node->children[top.next++];
      if (nodeClass(child) == NodeClass::TERMINAL) {
        ++leafCount;
      } else {
        ranges_[child].first = leafCount;
        stack.push_back({child, 0});
      }
    }
  }

  // The node's text, or at least its first `length` bytes of it.
  std::string prefix(const ParseTree* node, std::size_t length) const {
    auto [first, end] = range(node);
    std::string out;
    for (std::size_t i = first; i < end && out.size() < length; ++i) out += leafText(i);
    return out;
  }

  // The node's text, or at least its last `length` bytes of it.
  std::string suffix(const ParseTree* node, std::size_t length) const {
    auto [first, end] = range(node);
    std::string out;
    for (std::size_t i = end; i > first && out.size() < length; --i) out.insert(0, leafText(i - 1));
    return out;
  }

  // The node's first (or last) tokens up to at least `length` bytes, and whether they are all of it.
  std::pair<std::string, bool> boundedPrefix(const ParseTree* node, std::size_t length) const {
    auto [first, end] = range(node);
    std::string out;
    std::size_t i = first;
    for (; i < end && out.size() < length; ++i) out += leafText(i);
    return {std::move(out), i == end};
  }
  std::pair<std::string, bool> boundedSuffix(const ParseTree* node, std::size_t length) const {
    auto [first, end] = range(node);
    std::string out;
    std::size_t i = end;
    for (; i > first && out.size() < length; --i) out.insert(0, leafText(i - 1));
    return {std::move(out), i == first};
  }

  // The byte length of the node's whole text.
  std::size_t length(const ParseTree* node) {
    if (ends_.empty()) {
      std::size_t leaves = run_ ? runLength_ : leaves_.size();
      ends_.reserve(leaves);
      std::size_t total = 0;
      for (std::size_t i = 0; i < leaves; ++i) ends_.push_back(total += leafText(i).size());
    }
    auto [first, end] = range(node);
    if (first >= end) return 0;
    return ends_[end - 1] - (first == 0 ? 0 : ends_[first - 1]);
  }

  bool equals(const ParseTree* node, const std::string& text) const { return prefix(node, text.size() + 1) == text; }
  bool startsWith(const ParseTree* node, const std::string& text) const {
    return prefix(node, text.size()).starts_with(text);
  }
  bool endsWith(const ParseTree* node, const std::string& text) const {
    return suffix(node, text.size()).ends_with(text);
  }

  // What a chain of member references stands on: the receiver of its innermost link
  // (or that link itself when it has no receiver). Remembered for every link walked.
  antlr4::ParserRuleContext* chainRoot(antlr4::ParserRuleContext* node) {
    std::vector<antlr4::ParserRuleContext*> path;
    antlr4::ParserRuleContext* current = node;
    antlr4::ParserRuleContext* root = nullptr;
    while (true) {
      auto known = roots_.find(current);
      if (known != roots_.end()) {
        root = known->second;
        break;
      }
      auto* reference = dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(current);
      if (!reference || !reference->expression()) {
        root = current;
        break;
      }
      path.push_back(current);
      current = reference->expression();
    }
    for (auto* link : path) roots_[link] = root;
    return root;
  }

 private:
  std::string leafText(std::size_t i) const { return run_ ? run_[i].getText() : leaves_[i]->getText(); }

  // [first, end) of the node's leaves.
  std::pair<std::size_t, std::size_t> range(const ParseTree* node) const {
    if (run_) {
      auto* rule = dynamic_cast<const antlr4::ParserRuleContext*>(node);
      if (!rule || !rule->start || !rule->stop) return {0, 0};
      const antlr::SlimLeaf* end = run_ + runLength_;
      auto first = std::lower_bound(run_, end, rule->start->getTokenIndex(),
                                    [](const antlr::SlimLeaf& leaf, std::size_t token) { return leaf.getTokenIndex() < token; });
      auto last = std::upper_bound(first, end, rule->stop->getTokenIndex(),
                                   [](std::size_t token, const antlr::SlimLeaf& leaf) { return token < leaf.getTokenIndex(); });
      return {static_cast<std::size_t>(first - run_), static_cast<std::size_t>(last - run_)};
    }
    if (leafTokens_.empty() && !leaves_.empty()) {
      auto it = ranges_.find(node);
      return it == ranges_.end() ? std::pair<std::size_t, std::size_t>{0, 0} : it->second;
    }
    auto* rule = dynamic_cast<const antlr4::ParserRuleContext*>(node);
    if (!rule || !rule->start || !rule->stop) return {0, 0};
    auto first = std::lower_bound(leafTokens_.begin(), leafTokens_.end(), rule->start->getTokenIndex(),
                                  [](std::uint32_t leaf, std::size_t token) { return leaf < token; });
    auto end = std::upper_bound(first, leafTokens_.end(), rule->stop->getTokenIndex(),
                                [](std::size_t token, std::uint32_t leaf) { return token < leaf; });
    return {static_cast<std::size_t>(first - leafTokens_.begin()), static_cast<std::size_t>(end - leafTokens_.begin())};
  }

  const antlr::SlimLeaf* run_ = nullptr;  // the leaves, when they are consecutive slim tokens
  std::size_t runLength_ = 0;
  std::vector<antlr4::tree::TerminalNode*> leaves_;
  std::vector<std::uint32_t> leafTokens_;  // the leaves' token indexes, rising; empty when ranges_ is used
  std::unordered_map<const ParseTree*, std::pair<std::size_t, std::size_t>> ranges_;
  std::unordered_map<const ParseTree*, antlr4::ParserRuleContext*> roots_;
  std::vector<std::size_t> ends_;  // where each leaf's text ends in the leaves' texts end to end
};

// What the chain tests read of a receiver, the same for every rule: the length of its
// text, the text cut to a few bytes at either end, and the type its chain is built on
// when that is a constructor; texts as pieces of the views' pool.
struct ReceiverView {
  static constexpr std::size_t kHeadBound = 128;
  static constexpr std::size_t kTailBound = 64;
  JavaTreeIndex::Piece head, tail, constructed;
  std::uint32_t length = 0;
  bool isReference = false;
  TokenSpan span;  // the receiver's, which a usage on it names as its definition
};

}  // namespace

// Kept for the whole scan, with no tree: a few fixed-size records and one pool of texts.
struct JavaTreeViews {
  // The views of the member references with a receiver, and each direct candidate's
  // view among them (kNoView for one without).
  static constexpr std::uint32_t kNoView = UINT32_MAX;
  std::vector<ReceiverView> receivers;
  std::vector<std::uint32_t> viewOf;
  // The direct candidates that a static import cannot name (all but method calls and
  // plain identifiers), in order: most rules' packages have no static import in a file.
  std::vector<std::uint32_t> unnamed;
  std::string pool;
  // Per direct candidate, the span of the node a use there is reported on: the candidate's
  // own, its parent's for an identifier, its creator's for a creation. A file without
  // static imports reports on no method call or plain identifier: only the unnamed
  // candidates' are kept, in their order.
  std::vector<TokenSpan> contexts;

  const TokenSpan& contextOf(std::size_t candidate) const {
    if (contexts.size() == viewOf.size()) return contexts[candidate];
    auto at = std::lower_bound(unnamed.begin(), unnamed.end(), candidate);
    static const TokenSpan absent;
    if (at == unnamed.end() || *at != candidate) return absent;
    return contexts[static_cast<std::size_t>(at - unnamed.begin())];
  }

  std::string_view text(const JavaTreeIndex::Piece& piece) const {
    return std::string_view(pool).substr(piece.offset, piece.length);
  }
};

const TokenSpan& contextSpan(const JavaTreeViews& views, std::size_t candidate) { return views.contextOf(candidate); }

std::shared_ptr<JavaTreeViews> buildTreeViews(const Node& tree, const JavaTreeIndex& index, LeafDigest& leaves,
                                              bool staticImports) {
  auto made = std::make_shared<JavaTreeViews>();
  JavaTreeViews& views = *made;
  TreeTexts texts(tree.get(), &leaves);
  // The receivers of one chain share their first tokens: equal texts share a piece.
  std::unordered_map<std::string, JavaTreeIndex::Piece> kept;
  auto keep = [&](std::string text) {
    auto [at, fresh] = kept.try_emplace(std::move(text));
    if (fresh) {
      if (views.pool.size() + at->first.size() >= UINT32_MAX) throw platform::illegalState("a file too large to index");
      at->second = {static_cast<std::uint32_t>(views.pool.size()), static_cast<std::uint32_t>(at->first.size())};
      views.pool += at->first;
    }
    return at->second;
  };
  views.viewOf.assign(index.directCandidates().size(), JavaTreeViews::kNoView);
  for (std::size_t i = 0; i < views.viewOf.size(); ++i) {
    const JavaTreeIndex::Entry& candidate = index.candidate(i);
    auto* node = static_cast<antlr4::ParserRuleContext*>(candidate.node);
    const bool named =
        candidate.kind == JavaTreeIndex::Kind::MethodCall || candidate.kind == JavaTreeIndex::Kind::Identifier;
    if (!named) views.unnamed.push_back(static_cast<std::uint32_t>(i));
    if (candidate.kind == JavaTreeIndex::Kind::Identifier) {
      if (staticImports) views.contexts.push_back(TokenSpan::of(static_cast<antlr4::ParserRuleContext*>(node->parent)));
    } else if (candidate.kind == JavaTreeIndex::Kind::ObjectCreation) {
      views.contexts.push_back(TokenSpan::of(index.creation(candidate).creator));
    } else if (!named || staticImports) {
      views.contexts.push_back(TokenSpan::of(node));
    }
    if (candidate.kind != JavaTreeIndex::Kind::MemberReference) continue;
    antlr4::ParserRuleContext* receiver = index.reference(candidate).receiver;
    if (!receiver) continue;
    views.viewOf[i] = static_cast<std::uint32_t>(views.receivers.size());
    ReceiverView& view = views.receivers.emplace_back();
    auto [head, headWhole] = texts.boundedPrefix(receiver, ReceiverView::kHeadBound);
    view.length = static_cast<std::uint32_t>(headWhole ? head.size() : texts.length(receiver));
    view.head = keep(std::move(head));
    view.tail = headWhole ? view.head : keep(texts.boundedSuffix(receiver, ReceiverView::kTailBound).first);
    view.isReference = index.reference(candidate).receiverIsReference;
    view.span = TokenSpan::of(receiver);
    auto* creation = dynamic_cast<JavaParser::ObjectCreationExpressionContext*>(texts.chainRoot(receiver));
    if (creation && creation->creator() && creation->creator()->createdName()) {
      view.constructed = keep(ParserUtils::text(creation->creator()->createdName()));
    }
  }
  views.receivers.shrink_to_fit();
  views.unnamed.shrink_to_fit();
  views.contexts.shrink_to_fit();
  views.pool.shrink_to_fit();
  return made;
}

void JavaExtractor::prepareTree(const Node& tree) {
  if (tree) JavaFileFacts::of(tree);
}

namespace {

// The chain tests on a receiver's view. The head and the tail together are the whole
// text when they overlap or meet; only a longer text is read from the tree, made on
// demand, or, on the facts alone, from the file's tokens.
class ViewTests {
 public:
  ViewTests(const JavaTreeViews& views, const Node& tree, JavaFileFacts& facts)
      : views_(views), tree_(tree), facts_(facts) {}

  bool equals(const ReceiverView& view, ParseTree* receiver, const std::string& text) {
    if (text.size() != view.length) return false;
    if (auto whole = wholeText(view)) return *whole == text;
    if (!tree_) return facts_.spanText(view.span) == text;
    return texts().equals(receiver, text);
  }

  bool startsWith(const ReceiverView& view, ParseTree* receiver, const std::string& text) {
    std::string_view head = views_.text(view.head);
    if (text.size() <= head.size()) return head.starts_with(text);
    if (text.size() > view.length) return false;
    if (auto whole = wholeText(view)) return whole->starts_with(text);
    if (!tree_) return facts_.spanText(view.span).starts_with(text);
    return texts().startsWith(receiver, text);
  }

  bool endsWith(const ReceiverView& view, ParseTree* receiver, const std::string& text) {
    std::string_view tail = views_.text(view.tail);
    if (text.size() <= tail.size()) return tail.ends_with(text);
    if (text.size() > view.length) return false;
    if (auto whole = wholeText(view)) return whole->ends_with(text);
    if (!tree_) return facts_.spanText(view.span).ends_with(text);
    return texts().endsWith(receiver, text);
  }

 private:
  std::optional<std::string> wholeText(const ReceiverView& view) const {
    std::string_view head = views_.text(view.head), tail = views_.text(view.tail);
    if (head.size() + tail.size() < view.length) return std::nullopt;
    std::string whole(head);
    whole += tail.substr(head.size() + tail.size() - view.length);
    return whole;
  }

  TreeTexts& texts() {
    if (!texts_) texts_.emplace(tree_.get());
    return *texts_;
  }

  const JavaTreeViews& views_;
  const Node& tree_;
  JavaFileFacts& facts_;
  std::optional<TreeTexts> texts_;
};

ParseTree* rootOf(ParseTree* node) {
  while (node->parent) node = node->parent;
  return node;
}

bool staticFactoryRoot(TreeTexts& texts, antlr4::ParserRuleContext* receiver, const std::string& type,
                       const std::string& shortName) {
  if (!dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(receiver)) return false;
  return texts.startsWith(receiver, shortName + ".") || texts.startsWith(receiver, type + ".");
}

bool constructorRoot(TreeTexts& texts, antlr4::ParserRuleContext* receiver, const std::string& type,
                     const std::string& shortName) {
  if (!receiver) return false;
  auto* creation = dynamic_cast<JavaParser::ObjectCreationExpressionContext*>(texts.chainRoot(receiver));
  if (!creation || !creation->creator() || !creation->creator()->createdName()) return false;
  return JavaExtractor::isTypeMatch(ParserUtils::text(creation->creator()->createdName()), type, shortName);
}

// Character.isUpperCase / isLowerCase of the first UTF-16 unit: the letter category or
// the Other_Uppercase / Other_Lowercase property (both of the Basic Multilingual Plane).
bool isOtherUppercase(char16_t c) { return (c >= 0x2160 && c <= 0x216F) || (c >= 0x24B6 && c <= 0x24CF); }

bool isOtherLowercase(char16_t c) {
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

std::optional<char16_t> firstUnit(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::u16string units = platform::toUtf16(text);
  if (units.empty()) return std::nullopt;
  return units[0];
}

bool startsUpperCase(const std::string& text) {
  auto c = firstUnit(text);
  if (!c || (*c >= 0xD800 && *c <= 0xDFFF)) return false;
  return platform::generalCategory(*c) == 1 || isOtherUppercase(*c);
}

bool startsLowerCase(const std::string& text) {
  auto c = firstUnit(text);
  if (!c || (*c >= 0xD800 && *c <= 0xDFFF)) return false;
  return platform::generalCategory(*c) == 2 || isOtherLowercase(*c);
}

// The name names the rule's class: itself, fully qualified, or through any qualifier.
bool namesClass(std::string_view name, const std::string& type, const std::string& shortName) {
  return name == shortName || name == type || name.ends_with("." + shortName);
}

// The file's static imports of any class of the rule's package, which bring names in.
struct StaticImports {
  bool wildcard = false;              // a wildcard brings every name
  std::vector<std::string> singles;  // single imports, each bringing its last name

  StaticImports(const JavaExtractor::ImportTable* imports, const std::string& packageName) {
    if (!imports) return;
    std::string packagePrefix = packageName + ".";
    for (const std::string& single : imports->staticSingleNames) {
      if (single.starts_with(packagePrefix)) singles.push_back(single);
    }
    for (const std::string& root : imports->staticWildcardRoots) {
      if (root.starts_with(packagePrefix)) wildcard = true;
    }
  }

  bool none() const { return !wildcard && singles.empty(); }

  bool bring(std::string_view name) const {
    for (const std::string& single : singles) {
      if (single.size() > name.size() && single.ends_with(name) && single[single.size() - name.size() - 1] == '.') {
        return true;
      }
    }
    return wildcard;
  }
};

bool importUnder(std::string_view qualified, const std::string& type) {
  for (const std::string& piece : platform::splitLiteral(type, ",")) {
    if (qualified == piece || qualified.starts_with(piece + ".")) return true;
  }
  return false;
}

}  // namespace

bool JavaExtractor::rootsAtMatchingStaticFactory(antlr4::ParserRuleContext* receiver, const std::string& type,
                                                 const std::string& shortName) {
  if (!receiver) return false;
  TreeTexts texts(rootOf(receiver));
  return staticFactoryRoot(texts, receiver, type, shortName);
}

bool JavaExtractor::rootsAtMatchingConstructor(antlr4::ParserRuleContext* receiver, const std::string& type,
                                               const std::string& shortName) {
  if (!receiver) return false;
  TreeTexts texts(rootOf(receiver));
  return constructorRoot(texts, receiver, type, shortName);
}

platform::Seq<IdentifierUsageInfo> JavaExtractor::extractDirectCalls(const std::string& sourceFile, const Node& tree,
                                                                     const std::string& type,
                                                                     const std::string& shortName,
                                                                     const std::string& packageName,
                                                                     std::shared_ptr<const ImportTable> imports) {
  if (!tree) return platform::Seq<IdentifierUsageInfo>::empty();
  return extractDirectCalls(sourceFile, tree, *JavaFileFacts::of(tree), type, shortName, packageName,
                            std::move(imports), UsageDemand{});
}

platform::Seq<IdentifierUsageInfo> JavaExtractor::extractDirectCalls(const std::string& sourceFile, const Node& tree,
                                                                     JavaFileFacts& facts, const std::string& type,
                                                                     const std::string& shortName,
                                                                     const std::string& packageName,
                                                                     std::shared_ptr<const ImportTable> imports,
                                                                     const UsageDemand& demand) {
  const bool classRule = startsUpperCase(shortName);
  const bool packageRule = type.find(',') != std::string::npos || startsLowerCase(shortName);
  JavaTreeViews& views = facts.views();
  ViewTests tests(views, tree, facts);
  const JavaTreeIndex& index = facts.index();
  const std::string dotShortName = "." + shortName;
  const std::string shortNameDot = shortName + ".";
  const std::string typeDot = type + ".";
  const StaticImports statics(classRule ? imports.get() : nullptr, packageName);
  std::vector<IdentifierUsageInfo> found;
  auto add = [&](const Text& member, const Node& context, const Node& definition) {
    found.emplace_back(sourceFile, Identifier(sourceFile, type, shortName, definition), member, context);
  };
  // A use whose member the rule drops needs no node.
  auto wanted = [&](std::string_view member) {
    return !demand.memberPrefix || member.starts_with(*demand.memberPrefix);
  };
  // A node of the tree, or on the facts alone one made from the file's tokens where such a
  // node serves the rule.
  auto nodeAt = [&](antlr4::ParserRuleContext* raw, const TokenSpan& span) {
    if (tree) return nodeOf(tree, raw);
    if (!demand.keptNodesServe) throw JavaFileFacts::TreeNeeded{};
    return facts.keptNode(span);
  };
  auto visit = [&](std::size_t i) {
    const JavaTreeIndex::Entry& entry = index.candidate(i);
    // On the facts alone the index's nodes are gone with their tree: not even a cast reads them.
    auto* raw = tree ? static_cast<antlr4::ParserRuleContext*>(entry.node) : nullptr;
    auto node = [&] { return nodeAt(raw, views.contextOf(i)); };
    switch (entry.kind) {
      case JavaTreeIndex::Kind::MemberReference: {
        const auto& reference = index.reference(entry);
        auto* receiver = reference.receiver;
        bool matches = shortName.empty() || type.empty();
        if (receiver) {
          const ReceiverView& view = views.receivers[views.viewOf[i]];
          matches = tests.equals(view, receiver, shortName) || tests.equals(view, receiver, type) ||
                    tests.endsWith(view, receiver, dotShortName) ||
                    (view.constructed.length != JavaTreeIndex::Piece::kAbsent &&
                     isTypeMatch(std::string(views.text(view.constructed)), type, shortName)) ||
                    (view.isReference &&
                     (tests.startsWith(view, receiver, shortNameDot) || tests.startsWith(view, receiver, typeDot)));
        }
        if (!matches) break;
        auto member = index.text(reference.callFirst);
        if (!member || !wanted(*member)) break;
        Node context = node();
        add(std::string(*member), context, receiver ? nodeAt(receiver, views.receivers[views.viewOf[i]].span) : Node());
        break;
      }
      case JavaTreeIndex::Kind::MethodCall: {
        auto name = index.text(index.name(entry).text);
        if (!name || !statics.bring(*name) || !wanted(*name)) break;
        Node context = node();
        add(std::string(*name), context, context);
        break;
      }
      case JavaTreeIndex::Kind::Identifier: {
        auto name = index.text(index.name(entry).text);
        if (!name || !statics.bring(*name) || !wanted(*name)) break;
        // The parent's node; made without the tree from the span kept for it.
        Node parent = tree ? nodeOf(tree, static_cast<antlr4::ParserRuleContext*>(raw->parent)) : node();
        add(std::string(*name), parent, parent);
        break;
      }
      case JavaTreeIndex::Kind::ObjectCreation: {
        const auto& creation = index.creation(entry);
        auto created = index.text(creation.createdName);
        if (!created || !namesClass(*created, type, shortName) || !wanted(shortName)) break;
        Node context = nodeAt(creation.creator, views.contextOf(i));
        add(shortName, context, context);
        break;
      }
      case JavaTreeIndex::Kind::Annotation:
        if (namesClass(*index.text(index.name(entry).text), type, shortName) && wanted(shortName)) {
          Node context = node();
          add(shortName, context, context);
        }
        break;
      case JavaTreeIndex::Kind::Import:
        if (packageRule && importUnder(*index.text(index.name(entry).text), type) && wanted(shortName)) {
          // The gates' matches are kept to the end of the scan: their node holds no tree.
          Node declaration = facts.importNode(tree, i);
          add(shortName, declaration, declaration);
        }
        break;
      default:
        break;
    }
  };
  if (statics.none()) {
    for (std::uint32_t i : views.unnamed) visit(i);
  } else {
    for (std::size_t i = 0; i < index.directCandidates().size(); ++i) visit(i);
  }
  return platform::Seq<IdentifierUsageInfo>::of(std::move(found));
}

}  // namespace tolvane::check::extractors::java
