#include "check/extractors/ParserUtils.h"

#include <algorithm>

#include <atomic>
#include <cstdlib>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "check/extractors/ParseAhead.h"
#include "check/extractors/SyntheticContext.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/Files.h"
#include "check/platform/Paths.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors {

ConsoleLinesListener ConsoleLinesListener::INSTANCE;

std::string escapeControls(const std::string& message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    std::size_t at = i;
    char32_t c = platform::readCodePoint(message, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(message, at, i - at);
    }
  }
  return out;
}

void ConsoleLinesListener::syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t charPositionInLine,
                                       const std::string& msg, std::exception_ptr) {
  platform::printErr("line " + std::to_string(line) + ":" + std::to_string(charPositionInLine) + " " +
                     escapeControls(msg));
}

void ParseErrorListener::syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t charPositionInLine,
                                     const std::string& msg, std::exception_ptr) {
  if (++warnings_ > kShownWarnings) return;
  platform::printErr("[PARSE WARNING] " + sourceName_ + ":" + std::to_string(line) + ":" +
                     std::to_string(charPositionInLine) + " " + escapeControls(msg));
}

void ParseErrorListener::finish() {
  if (warnings_ > kShownWarnings) {
    platform::printErr("[PARSE WARNING] " + sourceName_ + ": " + std::to_string(warnings_ - kShownWarnings) +
                       " more syntax warnings not shown");
  }
  warnings_ = 0;
}

namespace ParserUtils {

namespace {

// Short names for the kinds of read failure, after the original platform's exceptions.
std::string ioKind(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "NoSuchFileException";
    case EACCES:
    case EPERM:
      return "AccessDeniedException";
    case EISDIR:
      return "IOException";
    default:
      return "IOException";
  }
}

std::string readBytes(const std::string& path) {
  platform::FileRead read = platform::readRegularFile(path);
  switch (read.status) {
    case platform::ReadStatus::kRead:
      return std::move(read.bytes);
    case platform::ReadStatus::kDirectory:
      throw platform::ioFailure("IOException", "Is a directory: " + path);
    case platform::ReadStatus::kNotRegular:
      throw platform::ioFailure("IOException", "Not a regular file: " + path);
    case platform::ReadStatus::kFailed:
      break;
  }
  throw platform::ioFailure(ioKind(read.error), path);
}

std::mutex& warnedLock() {
  static std::mutex lock;
  return lock;
}

std::set<std::string>& warnedFiles() {
  static std::set<std::string> files;
  return files;
}

std::set<std::string>& malformedFiles() {
  static std::set<std::string> files;
  return files;
}

// Whether the path, normalised, is new to the set.
bool firstFor(std::set<std::string>& paths, const std::string& path) {
  std::lock_guard<std::mutex> guard(warnedLock());
  return paths.insert(platform::normalizedAbsolute(path)).second;
}

// A file's text and the encoding it was read in.
struct SourceText {
  platform::DecodedText decoded;
  const char* encoding;
};

// The file's text without a leading byte-order mark, which is no part of any source:
// kept, it would shift the columns of line 1 and stand before the first token. A UTF-16
// mark says how the rest is encoded, as it does for build files; without one the file
// is UTF-8.
SourceText decodeSource(const std::string& path) {
  std::string bytes = readBytes(path);
  std::string_view content(bytes);
  if (content.starts_with("\xFE\xFF")) return {platform::decodeUtf16Lenient(content.substr(2), true), "UTF-16"};
  if (content.starts_with("\xFF\xFE")) return {platform::decodeUtf16Lenient(content.substr(2), false), "UTF-16"};
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  return {platform::decodeUtf8Lenient(content), "UTF-8"};
}

}  // namespace

std::string readLenient(const std::string& path) {
  SourceText source = decodeSource(path);
  // Every rule and pass may read a file again; one warning tells it.
  if (source.decoded.malformed && firstFor(malformedFiles(), path)) {
    platform::printErr("malformed " + std::string(source.encoding) + " replaced in " + path +
                       " \xE2\x80\x94 the file is scanned with U+FFFD for the invalid byte(s)");
  }
  return std::move(source.decoded.text);
}

std::optional<std::string> readQuietly(const std::string& path) {
  try {
    return std::move(decodeSource(path).decoded.text);
  } catch (const platform::Failure&) {
    return std::nullopt;
  }
}

std::string readOrWarn(const std::string& path) {
  try {
    return readLenient(path);
  } catch (const platform::Failure& failure) {
    if (firstFor(warnedFiles(), path)) {
      platform::printErr("cannot read " + path + " \xE2\x80\x94 the file is skipped (" + failure.kind() + ")");
    }
    return "";
  }
}

}  // namespace ParserUtils

ParsedFile::~ParsedFile() {
  if (!ownsNodes || !root) return;
  // On an explicit stack: trees nest as deep as the input does.
  std::vector<antlr4::tree::ParseTree*> pending{root};
  while (!pending.empty()) {
    antlr4::tree::ParseTree* node = pending.back();
    pending.pop_back();
    // Slim leaves belong to the file's array.
    if (typeid(*node) == typeid(antlr::SlimLeaf)) continue;
    pending.insert(pending.end(), node->children.begin(), node->children.end());
    delete node;
  }
}

