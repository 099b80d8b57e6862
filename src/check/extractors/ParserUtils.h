#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"
#include "check/antlr/CompactTokens.h"
#include "check/antlr/GuardedParser.h"
#include "check/antlr/SlimTokens.h"
#include "check/antlr/ThreadCaches.h"
#include "check/antlr/Utf16CharStream.h"
#include "check/extractors/UsageModel.h"
#include "check/platform/Console.h"
#include "check/platform/Seq.h"
#include "check/platform/Text.h"

namespace tolvane::check::extractors {

// The token stream of a parse. Once the parse is over only the tokens that tree nodes
// point to are kept: white space and comments on the other channels go, which is about
// half of all tokens. Nothing reads the stream by index after the parse.
class ParsedTokens : public antlr4::CommonTokenStream {
 public:
  using antlr4::CommonTokenStream::CommonTokenStream;
  void dropOffChannel() {
    std::erase_if(_tokens, [](const std::unique_ptr<antlr4::Token>& token) {
      return token->getChannel() != antlr4::Token::DEFAULT_CHANNEL;
    });
    _tokens.shrink_to_fit();
  }
  // Moves the finished tree onto slim copies of its tokens and lets the stream's go;
  // a tree that cannot move keeps its default-channel tokens here.
  void slim(antlr4::ParserRuleContext* root, antlr::SlimTokens& out, const antlr::TokenLabels& labels) {
    antlr::slimTokens(root, _tokens, out, labels);
    dropOffChannel();
  }
};

// One parse of a file: the tree and everything its nodes and tokens point into.
// Members are destroyed parser first, input last.
struct ParsedFile {
  ParsedFile() = default;
  ParsedFile(const ParsedFile&) = delete;
  ParsedFile& operator=(const ParsedFile&) = delete;
  // A tree whose nodes the parser handed over is deleted here, node by node.
  ~ParsedFile();

  std::unique_ptr<antlr4::CharStream> input;
  std::unique_ptr<antlr::SlimTokens> slim;
  std::unique_ptr<antlr4::Lexer> lexer;
  std::unique_ptr<antlr4::TokenSource> tokenSource;  // between lexer and tokens, when there is one
  std::unique_ptr<ParsedTokens> tokens;
  std::unique_ptr<antlr4::ANTLRErrorListener> listener;
  std::unique_ptr<antlr4::Parser> parser;
  antlr4::ParserRuleContext* root = nullptr;
  bool ownsNodes = false;
};

// A node of the same parse as `owner`, sharing its ownership.
inline Node nodeOf(const Node& owner, antlr4::ParserRuleContext* node) {
  return node ? Node(owner, node) : Node();
}

// Turns a syntax error into one "[PARSE WARNING] path:line:column message" line on
// standard error and lets the parse go on. One parse prints its first warnings only: a
// file of binary junk has one or more per byte, which would bury every other line; the
// rest are counted, and told in one line when the parse is over.
class ParseErrorListener : public antlr4::BaseErrorListener {
 public:
  static constexpr std::size_t kShownWarnings = 20;

  explicit ParseErrorListener(std::string sourceName) : sourceName_(std::move(sourceName)) {}

  void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                   size_t charPositionInLine, const std::string& msg, std::exception_ptr e) override;

  // Prints how many warnings were not shown, if any; called once the parse is over.
  void finish();

 private:
  std::string sourceName_;
  std::size_t warnings_ = 0;
};

// A syntax error's message fit for a line of its own: the runtime writes line ends and
// tabs of the input as \n, \r and \t, and here every other control character becomes a
// \uXXXX escape instead of going to the terminal raw.
std::string escapeControls(const std::string& message);

// The runtime's console listener ("line L:C message" on standard error), printed through
// the console so that the lines of a file parsed ahead on a worker come out where the
// scan reaches that file.
class ConsoleLinesListener : public antlr4::BaseErrorListener {
 public:
  static ConsoleLinesListener INSTANCE;
  void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                   size_t charPositionInLine, const std::string& msg, std::exception_ptr e) override;
};

// What a walk needs to know of a node's dynamic type, worked out once per type and
// thread: a dynamic_cast that fails compares type names character by character, and a
// walk asks of every node.
template <class Kind>
class TypeMemo {
 public:
  template <class Classify>
  Kind of(const antlr4::tree::ParseTree* node, Classify classify) {
    const std::type_info* type = &typeid(*node);
    if (type == lastType_) return lastKind_;
    auto [entry, fresh] = known_.try_emplace(type);
    if (fresh) entry->second = classify(node);
    lastType_ = type;
    lastKind_ = entry->second;
    return lastKind_;
  }

 private:
  std::unordered_map<const std::type_info*, Kind> known_;
  const std::type_info* lastType_ = nullptr;
  Kind lastKind_{};
};

