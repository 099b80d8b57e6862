// Exports, the export bridge and the values that cross into other files.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "check/extractors/BridgeChecks.h"
#include "check/extractors/ParseAhead.h"
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"
#include "check/managers/ProjectManager.h"
#include "check/storage/InMemoryCellGrid.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

namespace {

// Prefixes of keys in the capture store. The type is appended to the two seed keys; the bridge key
// takes file, name and stored type. The first key holds the growing list of seeds, while the other
// two hold an empty list whose mere presence means that the work was begun.
const std::string kSeedsKey = "__crossfile_root_seeds__:javascript:";
const std::string kSeedsDoneKey = "__crossfile_root_seeds__:javascript:done:";
const std::string kBridgeKey = "__da2210_processExports__:";

storage::InMemoryCellGrid& cellGrid() {
  static storage::InMemoryCellGrid grid("tolvane_cells", true);
  return grid;
}

// The state vector of an exported binding: the call of its name on its type. The grid keeps
// every document it is handed, 4,000 bytes of vector each, and a binding is exported under
// several types, again for each stored type: equal vectors share one set of words.
vsa::HyperVector exportVector(const Text& type, const Text& name) {
  static std::mutex lock;
  static std::map<std::pair<Text, Text>, vsa::HyperVector> made;
  // The guard lasts until the return value has been copied out, so no thread reads the map while
  // another adds to it. Entries are not removed: the map grows by one vector for each distinct
  // pair of type and name.
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_pair(type, name);
  auto at = made.find(key);
  if (at == made.end()) {
    // The vector is made from the parameters rather than from key, which may already have been
    // moved from when this argument is evaluated.
    at = made.emplace(std::move(key), vsa::VsaEncoder::encodeMethodInvocation(type, name, std::vector<Text>{})).first;
  }
  return at->second;
}

// Whether the assignment's subtree holds a member access on something named like a module.
bool holdsModuleReference(Ctx* assignment) {
  // Every object text lies inside the assignment's text: most assignments end here.
  const std::string whole = text(assignment);
  if (whole.find("module") == std::string::npos && whole.find("exports") == std::string::npos) return false;
  bool found = false;
  forEachBreadthFirst(assignment, [&](Ctx* node) {
    // The walk goes on after a hit. Without this line a later member access on another object
    // would set found back to false.
    if (found) return;
    auto* dot = as<JsParser::MemberDotExpressionContext>(node);
    if (!dot || !dot->singleExpression()) return;
    const std::string object = text(dot->singleExpression());
    // The object must be exactly exports but may hold module anywhere. That admits the outer
    // access in module.exports.a, whose object text is module.exports.
    found = object.find("module") != std::string::npos || object == "exports";
  });
  return found;
}

// The methods and field initialisers of a class body, as exported subtrees.
void classElements(JsParser::ClassTailContext* tail, const Node& owner, std::vector<Node>& out) {
  if (!tail) return;
  // Elements with neither a method nor an initialiser expression add nothing. The results are
  // appended, so what the caller already gathered in out stays.
  for (auto* element : tail->classElement()) {
    if (element->methodDefinition()) {
      out.push_back(nodeIn(owner, element->methodDefinition()));
    } else if (element->singleExpression()) {
      out.push_back(nodeIn(owner, element->singleExpression()));
    }
  }
}

// A key written in brackets is computed: the grammar gives it the plain property's node.
bool isComputed(JsParser::PropertyNameContext* name) { return name && name->singleExpression(); }

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A node's place in keys: its first character's index, -1 without a node.
std::string positionText(const Ctx* node) { return std::to_string(startIndex(node)); }

// A file's place among files of one module path: by the rank of its extension, then by path.
std::pair<std::size_t, std::string> moduleRank(const std::string& file) {
  const std::vector<std::string>& extensions = JavaScriptExtractor::JS_EXTENSIONS();
  std::string lower = file;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // The count of extensions stands for no match, which ranks such a file behind the known endings.
  // The loop ends at the first ending that fits: a match at index 2 gives the pair of 2 and the
  // path, and two files of equal rank are ordered by path.
  std::size_t rank = extensions.size();
  for (std::size_t i = 0; i < extensions.size() && rank == extensions.size(); ++i) {
    const std::string& ending = extensions[i];
    // The size test comes first because the subtraction is unsigned and would wrap round for a
    // name shorter than the ending.
    if (lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0) rank = i;
  }
  return {rank, file};
}

// The node is stored twice, as the identifier's definition and as the usage's context;
// crossFileRootSeeds takes the definition and falls back on the context. The file must be the one
// in which the seed is to be tracked, since seeds are later looked up by file.
CheckMatch seedOf(const std::string& file, const std::string& type, const std::string& name, const Node& node) {
  Identifier identifier{Text(file), Text(type), Text(name), node};
  return CheckMatch{JS::CROSS_FILE_SEED_CHECK(), IdentifierUsageInfo(Text(file), identifier, Text(name), node)};
}

bool setHas(const std::vector<std::string>& set, const std::string& name) {
  for (const auto& entry : set) {
    if (entry == name) return true;
  }
  return false;
}

// Keeps the order of first insertion, which matters: importerSeeds takes the first name other than
// default when it builds a member name.
void addName(std::vector<std::string>& set, const std::string& name) {
  if (!setHas(set, name)) set.push_back(name);
}

}  // namespace

