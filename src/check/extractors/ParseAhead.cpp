#include "check/extractors/ParseAhead.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

// The allocator's control, when the process runs on jemalloc.
extern "C" int mallctl(const char* name, void* old, std::size_t* oldSize, void* fresh, std::size_t freshSize)
    __attribute__((weak));

namespace tolvane::check::extractors {

namespace {

// How long the bounded parses' arena keeps the pages its frees leave, in milliseconds.
constexpr ssize_t kBoundedDecayMs = 100;

// The allocator's arena that bounded parses share, when the process runs on jemalloc. With
// an arena per thread, each worker keeps resident the pages of the largest trees it built;
// shared, a tree one worker freed makes room for the next bounded parse on any of them
// (measured on the Go driver: peak memory 93 to 60 MiB, the same processor time). Other
// parses keep their thread's own: on Python's and JavaScript's trees, whose parses allocate
// more and faster, one arena for all took a tenth to a fifth more processor time.
std::optional<unsigned> boundedArena() {
  static const std::optional<unsigned> arena = []() -> std::optional<unsigned> {
    if (!mallctl) return std::nullopt;
    unsigned made = 0;
    std::size_t size = sizeof made;
    if (mallctl("arenas.create", &made, &size, nullptr, 0) != 0) return std::nullopt;
    // Trees come and go here whole: the pages a freed tree leaves go back to the system within
    // a tenth of a second, not the second the process's other arenas keep theirs (peak memory
    // on the npm driver tree 55.5 to 52.6 MiB, npm-apps 74.5 to 72.3, the same processor time).
    ssize_t decay = kBoundedDecayMs;
    const std::string knob = "arena." + std::to_string(made) + ".dirty_decay_ms";
    mallctl(knob.c_str(), nullptr, nullptr, &decay, sizeof decay);
    return made;
  }();
  return arena;
}

// The calling thread's arena now.
std::optional<unsigned> threadArena() {
  if (!mallctl) return std::nullopt;
  unsigned arena = 0;
  std::size_t size = sizeof arena;
  if (mallctl("thread.arena", &arena, &size, nullptr, 0) != 0) return std::nullopt;
  return arena;
}

void useArena(unsigned arena) { mallctl("thread.arena", nullptr, nullptr, &arena, sizeof arena); }

// A worker's stack: deep enough for the parsers' depth guard, as the scan's thread is.
constexpr std::size_t kWorkerStack = std::size_t{64} << 20;

std::size_t configuredWorkers() {
  if (ParserUtils::referenceParsing()) return 0;
  if (const char* value = std::getenv("TOLVANE_WORKERS")) {
    char* end = nullptr;
    unsigned long workers = std::strtoul(value, &end, 10);
    // More workers than this would only wait on one another.
    constexpr unsigned long kMostWorkers = 64;
    if (end != value && *end == '\0') return static_cast<std::size_t>(std::min(workers, kMostWorkers));
  }
  // Past this, each worker added costs more processor time than it saves in wall time.
  // Measured against 8 workers, paired: 4 take 0.84x the processor time and 1.10x the wall
  // time on mongoose and the driver's lib/, 0.80x and 1.17x on pymongo, 0.92x and 1.23x on
  // java.base, and 15 to 25% less memory; against one worker they take 1.16x the processor
  // time, where 8 took 1.4x on a quiet machine.
  constexpr std::size_t kDefaultWorkers = 4;
  std::size_t hardware = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hardware > 1 ? hardware - 1 : 1, 1, kDefaultWorkers);
}

std::atomic<std::size_t> parsingNow{1};

// The bytes of bounded texts parsed at once. A tree in progress takes a hundred bytes and
// more for each byte of its text: the bound keeps the trees built at once near what one big
// file takes. Measured on the Go driver (files of 30 to 60 KB, the largest 115 KB), against
// 128 KB: peak memory 49 to 46 MiB, wall time 1.15 to 1.5 s, the same processor time.
constexpr std::size_t kParsingBytes = std::size_t{64} << 10;

// Bounded parses run on the first few workers only: each thread that parses keeps caches of
// its own (the lexer's, the allocator's). Measured on the Go driver: four held 4 MiB less
// than eight at the peak, and three 1.3 MiB less than four, at the same wall time and a
// tenth less processor time.
constexpr std::size_t kBoundedWorkers = 3;

}  // namespace

std::size_t ParseAhead::threadsParsing() { return parsingNow.load(std::memory_order_relaxed); }

std::size_t ParseAhead::parsingThreads() {
  static const std::size_t threads = configuredWorkers() + 1;
  return threads;
}

ParseAhead* ParseAhead::instance() {
  // Made after the grammars' own static tables, so the stop registered here runs before
  // they are destroyed at exit; the pool itself, and what workers parsed that the scan
  // never took, are left to the end of the process.
  static ParseAhead* pool = [] {
    ParseAhead* made = parsingThreads() > 1 ? new ParseAhead(parsingThreads() - 1) : nullptr;
    if (made) std::atexit([] { instance()->stop(); });
    return made;
  }();
  return pool;
}

