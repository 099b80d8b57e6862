// The parse cache, the one walk per file and the node helpers.
#include <algorithm>
#include <exception>
#include <unordered_set>

#include "check/extractors/ParserUtils.h"
#include "check/extractors/TypeScriptLanguage.h"
#include "check/extractors/typescript/TsState.h"
#include "check/platform/Failure.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace detail {

// Parses TypeScript files and answers the questions about nodes that the rest of the extractor
// builds on. parseCached files each parse in the shared state() by path and by tree, and the other
// methods find a node's file through that tree entry. fileWalk goes through a tree once and
// walkBucket cuts the result into lists by kind; both stay in the tree's own caches because they
// hold nodes. What is needed beyond the life of a tree, such as contents, canonical texts and
// import sites, is kept by path.
State& state() {
  static State instance;
  return instance;
}

// Trees that are not registered share one set of caches. For a registered tree the reference is
// good only as long as its TsFile lives.
TsTreeCaches& treeCaches(TSNode node) {
  auto file = state().filesByTree.find(node.tree);
  return file == state().filesByTree.end() ? state().orphanCaches : *file->second->caches;
}

// The only kinds fileWalk records. A kind that is asked of walkBucket but missing here gives an
// empty list, not an error.
const std::vector<std::string>& walkedTypes() {
  static const std::vector<std::string> types = {
      "object",           "member_expression", "new_expression",   "import_statement",      "call_expression",
      "return_statement", "arrow_function",    "export_statement", "assignment_expression", "string",
      "variable_declarator", "function_declaration", "class_declaration"};
  return types;
}

const TolvaneCheck& crossFileSeedCheck() {
  static const TolvaneCheck check = [] {
    TolvaneCheck::Fields fields;
    fields.enabled = true;
    fields.verdict = violations::Verdict::UNSUPPORTED;
    fields.ruleNumber = -1;
    return TolvaneCheck(fields);
  }();
  return check;
}

// Gives all children, punctuation and keywords included. The cursor steps from sibling to sibling,
// where fetching each child by its index would search again every time. It owns memory and has to
// be deleted.
NodeList childrenOf(TSNode node) {
  NodeList out;
  if (ts_node_is_null(node)) return out;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      out.push_back(ts_tree_cursor_current_node(&cursor));
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

NodeList namedChildrenOf(TSNode node) {
  NodeList out;
  for (TSNode child : childrenOf(node)) {
    if (ts_node_is_named(child)) out.push_back(child);
  }
  return out;
}

// Goes through the memoized context, so usages at the same bytes of a file share one context
// object.
IdentifierUsageInfo usageAt(std::string_view utf8, const std::string& fileKey, const TsUsage& usage) {
  return IdentifierUsageInfo(fileKey, usage.identifier, usage.memberName,
                             TypeScriptExtractor::syntheticContextMemoized(utf8, fileKey, usage.node));
}

}  // namespace detail

TsFile::TsFile() : caches(std::make_unique<TsTreeCaches>()) {}

TsFile::~TsFile() {
  // A file whose parse failed has no tree and was not registered, so nothing is left to undo.
  if (!tree) return;
  // Before the tree goes, so that no later tree at its address is taken for it.
  auto filed = state().filesByTree.find(tree);
  // Only the file's own entry is removed; one that belongs to another TsFile stays.
  if (filed != state().filesByTree.end() && filed->second == this) state().filesByTree.erase(filed);
  ts_tree_delete(tree);
}

std::string TypeScriptExtractor::readStringUnchecked(const std::string& path) { return ParserUtils::readOrWarn(path); }

// A file is read once and later changes on disk are not seen. This keeps byte offsets in the other
// caches in step with the text after a second parse.
const std::string& TypeScriptExtractor::contents(const std::string& path) {
  auto& cache = state().contentsCache;
  auto found = cache.find(path);
  if (found != cache.end()) return found->second;
  return cache.emplace(path, readStringUnchecked(path)).first->second;
}

// Tells whether the file was ever parsed, not whether its tree is still held.
bool TypeScriptExtractor::parsedBefore(const std::string& path) { return state().parsedOnce.count(path) > 0; }

