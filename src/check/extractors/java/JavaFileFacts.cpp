#include "check/extractors/java/JavaFileFacts.h"

#include <algorithm>
#include <mutex>

#include "JavaLexer.h"
#include "check/antlr/ThreadCaches.h"
#include "check/antlr/Utf16CharStream.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/SyntheticContext.h"
#include "check/extractors/java/JavaLiteralRuns.h"

namespace tolvane::check::extractors::java {

namespace {

// Whether the weak reference is to the very parse the node belongs to. It keeps that
// parse's ownership record, so no later parse can share it, even at the same address.
bool sameParse(const std::weak_ptr<antlr4::ParserRuleContext>& known, const Node& node) {
  return !known.owner_before(node) && !node.owner_before(known);
}

}  // namespace

void LeafDigest::add(std::size_t tokenIndex, std::size_t type) {
  ++count;
  hash = (hash ^ (static_cast<std::uint64_t>(tokenIndex) << 16 ^ static_cast<std::uint64_t>(type))) * 0x100000001b3ULL;
}

// The file's text lexed again as the parse lexed it: the same lexer and literal runs, the
// same stream numbering the tokens. Members go in reverse: the stream's tokens read the input.
struct JavaFileFacts::Lexed {
  std::unique_ptr<antlr::Utf16CharStream> input;
  std::unique_ptr<antlr::java::JavaLexer> lexer;
  std::unique_ptr<JavaLiteralRuns> runs;
  std::unique_ptr<ParsedTokens> stream;
  std::vector<const antlr4::Token*> leaves;  // the default-channel tokens, by rising index
  LeafDigest digest;

  explicit Lexed(const std::string& text) {
    // The parse reads the text with a line feed at its end.
    std::string source = text;
    if (source.empty() || source.back() != '\n') source.push_back('\n');
    input = std::make_unique<antlr::Utf16CharStream>(source);
    lexer = std::make_unique<antlr::java::JavaLexer>(input.get());
    antlr::useThreadCaches(*lexer);
    // The first parse reported the lexer's errors.
    lexer->removeErrorListeners();
    runs = std::make_unique<JavaLiteralRuns>(*lexer);
    stream = std::make_unique<ParsedTokens>(runs.get());
    stream->fill();
    for (antlr4::Token* token : stream->getTokens()) {
      if (token->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
      leaves.push_back(token);
      digest.add(token->getTokenIndex(), token->getType());
    }
  }
};

JavaFileFacts::JavaFileFacts(const Node& tree)
    : index_(std::make_unique<JavaTreeIndex>(tree.get())),
      imports_(std::make_shared<const JavaExtractor::ImportTable>(JavaExtractor::importSites(tree))),
      views_(buildTreeViews(tree, *index_, leaves_,
                            !imports_->staticSingleNames.empty() || !imports_->staticWildcardRoots.empty())) {
  index_->keepDeclarationUses();
}

std::shared_ptr<JavaFileFacts> JavaFileFacts::of(const Node& tree) {
  struct Known {
    std::weak_ptr<antlr4::ParserRuleContext> tree;
    std::shared_ptr<JavaFileFacts> facts;
  };
  // By root address; an entry whose parse is gone gives way to the tree now there. Facts
  // are made outside the lock: a tree parsed ahead gets them on the thread that parsed it.
  static std::mutex lock;
  static std::map<const antlr4::tree::ParseTree*, Known> known;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(tree.get());
    if (found != known.end() && sameParse(found->second.tree, tree)) return found->second.facts;
  }
  auto made = std::make_shared<JavaFileFacts>(tree);
  std::lock_guard<std::mutex> guard(lock);
  Known& entry = known[tree.get()];
  if (!entry.facts || !sameParse(entry.tree, tree)) entry = {tree, std::move(made)};
  return entry.facts;
}

JavaFileFacts::~JavaFileFacts() = default;

void JavaFileFacts::forgetText() {
  text_ = nullptr;
  lexed_.reset();
}

std::pair<std::size_t, std::size_t> JavaFileFacts::leavesOf(const TokenSpan& span) {
  if (!text_ || !span.present()) throw TreeNeeded{};
  if (!lexed_) lexed_ = std::make_unique<Lexed>(*text_);
  if (!(lexed_->digest == leaves_)) throw TreeNeeded{};
  const auto& leaves = lexed_->leaves;
  auto byIndex = [](const antlr4::Token* token, std::uint32_t index) { return token->getTokenIndex() < index; };
  auto first = std::lower_bound(leaves.begin(), leaves.end(), span.first, byIndex);
  auto last = std::lower_bound(first, leaves.end(), span.last, byIndex);
  if (first == leaves.end() || last == leaves.end() || (*first)->getTokenIndex() != span.first ||
      (*last)->getTokenIndex() != span.last) {
    throw TreeNeeded{};
  }
  return {static_cast<std::size_t>(first - leaves.begin()), static_cast<std::size_t>(last - leaves.begin())};
}

std::string JavaFileFacts::spanText(const TokenSpan& span) {
  auto [first, last] = leavesOf(span);
  std::string text;
  for (std::size_t i = first; i <= last; ++i) text += lexed_->leaves[i]->getText();
  return text;
}

Node JavaFileFacts::keptNode(const TokenSpan& span) {
  std::string text = spanText(span);
  auto [first, last] = leavesOf(span);
  return std::make_shared<SyntheticContext>(text, *lexed_->leaves[first], *lexed_->leaves[last]);
}

Node JavaFileFacts::importNode(const Node& tree, std::size_t candidate) {
  auto found = importNodes_.find(candidate);
  if (found != importNodes_.end()) return found->second;
  if (!tree) {
    Node node = keptNode(contextSpan(*views_, candidate));
    importNodes_.emplace(candidate, node);
    return node;
  }
  Node node = nodeOf(tree, static_cast<antlr4::ParserRuleContext*>(index_->candidate(candidate).node));
  // A declaration that error recovery left without a first or last token stays in its tree.
  if (node->getStart() && node->getStop()) {
    node = std::make_shared<SyntheticContext>(ParserUtils::text(node), *node->getStart(), *node->getStop());
  }
  importNodes_.emplace(candidate, node);
  return node;
}

}  // namespace tolvane::check::extractors::java