void ParseAhead::stop() {
  std::unique_lock<std::mutex> guard(lock_);
  stopping_ = true;
  queue_.clear();
  wakeAll();
  finished_.wait(guard, [this] { return running_ == 0; });
}

ParseAhead::ParseAhead(std::size_t workers) {
  parsingNow.store(workers + 1, std::memory_order_relaxed);
  // Measured on the JDK's java.base with eight workers: four outcomes per worker made the
  // scan wait on its workers (wall 1.6x that of no bound), sixteen cost a tenth in wall time
  // and hold about a hundred trees; no bound held more than a thousand.
  constexpr std::size_t kAheadPerWorker = 16;
  mostAhead_ = std::max<std::size_t>(workers * kAheadPerWorker, 8);
  for (std::size_t i = 0; i < workers; ++i) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWorkerStack);
    pthread_t thread;
    // Detached: a worker lives as long as the process, and stop() waits for its work.
    if (pthread_create(&thread, &attributes, &ParseAhead::workerMain, this) == 0) pthread_detach(thread);
    pthread_attr_destroy(&attributes);
  }
}

ParseAhead::~ParseAhead() { stop(); }

void* ParseAhead::workerMain(void* self) {
  static_cast<ParseAhead*>(self)->work();
  return nullptr;
}

void ParseAhead::run(Job& job) {
  platform::HeldConsole held(job.outcome.lines);
  try {
    std::optional<std::string> text = ParserUtils::readQuietly(job.path);
    if (!text) return;  // the scan reads it itself, and says so
    job.outcome.text = std::move(*text);
    job.outcome.tree = ParserUtils::parse(job.outcome.text, job.parser, job.path);
    // A tree waiting to be taken need not keep its text twice.
    if (ParserUtils::inputReadsAs(job.outcome.tree, job.outcome.text)) {
      std::string().swap(job.outcome.text);
      job.outcome.textInTree = true;
    }
  } catch (...) {
    job.outcome.failure = std::current_exception();
  }
}

void ParseAhead::work() {
  std::size_t worker = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    worker = workersStarted_++;
  }
  const std::optional<unsigned> ownArena = threadArena();
  const std::optional<unsigned> sharedArena = ownArena ? boundedArena() : std::nullopt;
  bool onShared = false;
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> guard(lock_);
      (worker < kBoundedWorkers ? boundedQueued_ : queued_).wait(guard, [this, worker] {
        return stopping_ ||
               (!queue_.empty() && queue_.front()->order < reached_ + mostAhead_ && mayStart(*queue_.front(), worker));
      });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      if (job->started) continue;
      job->started = true;
      ++running_;
      parsingBytes_ += job->bytes;
      // The bound may let the next bounded parse start beside this one, and a bounded parse
      // at the front held back the other workers from what follows it.
      if (job->bytes > 0 && !queue_.empty()) {
        if (queue_.front()->bytes == 0) {
          queued_.notify_all();
        } else if (mayStart(*queue_.front(), 0)) {
          boundedQueued_.notify_one();
        }
      }
    }
    const bool bounded = job->bytes > 0;
    if (sharedArena && bounded != onShared) {
      useArena(bounded ? *sharedArena : *ownArena);
      onShared = bounded;
    }
    run(*job);
    {
      std::lock_guard<std::mutex> guard(lock_);
      job->done = true;
      job->parser = nullptr;
      --running_;
      parsingBytes_ -= job->bytes;
    }
    finished_.notify_all();
  }
}

bool ParseAhead::mayStart(const Job& job, std::size_t worker) const {
  if (job.started || job.bytes == 0) return true;
  return worker < kBoundedWorkers && (parsingBytes_ == 0 || parsingBytes_ + job.bytes <= kParsingBytes);
}

void ParseAhead::submit(const std::string& path, ParserFunction parser, std::size_t boundedBytes) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!ever_.insert(path).second) return;
  auto job = std::make_shared<Job>();
  job->path = path;
  job->parser = std::move(parser);
  job->bytes = boundedBytes;
  job->order = submitted_++;
  jobs_[path] = job;
  queue_.push_back(job);
  // Only the first workers may start a bounded job; any may start another.
  boundedQueued_.notify_one();
  if (boundedBytes == 0) queued_.notify_one();
}

void ParseAhead::wakeAll() {
  boundedQueued_.notify_all();
  queued_.notify_all();
}

bool ParseAhead::submitted(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  return ever_.count(path) > 0;
}

