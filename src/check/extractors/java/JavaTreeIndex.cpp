/*
 * Flattens a Java parse tree into arrays, so that finding the uses of a name takes binary searches
 * and a short filter, not a walk of the tree. The constructor enters the nodes depth first,
 * describe() gives each a kind and a row in a side table, and the collect steps derive lookup
 * tables from these. Two numberings run side by side: an entry's index, with first children first,
 * and a position in a walk that takes last children first, which orders the search results.
 * keepDeclarationUses() reads the entries, so it must run before keepFactsOnly() drops them.
 */
#include "check/extractors/java/JavaTreeIndex.h"

#include <algorithm>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "JavaParser.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/java/JavaFileFacts.h"

namespace tolvane::check::extractors::java {

namespace {

using antlr::java::JavaParser;
using antlr4::tree::ParseTree;

// With an 8-byte pointer and a 4-byte end, kind and the 28-bit data share the last 4 bytes, which
// leaves a kind 4 bits.
static_assert(sizeof(JavaTreeIndex::Entry) == 16, "an entry per rule node");

// A node's place in its kind's table, which the entry holds in 28 bits.
template <class Table>
std::uint32_t slotIn(const Table& table) {
  // Call this before adding the row: with two rows present the new one gets slot 2. kNoData means
  // "no row", so no slot may reach it.
  if (table.size() >= JavaTreeIndex::kNoData) throw platform::illegalState("a file too large to index");
  return static_cast<std::uint32_t>(table.size());
}

// A missing node gives nullopt, which keep() stores as an absent piece, distinct from an empty
// text.
std::optional<std::string> textOf(antlr4::ParserRuleContext* node) {
  if (!node) return std::nullopt;
  return ParserUtils::text(node);
}

}  // namespace

TokenSpan TokenSpan::of(const antlr4::ParserRuleContext* node) {
  auto indexOf = [](const antlr4::Token* token) {
    if (!token) return kAbsent;
    std::size_t index = token->getTokenIndex();
    // Compared before narrowing, so that an invalid or huge index becomes kAbsent and does not
    // wrap to a plausible small one.
    return index >= kAbsent ? kAbsent : static_cast<std::uint32_t>(index);
  };
  if (!node) return {};
  return {indexOf(node->start), indexOf(node->stop)};
}

// Gives the index of a whole file from its facts, and that of a detached subtree from a cache
// keyed by the node's address. An index in the cache is replaced only when another parse has taken
// that address.
const JavaTreeIndex& JavaTreeIndex::of(const Node& subtree) {
  // A file's own index is part of its facts.
  if (subtree && !subtree->parent) return JavaFileFacts::of(subtree)->index();
  // An entry holds no tree; one whose parse is gone gives way to the subtree now at its
  // address. Indexes are built outside the lock.
  using Known = std::pair<std::weak_ptr<antlr4::ParserRuleContext>, std::unique_ptr<JavaTreeIndex>>;
  // Compares owners, not addresses. The weak_ptr keeps the old control block allocated, so a later
  // parse at the same address cannot pass for the earlier one.
  auto sameParse = [](const Known& known, const Node& node) {
    return !known.first.owner_before(node) && !node.owner_before(known.first);
  };
  static std::mutex lock;
  static std::map<const ParseTree*, Known> cache;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(subtree.get());
    if (found != cache.end() && sameParse(found->second, subtree)) return *found->second.second;
  }
  auto built = std::make_unique<JavaTreeIndex>(subtree.get());
  std::lock_guard<std::mutex> guard(lock);
  auto& entry = cache[subtree.get()];
  // Two threads may both have built an index for this subtree. The first one stored stays, so
  // references already handed out remain valid, and the second is discarded.
  if (!entry.second || !sameParse(entry, subtree)) entry = {subtree, std::move(built)};
  return *entry.second;
}

