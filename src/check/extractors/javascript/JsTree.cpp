#include "check/extractors/javascript/JsTree.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

#include "check/antlr/SlimTokens.h"

namespace tolvane::check::extractors::javascript::tree {

namespace {

// Ascending offsets, one a token of a parse, kept as long as its tree: as 16 bits above a
// 32-bit base for each run of 256, where no run spans 64 K or more (only a file with a huge
// literal has one that does), which is half the room of 32 bits each.
class TextEnds {
 public:
  TextEnds() : wide_{0} {}

  void push_back(std::uint32_t end) { wide_.push_back(end); }
  // Made compact once every offset is in.
  void finish() {
    std::vector<std::uint32_t> bases;
    std::vector<std::uint16_t> lows;
    bases.reserve(wide_.size() / kRun + 1);
    lows.reserve(wide_.size());
    for (std::size_t i = 0; i < wide_.size(); ++i) {
      if (i % kRun == 0) bases.push_back(wide_[i]);
      const std::uint32_t low = wide_[i] - bases.back();
      if (low > UINT16_MAX) {
        wide_.shrink_to_fit();
        return;
      }
      lows.push_back(static_cast<std::uint16_t>(low));
    }
    bases_ = std::move(bases);
    lows_ = std::move(lows);
    std::vector<std::uint32_t>().swap(wide_);
  }
  std::uint32_t operator[](std::size_t i) const { return lows_.empty() ? wide_[i] : bases_[i / kRun] + lows_[i]; }

