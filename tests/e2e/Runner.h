#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::e2e {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs build/tolvane-check with the arguments in the working directory and collects
// its standard output, standard error and exit code.
// Variables in `environment` are set for that run only.
RunResult runTolvane(const std::vector<std::string>& args, const std::string& workingDirectory,
                     const std::vector<std::pair<std::string, std::string>>& environment = {});

struct RunOptions {
  // The file standard input reads from.
  std::string input = "/dev/null";
  // Run as the unprivileged user 65534 when the tests run as root, so that file
  // permissions hold.
  bool unprivileged = false;
  // A limit on the size of files written, in bytes, or none. SIGXFSZ keeps its default
  // action (ending the process), as a shell's `ulimit -f` leaves it.
  long fileSizeLimit = -1;
};
RunResult runTolvaneWith(const std::vector<std::string>& args, const std::string& workingDirectory,
                         const RunOptions& options);

// The bytes of a file, or nothing when it cannot be read.
std::string readFile(const std::string& path);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// The lines of an output by the file each names (the path of a finding, a heuristic line,
// a warning, or an event's "file"), each file's lines in the order printed; lines that
// name no file (the count) under "". Output follows the directory walk, whose order is the
// file system's: a project of several files is compared this way.
std::map<std::string, std::vector<std::string>> linesByFile(const std::string& text);
std::map<std::string, std::vector<std::string>> linesByFile(const std::vector<std::string>& lines);

}  // namespace tolvane::e2e