// Fills entries_ in one pass and then runs the collect steps. A null root leaves every table
// empty, which the lookups answer with kNone or no sites.
JavaTreeIndex::JavaTreeIndex(antlr4::ParserRuleContext* root) {
  if (!root) return;
  Pending pending;
  // Depth first on an explicit stack of open nodes and their next child. Leaves get no
  // entry of their own: no pass asks the index about a token.
  struct Frame {
    std::uint32_t entry;
    std::uint32_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](ParseTree* node) {
    auto index = static_cast<std::uint32_t>(entries_.size());
    // kNone stands for "no entry" throughout, so no entry may have it as its index.
    if (index == kNone) throw platform::illegalState("a file too large to index");
    Entry& entry = entries_.emplace_back();
    entry.node = node;
    entry.end = index + 1;
    entry.kind = Kind::Other;
    entry.data = kNoData;
    stack.push_back({index, 0});
    // A local's declaration is entered before its initialisers, so describe() can only leave a
    // note of their nodes. The index is filled in here, once such a node gets one.
    if (!pending.empty()) {
      auto waiting = pending.find(node);
      if (waiting != pending.end()) {
        auto [local, position] = waiting->second;
        // kNone as the position marks the declaration's own expression, not one of its
        // declarators' initialisers.
        if (position == kNone) {
          locals_[local].expression = index;
        } else {
          locals_[local].initialisers[position].second = index;
        }
        pending.erase(waiting);
      }
    }
    describe(index, pending);
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    ParseTree* node = entries_[top.entry].node;
    if (top.next == node->children.size()) {
      // Now that the subtree is complete, end is one past its last descendant. If root 0 has
      // children 1 and 3, and 1 has child 2, the ends are 4, 3, 3 and 4. Stepping from 1 to its
      // end gives sibling 3, and 3's end of 4 equals the root's, which stops the loop.
      entries_[top.entry].end = static_cast<std::uint32_t>(entries_.size());
      stack.pop_back();
      continue;
    }
    // The child counter moves on before enter(), whose push may reallocate the stack and leave top
    // dangling.
    ParseTree* child = node->children[top.next++];
    if (nodeClass(child) != NodeClass::TERMINAL) enter(child);
  }
  collectDirectCandidates();
  collectDeclarations();
  // This must come before collectSites(), which reads both referenceOrder_ and ordered_.
  collectReferenceOrder();
  collectSites();
  // The index lives as long as its tree: what growth reserved is given back.
  entries_.shrink_to_fit();
  references_.shrink_to_fit();
  locals_.shrink_to_fit();
  creations_.shrink_to_fit();
  names_.shrink_to_fit();
  directCandidates_.shrink_to_fit();
  declarations_.shrink_to_fit();
  referenceOrder_.shrink_to_fit();
  ordered_.shrink_to_fit();
  sites_.shrink_to_fit();
  anchors_.shrink_to_fit();
  // Pieces are offsets into the pool, not pointers, so they survive its reallocation.
  pool_.shrink_to_fit();
}

// Appends a text to the pool and returns its place, reusing the previous piece if the text is the
// same. Only the last piece is compared, so a text may occur in the pool more than once.
JavaTreeIndex::Piece JavaTreeIndex::keep(const std::optional<std::string>& text) {
  if (!text) return Piece{};
  // A member's name comes two or three times in a row (field first, call first, called).
  if (lastKept_.length != Piece::kAbsent &&
      std::string_view(pool_).substr(lastKept_.offset, lastKept_.length) == *text) {
    return lastKept_;
  }
  if (pool_.size() + text->size() >= Piece::kAbsent) throw platform::illegalState("a file too large to index");
  lastKept_ = Piece{static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint32_t>(text->size())};
  pool_ += *text;
  return lastKept_;
}

// Looks a node up by address among the anchors, which are blocks, member references, creations and
// local declarations. For other nodes it gives kNone, even if they have an entry.
std::uint32_t JavaTreeIndex::anchored(const ParseTree* node) const {
  auto at = std::lower_bound(anchors_.begin(), anchors_.end(), node,
                             [](const auto& anchor, const ParseTree* n) { return anchor.first < n; });
  return at != anchors_.end() && at->first == node ? at->second : kNone;
}