 private:
  static constexpr std::size_t kRun = 256;
  std::vector<std::uint32_t> wide_;
  std::vector<std::uint32_t> bases_;
  std::vector<std::uint16_t> lows_;
};

// The on-channel tokens of one parse, by their index in the token stream.
struct TokenTable {
  // The tokens' stream indices, ascending; empty where the table's tokens are the file's
  // slim leaves, one for one, which tell their indices and places themselves.
  std::vector<std::uint32_t> indices;
  const antlr::SlimTokens* leaves = nullptr;
  // The tokens' texts joined: token i's text runs from ends[i] to ends[i + 1]. One buffer
  // instead of a string per token; a range's text is one piece of it.
  std::string chars;
  TextEnds ends;
  std::string_view textOf(std::size_t from, std::size_t to) const {
    return std::string_view(chars).substr(ends[from], ends[to] - ends[from]);
  }
  // No error recovery touched the tree: its leaves are its tokens, once each and in stream
  // order, so a node's tokens in the table are its leaves.
  bool plain = true;
};

// Keyed by the parse's input stream, which every token of the tree points to; an entry goes
// with its tree (forgetTree). This map and the others kept by tree are never destroyed: the
// trees that go at exit still forget themselves in them.
std::unordered_map<const void*, TokenTable>& tables() {
  static auto& map = *new std::unordered_map<const void*, TokenTable>;
  return map;
}

// Texts made by walking a node, by the node's tree and the node.
using KeptTexts = std::unordered_map<const antlr4::tree::ParseTree*, std::string>;
std::unordered_map<const antlr4::tree::ParseTree*, KeptTexts>& keptTexts() {
  static auto& map = *new std::unordered_map<const antlr4::tree::ParseTree*, KeptTexts>;
  return map;
}

// The table of the node's parse, made at the first read of a text of that parse: trees may
// be parsed on other threads, texts are read on the scan's.
const TokenTable* tableOf(const antlr4::tree::ParseTree* node, const antlr4::Token* token) {
  if (!token || !token->getInputStream()) return nullptr;
  auto it = tables().find(token->getInputStream());
  if (it != tables().end()) return &it->second;
  const antlr4::tree::ParseTree* root = node;
  while (root->parent) root = root->parent;
  auto* rule = dynamic_cast<const Ctx*>(root);
  if (!rule || !rule->start || rule->start->getInputStream() != token->getInputStream()) return nullptr;
  indexTokens(const_cast<Ctx*>(rule));
  it = tables().find(token->getInputStream());
  return it == tables().end() ? nullptr : &it->second;
}

// The range of the node's tokens in its table, or false when the node has none there.
bool rangeOf(const antlr4::tree::ParseTree* node, const TokenTable*& table, std::size_t& from, std::size_t& to) {
  const antlr4::Token* first = nullptr;
  const antlr4::Token* last = nullptr;
  if (auto* rule = dynamic_cast<const antlr4::ParserRuleContext*>(node)) {
    first = rule->start;
    last = rule->stop;
  } else if (auto* terminal = dynamic_cast<const antlr4::tree::TerminalNode*>(node)) {
    first = last = const_cast<antlr4::tree::TerminalNode*>(terminal)->getSymbol();
  }
  table = tableOf(node, first);
  if (!table || !last) return false;
  if (table->leaves) {
    const antlr::SlimLeaves& leaves = table->leaves->leaves;
    auto placeOf = [&](const antlr4::Token* token, bool after) {
      if (typeid(*token) == typeid(antlr::SlimLeaf)) {
        const auto* leaf = static_cast<const antlr::SlimLeaf*>(token);
        if (&leaf->file() == table->leaves) return *leaf->position() + (after ? 1 : 0);
      }
      const std::size_t index = token->getTokenIndex();
      const antlr::SlimLeaf* begin = leaves.data();
      const antlr::SlimLeaf* end = begin + leaves.size();
      const antlr::SlimLeaf* found =
          after ? std::upper_bound(begin, end, index,
                                   [](std::size_t at, const antlr::SlimLeaf& leaf) { return at < leaf.getTokenIndex(); })
                : std::lower_bound(begin, end, index,
                                   [](const antlr::SlimLeaf& leaf, std::size_t at) { return leaf.getTokenIndex() < at; });
      return static_cast<std::size_t>(found - begin);
    };
    from = placeOf(first, false);
    to = placeOf(last, true);
  } else {
    auto begin = std::lower_bound(table->indices.begin(), table->indices.end(), first->getTokenIndex());
    auto end = std::upper_bound(table->indices.begin(), table->indices.end(), last->getTokenIndex());
    from = static_cast<std::size_t>(begin - table->indices.begin());
    to = static_cast<std::size_t>(end - table->indices.begin());
  }
  if (to < from) to = from;
  return true;
}

}  // namespace

void indexTokens(Ctx* root) {
  if (!root || !root->start || tables().count(root->start->getInputStream())) return;
  TokenTable table;
  // Whether the table's tokens so far are the first of one file's slim leaves, in order.
  const antlr::SlimTokens* leaves = nullptr;
  bool onLeaves = true;
  std::vector<antlr4::tree::ParseTree*> stack{root};
  while (!stack.empty()) {
    auto* current = stack.back();
    stack.pop_back();
    if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(current)) {
      antlr4::Token* token = terminal->getSymbol();
      if (&typeid(*terminal) == &typeid(antlr4::tree::ErrorNodeImpl)) table.plain = false;
      // Tokens the error recovery made up have no place in the stream.
      if (token->getTokenIndex() == static_cast<std::size_t>(-1)) {
        table.plain = false;
        continue;
      }
      if (!table.indices.empty() && token->getTokenIndex() <= table.indices.back()) table.plain = false;
      if (onLeaves && typeid(*terminal) == typeid(antlr::SlimLeaf)) {
        const auto* leaf = static_cast<const antlr::SlimLeaf*>(terminal);
        if (!leaves) leaves = &leaf->file();
        onLeaves = &leaf->file() == leaves && leaf->position() == table.indices.size();
      } else {
        onLeaves = false;
      }
      table.indices.push_back(static_cast<std::uint32_t>(token->getTokenIndex()));
      table.chars += token->getType() == antlr4::Token::EOF ? terminal->getText() : token->getText();
      table.ends.push_back(static_cast<std::uint32_t>(table.chars.size()));
      continue;
    }
    for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(*it);
  }
  if (onLeaves && leaves && leaves->leaves.size() == table.indices.size()) {
    table.leaves = leaves;
    std::vector<std::uint32_t>().swap(table.indices);
  }
  // Kept as long as the tree: what the growth reserved goes.
  table.indices.shrink_to_fit();
  table.chars.shrink_to_fit();
  table.ends.finish();
  tables()[root->start->getInputStream()] = std::move(table);
}