// The cache keeps only weak pointers: the tree lives as long as some caller holds the result, and
// the next call after that parses again and replaces the entry.
TsFilePtr TypeScriptExtractor::parseCached(const std::string& path) {
  auto held = state().parserCache.find(path);
  if (held != state().parserCache.end()) {
    if (TsFilePtr cached = held->second.lock()) return cached;
  }
  auto file = std::make_shared<TsFile>();
  file->path = path;
  file->utf8 = contents(path);
  TSParser* parser = ts_parser_new();
  // The language is refused when its version does not fit the library. The tree then stays null
  // and ends in the failure below.
  const bool accepted = ts_parser_set_language(parser, tree_sitter_typescript());
  if (accepted) {
    file->tree = ts_parser_parse_string(parser, nullptr, file->utf8.data(), static_cast<std::uint32_t>(file->utf8.size()));
  }
  ts_parser_delete(parser);
  // Thrown before anything is registered, so a failed parse leaves no entry by tree or by path.
  if (!file->tree) throw platform::Failure("RuntimeException", "tree-sitter could not parse " + path);
  // The parents must be in place before the file is registered, because parentOf relies on them
  // alone once it finds the tree.
  file->parents = TsParents(file->root());
  // Has to come before importSitesOf, whose walk would otherwise land in the caches shared by
  // unregistered trees.
  state().filesByTree[file->tree] = file.get();
  state().parserCache[path] = file;
  // The import sites are what later steps ask of a file parsed before: taken while the tree
  // is here, they spare a parse of a file whose imports rule it out.
  importSitesOf(path, file->root(), file->utf8);
  // Set last, so that a file known as parsed before also has its import sites cached.
  state().parsedOnce.insert(path);
  return file;
}

// Lists the nodes of the walked kinds level by level, and from left to right within a level. Every
// bucket, and the names from objectBoundNames, inherit this order.
const Walk& TypeScriptExtractor::fileWalk(const std::string& fileKey, TSNode root) {
  auto& walks = treeCaches(root).walkAnnotateds;
  auto found = walks.find(fileKey);
  if (found != walks.end()) return found->second;
  static const std::unordered_set<std::string_view> wanted(walkedTypes().begin(), walkedTypes().end());
  // One cursor walk with a stack of its own. Each entry keeps only the few facts of its
  // ancestors that readers ask for, so a deeply nested file costs linear space.
  struct Open {
    TSNode node;
    TSNode declarator;
    TSNode assignment;
    bool insideObject = false;
  };
  struct Hit {
    std::size_t depth;
    Open entry;
  };
  std::vector<Hit> hits;
  std::vector<Open> stack{Open{root, TSNode{}, TSNode{}, false}};
  auto enter = [&](TSNode child) {
    // What a node inherits is worked out from its parent alone: the parent itself if it is of the
    // kind, else what the parent inherited. That gives the nearest declarator and assignment
    // without a climb.
    const Open& parent = stack.back();
    Open entry{child, typeIs(parent.node, "variable_declarator") ? parent.node : parent.declarator,
               typeIs(parent.node, "assignment_expression") ? parent.node : parent.assignment,
               parent.insideObject || typeIs(parent.node, "object")};
    // The entry is finished before the push, since growing the stack may move it and leave the
    // parent reference dangling.
    stack.push_back(entry);
  };
  auto visit = [&]() {
    if (wanted.count(std::string_view(ts_node_type(stack.back().node)))) hits.push_back({stack.size() - 1, stack.back()});
  };
  // The root has no enter of its own and is visited here, at depth 0.
  visit();
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  while (true) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      enter(ts_tree_cursor_current_node(&cursor));
      visit();
      continue;
    }
    bool moved = false;
    // The top of the stack is the node the cursor stands on. Once popped, its parent is on top:
    // either a sibling is entered under that parent, or the cursor moves up to it. The walk ends
    // when only the root is left.
    while (stack.size() > 1) {
      stack.pop_back();
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        enter(ts_tree_cursor_current_node(&cursor));
        visit();
        moved = true;
        break;
      }
      ts_tree_cursor_goto_parent(&cursor);
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&cursor);
  // The walk meets nodes in depth-first order and this turns it into order by level: a node at
  // depth 3 and byte 40 comes before one at depth 4 and byte 10. The stable sort leaves nodes with
  // equal depth and start as they were met.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    return ts_node_start_byte(a.entry.node) < ts_node_start_byte(b.entry.node);
  });
  Walk walk;
  walk.entries.reserve(hits.size());
  for (const Hit& hit : hits) {
    WalkEntry entry{hit.entry.node, hit.entry.insideObject, 0};
    if (typeIs(hit.entry.node, "object")) {
      // Only object literals have their declarator and assignment stored, which keeps the other
      // entries small; their 0 must not be used as an index.
      entry.binding = static_cast<std::uint32_t>(walk.objectBindings.size());
      walk.objectBindings.push_back(ObjectBinding{hit.entry.declarator, hit.entry.assignment});
    }
    walk.entries.push_back(entry);
  }
  walk.objectBindings.shrink_to_fit();
  return walks.emplace(fileKey, std::move(walk)).first->second;
}

