/*
 * Shrinks the tokens of a finished parse: each token the parser read becomes a small SlimLeaf that
 * is token and tree node in one, and other tokens the tree points at become SlimCopy objects.
 * slimTokens checks that everything fits, builds the leaves, walks the tree noting which pointers
 * must change, and changes them only at the end, so giving up leaves the tree as it was. Leaves
 * and copies look up the input, unusual texts and line starts in their SlimTokens, which must
 * therefore stay at its address as long as the tree is read.
 */
#include "check/antlr/SlimTokens.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

namespace tolvane::check::antlr {

using namespace packed;

namespace {

// The text the lexer set on a token, read through a member pointer formed in a class
// derived from the runtime's token (the only way to name the protected member).
struct TextOf : antlr4::CommonToken {
  // Null means the token has no text of its own, or is no CommonToken, and its text is then read
  // from the input. The pointer is into the token, so the string must be copied before the token
  // is freed.
  static const std::string* of(const antlr4::Token& token) {
    auto* common = dynamic_cast<const antlr4::CommonToken*>(&token);
    if (!common) return nullptr;
    constexpr std::string antlr4::CommonToken::*text = &TextOf::_text;
    const std::string& own = common->*text;
    return own.empty() ? nullptr : &own;
  }
};

}  // namespace

// A kept tree has hundreds of thousands of leaves: each byte here is a fraction of a megabyte.
static_assert(sizeof(SlimLeaf) <= 64);
static_assert(sizeof(SlimCopy) <= 40);

// The narrowing casts cut off large values without notice, so SlimToken::fits must have accepted
// the token first, as it has wherever slimTokens makes a copy.
SlimCopy::SlimCopy(const antlr4::Token& token, SlimTokens& file, bool ownText) : ownText_(ownText), file_(&file) {
  type_ = narrowType(token.getType());
  channel_ = narrowChannel(token.getChannel());
  line_ = narrow(token.getLine());
  column_ = narrow(token.getCharPositionInLine());
  index_ = narrow(token.getTokenIndex());
  start_ = narrow(token.getStartIndex());
  stop_ = narrow(token.getStopIndex());
}

// The top value of each packed width is taken as the mark for none, so a type of 65534 fits and
// 65535 does not, while (size_t)-1 itself passes.
bool SlimToken::fits(const antlr4::Token& token) {
  constexpr auto unset = static_cast<std::size_t>(-1);
  if (token.getType() != unset && token.getType() >= kSmallUnset) return false;
  if (token.getChannel() != unset && token.getChannel() >= kTinyUnset) return false;
  // One input for every token of the file: the tokens read it through the file.
  for (std::size_t value : {token.getLine(), token.getCharPositionInLine(), token.getTokenIndex(),
                            token.getStartIndex(), token.getStopIndex()}) {
    if (value != unset && value >= kUnset) return false;
  }
  return true;
}

std::string SlimToken::inputText(const antlr4::CharStream* input, std::size_t start, std::size_t stop) {
  if (!input) return "";
  // The runtime declares size() and getText() non-const, hence the cast.
  auto* stream = const_cast<antlr4::CharStream*>(input);
  std::size_t size = stream->size();
  if (start < size && stop < size) return stream->getText(antlr4::misc::Interval(start, stop));
  return "<EOF>";
}

std::string SlimToken::toString() const {
  // The casts to signed print an unset index, or the end-of-input type, as -1.
  return "[@" + std::to_string(static_cast<long long>(getTokenIndex())) + "," +
         std::to_string(static_cast<long long>(getStartIndex())) + ":" +
         std::to_string(static_cast<long long>(getStopIndex())) + "='" + getText() + "',<" +
         std::to_string(static_cast<long long>(getType())) + ">," + std::to_string(getLine()) + ":" +
         std::to_string(getCharPositionInLine()) + "]";
}

antlr4::CharStream* SlimCopy::getInputStream() const { return file_->input; }

std::string SlimCopy::getText() const {
  // Texts are keyed by the token's address, so a copy with its own text must never move, and its
  // entry must exist before the text is asked for.
  if (ownText_) return file_->texts.at(this);
  return inputText(file_->input, getStartIndex(), getStopIndex());
}

// Finds the last recorded line start at or before the offset. With starts at 0, 10 and 25, offset
// 12 lands on the line at 10, column 2. A line that was never recorded yields the one before it,
// which is why slimTokens tests each leaf with readsAs.
bool SlimTokens::lineAt(std::uint32_t start, std::uint32_t& line, std::uint32_t& column) const {
  auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), start,
                                [](std::uint32_t at, const LineStart& known) { return at < known.start; });
  if (after == lineStarts.begin()) return false;
  --after;
  line = after->line;
  column = start - after->start;
  return true;
}

