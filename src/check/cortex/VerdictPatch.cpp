#include "check/cortex/VerdictPatch.h"

#include "check/cortex/FieldStore.h"
#include "check/cortex/FileText.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"

namespace tolvane::check::cortex::VerdictPatch {

namespace {

std::string reasonOf(const std::exception_ptr& failure) { return platform::describe(failure).message.value_or("null"); }

}  // namespace

const YamlTree& num(const YamlTree& value) { return FieldStore::num(value); }

std::optional<std::vector<float>> parseVec(const YamlTree& value) {
  if (!value.isSequence()) return std::nullopt;
  std::vector<float> out;
  out.reserve(value.items().size());
  for (const auto& item : value.items()) {
    if (!item.isNumber()) return std::nullopt;
    out.push_back(item.asFloat());
  }
  return out;
}

std::string str(const YamlTree& value) { return value.isNull() ? std::string() : value.text(); }

std::optional<std::vector<Entry>> load(const std::string& path) {
  const std::string shown = FieldStore::displayPath(path);
  if (!pathExists(path)) {
    platform::printErr("[cortex-train] patch not found: " + shown + " \u2014 nothing to train");
    return std::nullopt;
  }
  std::string text;
  try {
    text = readUtf8File(path);
  } catch (const platform::Failure&) {
    platform::printErr("[cortex-train] could not read patch " + shown + ": " + reasonOf(std::current_exception()));
    return std::nullopt;
  }
  std::vector<Entry> entries;
  if (platform::strip(text).empty()) return entries;
  YamlTree document;
  try {
    document = YamlTree::parseMapping(text);
  } catch (const platform::Failure&) {
    platform::printErr("[cortex-train] could not parse patch " + shown + ": " + reasonOf(std::current_exception()));
    return std::nullopt;
  }
  const YamlTree& verdicts = document.get("verdicts");
  if (!verdicts.isSequence()) {
    platform::printErr("[cortex-train] patch has no `verdicts` list \u2014 nothing to train");
    return std::nullopt;
  }
  for (const auto& item : verdicts.items()) {
    if (!item.isMapping()) continue;
    try {
      Entry entry;
      const YamlTree& verdict = item.get("verdict");
      entry.verdict = violations::parseVerdict(verdict.isNull() ? platform::Text() : platform::Text(verdict.text()));
      entry.sourceFile = str(item.get("sourceFile"));
      entry.line = num(item.get("line")).asInt32();
      entry.member = str(item.get("member"));
      entry.exprText = str(item.get("exprText"));
      auto vec = parseVec(item.get("vec"));
      if (!vec) throw platform::illegalArgument("entry missing/invalid vec");
      entry.vec = std::move(*vec);
      entries.push_back(std::move(entry));
    } catch (const platform::Failure&) {
      platform::printErr("[cortex-train] skipping malformed patch entry: " + reasonOf(std::current_exception()));
    }
  }
  return entries;
}

}  // namespace tolvane::check::cortex::VerdictPatch
