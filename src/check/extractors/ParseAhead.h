#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/extractors/ParserUtils.h"
#include "check/platform/Console.h"

namespace tolvane::check::extractors {

// Parses files on worker threads ahead of the scan, which takes each tree when it reaches
// the file. A worker reads the file quietly and holds every line its parse prints; the
// scan prints them at the moment it would have parsed the file itself, and uses the tree
// only when the text it read is the text the worker parsed. A file the scan never asks for
// prints nothing. Workers start no file more than some files per worker past the furthest
// one the scan has taken, so that the trees waiting to be taken stay a bounded few, and a
// file the scan passes by holds back none. The trees of parses queued with a size are
// bounded too while they are built, by the bytes of their texts: such a file that would pass
// the bound waits for the parses before it, though one file always goes, and only the first
// few workers take them. Workers default to the hardware's threads less the scan's, at most
// four; TOLVANE_WORKERS sets how many, and 0 keeps every parse on the scan's thread (the
// reference road).
class ParseAhead {
 public:
  struct Outcome {
    std::string text;  // as read, before parsing adds a final line feed
    // The text was let go because the tree's input holds it (an ASCII text).
    bool textInTree = false;
    Node tree;
    std::exception_ptr failure;
    std::vector<platform::ConsoleLine> lines;
  };

  // The process's pool, or null when parses stay on the scan's thread.
  static ParseAhead* instance();
  // How many threads parse side by side: the workers and the scan's own thread.
  static std::size_t parsingThreads();
  // How many threads parse now: one until the pool starts its workers.
  static std::size_t threadsParsing();
  // Runs the work with the calling thread's allocations in the arena bounded parses share:
  // a tree parsed again there takes the pages the trees let go of left.
  static void inSharedArena(const std::function<void()>& work);

  // Queues a parse of the file, unless it was queued before; `boundedBytes`, the size of its
  // text, counts it against the bound, and 0 leaves it unbounded.
  void submit(const std::string& path, ParserFunction parser, std::size_t boundedBytes = 0);
  // Whether the file was ever queued.
  bool submitted(const std::string& path);
  // The outcome for the file, waiting for it, or parsing it here when no worker has
  // started it; none when it was never queued or was taken before.
  std::optional<Outcome> take(const std::string& path);

  // Drops the queued parses and waits for the running ones; at exit, before the grammars'
  // tables go.
  void stop();

  explicit ParseAhead(std::size_t workers);
  ~ParseAhead();
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;

 private:
  struct Job {
    std::string path;
    ParserFunction parser;
    bool started = false;
    bool done = false;
    std::size_t order = 0;  // place among the files queued
    std::size_t bytes = 0;  // of its text, or 0 for a parse outside the bound
    Outcome outcome;
  };

  static void run(Job& job);
  // Whether the worker (by the order workers started in) may start the job now; under lock_.
  bool mayStart(const Job& job, std::size_t worker) const;
  void wakeAll();
  static void* workerMain(void* self);
  void work();

  std::mutex lock_;
  // Where workers wait for work: those that may take bounded parses, and the others, so that
  // a bounded parse wakes only the first.
  std::condition_variable boundedQueued_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::map<std::string, std::shared_ptr<Job>> jobs_;
  std::set<std::string> ever_;
  bool stopping_ = false;
  std::size_t running_ = 0;
  // Finished outcomes hold whole trees: workers stop this far ahead of the scan.
  std::size_t submitted_ = 0;
  std::size_t reached_ = 0;  // one past the furthest file the scan has taken
  std::size_t mostAhead_ = 0;
  std::size_t parsingBytes_ = 0;  // of the files being parsed now, here or on workers
  std::size_t workersStarted_ = 0;
};

}  // namespace tolvane::check::extractors
