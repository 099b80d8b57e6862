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

State& state() {
  static State instance;
  return instance;
}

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

IdentifierUsageInfo usageAt(std::string_view utf8, const std::string& fileKey, const TsUsage& usage) {
  return IdentifierUsageInfo(fileKey, usage.identifier, usage.memberName,
                             TypeScriptExtractor::syntheticContextMemoized(utf8, fileKey, usage.node));
}

}  // namespace detail

TsFile::~TsFile() {
  if (tree) ts_tree_delete(tree);
}

namespace {

// Every node's parent, in one cursor walk of its own stack.
void indexParents(TsFile& file) {
  TSNode root = file.root();
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::vector<TSNode> stack{root};
  while (true) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      TSNode child = ts_tree_cursor_current_node(&cursor);
      file.parents.emplace(child.id, stack.back());
      stack.push_back(child);
      continue;
    }
    bool moved = false;
    while (stack.size() > 1) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        stack.pop_back();
        TSNode sibling = ts_tree_cursor_current_node(&cursor);
        file.parents.emplace(sibling.id, stack.back());
        stack.push_back(sibling);
        moved = true;
        break;
      }
      ts_tree_cursor_goto_parent(&cursor);
      stack.pop_back();
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&cursor);
}

}  // namespace

std::string TypeScriptExtractor::readStringUnchecked(const std::string& path) { return ParserUtils::readOrWarn(path); }

const std::string& TypeScriptExtractor::contents(const std::string& path) {
  auto& cache = state().contentsCache;
  auto found = cache.find(path);
  if (found != cache.end()) return found->second;
  return cache.emplace(path, readStringUnchecked(path)).first->second;
}

TsFilePtr TypeScriptExtractor::cachedParse(const std::string& path) {
  auto found = state().parserCache.find(path);
  return found == state().parserCache.end() ? nullptr : found->second;
}

TsFilePtr TypeScriptExtractor::parseCached(const std::string& path) {
  if (TsFilePtr cached = cachedParse(path)) return cached;
  auto file = std::make_shared<TsFile>();
  file->path = path;
  file->utf8 = contents(path);
  TSParser* parser = ts_parser_new();
  const bool accepted = ts_parser_set_language(parser, tree_sitter_typescript());
  if (accepted) {
    file->tree = ts_parser_parse_string(parser, nullptr, file->utf8.data(), static_cast<std::uint32_t>(file->utf8.size()));
  }
  ts_parser_delete(parser);
  if (!file->tree) throw platform::Failure("RuntimeException", "tree-sitter could not parse " + path);
  indexParents(*file);
  state().filesByTree[file->tree] = file.get();
  state().parserCache[path] = file;
  return file;
}

const Walk& TypeScriptExtractor::fileWalk(const std::string& fileKey, TSNode root) {
  auto& walks = state().walkAnnotateds;
  auto found = walks.find(fileKey);
  if (found != walks.end()) return found->second;
  static const std::unordered_set<std::string_view> wanted(walkedTypes().begin(), walkedTypes().end());
  // One cursor walk with a stack of its own. Each entry keeps only the few facts of its
  // ancestors that readers ask for, so a deeply nested file costs linear space.
  struct Hit {
    std::size_t depth;
    WalkEntry entry;
  };
  std::vector<Hit> hits;
  std::vector<WalkEntry> stack{WalkEntry{root, TSNode{}, TSNode{}, false}};
  auto enter = [&](TSNode child) {
    const WalkEntry& parent = stack.back();
    WalkEntry entry{child, typeIs(parent.node, "variable_declarator") ? parent.node : parent.declarator,
                    typeIs(parent.node, "assignment_expression") ? parent.node : parent.assignment,
                    parent.insideObject || typeIs(parent.node, "object")};
    stack.push_back(entry);
  };
  auto visit = [&]() {
    if (wanted.count(std::string_view(ts_node_type(stack.back().node)))) hits.push_back({stack.size() - 1, stack.back()});
  };
  visit();
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  while (true) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      enter(ts_tree_cursor_current_node(&cursor));
      visit();
      continue;
    }
    bool moved = false;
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
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    return ts_node_start_byte(a.entry.node) < ts_node_start_byte(b.entry.node);
  });
  Walk walk;
  walk.reserve(hits.size());
  for (const Hit& hit : hits) walk.push_back(hit.entry);
  return walks.emplace(fileKey, std::move(walk)).first->second;
}

const NodeList& TypeScriptExtractor::walkBucket(const std::string& fileKey, TSNode root,
                                               const std::vector<std::string>& types) {
  std::string key = fileKey + "|";
  for (std::size_t i = 0; i < types.size(); ++i) key += (i ? "," : "") + types[i];
  auto& buckets = state().walkBuckets;
  auto found = buckets.find(key);
  if (found != buckets.end()) return found->second;
  NodeList bucket;
  for (const WalkEntry& entry : fileWalk(fileKey, root)) {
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
  if (file == state().filesByTree.end()) return ts_node_parent(node);
  auto parent = file->second->parents.find(node.id);
  return parent == file->second->parents.end() ? TSNode{} : parent->second;
}

TSNode TypeScriptExtractor::firstAncestorOfType(TSNode node, const char* type) {
  for (TSNode at = parentOf(node); !isNull(at); at = parentOf(at)) {
    if (typeIs(at, type)) return at;
  }
  return TSNode{};
}

TSNode TypeScriptExtractor::firstChildOfType(TSNode node, const char* type) {
  for (TSNode child : childrenOf(node)) {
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
  if (start->getLine() < 1 || stop->getLine() < 1) return TSNode{};
  TSPoint from{static_cast<std::uint32_t>(start->getLine() - 1), static_cast<std::uint32_t>(start->getCharPositionInLine())};
  TSPoint to{static_cast<std::uint32_t>(stop->getLine() - 1), static_cast<std::uint32_t>(stop->getCharPositionInLine())};
  return ts_node_named_descendant_for_point_range(root, from, to);
}

std::string TypeScriptExtractor::positionOf(const Identifier& identifier) {
  const Node& definition = identifier.definition();
  if (!definition || !definition->getStart()) return "-";
  return std::to_string(definition->getStart()->getLine()) + ":" +
         std::to_string(definition->getStart()->getCharPositionInLine());
}

Text TypeScriptExtractor::stringLiteralValue(std::string_view utf8, TSNode node) {
  TSNode literal = typeIs(node, "string") ? node : firstAncestorOfType(node, "string");
  if (isNull(literal)) return std::nullopt;
  for (TSNode child : childrenOf(literal)) {
    if (typeIs(child, "string_fragment")) return textOf(utf8, child);
  }
  return std::string();
}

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
  return !isNull(function) && ts_node_start_byte(function) == ts_node_start_byte(node) &&
         ts_node_end_byte(function) == ts_node_end_byte(node);
}

platform::Seq<TSNode> TypeScriptExtractor::findAllText(TSNode node, std::string_view utf8, const Text& text) {
  if (!text) return platform::Seq<TSNode>::empty();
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