// The type and the own-text flag share 16 bits, with kTypeBits itself standing for no type. The
// length starts as kAside, the mark for positions kept in the file's side table, and stays so
// unless the real length fits.
SlimLeaf::SlimLeaf(const antlr4::Token& token, std::uint32_t place, bool ownText)
    : type_(static_cast<std::uint16_t>(
          (token.getType() == static_cast<std::size_t>(-1) || token.getType() >= kTypeBits ? kTypeBits
                                                                                           : token.getType()) |
          (ownText ? kOwnText : 0))),
      length_(kAside),
      start_(narrow(token.getStartIndex())),
      index_(narrow(token.getTokenIndex())),
      position_(place) {
  // A token from 10 to 14 has length 5. In an empty input the end token has start 0 and stop
  // (size_t)-1: stop + 1 wraps to 0, the length is 0, and getStopIndex wraps back to the same
  // stop.
  const std::size_t start = token.getStartIndex(), stop = token.getStopIndex();
  // The length of an end-of-input token is 0 (its stop is before its start).
  if (start != static_cast<std::size_t>(-1) && stop + 1 >= start && stop + 1 - start < kAside) {
    length_ = static_cast<std::uint16_t>(stop + 1 - start);
  }
}

// Tells whether the packed form gives back every number of the token. The length is tested first
// because an aside leaf would look up its positions in the side table, where it has no entry yet.
bool SlimLeaf::readsAs(const antlr4::Token& token) const {
  return length_ != kAside && getType() == token.getType() && getLine() == token.getLine() &&
         getCharPositionInLine() == token.getCharPositionInLine() && getChannel() == token.getChannel() &&
         getTokenIndex() == token.getTokenIndex() && getStartIndex() == token.getStartIndex() &&
         getStopIndex() == token.getStopIndex();
}

// Leaf number 3 steps back four slots, to the one before leaf 0, where SlimLeaves::reserve put the
// file's address. A leaf therefore works only inside that array, at the place it was built with.
const SlimTokens& SlimLeaf::file() const {
  const SlimTokens* owner = nullptr;
  std::memcpy(&owner, this - position_ - 1, sizeof owner);
  return *owner;
}

std::size_t SlimLeaf::getType() const {
  const std::uint16_t type = type_ & kTypeBits;
  return type == kTypeBits ? static_cast<std::size_t>(-1) : type;
}

std::size_t SlimLeaf::getLine() const {
  if (length_ == kAside) return file().aside.at(position_).line;
  std::uint32_t line = 0, column = 0;
  return file().lineAt(start_, line, column) ? line : static_cast<std::size_t>(-1);
}

std::size_t SlimLeaf::getCharPositionInLine() const {
  if (length_ == kAside) return file().aside.at(position_).column;
  std::uint32_t line = 0, column = 0;
  return file().lineAt(start_, line, column) ? column : static_cast<std::size_t>(-1);
}

std::size_t SlimLeaf::getStopIndex() const {
  if (length_ == kAside) return file().aside.at(position_).stop;
  // Never reached with an unset start: the constructor leaves such a leaf marked kAside.
  return static_cast<std::size_t>(start_) + length_ - 1;
}