// One shared check for the seeds, so that they can lie in an ordinary match list. Its rule number
// of -1 is also what derivedRules gives to the rules it makes.
const TolvaneCheck& JS::CROSS_FILE_SEED_CHECK() {
  static const TolvaneCheck check = [] {
    TolvaneCheck::Fields fields;
    fields.enabled = true;
    fields.verdict = violations::Verdict::UNSUPPORTED;
    fields.ruleNumber = -1;
    return TolvaneCheck(fields);
  }();
  return check;
}

// Answers from a map behind a shared pointer, so this const method can fill it and copies of the
// subtree profit from one another's searches. An empty result is remembered too. The reference
// stays good while the map lives, as later insertions do not move the stored vectors.
const std::vector<Node>& JS::ExportedSubtree::nodesWithText(const std::string& wanted) const {
  auto it = byText->find(wanted);
  if (it != byText->end()) return it->second;
  std::vector<Node> nodes;
  forEachBreadthFirst(exported.get(), [&](Ctx* node) {
    if (textIs(node, wanted)) nodes.push_back(nodeIn(exported, node));
  });
  return byText->emplace(wanted, std::move(nodes)).first->second;
}

// Containers may nest. In x = function() { module.exports.a = f; } the outer assignment holds the
// module reference as well as the inner one, so both are returned, the outer first because the
// walk is breadth first.
std::vector<Node> JS::findExports(const Node& program) {
  std::vector<Node> containers;
  forEachBreadthFirst(program.get(), [&](Ctx* node) {
    if (typeid(*node) == typeid(JsParser::ExportDeclarationContext) ||
        typeid(*node) == typeid(JsParser::ExportDefaultDeclarationContext) ||
        (typeid(*node) == typeid(JsParser::AssignmentExpressionContext) && holdsModuleReference(node))) {
      containers.push_back(nodeIn(program, node));
    }
  });
  return containers;
}

// Turns one container from findExports into the subtrees searched for a binding's name. What
// becomes a root decides what counts as exported, so exportIndexNodes and exportedFunction both
// depend on the choices made here. A container that fits no case gives no roots.
std::vector<Node> JS::getExported(const Node& container) {
  std::vector<Node> roots;
  if (auto* declared = as<JsParser::ExportDeclarationContext>(container.get())) {
    if (auto* declaration = declared->declaration()) {
      if (auto* statement = declaration->variableStatement()) {
        if (statement->variableDeclarationList()) {
          // The entire declaration is the root, so the variable's own name is found in it as well
          // as names used in its initialiser.
          for (auto* variable : statement->variableDeclarationList()->variableDeclaration()) {
            roots.push_back(nodeIn(container, variable));
          }
        }
      } else if (auto* function = declaration->functionDeclaration()) {
        // The root is the body alone, so the function's own name is normally not in it.
        // exportedFunction makes up for this by also looking for an enclosing export declaration.
        if (function->functionBody()) roots.push_back(nodeIn(container, function->functionBody()));
      } else if (auto* declaredClass = declaration->classDeclaration()) {
        classElements(declaredClass->classTail(), container, roots);
      }
      return roots;
    }
    auto* block = declared->exportFromBlock();
    if (!block || !block->moduleItems()) return roots;
    for (auto* item : block->moduleItems()->aliasName()) {
      // The first name is the local one: export { a as b } gives the node of a, since bindings are
      // searched by the name they have in this file.
      if (!item->identifierName().empty()) roots.push_back(nodeIn(container, item->identifierName(0)));
    }
    return roots;
  }
  if (auto* byDefault = as<JsParser::ExportDefaultDeclarationContext>(container.get())) {
    auto* expression = byDefault->singleExpression();
    if (auto* classExpression = as<JsParser::ClassExpressionContext>(expression)) {
      classElements(classExpression->classTail(), container, roots);
    } else if (expression) {
      roots.push_back(nodeIn(container, expression));
    }
    return roots;
  }
  // Both sides of the assignment belong to the root, so a name on the left is found too.
  if (is<JsParser::AssignmentExpressionContext>(container.get())) roots.push_back(container);
  return roots;
}

// Builds a file's export groups once and keeps them in its index. The returned reference points
// into that index, so a caller must not hold it beyond the index's life; ensureCrossFileRootSeeds
// lets indexes go between files.
const std::vector<JS::ExportGroup>& JS::exportGroupsOf(const std::string& path, const Node& program) {
  {
    FileIndex& index = fileIndex(path, program);
    if (index.exportGroups) return *index.exportGroups;
  }
  std::vector<ExportGroup> groups;
  for (const Node& container : findExports(program)) {
    ExportGroup group{container, {}};
    for (const Node& root : getExported(container)) {
      group.subtrees.push_back({root, std::make_shared<std::unordered_map<std::string, std::vector<Node>>>()});
    }
    groups.push_back(std::move(group));
  }
  // The index is fetched again, so that no reference into it is held across the walk above.
  FileIndex& index = fileIndex(path, program);
  index.exportGroups = std::move(groups);
  return *index.exportGroups;
}

