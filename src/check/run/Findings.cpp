/*
 * Reduces the pulled matches to a list of distinct findings and formats them for printing. Both
 * duplicate keys and the printed line take their position from spanOf, so a match without a
 * parse-tree node or its tokens raises a failure instead of being skipped. Missing texts are
 * written as "null", which keeps keys and lines well formed.
 */
#include <unordered_set>

#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"
#include "check/run/Main.h"

namespace tolvane::check::run {

namespace {

std::string orNull(const platform::Text& text) { return text ? *text : "null"; }

struct Span {
  std::int64_t startLine, startColumn, stopLine, stopColumn;

  std::string text() const {
    return std::to_string(startLine) + ":" + std::to_string(startColumn) + "-" + std::to_string(stopLine) + ":" +
           std::to_string(stopColumn);
  }
};

antlr4::ParserRuleContext& nodeOf(const Main::CheckMatch& match) {
  const auto& node = match.match.context();
  if (!node) throw platform::Failure("NullPointerException", "the usage has no parse-tree node");
  return *node;
}

// Token positions as the producers set them; a negative number stays negative.
Span spanOf(const Main::CheckMatch& match) {
  antlr4::ParserRuleContext& node = nodeOf(match);
  antlr4::Token* start = node.getStart();
  antlr4::Token* stop = node.getStop();
  if (!start || !stop) throw platform::Failure("NullPointerException", "the usage's node has no first or last token");
  // The token interface returns unsigned values, so a stored -1 comes back as a huge number.
  // Narrowing to 32 bits first restores the -1 before it is widened.
  auto asSigned = [](std::size_t value) { return static_cast<std::int64_t>(static_cast<std::int32_t>(value)); };
  // The stop position is where the last token begins, not where it ends. A usage consisting of one
  // token therefore has equal start and stop positions.
  return {asSigned(start->getLine()), asSigned(start->getCharPositionInLine()), asSigned(stop->getLine()),
          asSigned(stop->getCharPositionInLine())};
}

// Blank: empty or made only of white-space characters (no-break spaces are not white space).
bool isBlank(const std::string& text) {
  for (char16_t unit : platform::toUtf16(text)) {
    if (!platform::isWhitespace(unit)) return false;
  }
  return true;
}

}  // namespace

// Pulls the sequence to its end and keeps matches in arrival order; the first of several
// duplicates wins.
Main::Findings Main::exactViolations(MatchSeq matches) {
  std::unordered_set<std::string> seenRules;
  std::unordered_set<std::string> seenLocations;
  Findings findings;
  while (auto match = matches.next()) {
    if (!seenRules.insert(violationKey(*match)).second) continue;
    // This key ignores the rule. Two rules with the same message at the same span of a file give
    // one finding, while different messages there give two.
    if (!seenLocations.insert(duplicateKey(*match)).second) continue;
    findings.push_back(std::move(*match));
  }
  return findings;
}

// Identifies the rule by file and number, not by its id, which may be absent, and adds the usage's
// position and source text.
std::string Main::violationKey(const CheckMatch& match) {
  Span span = spanOf(match);
  return orNull(match.check.sourceFile()) + "#" + std::to_string(match.check.ruleNumber()) + "@" +
         orNull(match.match.sourceFile()) + ":" + span.text() + ":" + nodeOf(match).getText();
}

std::string Main::duplicateKey(const CheckMatch& match) {
  return orNull(match.match.sourceFile()) + ":" + spanOf(match).text() + "@" + orNull(match.check.message());
}

// For the third rule of a file, with no id or level, the part after the rule file reads "rule#3
// a.js [3:4 .. 3:10] — message [INFO]".
std::string Main::findingLine(const CheckMatch& match) {
  Span span = spanOf(match);
  return shortenRuleFile(orNull(match.check.sourceFile())) + ":" + ruleId(match.check) + " " +
         orNull(match.match.sourceFile()) + " [" + std::to_string(span.startLine) + ":" +
         std::to_string(span.startColumn) + " .. " + std::to_string(span.stopLine) + ":" +
         std::to_string(span.stopColumn) + "] — " + orNull(match.check.message()) + severity(match.check);
}

void Main::printFindings(const CheckMatch& match) { platform::printErr(findingLine(match)); }

std::string Main::ruleId(const TolvaneCheck& rule) {
  // An id made only of white space counts as missing, so the rule number stands in.
  if (rule.id() && !isBlank(*rule.id())) return *rule.id();
  return "rule#" + std::to_string(rule.ruleNumber());
}

std::string Main::severity(const TolvaneCheck& rule) {
  // The leading space belongs to the result because findingLine appends it straight after the
  // message.
  return " [" + (rule.level() ? rule.level()->name() : std::string("INFO")) + "]";
}

}  // namespace tolvane::check::run