antlr4::CharStream* SlimLeaf::getInputStream() const { return file().input; }

std::string SlimLeaf::getText() const {
  const SlimTokens& owner = file();
  if (type_ & kOwnText) return owner.texts.at(this);
  return inputText(owner.input, getStartIndex(), getStopIndex());
}

antlr4::misc::Interval SlimLeaf::getSourceInterval() {
  std::size_t index = getTokenIndex();
  return antlr4::misc::Interval(index, index);
}

// Error leaves are never turned into slim ones, so visiting as a plain terminal is right for each
// slim leaf in the tree.
antlrcpp::Any SlimLeaf::accept(antlr4::tree::ParseTreeVisitor* visitor) { return visitor->visitTerminal(this); }

std::string SlimLeaf::toString() { return getType() == antlr4::Token::EOF ? "<EOF>" : getText(); }

std::string SlimLeaf::toStringTree(bool) { return toString(); }

std::string SlimLeaf::toStringTree(antlr4::Parser*, bool) { return toString(); }

void SlimLeaves::reserve(std::size_t capacity, const SlimTokens& file) {
  clear();
  if (capacity == 0) return;
  // One slot more, before the leaves, for the file.
  SlimLeaf* slots = std::allocator<SlimLeaf>().allocate(capacity + 1);
  // Only the address bytes are written to the first slot; no SlimLeaf is ever constructed there,
  // and clear() destroys none.
  const SlimTokens* owner = &file;
  std::memcpy(static_cast<void*>(slots), &owner, sizeof owner);
  data_ = slots + 1;
  capacity_ = capacity;
}

SlimLeaf& SlimLeaves::emplace(const antlr4::Token& token, bool ownText) {
  // The tree points at the leaves: they never move, so the array never grows.
  if (size_ == capacity_) throw std::length_error("slim leaves past their reserved size");
  // The place passed is the leaf's index in the array, which file() counts back from.
  SlimLeaf* leaf = new (data_ + size_) SlimLeaf(token, static_cast<std::uint32_t>(size_), ownText);
  ++size_;
  return *leaf;
}

