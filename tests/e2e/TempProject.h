#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runner.h"

namespace tolvane::e2e {

// A copy of a fixture project (or an empty one) in a fresh directory that every user may
// read, removed with everything below it at the end, even where a test took its rights away.
class TempProject {
 public:
  explicit TempProject(const std::string& fixture) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "tolvane-project-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::chmod(path_.c_str(), 0755);
    if (!fixture.empty()) {
      fs::copy(std::string(TOLVANE_TEST_DIR) + "/fixtures/" + fixture, path_, fs::copy_options::recursive);
    }
  }
  ~TempProject() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream(file(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const { return readFile(file(name)); }
  bool has(const std::string& name) const { return std::filesystem::exists(file(name)); }
  bool makeNode(const std::string& name) const {
    return ::mknod(file(name).c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  }
  bool makePipe(const std::string& name) const { return ::mkfifo(file(name).c_str(), 0600) == 0; }

  // The names at the top of the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(path_)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }
  // The regular files below the directory and their bytes.
  std::map<std::string, std::string> files() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(path_)) {
      if (e.is_regular_file()) all[fs::relative(e.path(), path_).string()] = readFile(e.path().string());
    }
    return all;
  }

  // A run of the binary here with the input text on standard input (unless the options
  // name another input).
  RunResult run(const std::vector<std::string>& args, const std::string& input = "", RunOptions options = {}) const {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-input-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    EXPECT_EQ(::write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fd);
    ::chmod(pattern.c_str(), 0644);
    if (options.input == "/dev/null") options.input = pattern;
    RunResult r = runTolvaneWith(args, path_, options);
    std::filesystem::remove(pattern);
    return r;
  }

 private:
  std::string path_;
};

}  // namespace tolvane::e2e