// Gathers the nodes whose entire text equals the binding's name. Where containers nest, a node can
// lie in two subtrees and then appears twice in the result.
std::vector<Node> JS::exportIndexNodes(const std::string& path, const Node& program, const Identifier& binding) {
  std::vector<Node> out;
  if (!binding.identifier()) return out;
  for (const ExportGroup& group : exportGroupsOf(path, program)) {
    for (const ExportedSubtree& subtree : group.subtrees) {
      const auto& nodes = subtree.nodesWithText(*binding.identifier());
      out.insert(out.end(), nodes.begin(), nodes.end());
    }
  }
  return out;
}

// Gives the names under which other files can reach the binding: * when it is the module itself,
// default, or a plain export name. importerSeeds matches these against imports. An empty result
// means that nothing in another file can be seeded from the binding this way.
std::vector<std::string> JS::exportNamesOf(const std::string& path, const Node& program, const Identifier& binding) {
  std::vector<std::string> names;
  if (!binding.identifier()) return names;
  const std::string& n = *binding.identifier();
  if (n == "module.exports") return {"*"};
  // Only a binding that belongs to the program's own scope can be exported by name; a local of the
  // same name inside a function is turned away here. The test for a null program is needed because
  // two null pointers would compare equal.
  if (seedScope(Text(path), program, binding) != program.get() || !program) return names;
  for (const Node& container : findExports(program)) {
    if (auto* assignment = as<JsParser::AssignmentExpressionContext>(container.get())) {
      const std::string left = text(assignment->singleExpression(0));
      Ctx* right = unwrapAwaitAndParens(assignment->singleExpression(1));
      if (left == "module.exports" || left == "exports") {
        if (textIs(right, n)) {
          addName(names, "*");
        } else if (auto* object = as<JsParser::ObjectLiteralExpressionContext>(right)) {
          if (!object->objectLiteral()) continue;
          // For module.exports = { a, b: c }, a binding a gives the name a and a binding c gives
          // b, the key that importers see. Values are compared whole, so a name deeper inside a
          // nested object or a call is not matched.
          for (auto* property : object->objectLiteral()->propertyAssignment()) {
            if (auto* shorthand = as<JsParser::PropertyShorthandContext>(property)) {
              if (textIs(shorthand->singleExpression(), n)) addName(names, n);
            } else if (auto* keyed = as<JsParser::PropertyExpressionAssignmentContext>(property)) {
              if (keyed->propertyName() && !isComputed(keyed->propertyName()) &&
                  textIs(unwrapAwaitAndParens(keyed->singleExpression()), n)) {
                addName(names, text(keyed->propertyName()));
              }
            }
          }
        }
      } else if ((startsWith(left, "module.exports.") || startsWith(left, "exports.")) && textIs(right, n)) {
        // What follows the last dot is the name: exports.connect = c gives connect, and so does
        // exports.api.connect = c.
        addName(names, left.substr(left.rfind('.') + 1));
      }
    } else if (auto* byDefault = as<JsParser::ExportDefaultDeclarationContext>(container.get())) {
      if (textIs(unwrapAwaitAndParens(byDefault->singleExpression()), n)) addName(names, "default");
    } else if (auto* declared = as<JsParser::ExportDeclarationContext>(container.get())) {
      if (auto* declaration = declared->declaration()) {
        auto* statement = declaration->variableStatement();
        // Exported functions and classes give no name here; of the declarations, only variables
        // are read. A destructuring target has no single identifier and is passed over.
        if (!statement || !statement->variableDeclarationList()) continue;
        for (auto* variable : statement->variableDeclarationList()->variableDeclaration()) {
          auto* target = variable->assignable();
          if (target && target->Identifier() && target->Identifier()->getText() == n) addName(names, n);
        }
      } else if (declared->exportFromBlock() && declared->exportFromBlock()->moduleItems()) {
        for (auto* item : declared->exportFromBlock()->moduleItems()->aliasName()) {
          auto itemNames = item->identifierName();
          // The front is the local name and the back the public one: export { n as m } gives m.
          // With a single name both are the same entry, so export { n } gives n.
          if (!itemNames.empty() && textIs(itemNames.front(), n)) addName(names, text(itemNames.back()));
        }
      }
    }
  }
  return names;
}

// Finds the function that a call from another file reaches, for importedCallSeeds. It takes the
// first callable of that name which belongs to the program's scope and is exported, and gives a
// null node if there is none.
Node JS::exportedFunction(const std::string& path, const Node& program, const std::string& name) {
  bool exported = false;
  for (const ExportGroup& group : exportGroupsOf(path, program)) {
    // A mention of the name anywhere in an exported subtree is enough. Once one is found, the
    // short circuit spares the remaining searches.
    for (const ExportedSubtree& subtree : group.subtrees) exported = exported || !subtree.nodesWithText(name).empty();
  }
  Callables callables = callablesOf(program);
  auto found = callables.find(name);
  if (found == callables.end()) return Node();
  for (const Node& callable : found->second) {
    if (is<JsParser::ClassDeclarationContext>(callable.get())) continue;
    auto* parent = dynamic_cast<Ctx*>(callable->parent);
    // The name is resolved from the callable's parent, outside its own parameters and locals. A
    // function nested in another one resolves to that inner scope and is skipped.
    if (!parent || resolveScope(path, program, parent, name) != program.get()) continue;
    if (exported || findParent(callable.get(), [](Ctx* n) { return is<JsParser::ExportDeclarationContext>(n); })) {
      return callable;
    }
  }
  return Node();
}