// The block begins one slot before data_, so that pointer and capacity_ + 1 are what must be given
// back. Clearing an empty or already cleared array does nothing.
void SlimLeaves::clear() {
  for (std::size_t i = size_; i > 0; --i) data_[i - 1].~SlimLeaf();
  if (data_) std::allocator<SlimLeaf>().deallocate(data_ - 1, capacity_ + 1);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

// Expects `out` empty, and tokens standing in `stream` at their own token index. Whenever it gives
// up, the tree and the stream are untouched and the old tokens stay in use; on success the
// stream's tokens are destroyed.
void slimTokens(antlr4::ParserRuleContext* root, std::vector<std::unique_ptr<antlr4::Token>>& stream,
                SlimTokens& out, const TokenLabels& labels) {
  if (!root) return;
  // Maps a stream index to its leaf number. UINT32_MAX marks a token without a leaf, so the count
  // of leaves must stay below it.
  std::vector<std::uint32_t> slot(stream.size(), UINT32_MAX);
  std::size_t onChannel = 0;
  antlr4::CharStream* input = stream.empty() ? nullptr : stream.front()->getInputStream();
  for (const auto& token : stream) {
    if (!SlimToken::fits(*token) || token->getInputStream() != input) return;
    if (token->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
    if (!SlimLeaf::typeFits(token->getType())) return;
    ++onChannel;
  }
  if (onChannel >= UINT32_MAX) return;
  out.input = input;
  // The line starts the leaves tell, each line once: a leaf whose line and column they do
  // not give keeps its own.
  for (const auto& token : stream) {
    if (token->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
    const std::size_t line = token->getLine(), column = token->getCharPositionInLine(), start = token->getStartIndex();
    if (line >= UINT32_MAX || start >= UINT32_MAX || column > start) continue;
    // A token at offset 27 in column 2 puts its line's start at 25. Entries are added only when
    // line and start both grow, which keeps the list sorted for lineAt's binary search.
    const auto lineStart = static_cast<std::uint32_t>(start - column);
    if (out.lineStarts.empty() ||
        (line > out.lineStarts.back().line && lineStart > out.lineStarts.back().start)) {
      out.lineStarts.push_back({lineStart, static_cast<std::uint32_t>(line)});
    }
  }
  out.lineStarts.shrink_to_fit();
  out.leaves.reserve(onChannel, out);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i]->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
    slot[i] = static_cast<std::uint32_t>(out.leaves.size());
    const std::string* text = TextOf::of(*stream[i]);
    SlimLeaf& leaf = out.leaves.emplace(*stream[i], text != nullptr);
    // Fails for a token too long for the packed length, or one on a line whose start was not
    // recorded; its line, column and stop then go to the side table under the leaf's number.
    if (!leaf.readsAs(*stream[i])) {
      out.aside.emplace(slot[i], SlimTokens::Positions{stream[i]->getLine(), stream[i]->getCharPositionInLine(),
                                                       stream[i]->getStopIndex()});
      leaf.keepPositionsAside();
    }
    if (text) out.texts.emplace(&leaf, *text);
  }
  auto leafOf = [&](antlr4::Token* token) -> SlimLeaf* {
    std::size_t index = token ? token->getTokenIndex() : static_cast<std::size_t>(-1);
    // The index alone proves nothing, since a token made in error recovery may carry any index;
    // only the same address makes it the stream's token.
    if (index < stream.size() && stream[index].get() == token && slot[index] != UINT32_MAX) {
      return &out.leaves[slot[index]];
    }
    return nullptr;
  };
  // Tokens that are not the stream's, by address: each copied once.
  std::unordered_map<const antlr4::Token*, antlr4::Token*> others;
  bool allFit = true;
  auto remap = [&](antlr4::Token* token) -> antlr4::Token* {
    if (!token) return nullptr;
    if (SlimLeaf* leaf = leafOf(token)) return leaf;
    auto [known, added] = others.emplace(token, nullptr);
    if (added) {
      if (SlimToken::fits(*token) && token->getInputStream() == out.input) {
        const std::string* text = TextOf::of(*token);
        SlimCopy& slim = out.others.emplace_front(*token, out, text != nullptr);
        if (text) out.texts.emplace(&slim, *text);
        known->second = &slim;
      } else {
        // One token that does not fit spoils the whole attempt. The walk still finishes, but its
        // moves are dropped.
        allFit = false;
        known->second = token;
      }
    }
    return known->second;
  };
  // Every leaf and every rule of the tree, on an explicit stack: trees nest as the input
  // does. The moves are made once all are known, so a tree that cannot be slimmed stays whole.
  // Each node's kind is found once per dynamic type, as is whether the type has labels.
  enum class Kind : std::uint8_t { Leaf, ErrorLeaf, Rule, LabeledRule, Other };
  struct TypeSlot {
    const std::type_info* type = nullptr;
    Kind kind = Kind::Other;
  };
  // The size must be a power of two, as it serves as a mask. Filling at most half keeps empty
  // slots, which end the probing loop in kindOf.
  std::vector<TypeSlot> kinds(1024);
  std::size_t typesKnown = 0;
  std::vector<antlr4::tree::ParseTree*> pending{root};
  std::vector<std::pair<antlr4::Token**, antlr4::Token*>> moves;
  // A leaf's place in its parent's children and the slim leaf that takes it.
  struct Swap {
    antlr4::tree::ParseTree** place;
    SlimLeaf* leaf;
    antlr4::tree::ParseTree* parent;
  };
  std::vector<Swap> swaps;
  std::vector<bool> placed(out.leaves.size(), false);
  auto move = [&](antlr4::Token*& field) { moves.emplace_back(&field, remap(field)); };
  auto kindOf = [&](antlr4::tree::ParseTree* node) {
    const std::type_info* type = &typeid(*node);
    std::size_t at = (reinterpret_cast<std::uintptr_t>(type) >> 4) & (kinds.size() - 1);
    while (kinds[at].type && kinds[at].type != type) at = (at + 1) & (kinds.size() - 1);
    if (kinds[at].type) return kinds[at].kind;
    Kind kind = Kind::Other;
    if (dynamic_cast<antlr4::tree::TerminalNodeImpl*>(node)) {
      kind = dynamic_cast<antlr4::tree::ErrorNode*>(node) ? Kind::ErrorLeaf : Kind::Leaf;
    } else if (auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(node)) {
      bool labeled = false;
      // The answer is cached for the node's type, not the node, so `labels` must visit its fields
      // even where they hold null.
      if (labels) labels(rule, [&labeled](antlr4::Token*&) { labeled = true; });
      kind = labeled ? Kind::LabeledRule : Kind::Rule;
    }
    // A grammar has a few hundred node types; past half the table they go uncached.
    if (typesKnown * 2 < kinds.size()) {
      kinds[at] = TypeSlot{type, kind};
      ++typesKnown;
    }
    return kind;
  };
  auto leafAt = [&](antlr4::tree::ParseTree* parent, antlr4::tree::ParseTree*& place) {
    auto* node = static_cast<antlr4::tree::TerminalNode*>(place);
    // A token two leaves hold (error recovery's) gives its slim leaf to the first of them.
    SlimLeaf* leaf = leafOf(node->getSymbol());
    auto at = leaf ? static_cast<std::size_t>(leaf - out.leaves.data()) : 0;
    // A leaf has a single parent pointer, so it can stand at one place only. Elsewhere the old
    // node stays and just its symbol is replaced.
    if (leaf && node->parent == parent && !placed[at]) {
      placed[at] = true;
      swaps.push_back(Swap{&place, leaf, parent});
    } else {
      move(dynamic_cast<antlr4::tree::TerminalNodeImpl*>(place)->symbol);
    }
  };
  while (!pending.empty()) {
    antlr4::tree::ParseTree* node = pending.back();
    pending.pop_back();
    Kind kind = kindOf(node);
    if (kind == Kind::Leaf || kind == Kind::ErrorLeaf) {
      // Only a root can be a leaf here: a rule's leaves are met as its children.
      move(dynamic_cast<antlr4::tree::TerminalNodeImpl*>(node)->symbol);
      continue;
    }
    if (kind == Kind::Rule || kind == Kind::LabeledRule) {
      auto* rule = static_cast<antlr4::ParserRuleContext*>(node);
      move(rule->start);
      move(rule->stop);
      if (kind == Kind::LabeledRule) labels(rule, move);
    }
    // The child is taken by reference because a swap keeps the address of this very element; the
    // children must not be added to or removed before the swaps are made.
    for (auto& child : node->children) {
      Kind childKind = kindOf(child);
      if (childKind == Kind::Leaf) {
        leafAt(node, child);
      } else if (childKind == Kind::ErrorLeaf) {
        // The error node itself stays, so that code looking for error nodes still finds it.
        move(dynamic_cast<antlr4::tree::TerminalNodeImpl*>(child)->symbol);
      } else {
        pending.push_back(child);
      }
    }
  }
  if (!allFit) {
    out.texts.clear();
    out.others.clear();
    out.leaves.clear();
    out.lineStarts.clear();
    out.aside.clear();
    out.input = nullptr;
    return;
  }
  for (auto& [where, to] : moves) *where = to;
  // The replaced nodes are only unlinked, not deleted, and their symbols still point at the old
  // tokens, so nothing may read those once the stream is cleared.
  for (const Swap& swap : swaps) {
    swap.leaf->parent = swap.parent;
    *swap.place = swap.leaf;
  }
  // Must come last: until the moves are made, the tree still points at these tokens.
  stream.clear();
  stream.shrink_to_fit();
}

}  // namespace tolvane::check::antlr