std::optional<ParseAhead::Outcome> ParseAhead::take(const std::string& path) {
  std::shared_ptr<Job> job;
  bool here = false;
  {
    std::unique_lock<std::mutex> guard(lock_);
    auto found = jobs_.find(path);
    if (found == jobs_.end()) return std::nullopt;
    job = found->second;
    jobs_.erase(found);
    // The bound counts from the furthest file the scan has reached, so that an outcome it
    // never takes holds back no worker.
    if (job->order >= reached_) {
      // Only a front job the window held back wakes the workers.
      const bool heldBack = !queue_.empty() && queue_.front()->order >= reached_ + mostAhead_;
      reached_ = job->order + 1;
      if (heldBack) wakeAll();
    }
    if (!job->started) {
      // No worker has it yet: parse it on this thread rather than wait.
      // It counts against the bound, but never waits on it.
      job->started = true;
      here = true;
      parsingBytes_ += job->bytes;
    } else {
      finished_.wait(guard, [&job] { return job->done; });
    }
  }
  if (here) {
    // A bounded parse here shares the workers' arena as well.
    if (job->bytes > 0) {
      inSharedArena([&job] { run(*job); });
    } else {
      run(*job);
    }
    if (job->bytes > 0) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        parsingBytes_ -= job->bytes;
      }
      // What the bound held back may start now.
      boundedQueued_.notify_one();
    }
  }
  if (job->outcome.text.empty() && !job->outcome.tree && !job->outcome.failure) return std::nullopt;
  return std::move(job->outcome);
}

void ParseAhead::inSharedArena(const std::function<void()>& work) {
  const std::optional<unsigned> own = threadArena();
  const std::optional<unsigned> shared = own ? boundedArena() : std::nullopt;
  if (!shared) {
    work();
    return;
  }
  useArena(*shared);
  struct Back {
    unsigned arena;
    ~Back() { useArena(arena); }
  } back{*own};
  work();
}

namespace ParserUtils {

Node parseOrTake(const std::string& path, const std::string& text, const ParserFunction& parserFunction) {
  if (ParseAhead* ahead = ParseAhead::instance()) {
    if (auto outcome = ahead->take(path)) {
      if (outcome->textInTree ? inputReadsAs(outcome->tree, text) : outcome->text == text) {
        platform::printHeld(outcome->lines);
        if (outcome->failure) std::rethrow_exception(outcome->failure);
        return outcome->tree;
      }
    }
  }
  return parse(text, parserFunction, path);
}

namespace {

// Only the scan's thread decides and reads.
std::map<std::string, std::string>& aheadTextsOf() {
  static std::map<std::string, std::string> texts;
  return texts;
}

}  // namespace

void forgetAheadText(const std::string& path) { aheadTextsOf().erase(path); }

platform::Seq<std::string> withParsesAhead(platform::Seq<std::string> files, const ParseCache* parseCache,
                                           const TextCache* textCache,
                                           std::function<bool(const std::string&, const std::string&)> textFilter,
                                           std::function<ParserFunction(const std::string&)> parserFor,
                                           std::size_t boundedShare) {
  ParseAhead* ahead = ParseAhead::instance();
  if (!ahead) return files;
  struct State {
    bool listed = false;
    std::vector<std::string> paths;
    std::size_t next = 0;
    std::exception_ptr failure;
  };
  auto state = std::make_shared<State>();
  return platform::Seq<std::string>([=]() mutable -> std::optional<std::string> {
    if (!state->listed) {
      state->listed = true;
      // The list is taken whole; a failure while listing comes after the files before it.
      try {
        while (auto path = files.next()) state->paths.push_back(std::move(*path));
      } catch (...) {
        state->failure = std::current_exception();
      }
      // Texts read to decide, kept for the next query's decisions until the scan keeps its
      // own; the scan's own read of a file, with its warnings, happens when it reaches the file.
      std::map<std::string, std::string>& aheadTexts = aheadTextsOf();
      for (const std::string& path : state->paths) {
        if (parseCache && parseCache->count(path)) continue;
        if (ahead->submitted(path)) continue;
        const std::string* text = nullptr;
        if (textCache) {
          auto cached = textCache->find(path);
          if (cached != textCache->end()) text = &cached->second;
        }
        if (!text) {
          auto known = aheadTexts.find(path);
          if (known == aheadTexts.end()) {
            known = aheadTexts.emplace(path, readQuietly(path).value_or("")).first;
          }
          text = &known->second;
        }
        bool queue = false;
        try {
          queue = textFilter(path, *text);
        } catch (...) {
          // The scan's own text test reports it when it reaches the file.
        }
        if (queue) {
          // An empty bounded text still counts.
          ahead->submit(path, parserFor(path),
                        boundedShare > 0 ? std::max<std::size_t>(text->size() / boundedShare, 1) : 0);
          aheadTexts.erase(path);  // a queued file is never decided on again
        }
      }
    }
    if (state->next < state->paths.size()) return state->paths[state->next++];
    if (state->failure) {
      auto failure = state->failure;
      state->failure = nullptr;
      std::rethrow_exception(failure);
    }
    return std::nullopt;
  });
}

}  // namespace ParserUtils

}  // namespace tolvane::check::extractors
