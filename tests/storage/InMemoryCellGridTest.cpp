/*
 * Stores cells in an in-memory grid and looks at them from two sides: a store keyed by id and an
 * index that lists cells under their symbol. Both views hand out the same cell objects, but they
 * differ in how a second put of one id shows up. The last test puts from several threads at once
 * and counts the cells in both views.
 */
#include "check/storage/InMemoryCellGrid.h"

#include <gtest/gtest.h>

#include <thread>

#include "check/platform/Failure.h"
#include "check/vsa/Codebook.h"

namespace tolvane::check::storage {
namespace {

std::shared_ptr<const Properties> exported() {
  return std::make_shared<const Properties>(Properties{{"exported", true}});
}

void put(InMemoryCellGrid& grid, const std::string& id, platform::Text symbol, std::int32_t line = 0) {
  grid.putCell(id, std::move(symbol), std::string("MongoCollection"), std::string("./a.js"), line, 0,
               vsa::Codebook::get(id), exported());
}

TEST(InMemoryCellGridTest, DefaultGridIsNamedAndEmpty) {
  auto grid = InMemoryCellGrid::createDefault();
  EXPECT_EQ(grid.dbName(), "tolvane_cells");
  EXPECT_TRUE(grid.cellStore().empty());
  EXPECT_TRUE(grid.symbolIndex().empty());
}

TEST(InMemoryCellGridTest, OnlyAnInMemoryGridCanBeMade) {
  try {
    InMemoryCellGrid grid("cells", false);
    // FAIL leaves the test with a return, not an exception, so the handler below sees failures of
    // the constructor alone.
    FAIL() << "a grid on disk was made";
  } catch (const platform::Failure& f) {
    EXPECT_EQ(f.kind(), "IllegalStateException");
    EXPECT_EQ(f.message(), "Strict zero-disk constraint: Database must be configured with inMemory=true");
  }
}

TEST(InMemoryCellGridTest, CellsAreStoredByIdAndListedBySymbol) {
  auto grid = InMemoryCellGrid::createDefault();
  put(grid, "a.js:users", std::string("users"), 1);
  put(grid, "b.js:users", std::string("users"), 2);
  put(grid, "a.js:users", std::string("users"), 3);  // replaces by id, but stays listed
  put(grid, "a.js:anon", std::nullopt);

  auto store = grid.cellStore();
  ASSERT_EQ(store.size(), 3u);
  EXPECT_EQ(store.at("a.js:users")->line, 3);
  EXPECT_EQ(store.at("a.js:anon")->symbol, std::nullopt);

  auto index = grid.symbolIndex();
  ASSERT_EQ(index.size(), 1u);  // the cell without a symbol is stored by id only
  const auto& users = index.at("users");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0]->line, 1);
  EXPECT_EQ(users[1]->line, 2);
  EXPECT_EQ(users[2]->line, 3);
  // The listed cell is the stored cell itself.
  EXPECT_EQ(users[2].get(), store.at("a.js:users").get());
  EXPECT_EQ(users[1].get(), store.at("b.js:users").get());
}

TEST(InMemoryCellGridTest, CellKeepsTheHandedMapAndComparesByValue) {
  auto grid = InMemoryCellGrid::createDefault();
  auto properties = std::make_shared<const Properties>(
      Properties{{"args", std::vector<std::string>{"{ a: 1 }", "opts"}}});
  grid.putCell("x", std::string("find"), std::nullopt, std::nullopt, 4, 8, std::nullopt, properties);
  auto cell = grid.cellStore().at("x");
  // Equal pointers, so the grid keeps the caller's map and does not copy it.
  EXPECT_EQ(cell->subDocumentProperties.get(), properties.get());
  EXPECT_EQ(std::get<std::vector<std::string>>(cell->subDocumentProperties->at("args")).size(), 2u);

  InMemoryCellGrid::CellDocument copy = *cell;
  // A second map with the same content: equality has to compare the maps, not their pointers.
  copy.subDocumentProperties = std::make_shared<const Properties>(*properties);
  EXPECT_EQ(copy, *cell);
  // No vector was handed to putCell, so an all-zero one counts as a difference.
  copy.stateVector = vsa::HyperVector::zero();
  EXPECT_NE(copy, *cell);
}

TEST(InMemoryCellGridTest, ConcurrentPutsLoseNothing) {
  auto grid = InMemoryCellGrid::createDefault();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&grid, t] {
      for (int i = 0; i < 200; ++i) {
        // Thread number and counter form the id, so the 4 times 200 ids are distinct and both
        // views must reach 800.
        grid.putCell(std::to_string(t) + ":" + std::to_string(i), std::string("shared"), std::nullopt, std::nullopt,
                     i, t, std::nullopt, exported());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(grid.cellStore().size(), 800u);
  EXPECT_EQ(grid.symbolIndex().at("shared").size(), 800u);
}

}  // namespace
}  // namespace tolvane::check::storage
