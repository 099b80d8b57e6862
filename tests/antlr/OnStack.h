// Runs work on a thread with a stack of a chosen size, whatever stack the test runner has:
// the parsers' depth guards are sized for the scan's threads.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>

namespace tolvane::testing {

// The default stack of the scan's main thread.
inline constexpr std::size_t kDefaultStack = 8u << 20;

inline void onStack(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
  } job{&work, nullptr};
  pthread_t thread;
  auto run = [](void* raw) -> void* {
    auto* j = static_cast<Job*>(raw);
    try {
      (*j->work)();
    } catch (...) {
      j->failure = std::current_exception();
    }
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace tolvane::testing
