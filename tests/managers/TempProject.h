#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "check/managers/DirectoryProjectManager.h"
#include "check/platform/Seq.h"

namespace tolvane::check::managers::testing {

// A fresh directory that is the working directory for the test's duration, with the
// user exclusions cleared.
class TempProject : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-managers-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Readable by the unprivileged child of the failure tests.
    ::chmod(pattern.c_str(), 0755);
    std::filesystem::current_path(pattern);
    base_ = std::filesystem::current_path().string();
    DirectoryProjectManager::setExclusions(std::nullopt, std::nullopt);
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    // Locked directories must open again before the tree can go.
    for (const auto& locked : locked_) ::chmod(locked.c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
    DirectoryProjectManager::setExclusions(std::nullopt, std::nullopt);
  }

  // Creates the file with its parent directories.
  void file(const std::string& path, const std::string& content = "") {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void dir(const std::string& path) { std::filesystem::create_directories(path); }
  void link(const std::string& target, const std::string& path) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(target, path);
  }
  // A directory that the unprivileged child cannot list, owned by it so that it can
  // open it again.
  void lockedDir(const std::string& path) {
    dir(path);
    std::string absolute = abs(path);
    if (geteuid() == 0) {
      ASSERT_EQ(::chown(absolute.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(absolute.c_str(), 0), 0);
    locked_.push_back(absolute);
  }

  // The absolute path of a path below the project.
  std::string abs(const std::string& path) const { return path.empty() ? base_ : base_ + "/" + path; }

  std::string base_;

 private:
  std::filesystem::path previous_;
  std::vector<std::string> locked_;
};

inline std::vector<std::string> all(platform::Seq<std::string> files) { return files.toVector(); }

inline std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// Runs the body in a child process that holds no root rights, so that a directory of
// mode 000 cannot be listed; answers the body's exit code.
inline int runUnprivileged(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tolvane::check::managers::testing
