/*
 * Interns prediction contexts as numbered nodes, so that equal contexts share an id, and rebuilds
 * runtime contexts from those ids. A Session walks a context parents first, turns each entry into
 * a parent id and a 32-bit return state, and has lookUp find or append that key through a hash
 * table of ids. The way back recurses through the parent ids. The Session holds the graph's lock
 * for its whole life, so the helpers it calls take none, and its memo answers repeated contexts in
 * both directions.
 */
#include "check/antlr/ContextGraph.h"

#include <limits>

namespace tolvane::check::antlr {

using antlr4::atn::ArrayPredictionContext;
using antlr4::atn::PredictionContext;
using antlr4::atn::SingletonPredictionContext;

namespace {

// The runtime's return state of the end of the stack, past what 32 bits hold.
constexpr std::uint32_t kEndOfStack = std::numeric_limits<std::uint32_t>::max();

std::optional<std::uint32_t> narrowReturnState(std::size_t state) {
  if (state == PredictionContext::EMPTY_RETURN_STATE) return kEndOfStack;
  // A real state equal to the marker is refused too, so the marker can only mean the end of the
  // stack.
  if (state >= kEndOfStack) return std::nullopt;
  return static_cast<std::uint32_t>(state);
}

std::size_t wideReturnState(std::uint32_t state) {
  return state == kEndOfStack ? PredictionContext::EMPTY_RETURN_STATE : state;
}

}  // namespace

ContextGraph::ContextGraph() { clear(); }

std::size_t ContextGraph::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Node 0 stands for the null parent and is left out; a cleared graph reports 1, the empty
  // context.
  return nodes_.size() - 1;
}

// Ids handed out earlier mean nothing afterwards, and a memo filled from them must be dropped as
// well. The lock is not recursive, so a thread holding a Session must not call this or size.
void ContextGraph::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // The first two stand for kNone and kEmpty.
  std::vector<Node>(2).swap(nodes_);
  std::vector<std::uint32_t>().swap(entries_);
  // The slot count must stay a power of two, since probing masks with the count less one; grow
  // keeps this by doubling.
  std::vector<Id>(64, kNone).swap(slots_);
}

// The kind goes into the seed, so a single entry and an array of one with the same numbers start
// from different values.
std::uint32_t ContextGraph::hashOf(std::uint32_t kind, const std::uint32_t* entries, std::size_t count) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ kind;
  for (std::size_t i = 0; i < count; ++i) {
    hash = (hash ^ entries[i]) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 29;
  }
  return static_cast<std::uint32_t>(hash >> 32);
}

std::optional<ContextGraph::Id> ContextGraph::lookUp(std::uint32_t kind, const std::vector<std::uint32_t>& entries,
                                                     bool adding) {
  const std::uint32_t hash = hashOf(kind, entries.data(), entries.size());
  // Two numbers make an entry, so an array with six numbers gets kArray | 3.
  const std::uint32_t size = kind | static_cast<std::uint32_t>(entries.size() / 2);
  const std::size_t mask = slots_.size() - 1;
  // Linear probing ends because at least half the slots are empty, and it leaves `at` on the free
  // slot where a new id goes.
  std::size_t at = (hash * 0x9E3779B97F4A7C15ull >> 32) & mask;
  for (;; at = (at + 1) & mask) {
    const Id id = slots_[at];
    if (id == kNone) break;
    const Node& node = nodes_[id];
    // Equal sizes are checked before the numbers, which keeps the comparison within the node's own
    // entries. Parents are already ids, so comparing numbers compares whole chains.
    if (node.hash == hash && node.size == size &&
        std::equal(entries.begin(), entries.end(), entries_.begin() + node.first)) {
      return id;
    }
  }
  if (!adding) return std::nullopt;
  // Node::first and the ids are 32 bits wide, so the graph refuses to grow past what they can
  // name.
  if (nodes_.size() >= std::numeric_limits<Id>::max() || entries_.size() + entries.size() >= kEndOfStack) {
    return std::nullopt;
  }
  const auto id = static_cast<Id>(nodes_.size());
  nodes_.push_back(Node{static_cast<std::uint32_t>(entries_.size()), size, hash});
  entries_.insert(entries_.end(), entries.begin(), entries.end());
  slots_[at] = id;
  // At most half the slots taken.
  if (nodes_.size() * 2 > slots_.size()) grow();
  return id;
}