// The nearest enclosing holder alone decides the path, so a name inside an object literal gets its
// property key even when the literal is assigned to module.exports. An empty list means no export
// path, whereas a list with one empty string means the module itself; derivedRules treats the two
// differently.
std::vector<std::string> JS::assignmentPath(Ctx* node) {
  Ctx* holder = findParent(node, [](Ctx* n) {
    return is<JsParser::PropertyAssignmentContext>(n) || is<JsParser::ClassElementContext>(n) ||
           is<JsParser::ClassExpressionContext>(n) || is<JsParser::VariableDeclarationContext>(n) ||
           is<JsParser::AssignmentExpressionContext>(n) || is<JsParser::AliasNameContext>(n);
  });
  if (!holder) return {};
  if (auto* assignment = as<JsParser::AssignmentExpressionContext>(holder)) {
    auto* left = assignment->singleExpression(0);
    // A bare exports = f or a bracketed target is no dotted member access and gives no path.
    if (!is<JsParser::MemberDotExpressionContext>(left)) return {};
    const std::string target = text(left);
    std::string rest;
    if (startsWith(target, "module.exports")) {
      // 14 is the length of module.exports, and 7 below that of exports. module.exports.db.connect
      // leaves .db.connect, which is split into db and connect.
      rest = target.substr(14);
    } else if (startsWith(target, "exports")) {
      rest = target.substr(7);
    } else {
      // Another object's member (this.client = …) is no export path.
      return {};
    }
    if (rest.empty()) return {""};
    // module.exportsList.a and exportsX.a name other objects.
    if (rest[0] != '.') return {};
    std::vector<std::string> segments;
    // Starts behind the leading dot, which the test above has made certain.
    std::size_t at = 1;
    while (true) {
      std::size_t dot = rest.find('.', at);
      segments.push_back(rest.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
      if (dot == std::string::npos) break;
      at = dot + 1;
    }
    while (!segments.empty() && segments.back().empty()) segments.pop_back();
    return segments;
  }
  if (auto* shorthand = as<JsParser::PropertyShorthandContext>(holder)) {
    return shorthand->singleExpression() ? std::vector<std::string>{text(shorthand->singleExpression())}
                                         : std::vector<std::string>{};
  }
  if (auto* keyed = as<JsParser::PropertyExpressionAssignmentContext>(holder)) {
    // A computed key is known only when the program runs, so it gives no path.
    if (!keyed->propertyName() || isComputed(keyed->propertyName())) return {};
    return {text(keyed->propertyName())};
  }
  // Takes the kinds of property not handled above, so it has to stay behind the shorthand and
  // keyed cases.
  if (is<JsParser::PropertyAssignmentContext>(holder)) return {};
  if (auto* classExpression = as<JsParser::ClassExpressionContext>(holder)) {
    if (classExpression->Identifier()) return {classExpression->Identifier()->getText()};
    return {};
  }
  if (auto* declaration = as<JsParser::VariableDeclarationContext>(holder)) {
    auto* target = declaration->assignable();
    if (target && target->Identifier()) return {target->Identifier()->getText()};
    return {};
  }
  if (auto* item = as<JsParser::AliasNameContext>(holder)) {
    if (item->identifierName().empty()) return {};
    return {text(item->identifierName(0))};
  }
  // The holder left over is a class element. Only Identifier tokens that are its direct children
  // are taken; names further down, in its child nodes, are not.
  std::vector<std::string> modifiers;
  for (auto* child : holder->children) {
    auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(child);
    if (terminal && terminal->getSymbol()->getType() == JsParser::Identifier) modifiers.push_back(terminal->getText());
  }
  return modifiers;
}

// The memo is keyed by the node's address, so an entry means something only for the tree whose
// index holds it. Empty paths are remembered as well, which spares the climb through the parents
// next time.
std::vector<std::string> JS::assignmentPathMemoized(const std::string& path, const Node& program, Ctx* node) {
  {
    FileIndex& index = fileIndex(path, program);
    auto it = index.assignmentPathMemo.find(node);
    if (it != index.assignmentPathMemo.end()) return it->second;
  }
  std::vector<std::string> segments = assignmentPath(node);
  fileIndex(path, program).assignmentPathMemo.emplace(node, segments);
  return segments;
}

// Chains one rule per segment, each storing the type that the next one matches on. With module
// path lib/db and segments a and b, the first rule matches a on lib/db and stores lib/db.a; the
// second matches b on lib/db.a and stores lib/db.a.b. A stored type T turns the last into b on
// lib/db.a.* storing T.
std::vector<TolvaneCheck> JS::derivedRules(const std::string& modulePath, const std::vector<std::string>& segments,
                                           const std::string& sourceFile, const Text& storedType) {
  auto make = [&sourceFile](const std::string& type, const std::string& member, const std::string& storeAs) {
    TolvaneCheck::Fields fields;
    fields.objectType = type;
    fields.objectMember = member;
    fields.storeAsType = storeAs;
    fields.sourceFile = sourceFile;
    fields.enabled = true;
    fields.verdict = violations::Verdict::UNSUPPORTED;
    fields.ruleNumber = -1;
    return TolvaneCheck(fields);
  };
  std::vector<std::string> prefix{modulePath};
  std::vector<TolvaneCheck> rules;
  for (const std::string& segment : segments) {
    std::string base;
    for (std::size_t i = 0; i < prefix.size(); ++i) base += (i ? "." : "") + prefix[i];
    // An empty segment, the module itself, does not lengthen the prefix but still gets a rule,
    // with an empty member.
    if (!segment.empty()) prefix.push_back(segment);
    rules.push_back(make(base, segment, base + "." + segment));
  }
  if (!rules.empty() && storedType) {
    // A copy, not a reference, because pop_back destroys the element before its fields are read.
    TolvaneCheck last = rules.back();
    rules.pop_back();
    rules.push_back(make(*last.objectType() + ".*", *last.objectMember(), *storedType));
  }
  return rules;
}

// Carries an exported binding over to the files that may use it: finds its nodes, derives rules
// from their export paths and runs these as bridge checks. Matches are returned by the first call
// for a given file, name and stored type; later calls with the same three return nothing.
std::vector<IdentifierUsageInfo> JS::processExports(const Node& program, const Identifier& binding,
                                                    ManagerPtr manager, StorePtr store, const Text& storedType) {
  const std::string marker = kBridgeKey + binding.sourceFile().value_or("null") + ":" +
                             binding.identifier().value_or("null") + ":" + storedType.value_or("null");
  if (store->contains(marker)) return {};
  // The mark is set before the work, so a call for the same binding that comes back here through
  // the bridge checks ends at once instead of recursing.
  store->put(marker, std::make_shared<MatchList>());
  if (!binding.sourceFile()) return {};
  const std::string& file = *binding.sourceFile();
  std::vector<Node> exportNodes;
  if (binding.identifier() == "module.exports") {
    // A name made from a receiver text or a stored name has no node to export from.
    if (!binding.definition()) return {};
    exportNodes.push_back(binding.definition());
  } else {
    exportNodes = exportIndexNodes(file, program, binding);
  }
  // Static, so the pointer passed to the bridge checks stays valid after this call has returned.
  static JavaScriptExtractor self;
  std::vector<IdentifierUsageInfo> out;
  for (const Node& node : exportNodes) {
    std::vector<std::string> segments = assignmentPathMemoized(file, program, node.get());
    std::vector<TolvaneCheck> rules = derivedRules(canonicalModulePath(file), segments, file, storedType);
    auto properties = std::make_shared<storage::Properties>();
    (*properties)["exported"] = true;
    // Every exported node gets its cell, even one without an export path, so this has to come
    // before the test for empty rules. The key is file and name, which nodes of one binding share.
    cellGrid().putCell(file + ":" + binding.identifier().value_or("null"), binding.identifier(),
                       storedType ? storedType : binding.type(), binding.sourceFile(), 0, 0,
                       exportVector(binding.type(), binding.identifier()),
                       properties);
    if (rules.empty()) continue;
    for (const CheckMatch& match :
         runBridgeChecks(platform::Seq<TolvaneCheck>::of(std::move(rules)), "javascript", manager, &self, store)) {
      out.push_back(match.match);
    }
  }
  return out;
}

// Cross-file root seeds.

std::size_t JS::crossFileSeedCount(const std::string& path, const std::string& key, const CaptureStore& store) {
  // Counts list entries, repeated ones included. The search for seeds compares two such counts to
  // see whether a file has gained any.
  auto list = store.get(key);
  if (!list) return 0;
  return store.byFile(list).of(path).size();
}

// The cheap form of crossFileRootSeeds: it stops at the first named seed and needs no tree, so it
// can be asked before a file is parsed.
bool JS::hasCrossFileRootSeeds(const std::string& path, const std::string& type, const CaptureStore& store) {
  auto list = store.get(kSeedsKey + type);
  if (!list || list->empty()) return false;
  for (std::size_t at : std::vector<std::size_t>(store.byFile(list).of(path))) {
    const IdentifierUsageInfo& usage = (*list)[at].match;
    if (usage.identifier() && usage.identifier()->identifier()) return true;
  }
  return false;
}

// Turns the stored seeds of one file into identifiers to track. Seeds without a name are dropped,
// and those with the same name at the same position become one root.
std::vector<Identifier> JS::crossFileRootSeeds(const std::string& path, const std::string& type,
                                               const CaptureStore& store) {
  std::vector<Identifier> roots;
  auto list = store.get(kSeedsKey + type);
  if (!list || list->empty()) return roots;
  std::set<std::string> seen;
  for (std::size_t at : std::vector<std::size_t>(store.byFile(list).of(path))) {
    const IdentifierUsageInfo usage = (*list)[at].match;
    if (!usage.identifier() || !usage.identifier()->identifier()) continue;
    Node node = liveNode(usage.identifier()->definition() ? usage.identifier()->definition() : usage.context());
    std::string name = *usage.identifier()->identifier();
    // A trailing .* is cut before the comparison with earlier seeds, so db.* and db at one
    // position count as one. The size is tested first to keep the subtraction from wrapping.
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0) name.resize(name.size() - 2);
    if (!seen.insert(name + "@" + positionText(node.get())).second) continue;
    roots.emplace_back(Text(path), Text(type), Text(name), node);
  }
  // The list grows in the order the search met the files; in the file's own order the roots
  // do not depend on the listing.
  std::stable_sort(roots.begin(), roots.end(), [](const Identifier& a, const Identifier& b) {
    // A root without a node has position -1 and sorts first. As name and position together are
    // unique after the step above, these two comparisons settle the order completely.
    const long at = startIndex(a.definition().get());
    const long bt = startIndex(b.definition().get());
    return at != bt ? at < bt : *a.identifier() < *b.identifier();
  });
  return roots;
}

