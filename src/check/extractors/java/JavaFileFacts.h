#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "check/extractors/UsageModel.h"
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaTreeIndex.h"

namespace tolvane::check::extractors::java {

// The tree's leaves in order, counted and hashed by token index and type: the tokens of the
// file lexed again are the tree's leaves exactly when they give the same.
struct LeafDigest {
  std::uint64_t count = 0, hash = 0;
  void add(std::size_t tokenIndex, std::size_t type);
  bool operator==(const LeafDigest&) const = default;
};

// The bounded texts and chain roots of a tree's member references; JavaDirectCalls.cpp.
struct JavaTreeViews;
// A file without static imports has no use at a method call or a plain identifier.
std::shared_ptr<JavaTreeViews> buildTreeViews(const Node& tree, const JavaTreeIndex& index, LeafDigest& leaves,
                                              bool staticImports);
// The span of the node a use at the direct candidate is reported on.
const TokenSpan& contextSpan(const JavaTreeViews& views, std::size_t candidate);

// What the passes read of one file's tree, made once on the thread that parsed it. The
// facts outlive the tree: a pass runs on them alone, so a tree is let go once the first
// rule that reads it is done; what a later rule reports there is made from the file's text
// lexed again, and only a rule that reads tree nodes needs the tree again. The node
// pointers they hold are the tree's: followed, or compared with nodes, only while that
// tree lives.
class JavaFileFacts {
  struct Lexed;

 public:
  // Thrown by a pass running on the facts alone where it needs the tree: to hand out a node
  // of it, or to read a text where the file's text is not at hand or its tokens are not the
  // tree's.
  struct TreeNeeded {};

  explicit JavaFileFacts(const Node& tree);
  ~JavaFileFacts();

  // The facts of a live tree, made at its first use; safe from any thread.
  static std::shared_ptr<JavaFileFacts> of(const Node& tree);

  const JavaTreeIndex& index() const { return *index_; }
  JavaTreeViews& views() const { return *views_; }
  const std::shared_ptr<const JavaExtractor::ImportTable>& imports() const { return imports_; }

  // The import declaration at the direct candidate as a node that owns itself, so that a
  // usage kept for the whole scan (the gates' stored matches) holds no tree; the same node
  // for every rule. Made from the tree, or without it as keptNode makes nodes.
  Node importNode(const Node& tree, std::size_t candidate);
  // Lets go of what only passes on the live tree read, once the tree is gone.
  void forgetTree() { index_->keepFactsOnly(); }
  // Takes over the import nodes of the facts of an earlier parse of the same text.
  void adoptImportNodes(const JavaFileFacts& earlier) { importNodes_ = earlier.importNodes_; }

  // Passes on the facts alone read the nodes of a tree that is gone from the file's text
  // lexed again, which costs a fraction of a parse: the text the tree was parsed from, kept
  // elsewhere until the facts let it go, or none.
  void readTextFrom(const std::string* text) { text_ = text; }
  // Lets go of the text and of its tokens.
  void forgetText();
  // The node with the span, as one that owns itself: the tree node's text and copies of its
  // first and last tokens. Throws TreeNeeded without a text, for an absent span, or when the
  // text's tokens are not the tree's leaves (error recovery).
  Node keptNode(const TokenSpan& span);
  // The text of the node with the span, as ParserUtils::text gives it; throws as keptNode.
  std::string spanText(const TokenSpan& span);

 private:
  // The default-channel tokens of the span, the first and the last of them.
  std::pair<std::size_t, std::size_t> leavesOf(const TokenSpan& span);

  LeafDigest leaves_;  // before the views, which count them
  std::unique_ptr<JavaTreeIndex> index_;
  std::shared_ptr<const JavaExtractor::ImportTable> imports_;  // before the views, which read them
  std::shared_ptr<JavaTreeViews> views_;
  std::map<std::size_t, Node> importNodes_;
  const std::string* text_ = nullptr;
  std::unique_ptr<Lexed> lexed_;
};

}  // namespace tolvane::check::extractors::java