std::string text(const antlr4::tree::ParseTree* node) {
  if (!node) return "";
  const TokenTable* table = nullptr;
  std::size_t from = 0;
  std::size_t to = 0;
  if (!rangeOf(node, table, from, to)) return ParserUtils::text(node);
  return std::string(table->textOf(from, to));
}

std::string plainText(const antlr4::tree::ParseTree* node) {
  if (!node) return "";
  if (auto view = plainTextView(node)) return std::string(*view);
  return ParserUtils::text(node);
}

std::string keptPlainText(const antlr4::tree::ParseTree* node) {
  if (!node) return "";
  if (auto view = plainTextView(node)) return std::string(*view);
  const antlr4::tree::ParseTree* root = node;
  while (root->parent) root = root->parent;
  KeptTexts& texts = keptTexts()[root];
  auto it = texts.find(node);
  if (it == texts.end()) it = texts.emplace(node, plainText(node)).first;
  return it->second;
}

std::optional<std::string_view> plainTextView(const antlr4::tree::ParseTree* node) {
  const TokenTable* table = nullptr;
  std::size_t from = 0;
  std::size_t to = 0;
  if (!node || !rangeOf(node, table, from, to) || !table->plain) return std::nullopt;
  return table->textOf(from, to);
}

bool textIs(const antlr4::tree::ParseTree* node, std::string_view expected) {
  if (!node) return false;
  const TokenTable* table = nullptr;
  std::size_t from = 0;
  std::size_t to = 0;
  if (!rangeOf(node, table, from, to)) return ParserUtils::text(node) == expected;
  return table->textOf(from, to) == expected;
}

bool textContains(const antlr4::tree::ParseTree* node, std::string_view word) {
  return text(node).find(word) != std::string::npos;
}

std::string textBlanking(const antlr4::tree::ParseTree* node, const std::vector<const Ctx*>& blanked,
                         std::string_view standIn) {
  if (!node) return "";
  const TokenTable* table = nullptr;
  std::size_t from = 0;
  std::size_t to = 0;
  if (!rangeOf(node, table, from, to)) return ParserUtils::text(node);
  std::string out;
  std::size_t at = from;
  for (const Ctx* part : blanked) {
    const TokenTable* partTable = nullptr;
    std::size_t partFrom = 0;
    std::size_t partTo = 0;
    if (!rangeOf(part, partTable, partFrom, partTo) || partTable != table || partFrom < at || partTo > to) continue;
    out += table->textOf(at, partFrom);
    out += standIn;
    at = partTo;
  }
  out += table->textOf(at, to);
  return out;
}

std::string tokenText(antlr4::tree::TerminalNode* terminal) { return terminal ? terminal->getText() : std::string(); }

namespace {

bool isRule(antlr4::tree::ParseTree* node) {
  return &typeid(*node) != &typeid(antlr::SlimLeaf) && &typeid(*node) != &typeid(antlr4::tree::TerminalNodeImpl) &&
         &typeid(*node) != &typeid(antlr4::tree::ErrorNodeImpl);
}

std::vector<Ctx*> walk(Ctx* root) {
  std::vector<Ctx*> out;
  if (!root) return out;
  std::deque<Ctx*> pending{root};
  while (!pending.empty()) {
    Ctx* node = pending.front();
    pending.pop_front();
    out.push_back(node);
    for (auto* child : node->children) {
      if (isRule(child)) pending.push_back(static_cast<Ctx*>(child));
    }
  }
  return out;
}

// A program's rule nodes in walk order, kept as long as its tree: nearly every analysis walks
// whole programs. A node is kept as its distance in words from the lowest node, in 32 bits
// where every distance fits (unless a tree's nodes lie more than 32 GB apart): half the
// room of a pointer, for each of the hundreds of thousands of nodes of a large project.
class ProgramWalk {
 public:
  explicit ProgramWalk(const std::vector<Ctx*>& nodes) {
    if (nodes.empty()) return;
    const auto [lowest, highest] = std::minmax_element(nodes.begin(), nodes.end(), std::less<const Ctx*>());
    base_ = reinterpret_cast<std::uintptr_t>(*lowest);
    const std::uintptr_t span = reinterpret_cast<std::uintptr_t>(*highest) - base_;
    const bool aligned = std::all_of(nodes.begin(), nodes.end(), [this](const Ctx* node) {
      return (reinterpret_cast<std::uintptr_t>(node) - base_) % kWord == 0;
    });
    if (!aligned || span / kWord > UINT32_MAX) {
      wide_ = nodes;
      return;
    }
    narrow_.reserve(nodes.size());
    for (const Ctx* node : nodes) {
      narrow_.push_back(static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(node) - base_) / kWord));
    }
  }

  std::size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
  Ctx* operator[](std::size_t i) const {
    if (!wide_.empty()) return wide_[i];
    return reinterpret_cast<Ctx*>(base_ + std::uintptr_t{narrow_[i]} * kWord);
  }
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (std::size_t i = 0, n = size(); i < n; ++i) visit((*this)[i]);
  }
  std::vector<Ctx*> nodes() const {
    std::vector<Ctx*> out;
    out.reserve(size());
    forEach([&out](Ctx* node) { out.push_back(node); });
    return out;
  }

 private:
  static constexpr std::uintptr_t kWord = alignof(Ctx);
  std::uintptr_t base_ = 0;
  std::vector<std::uint32_t> narrow_;
  std::vector<Ctx*> wide_;
};

