/*
 * Decides whether a check's pattern applies to a usage or to a plain text, and compares and hashes
 * checks by their fields. The fields sit in one immutable shared object. Each test with a pattern
 * ends in matchesOrContains, which tries it as a regular expression and then as literal text,
 * using compiled patterns from a cache that all checks share under a mutex.
 */
#include "check/violations/TolvaneCheck.h"

#include <mutex>
#include <unordered_map>

#include "check/extractors/ParserUtils.h"
#include "check/extractors/UsageModel.h"
#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"

namespace tolvane::check::violations {

namespace {

// Rules test the same few patterns over and over; compiling once is invisible to callers.
platform::Pattern compiled(const std::string& pattern) {
  static std::mutex lock;
  static std::unordered_map<std::string, platform::Pattern> cache;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(pattern);
    if (it != cache.end()) return it->second;
  }
  // Compiling runs outside the lock, so a slow pattern does not hold up other threads. Two threads
  // may compile the same one; emplace keeps the first and both return it.
  platform::Pattern made = platform::Pattern::compile(pattern);
  std::lock_guard<std::mutex> guard(lock);
  return cache.emplace(pattern, made).first->second;
}

// The first and the last UTF-16 unit of the character at byte i of UTF-8 (a
// surrogate for a character above U+FFFF).
char16_t firstUnit(const std::string& s, std::size_t i) {
  char32_t cp = platform::readCodePoint(s, i);
  // For U+1F600 the offset is 0xF600: its upper bits, 0x3D, give 0xD83D here, and its low ten
  // bits, 0x200, give 0xDE00 in lastUnit.
  return cp >= 0x10000 ? static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)) : static_cast<char16_t>(cp);
}

char16_t lastUnit(const std::string& s) {
  // The text must not be empty, or this index would wrap around; matchesOrContains turns empty
  // patterns away first.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  char32_t cp = platform::readCodePoint(s, i);
  return cp >= 0x10000 ? static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)) : static_cast<char16_t>(cp);
}

std::size_t hashText(const platform::Text& text) { return text ? std::hash<std::string>()(*text) : 0x9e3779b9; }

}  // namespace

TolvaneCheck::TolvaneCheck(Fields fields) : f_(std::make_shared<const Fields>(std::move(fields))) {}

bool TolvaneCheck::isIdentifierChar(char16_t c) {
  return c == u'_' || c == u'$' || platform::isLetterOrDigit(c);
}

bool TolvaneCheck::matchesOrContains(const Text& text, const Text& pattern) {
  if (!text || !pattern || pattern->empty()) return false;
  if (compiled(*pattern).matches(*text)) return true;
  // A literal occurrence must not stop inside a longer identifier: "eval" is found in "eval(x)"
  // but not in "evaluate(x)". Its start is not tested, so "myeval(x)" counts too.
  bool tail = isIdentifierChar(lastUnit(*pattern));
  // Literal occurrences; searching UTF-8 finds exactly the occurrences UTF-16 would.
  std::size_t from = 0;
  while (true) {
    std::size_t p = text->find(*pattern, from);
    if (p == std::string::npos) return false;
    std::size_t after = p + pattern->size();
    if (after == text->size() || !tail || !isIdentifierChar(firstUnit(*text, after))) return true;
    // One byte on, not a whole pattern, so overlapping occurrences are tried: "aa" in "aaa" fails
    // at 0 and succeeds at 1, where the text ends.
    from = p + 1;
  }
}

bool TolvaneCheck::test(const extractors::IdentifierUsageInfo& usage) const {
  return test(usage, [](const antlr4::tree::ParseTree* node) { return extractors::ParserUtils::text(node); });
}

bool TolvaneCheck::test(const extractors::IdentifierUsageInfo& usage, NodeText text) const {
  // No pattern means no restriction. This has to be settled here, since matchesOrContains answers
  // false for an empty pattern.
  if (!f_->pattern || f_->pattern->empty()) return true;
  if (matchesOrContains(text(usage.context().get()), f_->pattern)) return true;
  const std::string definitionText = usage.identifier() ? text(usage.identifier()->definition().get()) : "";
  return matchesOrContains(definitionText, f_->pattern);
}

bool TolvaneCheck::testText(const std::string& text) const {
  if (!f_->pattern || f_->pattern->empty()) return true;
  return matchesOrContains(text, f_->pattern);
}

bool TolvaneCheck::operator==(const TolvaneCheck& other) const {
  return f_ == other.f_ || *f_ == *other.f_;
}

// Equal checks must hash alike, so a field that equality ignores must not be added here.
std::size_t TolvaneCheck::hash() const {
  const Fields& f = *f_;
  std::size_t h = 1;
  for (const Text* text : {&f.objectType, &f.objectMember, &f.pattern, &f.message}) h = h * 31 + hashText(*text);
  // Only the level's value goes in, because Level compares by value and ignores the name.
  h = h * 31 + (f.level ? static_cast<std::size_t>(f.level->value()) : 0);
  for (const Text* text : {&f.includeRules, &f.storeAsType, &f.matchArgumentType, &f.testFile, &f.sourceFile}) {
    h = h * 31 + hashText(*text);
  }
  h = h * 31 + (f.enabled ? (*f.enabled ? 1231 : 1237) : 0);
  h = h * 31 + static_cast<std::size_t>(f.ruleNumber);
  h = h * 31 + static_cast<std::size_t>(f.verdict);
  for (const Text* text : {&f.id, &f.importGate, &f.fileGate}) h = h * 31 + hashText(*text);
  return h;
}

}  // namespace tolvane::check::violations