// Follows values of one type from file to file until no file gains a seed. The queue starts with
// the files whose text names the package. For each file, its roots and their aliases are tracked
// to importers and into imported functions; the seeds found there are appended to the shared list,
// and a file that gained some is queued, perhaps again. So a value exported by one file, imported
// by a second and exported again reaches a third.
void JS::ensureCrossFileRootSeeds(ManagerPtr manager, const std::string& type, const std::string& packageName,
                                  const std::string& lastSegment, StorePtr store) {
  if (store->contains(kSeedsDoneKey + type)) return;
  // Set before the search, so a nested call returns at once. The key holds the type alone: a
  // second call for the same type does nothing, whatever package it names.
  store->put(kSeedsDoneKey + type, std::make_shared<MatchList>());
  const std::string seedsKey = kSeedsKey + type;
  const std::vector<std::string> files = manager->findSourceFiles(JS_EXTENSIONS()).toVector();
  // Files that share a module path (db.js, db.mjs) are one module: the one the extensions
  // rank first, whatever the order of the listing.
  std::map<std::string, std::string> modules;
  for (const std::string& file : files) {
    auto [entry, fresh] = modules.emplace(canonicalModulePath(file), file);
    if (!fresh && moduleRank(file) < moduleRank(entry->second)) entry->second = file;
  }
  std::deque<std::string> queue;
  // Each queued file goes to the workers at once: they parse while the rest is read.
  ParseAhead* ahead = ParseAhead::instance();
  for (const std::string& file : files) {
    // The text of every listed file is cached here, also of those not queued. importerSeeds
    // depends on this, since it skips files whose text is not in the cache.
    auto& cache = state().contentsCache;
    auto it = cache.find(file);
    if (it == cache.end()) it = cache.emplace(file, ParserUtils::readOrWarn(file)).first;
    if (it->second.find(packageName) == std::string::npos) continue;
    queue.push_back(file);
    if (ahead) queueParseAhead(*ahead, file);
  }
  std::set<std::string> visited;
  std::map<std::string, std::size_t> counts;
  std::unordered_map<std::string, std::size_t> waiting;
  for (const std::string& file : queue) ++waiting[file];
  // The seed list's length when its files were last weighed: a file whose seeds all come
  // before it was queued then, or has not grown since it was counted.
  std::size_t weighed = 0;
  while (!queue.empty()) {
    // Between files no part of another file's index is in use.
    dropIndexesLetGo(*store);
    const std::string file = queue.front();
    queue.pop_front();
    Extracting extracting(file);
    // The entry goes when the file's last place in the queue is used up, so that the file can be
    // queued again, even by the seeds found during its own pass.
    if (auto it = waiting.find(file); --it->second == 0) waiting.erase(it);
    // Taken before the file is worked on: seeds that arrive during this pass exceed the count and
    // bring the file back.
    counts[file] = crossFileSeedCount(file, seedsKey, *store);
    // A file parsed before that imports nothing of the package and holds no seed gives no
    // root: its tree, perhaps gone, is not asked for again.
    if (type != "object" && importsKnownWithout(file, packageName) && !hasCrossFileRootSeeds(file, type, *store)) {
      continue;
    }
    Node program = parsedProgram(file);
    if (!program) continue;
    std::vector<Identifier> imports = memoImports(file, program, packageName, lastSegment, type);
    // Most rules read the files that import the package.
    if (!imports.empty()) state().parseTreeCache.askedOften(file);
    std::vector<Identifier> roots;
    for (const Identifier& imported : imports) {
      for (const Identifier& object : memoObjects(file, program, imported, lastSegment, type)) {
        if (!object.definition()) continue;
        bool isImport = false;
        // An object equal to an import is the package itself and not a value made from it. The
        // others must also mention the last segment in their definition to become roots.
        for (const auto& other : imports) isImport = isImport || other == object;
        if (isImport || !textContains(object.definition().get(), lastSegment)) continue;
        roots.push_back(object);
      }
    }
    for (const Identifier& seed : crossFileRootSeeds(file, type, *store)) roots.push_back(seed);
    std::vector<Identifier> tracked;
    for (const Identifier& root : roots) {
      tracked.push_back(root);
      const auto& aliases = memoAliases(file, program, root);
      tracked.insert(tracked.end(), aliases.begin(), aliases.end());
    }
    for (const Identifier& identifier : tracked) {
      const std::string key =
          file + "|" + identifier.identifier().value_or("null") + "|" + positionText(identifier.definition().get());
      // The set outlives a single pass, so a file that is queued again does the costly searches
      // only for identifiers it has not met before.
      if (!visited.insert(key).second) continue;
      MatchList found = importerSeeds(file, program, identifier, type, files);
      MatchList called = importedCallSeeds(file, program, identifier, type, modules);
      found.insert(found.end(), called.begin(), called.end());
      if (found.empty()) continue;
      for (CheckMatch& seed : found) seed.match = keptUsage(seed.match);
      auto list = store->getOrCreate(seedsKey);
      list->insert(list->end(), found.begin(), found.end());
    }
    std::vector<std::string> seeded;
    if (auto list = store->get(seedsKey)) {
      // Only the entries added since the last weighing are looked at. If the list grew from 10 to
      // 13, the files of entries 10 to 12 are candidates.
      seeded = store->byFile(list).filesFrom(weighed);
      weighed = list->size();
    }
    for (const std::string& target : seeded) {
      const std::size_t now = crossFileSeedCount(target, seedsKey, *store);
      auto before = counts.find(target);
      // A file with no count has not been taken from the queue yet and is treated as grown. One
      // counted at 2 that now has 3 is queued, unless it is already waiting.
      const bool grew = before == counts.end() ? true : now > before->second;
      if (grew && !waiting.count(target)) {
        queue.push_back(target);
        ++waiting[target];
      }
    }
  }
}

