/*
 * Turns a patch document into the list of entries that training takes. load() reads the file
 * within a bound, checks that it is UTF-8, parses it and converts the items under `verdicts` one
 * after another. Trouble with the document as a whole ends the load with one message and no list,
 * while trouble inside one entry costs just that entry. Conversion of lists and line numbers is
 * left to FieldStore, so the small helpers add little beyond a default for absent text.
 */
#include "check/cortex/VerdictPatch.h"

#include "check/cortex/FieldStore.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"
#include "check/storage/StoreFile.h"

namespace tolvane::check::cortex::VerdictPatch {

namespace {

std::string reasonOf(const std::exception_ptr& failure) { return platform::describe(failure).message.value_or("null"); }

}  // namespace

const YamlTree& num(const YamlTree& value) { return FieldStore::num(value); }

std::optional<std::vector<float>> parseVec(const YamlTree& value) {
  std::optional<std::size_t> nonFinite;
  return FieldStore::finiteFloats(value, &nonFinite);
}

std::string str(const YamlTree& value) { return value.isNull() ? std::string() : value.text(); }

std::optional<std::vector<Entry>> load(const std::string& path) {
  const std::string shown = FieldStore::displayPath(path);
  // Within the reader's bound, so an endless device stops there; a pipe is read, as a
  // patch made on the fly (<(make-patch)) is one.
  const storage::FileRead read = storage::readBounded(path, YamlTree::kDocumentLimit, storage::Pipes::kRead);
  using Status = storage::FileRead::Status;
  if (read.status == Status::kMissing) {
    platform::printErr("[cortex-train] patch not found: " + shown + " \u2014 nothing to train");
    return std::nullopt;
  }
  if (read.status == Status::kTooLarge) {
    platform::printErr("[cortex-train] could not parse patch " + shown +
                       ": The incoming YAML document exceeds the limit: " + std::to_string(YamlTree::kDocumentLimit) +
                       " code points.");
    return std::nullopt;
  }
  // The last reason is the fallback: it fits bytes that were read but failed the UTF-8 check.
  if (read.status != Status::kRead || !platform::isValidUtf8(read.bytes)) {
    const std::string reason = read.status == Status::kNotRegular ? std::string(storage::kNotRegular)
                               : read.status == Status::kFailed   ? read.reason
                                                                  : std::string("Input is not valid UTF-8");
    platform::printErr("[cortex-train] could not read patch " + shown + ": " + reason);
    return std::nullopt;
  }
  const std::string& text = read.bytes;
  std::vector<Entry> entries;
  // A blank patch is a usable one with nothing in it: the caller gets an empty list, not the
  // nullopt of a failure.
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
    // The catch sits inside the loop, and the entry is appended as the last step, so a failure
    // halfway leaves neither a half-filled entry nor an end to the loop.
    try {
      Entry entry;
      const YamlTree& verdict = item.get("verdict");
      entry.verdict = violations::parseVerdict(verdict.isNull() ? platform::Text() : platform::Text(verdict.text()));
      entry.sourceFile = str(item.get("sourceFile"));
      entry.line = FieldStore::lineNumber(item.get("line"));
      entry.member = str(item.get("member"));
      entry.exprText = str(item.get("exprText"));
      std::optional<std::size_t> nonFinite;
      auto vec = FieldStore::finiteFloats(item.get("vec"), &nonFinite);
      // finiteFloats gives no vector in both cases, so the index has to be tested first; otherwise
      // a list with an infinite number would be reported as missing.
      if (nonFinite) {
        throw platform::illegalArgument("non-finite vec component at index " + std::to_string(*nonFinite));
      }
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
