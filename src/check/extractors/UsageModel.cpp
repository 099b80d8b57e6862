/*
 * Implements the value types that describe usages and the store that collects matches by type
 * name. Identifiers and usages are immutable handles on shared data, so copying one is cheap and
 * equality can stop early at a shared pointer. CaptureStore maps keys to shared, growing match
 * lists, and keeps the absent key in a field of its own beside the map. MatchesByFile indexes one
 * such list by source file, and its lookups call catchUp first to take in what was appended.
 */
#include "check/extractors/UsageModel.h"

#include <algorithm>
#include <functional>

#include "check/platform/Failure.h"

namespace tolvane::check::extractors {

namespace {

// Order matters: from seed 1, the values 2 then 3 give 33 and then 1026, while 3 then 2 give 34
// and then 1056. Overflow wraps, as the type is unsigned.
std::size_t combine(std::size_t seed, std::size_t value) {
  return seed * 31 + value;
}

std::size_t hashText(const Text& text) { return text ? std::hash<std::string>()(*text) : 0; }

}  // namespace

Identifier::Identifier(Text sourceFile, Text type, Text identifier, Node definition)
    : d_(std::make_shared<Data>(
          Data{std::move(sourceFile), std::move(type), std::move(identifier), std::move(definition)})) {}

bool Identifier::operator==(const Identifier& other) const {
  if (d_ == other.d_) return true;
  return d_->sourceFile == other.d_->sourceFile && d_->type == other.d_->type &&
         d_->identifier == other.d_->identifier && d_->definition.get() == other.d_->definition.get();
}

std::size_t Identifier::hash() const {
  std::size_t h = 1;
  h = combine(h, hashText(d_->sourceFile));
  h = combine(h, hashText(d_->type));
  h = combine(h, hashText(d_->identifier));
  // Equality compares the definition by pointer, so the hash takes its address too; equal
  // identifiers must hash alike.
  return combine(h, std::hash<const void*>()(d_->definition.get()));
}

IdentifierUsageInfo::IdentifierUsageInfo(Text sourceFile, std::optional<Identifier> identifier, Text memberName,
                                         Node context)
    : d_(std::make_shared<Data>(
          Data{std::move(sourceFile), std::move(identifier), std::move(memberName), std::move(context)})) {}

// The member name becomes the new binding's name and the usage's context its definition, while the
// type carries over from the old identifier.
Identifier IdentifierUsageInfo::wrap() const {
  if (!d_->identifier) throw platform::illegalState("wrap needs a usage with an identifier");
  return Identifier(d_->sourceFile, d_->identifier->type(), d_->memberName, d_->context);
}

bool IdentifierUsageInfo::operator==(const IdentifierUsageInfo& other) const {
  if (d_ == other.d_) return true;
  return d_->sourceFile == other.d_->sourceFile && d_->identifier == other.d_->identifier &&
         d_->memberName == other.d_->memberName && d_->context.get() == other.d_->context.get();
}

std::size_t IdentifierUsageInfo::hash() const {
  std::size_t h = 1;
  h = combine(h, hashText(d_->sourceFile));
  h = combine(h, d_->identifier ? d_->identifier->hash() : 0);
  h = combine(h, hashText(d_->memberName));
  return combine(h, std::hash<const void*>()(d_->context.get()));
}

std::size_t CheckMatch::hash() const { return combine(check.hash(), match.hash()); }

bool CaptureStore::contains(const Text& key) const {
  return key ? present_.count(*key) > 0 : absent_ != nullptr;
}

std::shared_ptr<MatchList> CaptureStore::get(const Text& key) const {
  if (!key) return absent_;
  auto it = present_.find(*key);
  return it == present_.end() ? nullptr : it->second;
}

std::shared_ptr<MatchList> CaptureStore::getOrCreate(const Text& key) {
  // A null list stored under the key counts as missing here and is replaced by a new one.
  if (auto list = get(key)) return list;
  auto list = std::make_shared<MatchList>();
  put(key, list);
  return list;
}

void CaptureStore::put(const Text& key, std::shared_ptr<MatchList> list) {
  // Tested before the list is stored, since afterwards a new key would already be found and never
  // enter the order. Replacing a list leaves its key in place.
  if (!contains(key)) order_.push_back(key);
  if (key) {
    present_[*key] = std::move(list);
  } else {
    absent_ = std::move(list);
  }
}

MatchesByFile::MatchesByFile(std::shared_ptr<const MatchList> list) : list_(std::move(list)) {}

void MatchesByFile::catchUp() {
  if (list_->size() < indexed_) {
    // Not a list that only grew: index it afresh.
    indexed_ = 0;
    byFile_.clear();
    files_.clear();
  }
  for (; indexed_ < list_->size(); ++indexed_) {
    const Text& file = (*list_)[indexed_].match.sourceFile();
    // A match with no source file is left out of the index but still counted in indexed_, so
    // positions stay those of the list.
    if (!file) continue;
    auto [entry, fresh] = byFile_.try_emplace(*file);
    if (fresh) {
      // The rank is the file's place in files_, so it must be read before the push.
      entry->second.rank = files_.size();
      files_.push_back(*file);
    }
    entry->second.positions.push_back(indexed_);
  }
}

const std::vector<std::size_t>& MatchesByFile::of(const std::string& file) {
  // Static so that the reference returned for an unknown file stays valid after the call.
  static const std::vector<std::size_t> none;
  catchUp();
  auto it = byFile_.find(file);
  return it == byFile_.end() ? none : it->second.positions;
}

const std::vector<std::string>& MatchesByFile::files() {
  catchUp();
  return files_;
}

std::vector<std::string> MatchesByFile::filesFrom(std::size_t position) {
  catchUp();
  std::vector<std::size_t> ranks;
  // For matches in files B, A, B, C and position 2, the ranks read are 0 and 2, giving B and C.
  // The lookup needs no end check because catchUp has indexed the whole list; a position past the
  // end gives no files.
  for (std::size_t i = position; i < list_->size(); ++i) {
    if (const Text& file = (*list_)[i].match.sourceFile()) ranks.push_back(byFile_.find(*file)->second.rank);
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  std::vector<std::string> out;
  out.reserve(ranks.size());
  for (std::size_t rank : ranks) out.push_back(files_[rank]);
  return out;
}

MatchesByFile& CaptureStore::byFile(const std::shared_ptr<MatchList>& list) const {
  // Writes through the shared pointer, which a const method may do, so an index built through one
  // store also serves its copies.
  std::shared_ptr<MatchesByFile>& index = (*fileIndexes_)[list.get()];
  if (!index) index = std::make_shared<MatchesByFile>(list);
  return *index;
}

// A later put on either store does not show in the other, but a match appended to a shared list
// shows in both.
std::shared_ptr<CaptureStore> CaptureStore::copy() const { return std::make_shared<CaptureStore>(*this); }

std::vector<Text> CaptureStore::keys() const { return order_; }

platform::Seq<CodeEvent> TypeUsageExtractor::emitEvents(ManagerPtr, StorePtr) {
  return platform::Seq<CodeEvent>::empty();
}

platform::Seq<RawUsage> TypeUsageExtractor::observeAllCalls(ManagerPtr, StorePtr) {
  return platform::Seq<RawUsage>::empty();
}

}  // namespace tolvane::check::extractors
