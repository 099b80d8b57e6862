#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"
#include "check/platform/Seq.h"
#include "check/platform/Text.h"
#include "check/violations/TolvaneCheck.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::managers {
class ProjectManager;
}

namespace tolvane::check::extractors {

using platform::Text;
using violations::TolvaneCheck;

// A parse-tree node. Nodes of a parse share ownership of the whole parse (input,
// lexer, tokens, parser), so a node keeps its tree alive; a SyntheticContext owns
// itself. Nodes compare by identity.
using Node = std::shared_ptr<antlr4::ParserRuleContext>;

enum class IdentifierScope { LOCAL, FILE, PROJECT };

// A tracked binding (variable, field, parameter, alias) of a driver type.
class Identifier {
 public:
  Identifier(Text sourceFile, Text type, Text identifier, Node definition);

  const Text& sourceFile() const { return d_->sourceFile; }
  const Text& type() const { return d_->type; }
  const Text& identifier() const { return d_->identifier; }
  const Node& definition() const { return d_->definition; }

  IdentifierScope getScope() const;

  bool operator==(const Identifier& other) const;
  std::size_t hash() const;

 private:
  struct Data {
    Text sourceFile;
    Text type;
    Text identifier;
    Node definition;
  };
  std::shared_ptr<const Data> d_;
};

// One use of a member through a tracked binding: the element of getUsages.
class IdentifierUsageInfo {
 public:
  IdentifierUsageInfo(Text sourceFile, std::optional<Identifier> identifier, Text memberName, Node context);

  const Text& sourceFile() const { return d_->sourceFile; }
  const std::optional<Identifier>& identifier() const { return d_->identifier; }
  const Text& memberName() const { return d_->memberName; }
  const Node& context() const { return d_->context; }

  // The use as a binding of the same type at the use site. Throws
  // IllegalStateException when the usage has no identifier.
  Identifier wrap() const;

  bool operator==(const IdentifierUsageInfo& other) const;
  std::size_t hash() const;

 private:
  struct Data {
    Text sourceFile;
    std::optional<Identifier> identifier;
    Text memberName;
    Node context;
  };
  std::shared_ptr<const Data> d_;
};

// A rule paired with one usage it matched.
struct CheckMatch {
  TolvaneCheck check;
  IdentifierUsageInfo match;

  bool operator==(const CheckMatch& other) const = default;
  std::size_t hash() const;
};

// One statement event of the event stream.
struct CodeEvent {
  enum class Scope { FILE, STATEMENT };

  Text sourceFile;
  std::int32_t line = 0;
  std::int32_t col = 0;
  Text text;
  Text kind;
  Scope scope = Scope::STATEMENT;
  bool salient = false;

  bool operator==(const CodeEvent& other) const = default;
};

// One observed call, with its hypervector.
struct RawUsage {
  Text sourceFile;
  std::int32_t line = 0;
  std::int32_t col = 0;
  Text exprText;
  Text memberName;
  vsa::HyperVector senseVector;

  bool operator==(const RawUsage& other) const = default;
};

using MatchList = std::vector<CheckMatch>;

// The positions of one match list's matches by source file. Lists only grow: each lookup
// first indexes what was appended since the last one, so a list that grows while it is
// read is still seen whole.
class MatchesByFile {
 public:
  explicit MatchesByFile(std::shared_ptr<const MatchList> list);

  // The positions of the file's matches, ascending; empty when it has none.
  const std::vector<std::size_t>& of(const std::string& file);
  // The files that hold matches, in the order of their first match.
  const std::vector<std::string>& files();
  // The files that hold matches at `position` or after it, in the order of files().
  std::vector<std::string> filesFrom(std::size_t position);

 private:
  struct Entry {
    std::size_t rank = 0;
    std::vector<std::size_t> positions;
  };
  void catchUp();

  std::shared_ptr<const MatchList> list_;
  std::size_t indexed_ = 0;
  std::unordered_map<std::string, Entry> byFile_;
  std::vector<std::string> files_;
};

// The capture store: stored type name (the absent key included) to the list of
// matches recorded for it, in the order added. Lists are shared: a copy of the store
// holds the same list objects, and lists may grow while someone reads them, so
// readers copy before iterating. Keys keep their insertion order.
class CaptureStore {
 public:
  bool contains(const Text& key) const;
  // The key's list, or null when the key is not there.
  std::shared_ptr<MatchList> get(const Text& key) const;
  std::shared_ptr<MatchList> getOrCreate(const Text& key);
  void put(const Text& key, std::shared_ptr<MatchList> list);
  // A new map holding the same entries (the same list objects).
  std::shared_ptr<CaptureStore> copy() const;
  std::vector<Text> keys() const;
  // The index by file of a list held under some key; one per list object, shared by the
  // copies of the store.
  MatchesByFile& byFile(const std::shared_ptr<MatchList>& list) const;

 private:
  using FileIndexes = std::unordered_map<const MatchList*, std::shared_ptr<MatchesByFile>>;
  std::vector<Text> order_;
  std::unordered_map<std::string, std::shared_ptr<MatchList>> present_;
  std::shared_ptr<MatchList> absent_;
  // Each index holds its list, so that no other list can take the address it is filed under.
  std::shared_ptr<FileIndexes> fileIndexes_ = std::make_shared<FileIndexes>();
};

using StorePtr = std::shared_ptr<CaptureStore>;
using ManagerPtr = std::shared_ptr<managers::ProjectManager>;

// The language extractor interface.
class TypeUsageExtractor {
 public:
  virtual ~TypeUsageExtractor() = default;

  virtual platform::Seq<CodeEvent> emitEvents(ManagerPtr manager, StorePtr store);
  virtual platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule,
                                                       StorePtr store) = 0;
  virtual std::string language() const = 0;
  virtual platform::Seq<RawUsage> observeAllCalls(ManagerPtr manager, StorePtr store);
};

}  // namespace tolvane::check::extractors