// Seeds the files that import the tracked binding, each under the local name it has there. Calls
// for bindings that are not exported end before any other file is read.
MatchList JS::importerSeeds(const std::string& path, const Node& program, const Identifier& tracked,
                            const std::string& type, const std::vector<std::string>& files) {
  MatchList seeds;
  const std::vector<std::string> names = exportNamesOf(path, program, tracked);
  if (names.empty()) return seeds;
  const std::string target = canonicalModulePath(path);
  // Only a file that imports the target, or one not read, parsed and indexed yet, can hold a
  // seed: the search jumps from one such file to the next.
  auto& importers = state().seedImporters;
  // The index is kept between calls and rebuilt only when the listing changes. A new one has
  // nothing to forget, so the drops recorded up to now are counted as taken.
  if (!importers.index || importers.files != files) {
    importers.files = files;
    importers.dropsTaken = state().importSitesDropped.size();
    importers.index = std::make_shared<ImportersIndex>(
        files, [](const std::string& file) -> std::optional<std::vector<std::string>> {
          auto text = state().contentsCache.find(file);
          if (text == state().contentsCache.end()) return std::nullopt;
          if (text->second.find("import") == std::string::npos && text->second.find("require") == std::string::npos) {
            return std::vector<std::string>();
          }
          const TreeCache& trees = state().parseTreeCache;
          if (!trees.known(file)) return std::nullopt;
          if (trees.failed(file)) return std::vector<std::string>();
          auto index = state().fileIndexCache.find(file);
          std::vector<std::string> modules;
          if (index == state().fileIndexCache.end()) {
            const std::vector<std::string>* kept = importedModulesOf(file);
            if (!kept) return std::nullopt;
            for (const std::string& module : *kept) modules.push_back(canonicalModulePath(module));
            return modules;
          }
          // Import sites count only if they belong to the tree now in the cache; otherwise the
          // file is reported as unknown.
          if (index->second.program != trees.peek(file) || !index->second.importSites) return std::nullopt;
          for (const ImportSite& site : *index->second.importSites) {
            modules.push_back(canonicalModulePath(site.normalizedModulePath));
          }
          return modules;
        });
    // The search reads and parses, in the listing's order, every file with an import or a
    // require whose imports are not known yet: the parses are queued for the workers now.
    if (ParseAhead* ahead = ParseAhead::instance()) {
      for (const std::string& file : files) {
        auto text = state().contentsCache.find(file);
        if (text == state().contentsCache.end()) continue;
        if (text->second.find("import") == std::string::npos && text->second.find("require") == std::string::npos) {
          continue;
        }
        queueParseAhead(*ahead, file);
      }
    }
  }
  // The drops form a log that is read on from where the last call stopped, so each one is applied
  // to this index once.
  for (auto& dropped = state().importSitesDropped; importers.dropsTaken < dropped.size(); ++importers.dropsTaken) {
    importers.index->forget(dropped[importers.dropsTaken]);
  }
  // The local pointer keeps the index alive through the loop, even if the shared one is replaced
  // meanwhile. Without a usable index the loop visits the files one by one.
  std::shared_ptr<ImportersIndex> index = importers.index;
  if (!index->usable()) index.reset();
  for (std::size_t at = index ? index->next(0, target, nullptr) : 0; at < files.size();
       at = index ? index->next(at + 1, target, nullptr) : at + 1) {
    const std::string& other = files[at];
    if (other == path) continue;
    auto text = state().contentsCache.find(other);
    if (text == state().contentsCache.end()) continue;
    if (text->second.find("import") == std::string::npos && text->second.find("require") == std::string::npos) {
      continue;
    }
    Node importer = parsedProgram(other);
    if (!importer) continue;
    const ImportSite* site = nullptr;
    for (const ImportSite& candidate : importSitesOf(other, importer)) {
      if (canonicalModulePath(candidate.normalizedModulePath) == target) {
        // The pointer is used after the loop, so importSitesOf has to return a reference to sites
        // that outlast it.
        site = &candidate;
        break;
      }
    }
    if (!site) continue;
    Node seedNode = site->node;
    // For const db = require('./db') the seed is placed on the declaration instead of the call,
    // provided that it is the direct parent.
    if (auto* parent = dynamic_cast<Ctx*>(seedNode->parent);
        parent && typeid(*parent) == typeid(JsParser::VariableDeclarationContext)) {
      seedNode = nodeIn(seedNode, parent);
    }
    for (const auto& [local, binding] : importedBindingsOf(other, importer)) {
      if (canonicalModulePath(binding.module) != target) continue;
      std::string seedName;
      // A binding without an export name stands for the entire module. With local name db, the
      // names * give the seed db, while a first name client gives db.client. If default is the
      // only name there is no seed.
      if (!binding.exported) {
        if (setHas(names, "*")) {
          seedName = local;
        } else {
          for (const auto& name : names) {
            if (name != "default") {
              seedName = local + "." + name;
              break;
            }
          }
          if (seedName.empty()) continue;
        }
      } else {
        // A named import counts only if that very name is exported. The seed takes the local name,
        // which may differ from the exported one.
        if (!setHas(names, *binding.exported)) continue;
        seedName = local;
      }
      seeds.push_back(seedOf(other, type, seedName, seedNode));
    }
  }
  return seeds;
}