// The nodes come in walk order whatever the order of the types. The types make up the key as
// given, as in "src/a.ts|import_statement,call_expression", so the same types in another order are
// stored a second time.
const NodeList& TypeScriptExtractor::walkBucket(const std::string& fileKey, TSNode root,
                                               const std::vector<std::string>& types) {
  std::string key = fileKey + "|";
  for (std::size_t i = 0; i < types.size(); ++i) key += (i ? "," : "") + types[i];
  auto& buckets = treeCaches(root).walkBuckets;
  auto found = buckets.find(key);
  if (found != buckets.end()) return found->second;
  NodeList bucket;
  for (const WalkEntry& entry : fileWalk(fileKey, root).entries) {
    const char* type = ts_node_type(entry.node);
    for (const std::string& wanted : types) {
      if (wanted == type) {
        bucket.push_back(entry.node);
        break;
      }
    }
  }
  return buckets.emplace(key, std::move(bucket)).first->second;
}

TSNode TypeScriptExtractor::parentOf(TSNode node) {
  if (ts_node_is_null(node)) return TSNode{};
  auto file = state().filesByTree.find(node.tree);
  // Without an index tree-sitter has to look for the parent from the root downwards, which costs
  // more the deeper the node lies.
  if (file == state().filesByTree.end()) return ts_node_parent(node);
  return file->second->parents.of(node.id);
}

// The node itself does not count, even if it is of the type. The null node means that there is no
// such ancestor.
TSNode TypeScriptExtractor::firstAncestorOfType(TSNode node, const char* type) {
  if (isNull(node)) return TSNode{};
  // A climb from deep inside nested code passes the same ancestors as the climbs from its
  // neighbours: the answer is kept for every node passed, so each node is passed once per
  // type. Only trees whose parents are indexed; the answers go with the tree.
  if (!state().filesByTree.count(node.tree)) {
    for (TSNode at = parentOf(node); !isNull(at); at = parentOf(at)) {
      if (typeIs(at, type)) return at;
    }
    return TSNode{};
  }
  auto& nearest = treeCaches(node).nearestOfType;
  auto table = nearest.find(std::string_view(type));
  if (table == nearest.end()) table = nearest.emplace(type, std::unordered_map<const void*, TSNode>()).first;
  auto& known = table->second;
  std::vector<const void*> passed;
  TSNode found{};
  for (TSNode from = node;;) {
    // The answer of a node met on the way is also ours: had that node been of the type, the climb
    // would have ended one step earlier.
    if (auto hit = known.find(from.id); hit != known.end()) {
      found = hit->second;
      break;
    }
    passed.push_back(from.id);
    TSNode at = parentOf(from);
    // Reaching the top is an answer too. The null node is stored like any other, so a search in
    // vain is not repeated.
    if (isNull(at) || typeIs(at, type)) {
      found = at;
      break;
    }
    from = at;
  }
  // No passed node above the start is of the type, so they all share the answer. From a pair in an
  // object in a call, asking for call_expression files the call for both the pair and the object.
  for (const void* id : passed) known.emplace(id, found);
  return found;
}

TSNode TypeScriptExtractor::firstChildOfType(TSNode node, const char* type) {
  for (TSNode child : childrenOf(node)) {
    // Only named children count: the type of an anonymous token is its own text, so a keyword
    // could otherwise pass for a node kind.
    if (ts_node_is_named(child) && typeIs(child, type)) return child;
  }
  return TSNode{};
}

TSNode TypeScriptExtractor::firstNamedChild(TSNode node) {
  for (TSNode child : childrenOf(node)) {
    if (ts_node_is_named(child)) return child;
  }
  return TSNode{};
}

