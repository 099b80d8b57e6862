#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::java {

// A node's first and last tokens by their index in the file's token stream; absent for a
// node that error recovery left without one.
struct TokenSpan {
  static constexpr std::uint32_t kAbsent = UINT32_MAX;
  std::uint32_t first = kAbsent, last = kAbsent;

  static TokenSpan of(const antlr4::ParserRuleContext* node);
  bool present() const { return first != kAbsent && last != kAbsent; }
};

// What the Java passes read of one subtree, taken in a single walk: every node but the
// leaves with its kind and children (a leaf's child slot holds kNone), the node texts the passes compare, and the nodes each pass visits in
// the order it visits them. Every rule reads it instead of walking the tree again and
// telling node types apart by their dynamic type.
class JavaTreeIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  enum class Kind : std::uint8_t {
    Other,  // a tree node that is no parser rule
    Rule,   // a parser rule none of the passes looks at
    MemberReference,
    MethodCall,
    ObjectCreation,
    LocalVariable,
    Field,
    Method,
    Identifier,
    Annotation,
    Import,
    Block,
  };

  // Sixteen bytes: the index holds one for every rule node of a file.
  static constexpr std::uint32_t kNoData = (std::uint32_t{1} << 28) - 1;
  // Entries are in walk order, first child first: a node's subtree is the entries from its
  // own to `end`, and its first rule child, when it has one, is the entry after its own.
  struct Entry {
    antlr4::tree::ParseTree* node;
    std::uint32_t end;  // one past the last entry of the subtree
    Kind kind : 4;
    std::uint32_t data : 28;  // into the kind's own table, kNoData for none
  };

  // A text the index keeps, as a piece of its pool; none when absent.
  struct Piece {
    static constexpr std::uint32_t kAbsent = UINT32_MAX;
    std::uint32_t offset = 0;
    std::uint32_t length = kAbsent;
  };

  // x.f, x.m(...), x.<T>m(...)
  struct Reference {
    antlr4::ParserRuleContext* receiver = nullptr;
    bool receiverIsReference = false;
    Piece bareReceiver;  // the receiver when it is a bare name
    Piece fieldFirst;    // the member, a field before a call
    Piece callFirst;     // the member, a call before a field
    Piece calledName;    // the called method's name
  };

  // Initialisers searched in a local declaration, by the name each declarator declares.
  struct LocalVariable {
    std::vector<std::pair<std::string, std::uint32_t>> initialisers;
    std::uint32_t expression = kNone;
  };

  struct Creation {
    antlr4::ParserRuleContext* creator = nullptr;
    Piece createdName;  // only with a creator
  };

  // A named thing: a called method, an identifier under a primary, an annotation or import.
  struct Name {
    Piece text;
    bool underPrimary = false;
  };

  // A declaration the identifier pass reaches, with its declared type when it counts.
  struct Declaration {
    antlr4::ParserRuleContext* node;
    std::optional<std::string> typeText;
    std::vector<std::string> names;
    TokenSpan span;
    std::uint32_t uses = kNone;  // the first of its names' ranges of kept uses, kNone for unknown
  };

  // A use of a declared name as the reference pass finds it: the member it reports and the
  // node it is reported on.
  struct KeptUse {
    Piece member;
    TokenSpan span;
  };
  struct UseRange {
    std::uint32_t first, end;
  };

  // The index of the subtree at the node, built at its first use and kept for the
  // process; a file's root gives the index of its facts. Safe from any thread.
  static const JavaTreeIndex& of(const Node& subtree);

  explicit JavaTreeIndex(antlr4::ParserRuleContext* root);

  const std::vector<Entry>& entries() const { return entries_; }
  const Reference& reference(const Entry& e) const { return references_[e.data]; }
  const LocalVariable& localVariable(const Entry& e) const { return locals_[e.data]; }
  const Creation& creation(const Entry& e) const { return creations_[e.data]; }
  const Name& name(const Entry& e) const { return names_[e.data]; }
  // The text of a piece, valid as long as the index.
  std::optional<std::string_view> text(const Piece& piece) const {
    if (piece.length == Piece::kAbsent) return std::nullopt;
    return std::string_view(pool_).substr(piece.offset, piece.length);
  }

  // The rule nodes breadth first that the direct-call pass may report on, and the entry of
  // each.
  const std::vector<std::uint32_t>& directCandidates() const { return directCandidates_; }
  const Entry& candidate(std::size_t i) const { return candidates_[i]; }

  // Lets go of what only the passes on a live tree read (the walk's entries, the locals and
  // the reference order); the direct candidates, the declarations and the tables and texts
  // they name stay. For the facts of a tree that is gone.
  void keepFactsOnly();
  // The declarations the identifier pass reaches, in its order.
  const std::vector<Declaration>& declarations() const { return declarations_; }
  // Finds, while the tree lives, the uses of every name of every typed declaration as the
  // reference pass finds them in the declaring file, and keeps them for the facts.
  void keepDeclarationUses();
  // The kept uses of the declaration's name at `name` among its names, in walk order.
  std::pair<const KeptUse*, const KeptUse*> usesOf(const Declaration& declaration, std::size_t name) const {
    const UseRange& range = useRanges_[declaration.uses + name];
    return {uses_.data() + range.first, uses_.data() + range.end};
  }

  // The member references, object creations and local declarations depth first, last
  // child first, as the reference pass meets them; each node's subtree is one range of it.
  const std::vector<std::uint32_t>& referenceOrder() const { return referenceOrder_; }
  std::pair<std::uint32_t, std::uint32_t> referenceRange(std::uint32_t entry) const;

  // The entry of a node of the indexed subtree, kNone for a leaf or a node outside it.
  std::uint32_t entryOf(const antlr4::tree::ParseTree* node) const;

  // What the reference walk from the entry `start` meets that may be a use of an
  // identifier: the member references whose receiver is the bare `name`, the creations of
  // `name`, and the reference whose receiver is the node `receiver`; in walk order. The
  // walk passes over the parts of a local declaration other than its initialisers, and
  // over the initialiser of a declarator that declares `name` again. Costs the sites of
  // the name, not the walk: a block of many locals is searched once per local.
  std::vector<std::uint32_t> sitesFor(std::uint32_t start, const std::optional<std::string>& name,
                                      const antlr4::tree::ParseTree* receiver) const;

 private:
  // Initialiser expressions of local declarations not yet reached: where their index goes.
  using Pending = std::unordered_map<const antlr4::tree::ParseTree*, std::pair<std::uint32_t, std::size_t>>;
  void describe(std::uint32_t index, Pending& pending);
  void collectDirectCandidates();
  void collectDeclarations();
  void collectReferenceOrder();
  // Keeps a text in the pool; the same text as the last one kept shares its piece.
  Piece keep(const std::optional<std::string>& text);

  std::vector<Entry> entries_;
  std::string pool_;  // the texts of the tables' pieces, end to end
  Piece lastKept_;
  std::vector<Reference> references_;
  std::vector<LocalVariable> locals_;
  std::vector<Creation> creations_;
  std::vector<Name> names_;
  std::vector<std::uint32_t> directCandidates_;
  std::vector<Entry> candidates_;
  std::vector<Declaration> declarations_;
  std::vector<KeptUse> uses_;
  std::vector<UseRange> useRanges_;
  std::vector<std::uint32_t> referenceOrder_;
  // The entries of the reference order by rising entry, each with the nearest one whose
  // subtree holds it (its place in this list, kNone for none) and how many do.
  struct Ordered {
    std::uint32_t entry, enclosing, depth;
  };
  std::vector<Ordered> ordered_;
  // The reference order's sites by name (a member reference's bare receiver, a creation's
  // created name), then by place in the order; each with its place in ordered_.
  struct Site {
    Piece name;
    std::uint32_t position, ordered;
  };
  std::vector<Site> sites_;
  // Entries found by their node without a walk: the blocks and the reference order's.
  std::vector<std::pair<const antlr4::tree::ParseTree*, std::uint32_t>> anchors_;

  std::uint32_t anchored(const antlr4::tree::ParseTree* node) const;
  std::uint32_t orderedOf(std::uint32_t entry) const;
  // Whether the walk from `start` visits the site in ordered_, for `name`.
  bool walkVisits(std::uint32_t start, std::uint32_t ordered, const std::optional<std::string>& name) const;
  void collectSites();
};

}  // namespace tolvane::check::extractors::java