// Follows the binding in the other direction: where it is passed to an imported function, that
// function's parameter is seeded in the file that defines it. For save(1, db) and a function
// save(id, conn), the argument at index 1 leads to the seed conn.
MatchList JS::importedCallSeeds(const std::string& path, const Node& program, const Identifier& tracked,
                                const std::string& type, const std::map<std::string, std::string>& modules) {
  MatchList seeds;
  const auto bindings = importedBindingsOf(path, program);
  if (bindings.empty() || !tracked.identifier()) return seeds;
  auto bindingOf = [&bindings](const std::string& name) -> const ImportedBinding* {
    for (const auto& [local, binding] : bindings) {
      if (local == name) return &binding;
    }
    return nullptr;
  };
  Ctx* scope = seedScope(Text(path), program, tracked);
  const std::string root = rootName(*tracked.identifier());
  forEachBreadthFirst(program.get(), [&](Ctx* node) {
    auto* call = as<JsParser::ArgumentsExpressionContext>(node);
    if (!call || !call->arguments()) return;
    const ImportedBinding* binding = nullptr;
    std::string exportName;
    Ctx* callee = call->singleExpression();
    if (auto* identifier = as<JsParser::IdentifierExpressionContext>(callee)) {
      if (!identifier->Identifier()) return;
      binding = bindingOf(identifier->Identifier()->getText());
      // A plain call needs a binding with an export name, and a member call such as repo.save(db)
      // one without, since there repo is the module. The callee is then looked up by its exported
      // name, not the local one.
      if (!binding || !binding->exported) return;
      exportName = *binding->exported;
    } else if (auto* member = as<JsParser::MemberDotExpressionContext>(callee)) {
      auto* object = as<JsParser::IdentifierExpressionContext>(member->singleExpression());
      if (!object || !object->Identifier() || !member->identifierName()) return;
      binding = bindingOf(object->Identifier()->getText());
      if (!binding || binding->exported) return;
      exportName = text(member->identifierName());
    } else {
      return;
    }
    auto calleeFile = modules.find(canonicalModulePath(binding->module));
    // The map covers only the listed source files, so calls into modules outside them end here.
    if (calleeFile == modules.end()) return;
    auto arguments = call->arguments()->argument();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      Text argumentText;
      if (arguments[i]->Identifier()) {
        argumentText = arguments[i]->Identifier()->getText();
      } else if (arguments[i]->singleExpression()) {
        argumentText = aliasedName(arguments[i]->singleExpression());
      }
      if (argumentText != tracked.identifier()) continue;
      // The same name in another scope is a different variable. When the tracked binding has no
      // known scope, the name alone decides.
      if (scope && resolveScope(path, program, arguments[i], root) != scope) continue;
      // The callee's file is parsed only now, after the cheap tests on name and scope have passed.
      Node calleeProgram = parsedProgram(calleeFile->second);
      if (!calleeProgram) continue;
      Node function = exportedFunction(calleeFile->second, calleeProgram, exportName);
      if (!function) continue;
      ParamSlots slots = paramSlots(calleeProgram, function.get());
      // Arguments and parameters are paired by position; an argument beyond the last slot, or one
      // whose slot is empty, gives no seed.
      if (slots.size() <= i || !slots[i]) continue;
      seeds.push_back(seedOf(calleeFile->second, type, slots[i]->name, slots[i]->binding));
    }
  });
  return seeds;
}

}  // namespace tolvane::check::extractors::javascript