// Turns an entry index into its place in ordered_, or kNone if the entry is not one of the
// reference kinds.
std::uint32_t JavaTreeIndex::orderedOf(std::uint32_t entry) const {
  auto at = std::lower_bound(ordered_.begin(), ordered_.end(), entry,
                             [](const Ordered& o, std::uint32_t e) { return o.entry < e; });
  return at != ordered_.end() && at->entry == entry ? static_cast<std::uint32_t>(at - ordered_.begin()) : kNone;
}

// Finds a node's entry by the cheapest route that applies: its own anchor, an anchored child, or
// the path down from the root. A node outside this index's subtree gives kNone.
std::uint32_t JavaTreeIndex::entryOf(const ParseTree* node) const {
  if (entries_.empty() || !node) return kNone;
  if (std::uint32_t known = anchored(node); known != kNone) return known;
  // The parent of an anchored child: the nearest entry before the child's whose subtree
  // holds it. Walking down from the root instead passes every sibling on the way, and a
  // class of many methods makes that a walk of the file for each of them.
  for (const ParseTree* child : node->children) {
    std::uint32_t known = anchored(child);
    if (known == kNone) continue;
    // Entries before the child that end at or before it are earlier siblings and their
    // descendants, so the first one that reaches past it is its parent.
    for (std::uint32_t at = known; at-- > 0;) {
      if (entries_[at].end > known) return entries_[at].node == node ? at : kNone;
    }
    return kNone;
  }
  std::vector<const ParseTree*> path;
  // Climbing to the index's root first proves that the node lies below it. For the root itself the
  // path is empty and the result is 0.
  for (const ParseTree* at = node; at != entries_[0].node; at = at->parent) {
    if (!at) return kNone;
    path.push_back(at);
  }
  std::uint32_t entry = 0;
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    std::uint32_t end = entries_[entry].end, child = entry + 1;
    while (child < end && entries_[child].node != *step) child = entries_[child].end;
    // A leaf, or no node of this subtree.
    if (child >= end) return kNone;
    entry = child;
  }
  return entry;
}

// Computes which positions of the last-child-first walk fall into an entry's subtree, without
// walking. Take reference entries 2, 5, 9 and 14, where 2 encloses the rest and 5 ends at 9. For
// entry 5 one node lies above and two lie to the right, so the range is 3 to 4, end excluded.
std::pair<std::uint32_t, std::uint32_t> JavaTreeIndex::referenceRange(std::uint32_t entry) const {
  // The walk meets a node's subtree after the nodes above it and after every node that
  // follows the subtree in entry order (those lie to its right), and before all others.
  auto byEntry = [](const Ordered& o, std::uint32_t e) { return o.entry < e; };
  auto low = std::lower_bound(ordered_.begin(), ordered_.end(), entry, byEntry);
  auto high = std::lower_bound(low, ordered_.end(), entries_[entry].end, byEntry);
  auto above = std::uint32_t{0};
  if (low != ordered_.begin()) {
    auto at = static_cast<std::uint32_t>(low - ordered_.begin()) - 1;
    while (at != kNone && entries_[ordered_[at].entry].end <= entry) at = ordered_[at].enclosing;
    // Depth counts from 0 at the outermost reference node, so one more than the nearest encloser's
    // depth is the number of nodes above.
    if (at != kNone) above = ordered_[at].depth + 1;
  }
  auto first = above + static_cast<std::uint32_t>(ordered_.end() - high);
  return {first, first + static_cast<std::uint32_t>(high - low)};
}

