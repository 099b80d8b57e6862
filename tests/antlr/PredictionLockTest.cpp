#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "check/antlr/ThreadCaches.h"

namespace tolvane::check::antlr {
namespace {

// Readers and writers side by side: a writer is alone, a reader never meets a writer.
// Some writers hold the lock long enough that the others stop spinning and sleep, so the
// waking is tested as well.
TEST(PredictionLock, WritersAreAloneAndReadersShare) {
  PredictionLock lock;
  std::atomic<int> readers{0}, writers{0}, maxReaders{0};
  std::atomic<bool> clash{false};
  long long total = 0;  // changed by writers only
  auto work = [&](unsigned seed) {
    for (int i = 0; i < 4000; ++i) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 8 == 0) {
        std::unique_lock<PredictionLock> alone(lock);
        if (writers.fetch_add(1) != 0 || readers.load() != 0) clash = true;
        ++total;
        if ((seed >> 8) % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        writers.fetch_sub(1);
      } else {
        std::shared_lock<PredictionLock> shared(lock);
        int now = readers.fetch_add(1) + 1;
        int seen = maxReaders.load();
        while (now > seen && !maxReaders.compare_exchange_weak(seen, now)) {
        }
        if (writers.load() != 0) clash = true;
        readers.fetch_sub(1);
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t) threads.emplace_back(work, 17 + t * 7919);
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(clash.load());
  EXPECT_EQ(readers.load(), 0);
  EXPECT_GT(total, 0);
  // The lock is free again for either side.
  EXPECT_TRUE((std::unique_lock<PredictionLock>(lock), true));
  EXPECT_TRUE((std::shared_lock<PredictionLock>(lock), true));
}

// The releases that let a sleeper in wake it: the last reader out a writer, a writer's
// release the readers behind it. The holds last long enough for the waiting side to stop
// spinning and sleep; a release that failed to wake it would leave the join waiting.
TEST(PredictionLock, ReleasesWakeSleepersOnTheOtherSide) {
  using namespace std::chrono_literals;
  PredictionLock lock;
  std::atomic<int> entered{0};

  lock.lock_shared();
  std::thread writer([&] {
    std::unique_lock<PredictionLock> alone(lock);
    entered.fetch_add(1);
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(entered.load(), 0);
  lock.unlock_shared();
  writer.join();
  EXPECT_EQ(entered.load(), 1);

  lock.lock();
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      std::shared_lock<PredictionLock> shared(lock);
      entered.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(entered.load(), 1);
  lock.unlock();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(entered.load(), 5);
}

}  // namespace
}  // namespace tolvane::check::antlr