// The kept walks, by program.
std::unordered_map<const Ctx*, ProgramWalk>& walks() {
  static auto& map = *new std::unordered_map<const Ctx*, ProgramWalk>;
  return map;
}

const ProgramWalk& programWalk(Ctx* program) {
  auto it = walks().find(program);
  if (it == walks().end()) it = walks().emplace(program, ProgramWalk(walk(program))).first;
  return it->second;
}

// A program's rule nodes, in walk order, bucketed by the length of their text and its first
// and last characters: a name is looked for in every file the extractor follows it through,
// and only nodes of that shape can be spelled like it. Nodes whose text is not read from the
// token table are kept apart and always compared.
// The places of one bucket are a slice of one array, and a bucket holds about eight nodes
// of one or more shapes: the few the bucket's other shapes add are told apart by their text.
// Only nodes as short as a name are kept: a text longer than kIndexedLength, which names
// never are, is looked for by the walk itself. Over the npm trees the longest name asked
// for is about 50 characters, and a sixth of all nodes are longer.
constexpr std::size_t kIndexedLength = 64;

// Places in a program's walk: 16 bits each in a program of fewer than 64 K nodes (nearly
// every file), else 32.
class WalkPlaces {
 public:
  void assign(std::size_t count, std::size_t nodes) {
    narrow_ = nodes <= UINT16_MAX;
    if (narrow_) {
      short_.assign(count, 0);
    } else {
      long_.assign(count, 0);
    }
  }
  std::size_t size() const { return narrow_ ? short_.size() : long_.size(); }
  std::uint32_t operator[](std::size_t i) const { return narrow_ ? short_[i] : long_[i]; }
  void set(std::size_t i, std::uint32_t place) {
    if (narrow_) {
      short_[i] = static_cast<std::uint16_t>(place);
    } else {
      long_[i] = place;
    }
  }
  // Adds `by` to the place at i.
  void add(std::size_t i, std::uint32_t by) { set(i, (*this)[i] + by); }

 private:
  bool narrow_ = true;
  std::vector<std::uint16_t> short_;
  std::vector<std::uint32_t> long_;
};

struct SpellingIndex {
  unsigned shift = 32;  // the bucket of a shape is its hash's top bits
  WalkPlaces firsts;    // where each bucket's places begin in `places`, and the end
  WalkPlaces places;    // by bucket, each bucket's in walk order
  std::vector<std::uint32_t> unmeasured;

  std::size_t bucketOf(std::uint32_t shape) const {
    return shift >= 32 ? 0 : static_cast<std::size_t>((shape * 2654435761u) >> shift);
  }
  // The range of the shape's bucket in `places`.
  std::pair<std::size_t, std::size_t> of(std::uint32_t shape) const {
    const std::size_t bucket = bucketOf(shape);
    return {firsts[bucket], firsts[bucket + 1]};
  }
};

std::uint32_t shapeKey(std::size_t length, unsigned char first, unsigned char last) {
  return (static_cast<std::uint32_t>(length) << 16) | (static_cast<std::uint32_t>(first) << 8) | last;
}

