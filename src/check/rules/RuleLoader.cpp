/*
 * Loads one rule file into a sequence of enabled rules. The bytes are decoded, their line ends
 * unified and the text parsed into documents; of documents that share an id the last is kept, and
 * each one left is validated, built and filtered by its enabled state. Member chains are expanded
 * at the end, over the enabled rules alone. The default enabled state is shared by the whole
 * process, so it has to be set before a load that should see it.
 */
#include <atomic>
#include <map>

#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"
#include "check/rules/ComponentRegistry.h"
#include "check/rules/YamlValues.h"
#include "check/violations/Level.h"
#include "check/violations/Verdict.h"

namespace tolvane::check::rules {

namespace {

using violations::TolvaneCheck;

// The static local is created on first use, and being atomic it can be set and read from different
// threads. Rules are on until told otherwise.
std::atomic<bool>& defaultState() {
  static std::atomic<bool> state{true};
  return state;
}

// Lines end at LF, CR or CR LF; they are joined with LF and the text keeps no final
// line end.
std::string normaliseLines(const std::string& text) {
  // A break is held back until something follows it, which is how the last one gets dropped. The
  // text a, CR LF, LF, b, LF becomes a, LF, LF, b; the empty line in the middle survives.
  std::string out;
  out.reserve(text.size());
  bool pendingBreak = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (pendingBreak) out.push_back('\n');
      pendingBreak = true;
      continue;
    }
    if (pendingBreak) out.push_back('\n');
    pendingBreak = false;
    out.push_back(c);
  }
  // A terminator that ends the text ends its last line and adds nothing.
  return out;
}

// A present key counts as on when its text is true in any letter case, and as off for any other
// text. The default state matters just for a missing key.
bool isEnabled(const YamlDocument& document) {
  const YamlValue* enabled = document.find("enabled");
  if (!enabled) return defaultRuleState();
  return platform::equalsIgnoreCase(enabled->text, "true");
}

// An id that is written but null is reported like a missing one.
std::string idForMessages(const YamlDocument& document) {
  const YamlValue* id = document.find("id");
  return id && !id->isNull ? id->text : "(no id)";
}

// The result is absent when the key is missing; a present key gives the text of its value.
platform::Text textField(const YamlDocument& document, const char* key) {
  const YamlValue* value = document.find(key);
  return value ? platform::Text(value->text) : platform::Text();
}

}  // namespace

bool defaultRuleState() { return defaultState().load(); }
void setDefaultRuleState(bool on) { defaultState().store(on); }

// The survivor stays at its own position, not at that of the first document with its id: ids A, B,
// A leave B and then the second A. Documents without an id, or with a null one, are all kept.
// Since this runs before the enabled check, a later document that is disabled also removes an
// earlier enabled one.
std::vector<YamlDocument> ComponentRegistry::applyIdOverrides(std::vector<YamlDocument> documents) {
  std::map<std::string, std::size_t> lastPosition;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const YamlValue* id = documents[i].find("id");
    if (id && !id->isNull) lastPosition[id->text] = i;
  }
  if (lastPosition.empty()) return documents;
  std::vector<YamlDocument> kept;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const YamlValue* id = documents[i].find("id");
    if (!id || id->isNull || lastPosition[id->text] == i) kept.push_back(std::move(documents[i]));
  }
  return kept;
}

// A disabled document passes unchecked, so one that merely switches off an id needs no message.
void ComponentRegistry::validateRuleDoc(const YamlDocument& document, const std::string& location) {
  if (!isEnabled(document)) return;
  if (!document.has("message") && !document.has("storeAsType") && !document.has("includeRules")) {
    throw platform::illegalArgument("rule '" + idForMessages(document) + "' in " + location +
                                    " has no message — every reporting rule needs message, storeAsType, or "
                                    "includeRules");
  }
  const YamlValue* pattern = document.find("pattern");
  if (pattern && !pattern->isNull) {
    try {
      // The compiled pattern is thrown away; compiling here makes a bad pattern fail the load,
      // with the rule's id and location in the message.
      platform::Pattern::compile(pattern->text);
    } catch (...) {
      auto engineError = std::current_exception();
      auto description = platform::describe(engineError).message;
      throw platform::Failure("IllegalArgumentException",
                              "invalid pattern '" + pattern->text + "' in rule '" + idForMessages(document) + "' of " +
                                  location + ": " + description.value_or("(no message)"),
                              engineError);
    }
  }
}

TolvaneCheck ComponentRegistry::buildRule(const YamlDocument& document, const std::string& location,
                                          LoadCounter& counter) {
  TolvaneCheck::Fields f;
  f.objectType = textField(document, "type");
  f.objectMember = textField(document, "member");
  f.pattern = textField(document, "pattern");
  f.message = textField(document, "message");
  const YamlValue* level = document.find("level");
  f.level = level ? violations::Level::parse(level->text) : violations::Level::info();
  f.includeRules = textField(document, "includeRules");
  f.storeAsType = textField(document, "storeAsType");
  f.matchArgumentType = textField(document, "matchArgumentType");
  f.testFile = textField(document, "testFile");
  f.sourceFile = location;
  f.enabled = isEnabled(document);
  // Disabled documents draw a number too, so a rule's number is its position among the documents
  // left after the id overrides, counted from 0.
  f.ruleNumber = counter.next();
  const YamlValue* verdict = document.find("verdict");
  f.verdict = violations::parseVerdict(verdict ? verdict->orAbsent() : platform::Text());
  f.id = textField(document, "id");
  f.importGate = textField(document, "importGate");
  f.fileGate = textField(document, "fileGate");
  return TolvaneCheck(std::move(f));
}

ComponentRegistry::RuleSeq ComponentRegistry::getChecks(const LocationPtr& location, const BridgeContextPtr& context) {
  // Computed before the try block because the handler needs it as well.
  std::string locationText = location ? location->text() : "null";
  try {
    if (!location) {
      // Raised inside the try block so that a missing location is wrapped in the same load failure
      // as the rest.
      throw platform::ioFailure("FileNotFoundException", "the rule set holds no such file");
    }
    std::string text = normaliseLines(platform::decodeUtf8Lenient(location->read()).text);
    std::vector<YamlDocument> documents = applyIdOverrides(parseRuleDocuments(text));
    // Numbering starts again with each load, so a rule number is unique within one file and not
    // across files.
    LoadCounter counter;
    std::vector<TolvaneCheck> enabled;
    for (const auto& document : documents) {
      validateRuleDoc(document, locationText);
      TolvaneCheck rule = buildRule(document, locationText, counter);
      if (rule.enabled().value_or(false)) enabled.push_back(std::move(rule));
    }
    // The links continue the numbering after the last document. The context is dereferenced here
    // and must not be null.
    return RuleSeq::of(expandMemberChains(enabled, counter, *context));
  } catch (...) {
    throw platform::Failure("RuntimeException", "Failed to load checks from " + locationText,
                            std::current_exception());
  }
}

ComponentRegistry::RuleSeq ComponentRegistry::getChecks(const LocationPtr& location) {
  // A fresh context means that links claimed by other loads are made again here.
  return getChecks(location, std::make_shared<BridgeContext>());
}

}  // namespace tolvane::check::rules