void ContextGraph::grow() {
  std::vector<Id> old(slots_.size() * 2, kNone);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (Id id : old) {
    if (id == kNone) continue;
    // The stored hash places each id again without reading its entries, and no equality test is
    // needed because the ids are distinct.
    std::size_t at = (nodes_[id].hash * 0x9E3779B97F4A7C15ull >> 32) & mask;
    while (slots_[at] != kNone) at = (at + 1) & mask;
    slots_[at] = id;
  }
}

std::optional<ContextGraph::Id> ContextGraph::Session::add(const Ref<PredictionContext>& context) {
  return idOf(context, true);
}

std::optional<ContextGraph::Id> ContextGraph::Session::find(const Ref<PredictionContext>& context) {
  return idOf(context, false);
}

std::optional<ContextGraph::Id> ContextGraph::Session::idOf(const Ref<PredictionContext>& context, bool adding) {
  if (!context) return kNone;
  // The runtime's empty context is one object, equal to itself alone.
  if (context.get() == PredictionContext::EMPTY.get()) return kEmpty;
  // The memo holds a reference to each context it knows, so an address used as a key cannot be
  // taken by another object meanwhile.
  if (auto known = memo_.ids.find(context.get()); known != memo_.ids.end()) return known->second.second;
  const std::uint32_t kind = dynamic_cast<const ArrayPredictionContext*>(context.get()) ? kArray : 0;
  std::vector<std::uint32_t> entries;
  entries.reserve(context->size() * 2);
  for (std::size_t i = 0; i < context->size(); ++i) {
    // Parents get their ids first, as the key is built from them. When adding fails further on,
    // parents already added stay in the graph.
    const std::optional<Id> parent = idOf(context->getParent(i), adding);
    const std::optional<std::uint32_t> state = narrowReturnState(context->getReturnState(i));
    if (!parent || !state) return std::nullopt;
    entries.push_back(*parent);
    entries.push_back(*state);
  }
  const std::optional<Id> id = graph_.lookUp(kind, entries, adding);
  if (id) {
    memo_.ids.emplace(context.get(), std::pair{context, *id});
    // Made again for the id, it is this one.
    memo_.made.emplace(*id, context);
  }
  return id;
}

// The id must come from this graph since it was last cleared, as it indexes the nodes unchecked.
Ref<PredictionContext> ContextGraph::Session::make(Id id) {
  if (id == kNone) return nullptr;
  if (id == kEmpty) return PredictionContext::EMPTY;
  if (auto known = memo_.made.find(id); known != memo_.made.end()) return known->second;
  const Node node = graph_.nodes_[id];
  const std::size_t count = node.size & ~kArray;
  Ref<PredictionContext> made;
  if (node.size & kArray) {
    std::vector<Ref<PredictionContext>> parents;
    std::vector<std::size_t> states;
    parents.reserve(count);
    states.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // An entry's parent lies at an even offset from `first` and its return state right after:
      // entry 2 is at first + 4 and first + 5.
      parents.push_back(make(graph_.entries_[node.first + 2 * i]));
      states.push_back(wideReturnState(graph_.entries_[node.first + 2 * i + 1]));
    }
    made = std::make_shared<ArrayPredictionContext>(parents, states);
  } else {
    made = std::make_shared<SingletonPredictionContext>(make(graph_.entries_[node.first]),
                                                        wideReturnState(graph_.entries_[node.first + 1]));
  }
  // Recording both directions lets a later add or find of this object return its id without
  // walking it.
  memo_.made.emplace(id, made);
  memo_.ids.emplace(made.get(), std::pair{made, id});
  return made;
}

}  // namespace tolvane::check::antlr