// Records member references, creations and local declarations twice: in walk order in
// referenceOrder_, and in rising entry order in ordered_, with links to their enclosers.
void JavaTreeIndex::collectReferenceOrder() {
  if (entries_.empty()) return;
  // Last child first: the children go on the stack first to last.
  std::vector<std::uint32_t> stack{0};
  std::vector<std::uint32_t> children;
  while (!stack.empty()) {
    std::uint32_t index = stack.back();
    stack.pop_back();
    const Entry& entry = entries_[index];
    if (entry.kind == Kind::MemberReference || entry.kind == Kind::ObjectCreation || entry.kind == Kind::LocalVariable) {
      referenceOrder_.push_back(index);
    }
    for (std::uint32_t child = index + 1; child < entry.end; child = entries_[child].end) stack.push_back(child);
  }
  std::vector<std::uint32_t> rising(referenceOrder_);
  std::sort(rising.begin(), rising.end());
  ordered_.reserve(rising.size());
  std::vector<std::uint32_t> open;  // places in ordered_ whose subtrees hold the next entry
  for (std::uint32_t entry : rising) {
    while (!open.empty() && entries_[ordered_[open.back()].entry].end <= entry) open.pop_back();
    // Subtrees that ended before this entry are already off the stack, so its top is the nearest
    // encloser and its size the nesting depth.
    ordered_.push_back({entry, open.empty() ? kNone : open.back(), static_cast<std::uint32_t>(open.size())});
    open.push_back(static_cast<std::uint32_t>(ordered_.size() - 1));
  }
}

// Builds the name lookup for sitesFor() and the address lookup for anchored().
void JavaTreeIndex::collectSites() {
  for (std::uint32_t position = 0; position < referenceOrder_.size(); ++position) {
    const Entry& entry = entries_[referenceOrder_[position]];
    Piece name;
    if (entry.kind == Kind::MemberReference) name = references_[entry.data].bareReceiver;
    if (entry.kind == Kind::ObjectCreation) name = creations_[entry.data].createdName;
    // Local declarations never set a name and drop out here, as do references without a bare
    // receiver.
    if (name.length == Piece::kAbsent) continue;
    sites_.push_back({name, position, orderedOf(referenceOrder_[position])});
  }
  std::string_view pool(pool_);
  // The sort has to be stable: sites are added by rising position, and sitesFor() searches by
  // position among those with equal names.
  std::stable_sort(sites_.begin(), sites_.end(), [pool](const Site& a, const Site& b) {
    return pool.substr(a.name.offset, a.name.length) < pool.substr(b.name.offset, b.name.length);
  });
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    Kind kind = entries_[i].kind;
    if (kind == Kind::Block || kind == Kind::MemberReference || kind == Kind::ObjectCreation ||
        kind == Kind::LocalVariable) {
      anchors_.emplace_back(entries_[i].node, i);
    }
  }
  std::sort(anchors_.begin(), anchors_.end());
}

// Tells whether a walk from start would reach a site, by checking the local declarations around it
// from the inside out. One that does not let the walk through to the site rules it out.
bool JavaTreeIndex::walkVisits(std::uint32_t start, std::uint32_t ordered,
                               const std::optional<std::string>& name) const {
  const std::uint32_t site = ordered_[ordered].entry;
  auto holds = [&](std::uint32_t subtree) {
    return subtree != kNone && subtree <= site && site < entries_[subtree].end;
  };
  // Every local declaration around the site, up to the walk's start, lets the walk in
  // through its initialisers only.
  for (std::uint32_t at = ordered_[ordered].enclosing; at != kNone; at = ordered_[at].enclosing) {
    const Entry& around = entries_[ordered_[at].entry];
    if (ordered_[at].entry < start) break;
    if (around.kind != Kind::LocalVariable) continue;
    const LocalVariable& local = locals_[around.data];
    // The declaration's own expression is kept without a name, so it lets the walk in whatever
    // name is searched.
    bool inside = holds(local.expression);
    for (const auto& [declared, expression] : local.initialisers) {
      if (inside) break;
      // When searching for `x`, the initialiser of `Node x = x.next()` is passed over, and so the
      // `x.next()` in it is no site.
      if (name && declared == *name) continue;
      inside = holds(expression);
    }
    if (!inside) return false;
  }
  return true;
}

