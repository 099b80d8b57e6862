#include "check/extractors/UsageModel.h"

#include <functional>

#include "check/platform/Failure.h"

namespace tolvane::check::extractors {

namespace {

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
  return combine(h, std::hash<const void*>()(d_->definition.get()));
}

IdentifierUsageInfo::IdentifierUsageInfo(Text sourceFile, std::optional<Identifier> identifier, Text memberName,
                                         Node context)
    : d_(std::make_shared<Data>(
          Data{std::move(sourceFile), std::move(identifier), std::move(memberName), std::move(context)})) {}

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
  if (auto list = get(key)) return list;
  auto list = std::make_shared<MatchList>();
  put(key, list);
  return list;
}

void CaptureStore::put(const Text& key, std::shared_ptr<MatchList> list) {
  if (!contains(key)) order_.push_back(key);
  if (key) {
    present_[*key] = std::move(list);
  } else {
    absent_ = std::move(list);
  }
}

std::shared_ptr<CaptureStore> CaptureStore::copy() const { return std::make_shared<CaptureStore>(*this); }

std::vector<Text> CaptureStore::keys() const { return order_; }

platform::Seq<CodeEvent> TypeUsageExtractor::emitEvents(ManagerPtr, StorePtr) {
  return platform::Seq<CodeEvent>::empty();
}

platform::Seq<RawUsage> TypeUsageExtractor::observeAllCalls(ManagerPtr, StorePtr) {
  return platform::Seq<RawUsage>::empty();
}

}  // namespace tolvane::check::extractors
