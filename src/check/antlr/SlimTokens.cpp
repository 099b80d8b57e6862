#include "check/antlr/SlimTokens.h"

#include <typeinfo>
#include <unordered_map>

namespace tolvane::check::antlr {

namespace {

// The text the lexer set on a token, read through a member pointer formed in a class
// derived from the runtime's token (the only way to name the protected member).
struct TextOf : antlr4::CommonToken {
  static const std::string* of(const antlr4::Token& token) {
    auto* common = dynamic_cast<const antlr4::CommonToken*>(&token);
    if (!common) return nullptr;
    constexpr std::string antlr4::CommonToken::*text = &TextOf::_text;
    const std::string& own = common->*text;
    return own.empty() ? nullptr : &own;
  }
};

}  // namespace

SlimToken::SlimToken(const antlr4::Token& token, SlimTokens& file, bool ownText)
    : type_(token.getType() == static_cast<std::size_t>(-1) ? kSmallUnset : static_cast<std::uint16_t>(token.getType())),
      channel_(token.getChannel() == static_cast<std::size_t>(-1) ? kTinyUnset
                                                                   : static_cast<std::uint8_t>(token.getChannel())),
      ownText_(ownText),
      line_(narrow(token.getLine())),
      column_(narrow(token.getCharPositionInLine())),
      index_(narrow(token.getTokenIndex())),
      start_(narrow(token.getStartIndex())),
      stop_(narrow(token.getStopIndex())),
      file_(&file) {}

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

antlr4::CharStream* SlimToken::getInputStream() const { return file_->input; }

std::optional<std::size_t> SlimToken::position() const {
  const std::vector<SlimToken>& tokens = file_->tokens;
  std::less<const SlimToken*> before;
  if (tokens.empty() || before(this, tokens.data()) || !before(this, tokens.data() + tokens.size())) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(this - tokens.data());
}

std::string SlimToken::getText() const {
  if (ownText_) return file_->texts.at(this);
  antlr4::CharStream* input = file_->input;
  if (!input) return "";
  std::size_t size = input->size();
  std::size_t start = getStartIndex(), stop = getStopIndex();
  if (start < size && stop < size) return input->getText(antlr4::misc::Interval(start, stop));
  return "<EOF>";
}

std::string SlimToken::toString() const {
  return "[@" + std::to_string(static_cast<long long>(getTokenIndex())) + "," +
         std::to_string(static_cast<long long>(getStartIndex())) + ":" +
         std::to_string(static_cast<long long>(getStopIndex())) + "='" + getText() + "',<" +
         std::to_string(static_cast<long long>(getType())) + ">," + std::to_string(getLine()) + ":" +
         std::to_string(getCharPositionInLine()) + "]";
}

void slimTokens(antlr4::ParserRuleContext* root, std::vector<std::unique_ptr<antlr4::Token>>& stream,
                SlimTokens& out, const TokenLabels& labels) {
  if (!root) return;
  std::vector<std::uint32_t> slot(stream.size(), UINT32_MAX);
  std::size_t onChannel = 0;
  antlr4::CharStream* input = stream.empty() ? nullptr : stream.front()->getInputStream();
  for (const auto& token : stream) {
    if (!SlimToken::fits(*token) || token->getInputStream() != input) return;
    if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) ++onChannel;
  }
  out.input = input;
  out.tokens.reserve(onChannel);
  auto copy = [&out](const antlr4::Token& token, auto& into) -> SlimToken& {
    const std::string* text = TextOf::of(token);
    SlimToken& slim = into.emplace_back(token, out, text != nullptr);
    if (text) out.texts.emplace(&slim, *text);
    return slim;
  };
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i]->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
    slot[i] = static_cast<std::uint32_t>(out.tokens.size());
    copy(*stream[i], out.tokens);
  }
  // Tokens that are not the stream's, by address: each copied once.
  std::unordered_map<const antlr4::Token*, antlr4::Token*> others;
  bool allFit = true;
  auto remap = [&](antlr4::Token* token) -> antlr4::Token* {
    if (!token) return nullptr;
    std::size_t index = token->getTokenIndex();
    if (index < stream.size() && stream[index].get() == token && slot[index] != UINT32_MAX) {
      return &out.tokens[slot[index]];
    }
    auto [known, added] = others.emplace(token, nullptr);
    if (added) {
      if (SlimToken::fits(*token) && token->getInputStream() == out.input) {
        known->second = &copy(*token, out.others);
      } else {
        allFit = false;
        known->second = token;
      }
    }
    return known->second;
  };
  // Every leaf and every rule of the tree, on an explicit stack: trees nest as the input
  // does. The moves are made once all are known, so a tree that cannot be slimmed stays whole.
  // Each node's kind is found once per dynamic type, as is whether the type has labels.
  enum class Kind : std::uint8_t { Leaf, Rule, LabeledRule, Other };
  struct TypeSlot {
    const std::type_info* type = nullptr;
    Kind kind = Kind::Other;
  };
  std::vector<TypeSlot> kinds(1024);
  std::size_t typesKnown = 0;
  std::vector<antlr4::tree::ParseTree*> pending{root};
  std::vector<std::pair<antlr4::Token**, antlr4::Token*>> moves;
  auto move = [&](antlr4::Token*& field) { moves.emplace_back(&field, remap(field)); };
  auto kindOf = [&](antlr4::tree::ParseTree* node) {
    const std::type_info* type = &typeid(*node);
    std::size_t at = (reinterpret_cast<std::uintptr_t>(type) >> 4) & (kinds.size() - 1);
    while (kinds[at].type && kinds[at].type != type) at = (at + 1) & (kinds.size() - 1);
    if (kinds[at].type) return kinds[at].kind;
    Kind kind = Kind::Other;
    if (dynamic_cast<antlr4::tree::TerminalNodeImpl*>(node)) {
      kind = Kind::Leaf;
    } else if (auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(node)) {
      bool labeled = false;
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
  while (!pending.empty()) {
    antlr4::tree::ParseTree* node = pending.back();
    pending.pop_back();
    Kind kind = kindOf(node);
    if (kind == Kind::Leaf) {
      move(dynamic_cast<antlr4::tree::TerminalNodeImpl*>(node)->symbol);
      continue;
    }
    if (kind == Kind::Rule || kind == Kind::LabeledRule) {
      auto* rule = static_cast<antlr4::ParserRuleContext*>(node);
      move(rule->start);
      move(rule->stop);
      if (kind == Kind::LabeledRule) labels(rule, move);
    }
    for (auto* child : node->children) pending.push_back(child);
  }
  if (!allFit) {
    out = SlimTokens();
    return;
  }
  for (auto& [where, to] : moves) *where = to;
  stream.clear();
  stream.shrink_to_fit();
}

}  // namespace tolvane::check::antlr