enum class NodeClass { OTHER, TERMINAL, RULE, SYNTHETIC };
// TERMINAL for a token leaf, SYNTHETIC for a node that keeps its own text, RULE for any
// other parser rule node.
NodeClass nodeClass(const antlr4::tree::ParseTree* node);

// A token source of a grammar's own between its lexer and its parser.
using TokenFilter = std::function<std::unique_ptr<antlr4::TokenSource>(antlr4::TokenSource& lexer)>;

// Receives the grammar input and returns the root of the start rule.
using ParserFunction = std::function<Node(std::unique_ptr<antlr::Utf16CharStream>)>;

// A file's parse tree by path, and a file's text by path; owned by each extractor.
using ParseCache = std::map<std::string, Node>;
using TextCache = std::map<std::string, std::string>;
class TreeCache;

namespace ParserUtils {

// The whole file as UTF-8, without a leading byte-order mark; a file with a UTF-16 mark is
// decoded from UTF-16 (big- or little-endian, as the mark says), any other as UTF-8.
// Malformed input becomes U+FFFD, with one warning per file for the whole process.
// Throws an I/O Failure when the file cannot be read.
std::string readLenient(const std::string& path);
// readLenient without a word: what a read would give, or nothing when it fails. For work
// done ahead, which must print nothing of its own.
std::optional<std::string> readQuietly(const std::string& path);
// readLenient, but an unreadable file gives the empty text, with one "cannot read"
// warning per file for the whole process.
std::string readOrWarn(const std::string& path);

// Makes sure the text ends with a line feed and hands it to the parser function over
// UTF-16 code units. The input takes the file's path as its source name, under which
// syntax errors are reported; a text of no file has none.
Node parse(const Text& text, const ParserFunction& parserFunction, const std::string& sourceName = "");

// The tree of the file: the one a worker parsed ahead when it parsed this very text,
// printing its held lines now, or a parse here.
Node parseOrTake(const std::string& path, const std::string& text, const ParserFunction& parserFunction);

// Lets go of the text the parse-ahead read to decide on the file, once the scan keeps its
// own copy.
void forgetAheadText(const std::string& path);

// Lets the tree's input read its text from the cached text of the file when the two are
// the same, instead of holding a copy of its own. The cached text must stay, unchanged, as
// long as the tree.
void readInputFromCache(const Node& tree, const std::string& cachedText);
// Whether the tree's input reads as the text it was parsed from would (an ASCII text).
bool inputReadsAs(const Node& tree, std::string_view text);

// The file list of a query, with the parses it will ask for queued ahead at its first pull:
// every listed file that passes the text test and has no tree yet, in list order. With a
// `boundedShare` of N the parses count a 1/N share of their texts' bytes against the bound
// on the text bytes parsed at once; 0 leaves them unbounded.
platform::Seq<std::string> withParsesAhead(platform::Seq<std::string> files, const ParseCache* parseCache,
                                           const TextCache* textCache,
                                           std::function<bool(const std::string&, const std::string&)> textFilter,
                                           std::function<ParserFunction(const std::string&)> parserFor,
                                           std::size_t boundedShare = 0);

// Empties the prediction cache that all parsers of the grammar share.
void resetAntlrDfa(antlr4::Parser& parser);

// Whether parses take the reference road: full LL prediction only, the prediction cache
// emptied after every file. The scan's output is the same either way; TOLVANE_WORKERS=0
// selects it, for comparing the two.
bool referenceParsing();
void setReferenceParsing(bool reference);

// Empties the grammar's prediction cache once it holds more states than a bound, so files
// share warm prediction state while memory stays bounded.
void boundAntlrDfa(antlr4::Parser& parser);

namespace detail {

// Fails a parse that made more than the memory bound allows, once its start rule returned.
template <class Parser>
void checkParseMemory(Parser& parser) {
  if constexpr (std::is_base_of_v<antlr::GuardedParser, Parser>) parser.checkParseMemory();
}

// A finished parser keeps its tree's nodes; its prediction machinery can go.
template <class Parser>
void releasePrediction(Parser& parser) {
  if constexpr (std::is_base_of_v<antlr::GuardedParser, Parser>) parser.releasePrediction();
}

// A finished parse keeps only the nodes its tree holds, owned by the file rather than by
// the parser when the tree holds them all.
template <class Parser>
void keepTreeNodes(ParsedFile& parsed, Parser& parser, antlr4::ParserRuleContext* root) {
  if constexpr (std::is_base_of_v<antlr::GuardedParser, Parser>) {
    if (parser.dropUnreachableNodes(root)) {
      parser.disownNodes();
      parsed.ownsNodes = true;
    }
  }
}

// The parser's token labels, for a grammar on the shared guard.
template <class Parser>
antlr::TokenLabels tokenLabels(Parser& parser) {
  if constexpr (std::is_base_of_v<antlr::GuardedParser, Parser>) {
    return [&parser](antlr4::ParserRuleContext* rule, const std::function<void(antlr4::Token*&)>& visit) {
      parser.tokenLabels(rule, visit);
    };
  } else {
    return nullptr;
  }
}

// Moves a finished parse onto slim tokens.
template <class Parser>
void slim(ParsedFile& parsed, ParsedTokens& tokens, Parser& parser, antlr4::ParserRuleContext* root) {
  parsed.slim = std::make_unique<antlr::SlimTokens>();
  tokens.slim(root, *parsed.slim, tokenLabels(parser));
}

// Whether a failure of the quiet attempt sends the parse to the full road: the first
// syntax error, or the depth guard.
bool quietAttemptFailed(std::exception_ptr failure);
// Whether the quiet attempt stopped at a syntax error.
bool cancelled(std::exception_ptr failure);

}  // namespace detail

// A tree that is read once, right after the parse, and let go keeps the runtime's tokens and
// nodes as the parse made them: slimming it would cost more than it saves. One read through
// its nodes alone lets the tokens off the default channel go first (no node holds them).
enum class TreeUse { KEPT, READ_ONCE, READ_ONCE_BY_NODES };

// The usual parser function: lexer and parser over the input, the warning listener on
// both under warnAs or else the input's source name, the start rule. An input without
// either (a text of no file) keeps the runtime's console lines.
//
// The parse first runs with SLL prediction and stops at the first syntax error, holding
// what it prints. SLL either finds the tree full LL finds or reports a syntax error, so only a
// file where it stops is parsed again from its first character, the way the reference
// road parses it, warnings and all. The lexer emits compact tokens: the whole stream, white
// space and comments included, lives until the parse ends.
template <class Lexer, class Parser, class StartRule>
Node runGrammar(std::unique_ptr<antlr::Utf16CharStream> input, Text warnAs, StartRule startRule,
                const TokenFilter& filter = nullptr, TreeUse use = TreeUse::KEPT) {
  auto parsed = std::make_shared<ParsedFile>();
  auto* inputRaw = input.get();
  if (!warnAs && !input->name.empty()) warnAs = input->name;
  // Where the warnings go, told of the parse's end.
  ParseErrorListener* warnings = nullptr;
  auto listenWith = [&](std::unique_ptr<ParseErrorListener> made) {
    warnings = made.get();
    parsed->listener = std::move(made);
  };
  if (!referenceParsing()) {
    if (warnAs) listenWith(std::make_unique<ParseErrorListener>(*warnAs));
    antlr4::ANTLRErrorListener* listener =
        parsed->listener ? parsed->listener.get() : static_cast<antlr4::ANTLRErrorListener*>(&ConsoleLinesListener::INSTANCE);
    // What the attempt prints (the lexer's errors, a grammar's trace) waits in order: printed
    // when the attempt wins, dropped when the full road parses the file again.
    std::vector<platform::ConsoleLine> lines;
    std::optional<platform::HeldConsole> hold(std::in_place, lines);
    auto lexer = std::make_unique<antlr::CompactTokenLexer<Lexer>>(inputRaw);
    antlr::useThreadCaches(*lexer);
    lexer->removeErrorListeners();
    lexer->addErrorListener(listener);
    std::unique_ptr<antlr4::TokenSource> source = filter ? filter(*lexer) : nullptr;
    auto tokens = std::make_unique<ParsedTokens>(source ? source.get() : lexer.get());
    auto parser = std::make_unique<Parser>(tokens.get());
    parser->removeErrorListeners();
    parser->setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
    parser->template getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(
        antlr4::atn::PredictionMode::SLL);
    antlr4::ParserRuleContext* root = nullptr;
    try {
      antlr4::ParserRuleContext* built = startRule(*parser);
      detail::checkParseMemory(*parser);
      root = built;
    } catch (...) {
      hold.reset();
      if (!detail::quietAttemptFailed(std::current_exception())) throw;
      // The full road starts from a clean cache when the guard cut prediction short.
      if (!detail::cancelled(std::current_exception())) resetAntlrDfa(*parser);
    }
    hold.reset();
    if (root) {
      boundAntlrDfa(*parser);
      detail::releasePrediction(*parser);
      platform::printHeld(lines);
      if (warnings) warnings->finish();
      if (use == TreeUse::KEPT) {
        detail::slim(*parsed, *tokens, *parser, root);
        inputRaw->compact();
      } else if (use == TreeUse::READ_ONCE_BY_NODES) {
        tokens->dropOffChannel();
      }
      parsed->input = std::move(input);
      parsed->tokens = std::move(tokens);
      parsed->root = root;
      if (use == TreeUse::KEPT) detail::keepTreeNodes(*parsed, *parser, root);
      parsed->lexer = std::move(lexer);
      parsed->tokenSource = std::move(source);
      parsed->parser = std::move(parser);
      return Node(parsed, root);
    }
    parser.reset();
    tokens.reset();
    source.reset();
    lexer.reset();
    inputRaw->seek(0);
  }
  parsed->input = std::move(input);
  auto lexer = std::make_unique<antlr::CompactTokenLexer<Lexer>>(inputRaw);
  antlr::useThreadCaches(*lexer);
  std::unique_ptr<antlr4::TokenSource> source = filter ? filter(*lexer) : nullptr;
  parsed->tokens = std::make_unique<ParsedTokens>(source ? source.get() : lexer.get());
  auto parser = std::make_unique<Parser>(parsed->tokens.get());
  antlr4::ANTLRErrorListener* listener = &ConsoleLinesListener::INSTANCE;
  warnings = nullptr;
  if (warnAs) {
    listenWith(std::make_unique<ParseErrorListener>(*warnAs));
    listener = warnings;
  }
  lexer->removeErrorListeners();
  lexer->addErrorListener(listener);
  parser->removeErrorListeners();
  parser->addErrorListener(listener);
  antlr4::ParserRuleContext* root = nullptr;
  try {
    root = startRule(*parser);
    detail::checkParseMemory(*parser);
  } catch (...) {
    if (warnings) warnings->finish();
    // A parse cut short (the depth guard) may have left half-built prediction states.
    resetAntlrDfa(*parser);
    throw;
  }
  if (warnings) warnings->finish();
  if (referenceParsing()) {
    resetAntlrDfa(*parser);
  } else {
    boundAntlrDfa(*parser);
  }
  detail::releasePrediction(*parser);
  if (use == TreeUse::KEPT) {
    detail::slim(*parsed, *parsed->tokens, *parser, root);
    inputRaw->compact();
  } else if (use == TreeUse::READ_ONCE_BY_NODES) {
    parsed->tokens->dropOffChannel();
  }
  parsed->root = root;
  if (use == TreeUse::KEPT) detail::keepTreeNodes(*parsed, *parser, root);
  parsed->lexer = std::move(lexer);
  parsed->tokenSource = std::move(source);
  parsed->parser = std::move(parser);
  return Node(parsed, root);
}

// The text of a node: its tokens' texts joined with nothing between them (a node that
// keeps its own text, such as a SyntheticContext, gives that). Walks iteratively.
std::string text(const antlr4::tree::ParseTree* node);
inline std::string text(const Node& node) { return node ? text(node.get()) : std::string(); }

// Every rule node below and including the root, breadth first, through the mapping.
template <class T>
platform::Seq<T> flatten(Node root, std::function<platform::Seq<T>(const Node&)> mapping);

// The nearest proper ancestor that passes one of the tests (tried in order at each level).
using NodeTest = std::function<bool(antlr4::ParserRuleContext*)>;
std::optional<Node> findParent(const Node& node, const std::vector<NodeTest>& tests);
// A test of the node's dynamic type.
template <class Context>
NodeTest isA() {
  return [](antlr4::ParserRuleContext* n) { return dynamic_cast<Context*>(n) != nullptr; };
}

// A sequence that ends, with one "extraction failed in" warning, at its first failure.
template <class T>
platform::Seq<T> containedPerFile(platform::Seq<T> sequence, std::string path);

// One file from its text to what the extraction finds in its tree, with the caches. A
// failure of the text test, the parse or the extraction prints one "extraction failed
// in" warning and ends that file alone; a file whose parse failed is not parsed again.
// A tree parsed here reads its text from the text cache, which must keep every text,
// unchanged, for as long as the tree lives.
// (Trees is a TreeCache, named late: the cache's header comes after this one.)
template <class T, class Trees = TreeCache>
platform::Seq<T> extractIfMatches(const std::string& path, std::type_identity_t<Trees>* parseCache, TextCache* textCache,
                                  const std::function<bool(const std::string&)>& textFilter,
                                  const ParserFunction& parserFunction,
                                  std::function<platform::Seq<T>(const Node&)> extraction);

// The package part of a dotted name split at its dots: all but the last part, joined
// by "."; a single part is its own package. No parts throws IllegalArgumentException.
std::string getPackageName(const std::vector<std::string>& parts);

// Prints the "extraction failed" warning for one file.
void warnExtractionFailed(const std::string& path, std::exception_ptr failure);

}  // namespace ParserUtils

}  // namespace tolvane::check::extractors

#include "check/extractors/ParserUtils.inl"
#include "check/extractors/TreeCache.h"
