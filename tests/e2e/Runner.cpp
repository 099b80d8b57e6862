/*
 * Starts the checker as a child process, gathers what it prints and how it ended, and sorts the
 * printed lines by file for comparison. Both public run functions feed one fork-and-exec routine:
 * the first passes variables with default options, the second options with no variables. The child
 * sets up its streams, limits, user and directory before the exec, while the parent drains both
 * pipes and only then waits. The text helpers build on each other: text is split into lines, and
 * each line is filed under the path found in it.
 */
#include "Runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvane::e2e {

namespace {

RunResult run(const std::vector<std::string>& args, const std::string& workingDirectory,
              const std::vector<std::pair<std::string, std::string>>& environment, const RunOptions& options) {
  const std::string binary = std::string(TOLVANE_BINARY_DIR) + "/tolvane-check";
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    // Opened before the change of user and directory, so a relative path is resolved from the
    // tests' own directory.
    int input = ::open(options.input.c_str(), O_RDONLY);
    if (input >= 0) dup2(input, STDIN_FILENO);
    if (options.fileSizeLimit >= 0) {
      // The signal's default action, whatever this process does with it: the binary
      // must stand the limit on its own.
      std::signal(SIGXFSZ, SIG_DFL);
      // Soft and hard limit are both set, so an unprivileged child cannot raise it again. Pipes
      // are not subject to it, so output is still collected.
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The group goes first: once the user id is given up, the process may no longer change its
    // group.
    if (options.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  // While the parent held a write end, its reads would not see the end of the output and the loop
  // would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  // Both pipes are watched at once: draining one first could block the child on the other when
  // that fills up.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP alone, so that counts as ready too; reading goes on until
      // nothing is left.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is told as a shell does: SIGKILL, 9, gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

RunResult runTolvane(const std::vector<std::string>& args, const std::string& workingDirectory,
                     const std::vector<std::pair<std::string, std::string>>& environment) {
  return run(args, workingDirectory, environment, RunOptions());
}

RunResult runTolvaneWith(const std::vector<std::string>& args, const std::string& workingDirectory,
                         const RunOptions& options) {
  return run(args, workingDirectory, {}, options);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// The path a line names: an event's "file", else the first word that starts with "./" or
// "/" after a blank or at the start ("[PARSE WARNING] ./a.py:3:1 ...", "... ./a.js [1:0 ..").
std::string fileOf(const std::string& line) {
  const std::string event = "\"file\":\"";
  if (line.rfind("{", 0) == 0) {
    const std::size_t at = line.find(event);
    if (at == std::string::npos) return "";
    const std::size_t from = at + event.size();
    return line.substr(from, line.find('"', from) - from);
  }
  // The slashes in "javascript/mongodb/sdk.yaml:js-search ./src/app.ts [8:0" follow no blank, so
  // the pack's name is passed over and ./src/app.ts is found.
  for (std::size_t at = 0; at < line.size(); ++at) {
    if ((at > 0 && line[at - 1] != ' ') || (line[at] != '/' && line.compare(at, 2, "./") != 0)) continue;
    std::string path = line.substr(at, line.find(' ', at) - at);
    // A warning's position follows its path.
    std::size_t end = path.size();
    // At most line and column are cut: "./a.py:3:1" becomes "./a.py:3", then "./a.py". A part that
    // is empty or not all digits stays in the path.
    for (int part = 0; part < 2; ++part) {
      std::size_t colon = path.rfind(':', end - 1);
      if (colon == std::string::npos || colon + 1 >= end ||
          path.find_first_not_of("0123456789", colon + 1) < end) {
        break;
      }
      end = colon;
    }
    return path.substr(0, end);
  }
  return "";
}

}  // namespace

std::map<std::string, std::vector<std::string>> linesByFile(const std::vector<std::string>& lines) {
  std::map<std::string, std::vector<std::string>> byFile;
  for (const std::string& line : lines) byFile[fileOf(line)].push_back(line);
  return byFile;
}

std::map<std::string, std::vector<std::string>> linesByFile(const std::string& text) {
  return linesByFile(linesOf(text));
}

}  // namespace tolvane::e2e
