#include <gtest/gtest.h>

#include "check/extractors/SyntheticContext.h"
#include "check/extractors/UsageModel.h"
#include "check/platform/Failure.h"

namespace {

using namespace tolvane::check::extractors;
using tolvane::check::violations::TolvaneCheck;

// Each call makes a new object, even for equal text and position, which is what the identity
// checks rely on.
Node node(const std::string& text) { return std::make_shared<SyntheticContext>(text, 1, 0, 1, 4); }

TEST(UsageRecords, NodesCompareByIdentity) {
  Node n = node("x.find()");
  Identifier id("a", "MongoCollection", "coll", n);
  IdentifierUsageInfo one("a", id, "find", n);
  // The identifier is built anew from equal values and the same node, so equality cannot come from
  // a shared identifier.
  IdentifierUsageInfo same("a", Identifier("a", "MongoCollection", "coll", n), "find", n);
  EXPECT_EQ(one, same);
  // Equal records need equal hashes, or a hashed container would keep both.
  EXPECT_EQ(one.hash(), same.hash());

  IdentifierUsageInfo otherNode("a", id, "find", node("x.find()"));
  EXPECT_FALSE(one == otherNode);
  EXPECT_FALSE(Identifier("a", "T", "c", node("d")) == Identifier("a", "T", "c", node("d")));
  // An absent name and an empty one are different values.
  EXPECT_FALSE(Identifier("a", "T", std::nullopt, nullptr) == Identifier("a", "T", "", nullptr));
}

TEST(UsageRecords, WrapMakesBindingAtUseSite) {
  Node n = node("coll.find()");
  IdentifierUsageInfo usage("a", Identifier("b", "MongoCollection", "coll", node("def")), "find", n);
  // The file, member and node come from the usage, and only the type comes from the identifier.
  // The identifier's own file b, name coll and defining node are dropped.
  EXPECT_EQ(usage.wrap(), Identifier("a", "MongoCollection", "find", n));
  IdentifierUsageInfo bare("a", std::nullopt, "find", n);
  // Without an identifier there is no type to pass on, so wrapping throws instead of making a
  // binding without one.
  EXPECT_THROW(bare.wrap(), tolvane::platform::Failure);
}

TEST(UsageRecords, RawUsagesWithEqualVectorsAreEqual) {
  std::vector<std::uint64_t> words(500, 7);
  // Each record gets its own vector built from the same 500 words, so the comparison has to look
  // at the contents.
  RawUsage a{"f", 1, 2, "x.y()", "y", tolvane::check::vsa::HyperVector(words)};
  RawUsage b{"f", 1, 2, "x.y()", "y", tolvane::check::vsa::HyperVector(words)};
  EXPECT_EQ(a, b);
}

TEST(SyntheticContextNode, CarriesTextAndTwoPositionTokens) {
  SyntheticContext made("a = b", 3, 4, 3, 9);
  EXPECT_EQ(made.getText(), "a = b");
  EXPECT_EQ(made.getStart()->getLine(), 3u);
  EXPECT_EQ(made.getStart()->getCharPositionInLine(), 4u);
  EXPECT_EQ(made.getStop()->getLine(), 3u);
  EXPECT_EQ(made.getStop()->getCharPositionInLine(), 9u);
  // Start and stop are two objects, so each can hold its own position.
  EXPECT_NE(made.getStart(), made.getStop());
  for (auto* token : {made.getStart(), made.getStop()}) {
    EXPECT_EQ(token->getType(), 0u);
    // The largest size_t value marks a token that has no place in a token stream.
    EXPECT_EQ(token->getTokenIndex(), static_cast<size_t>(-1));
    EXPECT_EQ(token->getText(), "");
  }
  EXPECT_EQ(made.children.size(), 0u);
  EXPECT_EQ(made.parent, nullptr);
  // An absent text is read as an empty one.
  EXPECT_EQ(SyntheticContext(std::nullopt, 1, 0, 1, 0).getText(), "");
}

TEST(CaptureStoreMap, CopiesShareListsButNotNewKeys) {
  auto store = std::make_shared<CaptureStore>();
  TolvaneCheck::Fields f;
  TolvaneCheck rule(f);
  CheckMatch match{rule, IdentifierUsageInfo("a", std::nullopt, "m", nullptr)};
  store->getOrCreate("MongoCollection")->push_back(match);

  auto copy = store->copy();
  // The key existed when the copy was made, so both stores hold the same list, and this second
  // match shows in the original.
  copy->get("MongoCollection")->push_back(match);
  copy->getOrCreate("Inner")->push_back(match);
  // An absent key is a key of its own, which makes three in the copy while the original keeps one.
  copy->getOrCreate(std::nullopt)->push_back(match);

  EXPECT_EQ(store->get("MongoCollection")->size(), 2u);
  EXPECT_FALSE(store->contains("Inner"));
  EXPECT_FALSE(store->contains(std::nullopt));
  EXPECT_TRUE(copy->contains(std::nullopt));
  EXPECT_EQ(copy->keys().size(), 3u);
  // Plain lookup returns null for an unknown key and leaves creation to getOrCreate.
  EXPECT_EQ(store->get("missing"), nullptr);
}

// The index follows a list that grows between lookups, also through a copy of the store,
// and leaves out matches without a file.
TEST(CaptureStoreMap, IndexByFileFollowsAGrowingList) {
  auto store = std::make_shared<CaptureStore>();
  TolvaneCheck rule{TolvaneCheck::Fields{}};
  // The rule is captured by reference, so it has to outlive the calls of this helper.
  auto in = [&rule](Text file) { return CheckMatch{rule, IdentifierUsageInfo(file, std::nullopt, "m", nullptr)}; };
  using Positions = std::vector<std::size_t>;
  using Files = std::vector<std::string>;
  auto list = store->getOrCreate("MongoCollection");
  list->push_back(in("b.js"));
  list->push_back(in(std::nullopt));
  list->push_back(in("a.js"));
  // The reference is taken once and used to the end, so the checks below show that the index
  // catches up by itself.
  MatchesByFile& index = store->byFile(list);
  EXPECT_EQ(index.of("b.js"), Positions{0});
  EXPECT_TRUE(index.of("c.js").empty());
  list->push_back(in("b.js"));
  list->push_back(in("c.js"));
  // Positions refer to the whole list. The match without a file keeps position 1, so the later
  // b.js is at 3.
  EXPECT_EQ(index.of("b.js"), (Positions{0, 3}));
  // Files are listed once each, in the order of their first match.
  EXPECT_EQ(index.files(), (Files{"b.js", "a.js", "c.js"}));
  // Only positions from 3 on count, so a.js at 2 is left out. Starting at 5, the size of the list,
  // gives nothing.
  EXPECT_EQ(index.filesFrom(3), (Files{"b.js", "c.js"}));
  EXPECT_TRUE(index.filesFrom(5).empty());
  EXPECT_EQ(&store->copy()->byFile(list), &index);
  // A list that was cut back is indexed afresh.
  list->erase(list->begin() + 1, list->end());
  // Only the first match is left, so position 3 and the files a.js and c.js must be gone from the
  // index.
  EXPECT_EQ(index.files(), Files{"b.js"});
  EXPECT_EQ(index.of("b.js"), Positions{0});
}

}  // namespace