std::uint32_t shapeOf(std::string_view text) {
  return text.empty() ? 0 : shapeKey(text.size(), static_cast<unsigned char>(text.front()),
                                     static_cast<unsigned char>(text.back()));
}

std::unordered_map<const Ctx*, SpellingIndex>& spellingIndexes() {
  static auto& map = *new std::unordered_map<const Ctx*, SpellingIndex>;
  return map;
}

const SpellingIndex& spellingIndex(Ctx* program) {
  auto& indexes = spellingIndexes();
  auto it = indexes.find(program);
  if (it != indexes.end()) return it->second;
  SpellingIndex index;
  const ProgramWalk& nodes = programWalk(program);
  // On a plain tree every node's tokens are in the program's table: a node's range is read
  // from the count of table tokens before each stream index instead of being searched for.
  const TokenTable* own = program->start ? tableOf(program, program->start) : nullptr;
  const antlr4::CharStream* stream = own ? program->start->getInputStream() : nullptr;
  std::vector<std::uint32_t> before;
  if (own && own->plain && !own->indices.empty()) {
    before.assign(own->indices.back() + 2, 0);
    std::size_t seen = 0;
    for (std::size_t t = 0; t < before.size(); ++t) {
      before[t] = static_cast<std::uint32_t>(seen);
      if (seen < own->indices.size() && own->indices[seen] == t) ++seen;
    }
  }
  auto fastRange = [&](const Ctx* node, const TokenTable*& table, std::size_t& from, std::size_t& to) {
    if (before.empty() || !node->start || !node->stop || node->start->getInputStream() != stream) return false;
    const std::size_t first = node->start->getTokenIndex();
    const std::size_t last = node->stop->getTokenIndex();
    if (first >= before.size() || last >= before.size() - 1) return false;
    table = own;
    from = before[first];
    to = std::max<std::size_t>(before[last + 1], from);
    return true;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> shaped;
  shaped.reserve(nodes.size());
  for (std::uint32_t at = 0; at < nodes.size(); ++at) {
    const TokenTable* table = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;
    if (!fastRange(nodes[at], table, from, to) && !rangeOf(nodes[at], table, from, to)) {
      index.unmeasured.push_back(at);
      continue;
    }
    const std::size_t length = table->ends[to] - table->ends[from];
    if (length > kIndexedLength) continue;
    std::uint32_t shape = 0;
    if (length > 0) {
      std::size_t first = from;
      while (table->ends[first + 1] == table->ends[first]) ++first;
      std::size_t last = to - 1;
      while (table->ends[last + 1] == table->ends[last]) --last;
      shape = shapeKey(length, static_cast<unsigned char>(table->chars[table->ends[first]]),
                       static_cast<unsigned char>(table->chars[table->ends[last + 1] - 1]));
    }
    shaped.emplace_back(shape, at);
  }
  // About eight nodes a bucket; each bucket's places in walk order, as they come.
  const std::size_t buckets = std::bit_ceil(std::max<std::size_t>(shaped.size() / 8, 1));
  index.shift = 32 - static_cast<unsigned>(std::countr_zero(buckets));
  index.firsts.assign(buckets + 1, nodes.size());
  for (auto& [shape, at] : shaped) {
    shape = static_cast<std::uint32_t>(index.bucketOf(shape));
    index.firsts.add(shape + 1, 1);
  }
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) index.firsts.add(bucket + 1, index.firsts[bucket]);
  index.places.assign(shaped.size(), nodes.size());
  std::vector<std::uint32_t> filled(buckets);
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) filled[bucket] = index.firsts[bucket];
  for (const auto& [bucket, at] : shaped) index.places.set(filled[bucket]++, at);
  index.unmeasured.shrink_to_fit();
  return indexes.emplace(program, std::move(index)).first->second;
}

}  // namespace

std::vector<Ctx*> spelledAs(Ctx* root, std::string_view text) {
  std::vector<Ctx*> out;
  if (!root) return out;
  if (!is<JsParser::ProgramContext>(root) || text.size() > kIndexedLength) {
    forEachBreadthFirst(root, [&](Ctx* node) {
      if (textIs(node, text)) out.push_back(node);
    });
    return out;
  }
  const SpellingIndex& index = spellingIndex(root);
  const ProgramWalk& nodes = programWalk(root);
  auto [a, sizedEnd] = index.of(shapeOf(text));
  // Both lists are in walk order: merged, the walk's order stands.
  std::size_t b = 0;
  while (a != sizedEnd || b < index.unmeasured.size()) {
    std::uint32_t at;
    if (b == index.unmeasured.size() || (a != sizedEnd && index.places[a] < index.unmeasured[b])) {
      at = index.places[a++];
    } else {
      at = index.unmeasured[b++];
    }
    if (textIs(nodes[at], text)) out.push_back(nodes[at]);
  }
  return out;
}

