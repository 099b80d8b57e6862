/*
 * Keeps a lexer token in narrowed fields and works out its text on demand from its range in the
 * input. The constructor narrows without testing, so fits has to be asked first. A text given
 * through setText goes into one table shared by the tokens, keyed by token address and guarded by
 * a mutex, and ownText_ tells getText and the destructor whether to look there.
 */
#include "check/antlr/CompactTokens.h"

#include <mutex>
#include <unordered_map>

namespace tolvane::check::antlr {

namespace {

// The texts tokens were given after they were made: nothing the lexers here emit asks for
// one, so a lock on a shared table costs nothing.
struct OwnTexts {
  std::mutex lock;
  std::unordered_map<const CompactToken*, std::string> texts;
};

// The table is never deleted, so a token destroyed during program exit can still lock it and erase
// its entry.
OwnTexts& ownTexts() {
  static OwnTexts* texts = new OwnTexts();  // outlives every token
  return *texts;
}

// UINT32_MAX itself is refused along with larger values.
bool fitsWide(std::size_t value) { return value == packed::kNone || value < UINT32_MAX; }

}  // namespace

static_assert(sizeof(CompactToken) <= 48);

bool CompactToken::fits(const Fields& fields) {
  return (fields.type == packed::kNone || fields.type < UINT16_MAX) &&
         (fields.channel == packed::kNone || fields.channel < UINT8_MAX) &&
         fitsWide(fields.start) && fitsWide(fields.stop) && fitsWide(fields.line) && fitsWide(fields.column);
}

CompactToken::CompactToken(antlr4::TokenSource* source, antlr4::CharStream* input, const Fields& fields)
    : source_(source), input_(input) {
  start_ = packed::narrow(fields.start);
  stop_ = packed::narrow(fields.stop);
  line_ = packed::narrow(fields.line);
  column_ = packed::narrow(fields.column);
  setType(fields.type);
  setChannel(fields.channel);
}

CompactToken::~CompactToken() {
  // A token never given a text returns without taking the lock.
  if (!ownText_) return;
  OwnTexts& own = ownTexts();
  std::lock_guard<std::mutex> guard(own.lock);
  own.texts.erase(this);
}

std::string CompactToken::getText() const {
  if (ownText_) {
    OwnTexts& own = ownTexts();
    std::lock_guard<std::mutex> guard(own.lock);
    auto found = own.texts.find(this);
    // An empty text of its own counts as none, and the input is read instead.
    if (found != own.texts.end() && !found->second.empty()) return found->second;
  }
  // As the runtime's token reads its text.
  if (!input_) return "";
  const std::size_t size = input_->size();
  const std::size_t start = getStartIndex(), stop = getStopIndex();
  // Both ends must lie inside the input: with size 10, a token from 10 to 9 fails on its start and
  // reads as <EOF>.
  if (start < size && stop < size) return input_->getText(antlr4::misc::Interval(start, stop));
  return "<EOF>";
}

std::string CompactToken::toString() const {
  antlr4::CommonToken copy(const_cast<CompactToken*>(this));
  return copy.toString();
}

void CompactToken::setText(const std::string& text) {
  OwnTexts& own = ownTexts();
  std::lock_guard<std::mutex> guard(own.lock);
  own.texts[this] = text;
  ownText_ = true;
}

}  // namespace tolvane::check::antlr
