#include "check/antlr/ThreadCaches.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace tolvane::check::antlr {
namespace {

// Every edge put in is found again with its target and work, through the table's growth;
// the end of the input is a symbol of its own.
TEST(DfaEdgeTable, FindsEveryEdgePutIn) {
  std::vector<antlr4::dfa::DFAState> states(300);
  DfaEdgeTable table;
  const std::vector<std::size_t> symbols{0, 1, 2, 77, antlr4::Token::EOF};
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (std::size_t symbol : symbols) {
      DfaEdgeTable::Edge& edge = table.slot(&states[s], symbol);
      EXPECT_EQ(edge.to, nullptr);
      edge.to = &states[(s + symbol) % states.size()];
      edge.work = static_cast<std::uint32_t>(s * 10 + symbol % 10);
    }
  }
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (std::size_t symbol : symbols) {
      const DfaEdgeTable::Edge* edge = table.find(&states[s], symbol);
      ASSERT_NE(edge, nullptr) << s << " " << symbol;
      EXPECT_EQ(edge->to, &states[(s + symbol) % states.size()]);
      EXPECT_EQ(edge->work, s * 10 + symbol % 10);
      // The slot of a known edge is the one it has.
      EXPECT_EQ(&table.slot(&states[s], symbol), edge);
    }
    EXPECT_EQ(table.find(&states[s], 3), nullptr);
  }
  table.clear();
  EXPECT_EQ(table.find(&states[0], 0), nullptr);
}

}  // namespace
}  // namespace tolvane::check::antlr