bool plainTree(Ctx* root) {
  const TokenTable* table = root ? tableOf(root, root->start) : nullptr;
  return table && table->plain;
}

void sortInWalkOrder(std::vector<Ctx*>& nodes) {
  // Breadth first is by depth, and within a depth by the places of the nodes' ancestors
  // among their siblings, from the top down.
  auto depthOf = [](const antlr4::tree::ParseTree* node) {
    std::size_t depth = 0;
    for (; node->parent; node = node->parent) ++depth;
    return depth;
  };
  std::vector<std::pair<std::size_t, Ctx*>> keyed;
  keyed.reserve(nodes.size());
  for (Ctx* node : nodes) keyed.emplace_back(depthOf(node), node);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const antlr4::tree::ParseTree* x = a.second;
    const antlr4::tree::ParseTree* y = b.second;
    if (x == y) return false;
    while (x->parent != y->parent) {
      x = x->parent;
      y = y->parent;
    }
    for (const auto* child : x->parent->children) {
      if (child == x) return true;
      if (child == y) return false;
    }
    return false;
  });
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i] = keyed[i].second;
}

void forEachBreadthFirst(Ctx* root, const std::function<void(Ctx*)>& visit) {
  if (!root) return;
  if (is<JsParser::ProgramContext>(root)) {
    programWalk(root).forEach(visit);
    return;
  }
  std::deque<Ctx*> pending{root};
  while (!pending.empty()) {
    Ctx* node = pending.front();
    pending.pop_front();
    visit(node);
    for (auto* child : node->children) {
      if (isRule(child)) pending.push_back(static_cast<Ctx*>(child));
    }
  }
}

std::vector<Ctx*> breadthFirst(Ctx* root) {
  if (is<JsParser::ProgramContext>(root)) return programWalk(root).nodes();
  return walk(root);
}

Ctx* findParent(Ctx* node, const std::function<bool(Ctx*)>& test) {
  if (!node) return nullptr;
  for (auto* current = node->parent; current; current = current->parent) {
    auto* rule = dynamic_cast<Ctx*>(current);
    if (rule && test(rule)) return rule;
  }
  return nullptr;
}

std::vector<Ctx*> spelledUnder(const std::vector<Ctx*>& spelled, Ctx* root) {
  std::vector<Ctx*> out;
  if (!root || !root->start || !root->stop) return out;
  const std::size_t from = root->start->getTokenIndex();
  const std::size_t to = root->stop->getTokenIndex();
  for (Ctx* node : spelled) {
    if (!node->start || !node->stop || node->start->getTokenIndex() < from || node->stop->getTokenIndex() > to) {
      continue;
    }
    // Token ranges nest: a node strictly inside lies under the root. One with the very same range
    // is the root, a node under it, or an ancestor: climb the chain of nodes that span it.
    bool under = node->start->getTokenIndex() > from || node->stop->getTokenIndex() < to;
    for (antlr4::tree::ParseTree* up = node; up && !under; up = up->parent) {
      auto* rule = dynamic_cast<Ctx*>(up);
      if (!rule || !rule->start || !rule->stop || rule->start->getTokenIndex() != from ||
          rule->stop->getTokenIndex() != to) {
        break;
      }
      under = up == root;
    }
    if (under) out.push_back(node);
  }
  return out;
}

void forgetTree(const Ctx* root) {
  if (!root) return;
  if (root->start) tables().erase(root->start->getInputStream());
  walks().erase(root);
  spellingIndexes().erase(root);
  keptTexts().erase(root);
}

long startIndex(const Ctx* node) {
  if (!node || !node->start) return -1;
  return static_cast<long>(node->start->getStartIndex());
}

}  // namespace tolvane::check::extractors::javascript::tree
