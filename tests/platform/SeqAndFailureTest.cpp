/*
 * Pulls lazy integer sequences step by step to see when their sources run and where a thrown
 * failure comes out. The two coroutines below are the sources: one counts the elements it has
 * handed over, the other throws after its first. The remaining tests cover how nested failures are
 * described and classed as fatal, and how paths are normalised as text.
 */
#include <gtest/gtest.h>

#include "check/platform/Failure.h"
#include "check/platform/Paths.h"
#include "check/platform/Seq.h"

namespace {

using namespace tolvane::platform;

// The counter goes up before the co_yield, so it tells how many elements were pulled so far. It is
// reached through a pointer on later resumptions and must outlive the sequence.
Generator<int> countTo(int n, int* produced) {
  for (int i = 1; i <= n; ++i) {
    ++*produced;
    co_yield i;
  }
}

Generator<int> failsAfterOne() {
  co_yield 1;
  throw illegalState("second element");
}

TEST(LazySequence, NothingRunsBeforeThePull) {
  int produced = 0;
  bool made = false;
  Seq<int> chain = Seq<int>(countTo(5, &produced))
                       .filter([](int v) { return v % 2 == 1; })
                       .flatMap([](int v) { return Seq<int>::of({v, v * 10}); })
                       .concat(Seq<int>::defer([&made] {
                         made = true;
                         return Seq<int>::single(99);
                       }));
  EXPECT_EQ(produced, 0);
  EXPECT_EQ(chain.next(), 1);
  EXPECT_EQ(produced, 1);
  EXPECT_EQ(chain.next(), 10);
  EXPECT_FALSE(made);
  // The 1 and its 10 are already taken. The filter drops 2 and 4, then 3 gives 3 and 30, 5 gives 5
  // and 50, and the deferred tail runs last with 99.
  EXPECT_EQ(chain.toVector(), (std::vector<int>{3, 30, 5, 50, 99}));
  EXPECT_TRUE(made);
  EXPECT_EQ(chain.next(), std::nullopt);
}

TEST(LazySequence, FailuresSurfaceWhenPulled) {
  Seq<int> seq(failsAfterOne());
  EXPECT_EQ(seq.next(), 1);
  // The second pull resumes the coroutine into its throw.
  EXPECT_THROW(seq.next(), Failure);
  Seq<int> mapped = Seq<int>([]() -> std::optional<int> { throw illegalArgument("x"); }).map([](int v) { return v; });
  EXPECT_THROW(mapped.next(), Failure);
}

TEST(FailureChain, DescribesEveryCauseInTurn) {
  auto inner = std::make_exception_ptr(ioFailure("NoSuchFileException", "/a/b.yaml"));
  auto outer = std::make_exception_ptr(Failure("RuntimeException", "Failed to load checks from file:/a", inner));
  EXPECT_EQ(describeCause(outer),
            "RuntimeException: Failed to load checks from file:/a: NoSuchFileException: /a/b.yaml");
  EXPECT_EQ(describeCause(std::make_exception_ptr(Failure("IllegalStateException", std::nullopt))),
            "IllegalStateException: (no message)");
  EXPECT_EQ(describeCause(std::make_exception_ptr(std::bad_alloc())), "OutOfMemoryError: (no message)");
  EXPECT_TRUE(isFatal(std::make_exception_ptr(std::bad_alloc())));
  // The depth guards unwind cleanly: their failure ends one file, not the process's work.
  EXPECT_FALSE(isFatal(std::make_exception_ptr(Failure(kStackOverflow, "deep"))));
  EXPECT_FALSE(isFatal(inner));
}

TEST(LexicalPaths, NormaliseOnTheTextAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"./src/App.java", "src/App.java"}, {"a/b/../c/", "a/c"}, {"a/..", ""}, {"../x/./y", "../x/y"},
      {"/../a//b", "/a/b"},               {"/", "/"},           {".", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeLexically(in), out) << in;
  EXPECT_EQ(normalizedAbsolute("/x/./y"), "/x/y");
  EXPECT_EQ(toAbsolute("rel").front(), '/');
}

}  // namespace