// Collects the entries under start that use the name as a bare receiver or created class, plus the
// reference whose receiver may be the given node. They come back in walk order. Callers must still
// check which of the cases an entry meets.
std::vector<std::uint32_t> JavaTreeIndex::sitesFor(std::uint32_t start, const std::optional<std::string>& name,
                                                   const ParseTree* receiver) const {
  std::vector<std::uint32_t> found;
  // Also catches an index without entries, before referenceRange() would read one.
  if (start >= entries_.size()) return found;
  auto [first, last] = referenceRange(start);
  // (place in the walk, place in ordered_)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;
  if (name) {
    std::string_view pool(pool_), wanted(*name);
    auto textOf = [pool](const Site& site) { return pool.substr(site.name.offset, site.name.length); };
    auto low = std::lower_bound(sites_.begin(), sites_.end(), wanted,
                                [&](const Site& site, std::string_view w) { return textOf(site) < w; });
    auto high = std::upper_bound(low, sites_.end(), wanted,
                                 [&](std::string_view w, const Site& site) { return w < textOf(site); });
    // Within one name the sites rise by position, so those of the subtree form a single run
    // between first and last.
    auto from = std::lower_bound(low, high, first, [](const Site& site, std::uint32_t p) { return site.position < p; });
    for (auto site = from; site != high && site->position < last; ++site) {
      candidates.emplace_back(site->position, site->ordered);
    }
  }
  // The one reference that can have the node as its receiver is the node's parent.
  if (receiver && receiver->parent) {
    std::uint32_t holder = anchored(receiver->parent);
    if (holder != kNone && entries_[holder].kind == Kind::MemberReference) {
      // A subtree's walk begins with its top node, so the start of the range is the holder's own
      // position.
      std::uint32_t position = referenceRange(holder).first;
      std::uint32_t ordered = orderedOf(holder);
      // The name search may have found this reference already, and it must not be reported twice.
      bool known =
          std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.second == ordered; });
      if (position >= first && position < last && ordered != kNone && !known) {
        candidates.emplace(std::lower_bound(candidates.begin(), candidates.end(), std::make_pair(position, ordered)),
                           position, ordered);
      }
    }
  }
  for (const auto& [position, ordered] : candidates) {
    if (walkVisits(start, ordered, name)) found.push_back(ordered_[ordered].entry);
  }
  return found;
}