TSNode TypeScriptExtractor::lastNamedChildOfType(TSNode node, const char* type) {
  TSNode last{};
  for (TSNode child : childrenOf(node)) {
    if (ts_node_is_named(child) && typeIs(child, type)) last = child;
  }
  return last;
}

TSNode TypeScriptExtractor::findNodeByPosition(TSNode root, const Node& context) {
  if (!context || isNull(root)) return TSNode{};
  antlr4::Token* start = context->getStart();
  antlr4::Token* stop = context->getStop();
  if (!start || !stop) return TSNode{};
  // A line of 0 would wrap to a huge row in the unsigned conversion below.
  if (start->getLine() < 1 || stop->getLine() < 1) return TSNode{};
  TSPoint from{static_cast<std::uint32_t>(start->getLine() - 1), static_cast<std::uint32_t>(start->getCharPositionInLine())};
  TSPoint to{static_cast<std::uint32_t>(stop->getLine() - 1), static_cast<std::uint32_t>(stop->getCharPositionInLine())};
  // The search descends from the root, as deep as the code nests. A named node with bytes of
  // this tree lies on that descent (ranges nest), so the search from the node a context was
  // made for finds the same.
  if (auto* made = dynamic_cast<const TreeSitterUtils::NodeContext*>(context.get())) {
    TSNode node = made->liveNode();
    // The shortcut needs the same tree and a search over all of it: if the root given were only a
    // part, the node could lie outside that part. An empty node is left to the full search.
    if (!isNull(node) && node.tree == root.tree && ts_node_eq(root, ts_tree_root_node(root.tree)) && ts_node_is_named(node) &&
        ts_node_end_byte(node) > ts_node_start_byte(node)) {
      return ts_node_named_descendant_for_point_range(node, from, to);
    }
  }
  return ts_node_named_descendant_for_point_range(root, from, to);
}

namespace {

const TsFile* fileOf(TSNode node) {
  auto file = state().filesByTree.find(node.tree);
  return file == state().filesByTree.end() ? nullptr : file->second;
}

}  // namespace

namespace detail {

// Kept by path, not by tree: contents gives the same bytes for each parse of a file, so the texts
// of the first parse fit the later ones.
const std::shared_ptr<const TreeSitterUtils::CanonicalTexts>& canonicalTextsOf(const TsFile& file) {
  auto& texts = state().canonicalTexts[file.path];
  if (!texts) texts = std::make_shared<const TreeSitterUtils::CanonicalTexts>(file.utf8, file.root());
  return texts;
}

// Asks the cache first, so a file whose texts are known is not parsed again just because its tree
// is gone.
std::shared_ptr<const TreeSitterUtils::CanonicalTexts> canonicalTextsOf(const std::string& fileKey) {
  auto known = state().canonicalTexts.find(fileKey);
  if (known != state().canonicalTexts.end()) return known->second;
  TsFilePtr parsed = TypeScriptExtractor::parseCached(fileKey);
  return canonicalTextsOf(*parsed);
}

}  // namespace detail

Node TypeScriptExtractor::nodeContext(std::string_view utf8, TSNode node) {
  if (!isNull(node)) {
    if (const TsFile* file = fileOf(node)) {
      // The context refers to the file weakly, so keeping contexts does not keep trees in memory.
      return std::make_shared<TreeSitterUtils::NodeContext>(canonicalTextsOf(*file), node, file->weak_from_this());
    }
  }
  return TreeSitterUtils::syntheticContext(utf8, node);
}

std::string TypeScriptExtractor::canonicalTextOf(std::string_view utf8, TSNode node) {
  if (!isNull(node)) {
    if (const TsFile* file = fileOf(node)) return canonicalTextsOf(*file)->of(node);
  }
  return TreeSitterUtils::canonicalText(utf8, node);
}

// Gives line and column as in "12:4", with lines counted from one, or "-" when there is no
// definition to point to.
std::string TypeScriptExtractor::positionOf(const Identifier& identifier) {
  const Node& definition = identifier.definition();
  if (!definition || !definition->getStart()) return "-";
  return std::to_string(definition->getStart()->getLine()) + ":" +
         std::to_string(definition->getStart()->getCharPositionInLine());
}

// Accepts the string node or a node inside it. No literal gives an empty optional, whereas '' has
// no fragment and gives an empty text, so callers can tell the two apart.
Text TypeScriptExtractor::stringLiteralValue(std::string_view utf8, TSNode node) {
  TSNode literal = typeIs(node, "string") ? node : firstAncestorOfType(node, "string");
  if (isNull(literal)) return std::nullopt;
  for (TSNode child : childrenOf(literal)) {
    if (typeIs(child, "string_fragment")) return textOf(utf8, child);
  }
  return std::string();
}

