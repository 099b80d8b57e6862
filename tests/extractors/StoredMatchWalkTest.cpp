#include <gtest/gtest.h>

#include "check/extractors/StoredMatchWalk.h"

namespace {

using namespace tolvane::check::extractors;
using tolvane::check::violations::TolvaneCheck;

CheckMatch storedIn(const std::string& file, const std::string& member) {
  return CheckMatch{TolvaneCheck(TolvaneCheck::Fields{}), IdentifierUsageInfo(file, std::nullopt, member, nullptr)};
}

std::vector<std::string> members(const MatchList& list) {
  std::vector<std::string> out;
  for (const auto& match : list) out.push_back(*match.match.memberName());
  return out;
}

using Files = std::vector<std::string>;

// A file takes its matches once; what is appended later, also for a file already walked, makes
// a round; a round's leftovers and matches of unlisted files end the rounds.
TEST(StoredMatchWalkRounds, TakeWhatTheListGainsUntilItStops) {
  auto store = std::make_shared<CaptureStore>();
  auto list = store->getOrCreate("MongoCollection");
  list->push_back(storedIn("a.js", "1"));
  list->push_back(storedIn("b.js", "2"));
  list->push_back(storedIn("a.js", "3"));
  StoredMatchWalk walk(store, "MongoCollection");
  EXPECT_EQ(members(walk.take("a.js")), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(walk.take("a.js").empty());
  // The bridge stores for the file walked already, for the one still to come, and outside.
  list->push_back(storedIn("a.js", "4"));
  list->push_back(storedIn("b.js", "5"));
  list->push_back(storedIn("elsewhere.js", "6"));
  EXPECT_EQ(members(walk.take("b.js")), (std::vector<std::string>{"2", "5"}));
  const Files listed{"b.js", "a.js"};
  EXPECT_EQ(walk.nextRound(listed), Files{"a.js"});
  EXPECT_EQ(members(walk.take("a.js")), (std::vector<std::string>{"4"}));
  EXPECT_TRUE(walk.nextRound(listed).empty());
  // A round's file that takes nothing (its text test failed) does not come back.
  list->push_back(storedIn("b.js", "7"));
  EXPECT_EQ(walk.nextRound(listed), Files{"b.js"});
  EXPECT_TRUE(walk.nextRound(listed).empty());
  EXPECT_TRUE(walk.take("b.js").empty());
}

TEST(StoredMatchWalkRounds, AKeyMadeLaterIsReadWhenAsked) {
  auto store = std::make_shared<CaptureStore>();
  StoredMatchWalk walk(store, "MongoCollection");
  EXPECT_TRUE(walk.take("a.js").empty());
  EXPECT_TRUE(walk.nextRound(Files{"a.js"}).empty());
  store->getOrCreate("MongoCollection")->push_back(storedIn("a.js", "1"));
  EXPECT_EQ(walk.nextRound(Files{"a.js"}), Files{"a.js"});
  EXPECT_EQ(members(walk.take("a.js")), (std::vector<std::string>{"1"}));
}

}  // namespace