// Sets an entry's kind and, for kinds that carry data, adds a row to a side table and stores its
// slot. Expressions of a local are noted in pending for the constructor to resolve.
void JavaTreeIndex::describe(std::uint32_t index, Pending& pending) {
  Entry& entry = entries_[index];
  ParseTree* node = entry.node;
  // The kind depends on nothing but the node's class, which is what makes it fit to be remembered.
  thread_local TypeMemo<Kind> kinds;
  const Kind kind = kinds.of(node, [](const ParseTree* n) {
    if (!dynamic_cast<const antlr4::ParserRuleContext*>(n)) return Kind::Other;
    if (dynamic_cast<const JavaParser::MemberReferenceExpressionContext*>(n)) return Kind::MemberReference;
    if (dynamic_cast<const JavaParser::MethodCallExpressionContext*>(n)) return Kind::MethodCall;
    if (dynamic_cast<const JavaParser::ObjectCreationExpressionContext*>(n)) return Kind::ObjectCreation;
    if (dynamic_cast<const JavaParser::LocalVariableDeclarationContext*>(n)) return Kind::LocalVariable;
    if (dynamic_cast<const JavaParser::FieldDeclarationContext*>(n)) return Kind::Field;
    if (dynamic_cast<const JavaParser::MethodDeclarationContext*>(n)) return Kind::Method;
    if (dynamic_cast<const JavaParser::IdentifierContext*>(n)) return Kind::Identifier;
    if (dynamic_cast<const JavaParser::AnnotationContext*>(n)) return Kind::Annotation;
    if (dynamic_cast<const JavaParser::ImportDeclarationContext*>(n)) return Kind::Import;
    if (dynamic_cast<const JavaParser::BlockContext*>(n)) return Kind::Block;
    return Kind::Rule;
  });
  if (kind == Kind::Other) return;
  entry.kind = Kind::Rule;
  if (kind == Kind::MemberReference) {
    auto* reference = static_cast<JavaParser::MemberReferenceExpressionContext*>(node);
    entry.kind = Kind::MemberReference;
    entry.data = slotIn(references_);
    Reference& out = references_.emplace_back();
    out.receiver = reference->expression();
    out.receiverIsReference = dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(out.receiver) != nullptr;
    // Only a plain name counts as a bare receiver: `foo` in `foo.bar()`, but not `a.foo` in
    // `a.foo.bar()`.
    if (auto* primary = dynamic_cast<JavaParser::PrimaryExpressionContext*>(out.receiver)) {
      if (primary->primary()) out.bareReceiver = keep(textOf(primary->primary()->identifier()));
    }
    auto* call = reference->methodCall();
    std::optional<std::string> called = call ? textOf(call->identifier()) : std::nullopt;
    std::optional<std::string> field = textOf(reference->identifier());
    std::optional<std::string> generic;
    if (auto* invocation = reference->explicitGenericInvocation()) {
      if (auto* suffix = invocation->explicitGenericInvocationSuffix()) generic = textOf(suffix->identifier());
    }
    // For `foo.bar()` all three names are "bar". Kept one after the other, they share one piece.
    // calledName stays absent when no method call follows the receiver.
    out.fieldFirst = keep(field ? field : called ? called : generic);
    out.callFirst = keep(called ? called : field ? field : generic);
    out.calledName = keep(called);
  } else if (kind == Kind::MethodCall) {
    auto* call = static_cast<JavaParser::MethodCallExpressionContext*>(node);
    entry.kind = Kind::MethodCall;
    entry.data = slotIn(names_);
    names_.push_back({keep(call->methodCall() ? textOf(call->methodCall()->identifier()) : std::nullopt), false});
  } else if (kind == Kind::ObjectCreation) {
    auto* creation = static_cast<JavaParser::ObjectCreationExpressionContext*>(node);
    entry.kind = Kind::ObjectCreation;
    entry.data = slotIn(creations_);
    Creation& out = creations_.emplace_back();
    out.creator = creation->creator();
    if (out.creator) out.createdName = keep(textOf(creation->creator()->createdName()));
  } else if (kind == Kind::LocalVariable) {
    auto* local = static_cast<JavaParser::LocalVariableDeclarationContext*>(node);
    entry.kind = Kind::LocalVariable;
    entry.data = slotIn(locals_);
    LocalVariable& out = locals_.emplace_back();
    if (auto* declarators = local->variableDeclarators()) {
      for (auto* declarator : declarators->variableDeclarator()) {
        auto* id = declarator->variableDeclaratorId();
        if (!id || !id->identifier()) continue;
        auto* init = declarator->variableInitializer();
        // A brace initialiser has no expression and gets no record, so walkVisits() finds no way
        // in to the sites inside it.
        if (!init || !init->expression()) continue;
        // The note holds table positions, not pointers, since locals_ and initialisers may still
        // grow. It is taken before the row is added, so the size is the new row's position.
        pending[init->expression()] = {static_cast<std::uint32_t>(entry.data), out.initialisers.size()};
        out.initialisers.emplace_back(ParserUtils::text(id->identifier()), kNone);
      }
    }
    if (local->expression()) pending[local->expression()] = {static_cast<std::uint32_t>(entry.data), kNone};
  } else if (kind == Kind::Field) {
    entry.kind = Kind::Field;
  } else if (kind == Kind::Method) {
    entry.kind = Kind::Method;
  } else if (kind == Kind::Identifier) {
    auto* identifier = static_cast<JavaParser::IdentifierContext*>(node);
    entry.kind = Kind::Identifier;
    // Only a name under a primary is ever read back (as a direct-call candidate).
    if (dynamic_cast<JavaParser::PrimaryContext*>(identifier->parent) != nullptr) {
      entry.data = slotIn(names_);
      names_.push_back({keep(textOf(identifier)), true});
    }
  } else if (kind == Kind::Annotation) {
    auto* annotation = static_cast<JavaParser::AnnotationContext*>(node);
    entry.kind = Kind::Annotation;
    entry.data = slotIn(names_);
    names_.push_back({keep(textOf(annotation->qualifiedName()).value_or("")), false});
  } else if (kind == Kind::Block) {
    entry.kind = Kind::Block;
  } else if (kind == Kind::Import) {
    auto* declaration = static_cast<JavaParser::ImportDeclarationContext*>(node);
    entry.kind = Kind::Import;
    entry.data = slotIn(names_);
    names_.push_back({keep(textOf(declaration->qualifiedName()).value_or("")), false});
  }
}