// Goes inwards until another kind of node is met: (await (x as T))! ends at x, the first named
// child of the cast.
TSNode TypeScriptExtractor::unwrapAwaitAndCasts(TSNode node) {
  while (typeIs(node, "await_expression") || typeIs(node, "parenthesized_expression") ||
         typeIs(node, "non_null_expression") || typeIs(node, "as_expression")) {
    node = firstNamedChild(node);
  }
  return node;
}

bool TypeScriptExtractor::isCalleeOf(TSNode node, TSNode call) {
  if (!typeIs(call, "call_expression") || isNull(node)) return false;
  TSNode function = field(call, "function");
  // Compares bytes and not identity, so a node that covers exactly the callee's text also counts.
  return !isNull(function) && ts_node_start_byte(function) == ts_node_start_byte(node) &&
         ts_node_end_byte(function) == ts_node_end_byte(node);
}

// Tells whether a named node spelled exactly like the text lies in the node. The file's start
// bytes for a text are collected once, so that later questions need a binary search and not
// another walk. An empty text or a null node takes the direct search.
bool TypeScriptExtractor::mentions(const std::string& fileKey, TSNode root, std::string_view utf8, TSNode node,
                                   const std::string& text) {
  if (text.empty() || isNull(node)) return findAllText(node, utf8, Text(text)).next().has_value();
  auto& index = state().spelledStarts[fileKey];
  auto entry = index.find(text);
  if (entry == index.end()) {
    // Anonymous nodes are the grammar's leaves, so every named node is one findAllText can
    // reach from the named nodes above it; a pre-order walk lists them by start byte.
    std::vector<std::uint32_t> starts;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    for (bool more = true; more;) {
      TSNode at = ts_tree_cursor_current_node(&cursor);
      const std::uint32_t start = ts_node_start_byte(at);
      if (ts_node_is_named(at) && ts_node_end_byte(at) - start == text.size() && utf8.substr(start, text.size()) == text) {
        starts.push_back(start);
      }
      if (ts_tree_cursor_goto_first_child(&cursor)) continue;
      // Climbs until some ancestor has a next sibling. When there is no parent left either, the
      // cursor is back at the root and the walk is over.
      while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
        if (!ts_tree_cursor_goto_parent(&cursor)) {
          more = false;
          break;
        }
      }
    }
    ts_tree_cursor_delete(&cursor);
    starts.shrink_to_fit();
    entry = index.emplace(text, std::move(starts)).first;
  }
  // Ranges nest: a node of the text's length within the node's bytes lies under it, or is
  // an ancestor of the very same bytes, which makes the node itself spelled so.
  const std::uint32_t from = ts_node_start_byte(node);
  const std::uint32_t to = ts_node_end_byte(node);
  // A node shorter than the text cannot hold it, and the test keeps the subtraction in the last
  // line from wrapping below zero.
  if (to - from < text.size()) return false;
  auto first = std::lower_bound(entry->second.begin(), entry->second.end(), from);
  // The first start at or after the node's own is enough, as later ones lie further right. For a
  // text of 3 bytes in the node 10-20, a start of 17 still fits and 18 does not.
  return first != entry->second.end() && *first <= to - text.size();
}

platform::Seq<TSNode> TypeScriptExtractor::findAllText(TSNode node, std::string_view utf8, const Text& text) {
  if (!text) return platform::Seq<TSNode>::empty();
  // The text is copied into the search, but the bytes are only viewed, so the caller must keep
  // them for as long as the sequence is read.
  std::string wanted = *text;
  std::string_view bytes = utf8;
  return TreeSitterUtils::flatten<TSNode>(node, [bytes, wanted](TSNode at) {
    // The bytes are valid UTF-8 (the reader replaced malformed input), so a node's text is its bytes.
    const std::uint32_t start = ts_node_start_byte(at);
    if (ts_node_end_byte(at) - start == wanted.size() && bytes.substr(start, wanted.size()) == wanted) {
      return platform::Seq<TSNode>::single(at);
    }
    return platform::Seq<TSNode>::empty();
  });
}

}  // namespace tolvane::check::extractors::typescript
