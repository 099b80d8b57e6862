#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "check/extractors/UsageModel.h"
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaTreeIndex.h"

namespace tolvane::check::extractors::java {

// The bounded texts and chain roots of a tree's member references; JavaDirectCalls.cpp.
struct JavaTreeViews;
std::shared_ptr<JavaTreeViews> buildTreeViews(const Node& tree, const JavaTreeIndex& index);

// What the passes read of one file's tree, made once on the thread that parsed it. The
// facts outlive the tree: a pass that finds nothing in a file runs on them alone, so a
// tree is let go once the first rule that reads it is done, and only a file with
// something to report needs its tree again. The node pointers they hold are the tree's:
// followed, or compared with nodes, only while that tree lives.
class JavaFileFacts {
 public:
  // Thrown by a pass running on the facts alone where it needs the tree: to hand out a
  // node, or to read a text the facts do not keep.
  struct TreeNeeded {};

  explicit JavaFileFacts(const Node& tree);

  // The facts of a live tree, made at its first use; safe from any thread.
  static std::shared_ptr<JavaFileFacts> of(const Node& tree);

  const JavaTreeIndex& index() const { return *index_; }
  JavaTreeViews& views() const { return *views_; }
  const std::shared_ptr<const JavaExtractor::ImportTable>& imports() const { return imports_; }

  // The import declaration of the entry as a node that owns itself, so that a usage kept
  // for the whole scan (the gates' stored matches) holds no tree; the same node for every
  // rule. Needs the tree the first time, none after.
  Node importNode(const Node& tree, std::uint32_t entry);
  // Lets go of what only passes on the live tree read, once the tree is gone.
  void forgetTree() { index_->keepFactsOnly(); }
  // Takes over the import nodes of the facts of an earlier parse of the same text.
  void adoptImportNodes(const JavaFileFacts& earlier) { importNodes_ = earlier.importNodes_; }

 private:
  std::unique_ptr<JavaTreeIndex> index_;
  std::shared_ptr<JavaTreeViews> views_;
  std::shared_ptr<const JavaExtractor::ImportTable> imports_;
  std::map<std::uint32_t, Node> importNodes_;
};

}  // namespace tolvane::check::extractors::java