namespace ParserUtils {

namespace {

antlr::Utf16CharStream* inputOf(const Node& tree) {
  if (!tree || !tree->start) return nullptr;
  return dynamic_cast<antlr::Utf16CharStream*>(tree->start->getInputStream());
}

}  // namespace

void readInputFromCache(const Node& tree, const std::string& cachedText) {
  if (auto* input = inputOf(tree)) input->readFrom(cachedText);
}

bool inputReadsAs(const Node& tree, std::string_view text) {
  auto* input = inputOf(tree);
  return input && input->readsAs(text);
}

Node parse(const Text& text, const ParserFunction& parserFunction, const std::string& sourceName) {
  std::string input = text.value_or("");
  if (input.empty() || input.back() != '\n') input.push_back('\n');
  return parserFunction(std::make_unique<antlr::Utf16CharStream>(input, sourceName));
}

namespace {

std::atomic<bool>& referenceRoad() {
  static std::atomic<bool> reference = [] {
    const char* workers = std::getenv("TOLVANE_WORKERS");
    return workers && std::string(workers) == "0";
  }();
  return reference;
}

}  // namespace

bool referenceParsing() { return referenceRoad().load(std::memory_order_relaxed); }

void setReferenceParsing(bool reference) { referenceRoad().store(reference, std::memory_order_relaxed); }

void boundAntlrDfa(antlr4::Parser& parser) {
  // The cache's memory grows with the configurations of its states: with their contexts,
  // states and edges, about 20 bytes each for the Java grammar and 9 for JavaScript
  // (a cached state codes a configuration in about two bytes, CompactConfigSet, its
  // contexts as ids, ContextGraph, and keeps no set object of the runtime's,
  // CompactState). Measured: the Java grammar over all of the JDK's java.base peaks at
  // 2.2 million, the JavaScript grammar over mongoose's lib/ at 4.2 million. Past the
  // bound the cache starts afresh: about 100 MB at most, shared by every thread that parses.
  constexpr std::size_t kMaxConfigurations = 4'000'000;
  if (auto* guarded = dynamic_cast<antlr::GuardedParser*>(&parser)) guarded->boundPredictionCache(kMaxConfigurations);
}

namespace detail {

bool cancelled(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const antlr4::ParseCancellationException&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool quietAttemptFailed(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const antlr4::ParseCancellationException&) {
    return true;
  } catch (const platform::Failure& f) {
    // The depth guard, the prediction budget or the memory bound: the full road decides,
    // as the reference road would.
    return f.kind() == platform::kStackOverflow || f.kind() == platform::kPredictionBudget ||
           f.kind() == platform::kParseMemory;
  } catch (...) {
    return false;
  }
}

}  // namespace detail

void resetAntlrDfa(antlr4::Parser& parser) {
  auto* simulator = dynamic_cast<antlr4::atn::ParserATNSimulator*>(parser.getInterpreter<antlr4::atn::ATNSimulator>());
  if (simulator) simulator->clearDFA();
}

}  // namespace ParserUtils

NodeClass nodeClass(const antlr4::tree::ParseTree* node) {
  thread_local TypeMemo<NodeClass> memo;
  return memo.of(node, [](const antlr4::tree::ParseTree* n) {
    if (dynamic_cast<const SyntheticContext*>(n)) return NodeClass::SYNTHETIC;
    if (dynamic_cast<const antlr4::tree::TerminalNode*>(n)) return NodeClass::TERMINAL;
    if (dynamic_cast<const antlr4::ParserRuleContext*>(n)) return NodeClass::RULE;
    return NodeClass::OTHER;
  });
}

namespace ParserUtils {

std::string text(const antlr4::tree::ParseTree* node) {
  if (!node) return "";
  std::string out;
  // Depth-first over the children, on an explicit stack: trees can be as deep as the input nests.
  std::vector<const antlr4::tree::ParseTree*> stack{node};
  while (!stack.empty()) {
    const antlr4::tree::ParseTree* current = stack.back();
    stack.pop_back();
    NodeClass kind = nodeClass(current);
    if (kind == NodeClass::SYNTHETIC) {
      out += static_cast<const SyntheticContext*>(current)->text();
    } else if (kind == NodeClass::TERMINAL) {
      out += const_cast<antlr4::tree::TerminalNode*>(static_cast<const antlr4::tree::TerminalNode*>(current))->getText();
    } else {
      for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(*it);
    }
  }
  return out;
}

std::optional<Node> findParent(const Node& node, const std::vector<NodeTest>& tests) {
  if (!node) return std::nullopt;
  for (auto* current = node->parent; current != nullptr; current = current->parent) {
    auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(current);
    if (!rule) continue;
    for (const auto& test : tests) {
      if (test(rule)) return Node(node, rule);
    }
  }
  return std::nullopt;
}

std::string getPackageName(const std::vector<std::string>& parts) {
  if (parts.empty()) throw platform::illegalArgument("a type name needs at least one part");
  if (parts.size() == 1) return parts[0];
  std::string out = parts[0];
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) out += "." + parts[i];
  return out;
}

void warnExtractionFailed(const std::string& path, std::exception_ptr failure) {
  platform::printErr("extraction failed in " + path + " \xE2\x80\x94 the file's remaining usages are skipped (" +
                     platform::failureText(failure, false) + ")");
}

}  // namespace ParserUtils

}  // namespace tolvane::check::extractors