// Lists calls, references, creations, annotations, imports and names under a primary breadth
// first, so shallower ones come before deeper ones.
void JavaTreeIndex::collectDirectCandidates() {
  if (entries_.empty()) return;
  std::deque<std::uint32_t> queue{0};
  while (!queue.empty()) {
    const Entry& entry = entries_[queue.front()];
    queue.pop_front();
    switch (entry.kind) {
      case Kind::MemberReference:
      case Kind::MethodCall:
      case Kind::ObjectCreation:
      case Kind::Annotation:
      case Kind::Import:
        directCandidates_.push_back(static_cast<std::uint32_t>(&entry - entries_.data()));
        break;
      case Kind::Identifier:
        if (entry.data != kNoData && names_[entry.data].underPrimary) {
          directCandidates_.push_back(static_cast<std::uint32_t>(&entry - entries_.data()));
        }
        break;
      default:
        break;
    }
    for (std::uint32_t child = static_cast<std::uint32_t>(&entry - entries_.data()) + 1; child < entry.end;
         child = entries_[child].end) {
      if (entries_[child].kind != Kind::Other) queue.push_back(child);
    }
  }
  candidates_.reserve(directCandidates_.size());
  // The entries are copied because keepFactsOnly() drops entries_. Their data slots stay good, as
  // references_, creations_ and names_ are kept.
  for (std::uint32_t at : directCandidates_) candidates_.push_back(entries_[at]);
}

// Swapping with an empty vector releases the memory, which clear() would hold on to. Afterwards
// entryOf() gives kNone and sitesFor() finds nothing.
void JavaTreeIndex::keepFactsOnly() {
  std::vector<Entry>().swap(entries_);
  std::vector<LocalVariable>().swap(locals_);
  std::vector<std::uint32_t>().swap(referenceOrder_);
  std::vector<Ordered>().swap(ordered_);
  std::vector<Site>().swap(sites_);
  std::vector<std::pair<const antlr4::tree::ParseTree*, std::uint32_t>>().swap(anchors_);
}

// Stores for each declared name the uses that JavaExtractor::extractReferences() would find
// through the same tests, so a change to the matching there has to be made here too.
void JavaTreeIndex::keepDeclarationUses() {
  for (Declaration& declaration : declarations_) {
    declaration.span = TokenSpan::of(declaration.node);
    // Without a type text, uses stays kNone, meaning that nothing was recorded. This differs from
    // a recorded range that is empty.
    if (!declaration.typeText) continue;
    // A local's uses are in its block; a member's anywhere in the file.
    std::uint32_t start = 0;
    if (dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(declaration.node)) {
      antlr4::tree::ParseTree* block = declaration.node->parent;
      while (block && !dynamic_cast<JavaParser::BlockContext*>(block)) block = block->parent;
      if (!block) {
        // A local outside any block has no uses: its names still get ranges, but empty ones.
        start = kNone;
      } else if ((start = entryOf(block)) == kNone) {
        continue;
      }
    }
    if (useRanges_.size() + declaration.names.size() >= kNone) throw platform::illegalState("a file too large to index");
    // The ranges of one declaration lie next to each other in the order of its names, so the range
    // of name i is at uses + i.
    declaration.uses = static_cast<std::uint32_t>(useRanges_.size());
    for (const std::string& name : declaration.names) {
      // The end is only a placeholder until this name's uses have been added.
      UseRange& range = useRanges_.emplace_back(UseRange{static_cast<std::uint32_t>(uses_.size()), 0});
      std::vector<std::uint32_t> sites;
      if (start != kNone) sites = sitesFor(start, name, declaration.node);
      for (std::uint32_t at : sites) {
        const Entry& entry = entries_[at];
        if (entry.kind == Kind::MemberReference) {
          const Reference& reference = references_[entry.data];
          auto bareReceiver = text(reference.bareReceiver);
          if (bareReceiver && *bareReceiver == name) {
            if (reference.fieldFirst.length != Piece::kAbsent) {
              uses_.push_back({reference.fieldFirst, TokenSpan::of(static_cast<antlr4::ParserRuleContext*>(entry.node))});
            }
          } else if (reference.receiver && reference.receiver == declaration.node && reference.receiverIsReference) {
            if (reference.calledName.length != Piece::kAbsent) {
              uses_.push_back({reference.calledName, TokenSpan::of(static_cast<antlr4::ParserRuleContext*>(entry.node))});
            }
          }
        } else if (entry.kind == Kind::ObjectCreation) {
          const Creation& creation = creations_[entry.data];
          auto created = text(creation.createdName);
          if (created && *created == name) uses_.push_back({creation.createdName, TokenSpan::of(creation.creator)});
        }
      }
      range.end = static_cast<std::uint32_t>(uses_.size());
    }
  }
  uses_.shrink_to_fit();
  useRanges_.shrink_to_fit();
}

