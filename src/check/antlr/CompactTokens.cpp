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

OwnTexts& ownTexts() {
  static OwnTexts* texts = new OwnTexts();  // outlives every token
  return *texts;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool fitsWide(std::size_t value) { return value == kNone || value < UINT32_MAX; }

}  // namespace

static_assert(sizeof(CompactToken) <= 48);

bool CompactToken::fits(const Fields& fields) {
  return (fields.type == kNone || fields.type < UINT16_MAX) && (fields.channel == kNone || fields.channel < UINT8_MAX) &&
         fitsWide(fields.start) && fitsWide(fields.stop) && fitsWide(fields.line) && fitsWide(fields.column);
}

std::uint32_t CompactToken::narrow(std::size_t value) {
  return value == kNone ? kUnset : static_cast<std::uint32_t>(value);
}

CompactToken::CompactToken(antlr4::TokenSource* source, antlr4::CharStream* input, const Fields& fields)
    : source_(source),
      input_(input),
      start_(narrow(fields.start)),
      stop_(narrow(fields.stop)),
      line_(narrow(fields.line)),
      column_(narrow(fields.column)) {
  setType(fields.type);
  setChannel(fields.channel);
}

CompactToken::~CompactToken() {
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
    if (found != own.texts.end() && !found->second.empty()) return found->second;
  }
  // As the runtime's token reads its text.
  if (!input_) return "";
  const std::size_t size = input_->size();
  const std::size_t start = getStartIndex(), stop = getStopIndex();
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

void CompactToken::setType(std::size_t type) {
  type_ = type == kNone || type >= kSmallUnset ? kSmallUnset : static_cast<std::uint16_t>(type);
}

void CompactToken::setChannel(std::size_t channel) {
  channel_ = channel == kNone || channel >= kTinyUnset ? kTinyUnset : static_cast<std::uint8_t>(channel);
}

}  // namespace tolvane::check::antlr
