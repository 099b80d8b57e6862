#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "check/run/Main.h"

// The allocator's settings, read when it starts: a thread of its own hands pages that the
// parses freed back to the system after a second instead of ten, which a scan of ten
// seconds never reached (measured on the npm corpus: a tenth less peak memory, the same
// processor time). Each thread keeps at most 32 freed small objects of a size for itself,
// not 200 (the npm driver tree peaked 0.7 MiB lower, at the same processor time). An
// MALLOC_CONF of the environment still comes after these.
extern "C" const char* malloc_conf;
const char* malloc_conf =
    "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,tcache_nslots_small_max:32";

namespace {

struct Run {
  std::vector<std::string> args;
  int exitCode = 255;
};

void* runScan(void* data) {
  auto* run = static_cast<Run*>(data);
  run->exitCode = tolvane::check::run::Main::main(run->args);
  return nullptr;
}

}  // namespace

// The scan runs on one thread with a large stack, so that deep but legitimate inputs
// never exhaust it; the parsers guard their own depth as well.
int main(int argc, char** argv) {
  // A reader that went away (`tolvane-check 2>&1 | head -1`) must not kill the scan: a
  // failed write is dropped and the exit code stays the count.
  std::signal(SIGPIPE, SIG_IGN);
  // Under a file-size limit a store's write must fail with its cause, be reported and
  // leave no temporary file, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  Run run;
  for (int i = 1; i < argc; ++i) run.args.emplace_back(argv[i]);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{512} * 1024 * 1024);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, runScan, &run) != 0) {
    // Without the large stack the scan still runs, on this thread.
    pthread_attr_destroy(&attributes);
    runScan(&run);
    return run.exitCode;
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  // Every file and state write is done: the trees and caches go with the process, where
  // freeing them piece by piece took seconds on large projects.
  _exit(run.exitCode);
}