// Lists fields, locals and methods that return a value, breadth first, with their type texts and
// names.
void JavaTreeIndex::collectDeclarations() {
  if (entries_.empty()) return;
  std::deque<std::uint32_t> queue{0};
  while (!queue.empty()) {
    std::uint32_t index = queue.front();
    queue.pop_front();
    const Entry& entry = entries_[index];
    auto* rule = static_cast<antlr4::ParserRuleContext*>(entry.node);
    if (entry.kind == Kind::Field || entry.kind == Kind::LocalVariable) {
      // Initialisers are not searched for further declarations.
      Declaration& out = declarations_.emplace_back(Declaration{rule, std::nullopt, {}, {}, kNone});
      antlr4::ParserRuleContext* declaredType = nullptr;
      JavaParser::VariableDeclaratorsContext* declarators = nullptr;
      if (entry.kind == Kind::Field) {
        auto* field = static_cast<JavaParser::FieldDeclarationContext*>(rule);
        declaredType = field->typeType();
        declarators = field->variableDeclarators();
      } else {
        auto* local = static_cast<JavaParser::LocalVariableDeclarationContext*>(rule);
        declaredType = local->typeType();
        declarators = local->variableDeclarators();
      }
      // The declaration stays in the list without a type or names, and keepDeclarationUses()
      // records no uses for it.
      if (!declaredType || !declarators) continue;
      out.typeText = ParserUtils::text(declaredType);
      for (auto* declarator : declarators->variableDeclarator()) {
        auto* id = declarator->variableDeclaratorId();
        if (!id || !id->identifier()) continue;
        out.names.push_back(ParserUtils::text(id->identifier()));
      }
    } else if (entry.kind == Kind::Method) {
      auto* method = static_cast<JavaParser::MethodDeclarationContext*>(rule);
      auto* returned = method->typeTypeOrVoid();
      // A void method is no declaration here, but its body is searched all the same.
      if (returned && !returned->VOID() && returned->typeType() && method->identifier()) {
        declarations_.push_back(
            Declaration{rule, ParserUtils::text(returned->typeType()), {ParserUtils::text(method->identifier())}, {}, kNone});
      }
      // Parameters never count; the body is searched.
      if (auto* body = method->methodBody()) {
        // The body lies among the method's descendants, which follow it in the walk order.
        for (std::uint32_t i = index + 1; i < entries_.size(); ++i) {
          if (entries_[i].node == body) {
            queue.push_back(i);
            break;
          }
        }
      }
    } else {
      for (std::uint32_t child = index + 1; child < entry.end; child = entries_[child].end) {
        // Nodes of kind Other are not parser rules, and nothing below them is searched.
        if (entries_[child].kind != Kind::Other) queue.push_back(child);
      }
    }
  }
}

}  // namespace tolvane::check::extractors::java
