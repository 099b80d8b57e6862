/*
 * Gives the check tests in-memory rule files, a project manager and an extractor with preset
 * answers, and guards for the file system. MemoryRules hands out TextLocation objects through the
 * FileFunction type, so rule loading can run without a disk. It and TestExtractor log what they
 * are asked, which lets a test check order and repeats. TempDir and WorkingDirectory undo their
 * effect on destruction, so declare a WorkingDirectory after the TempDir it enters.
 */
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check/extractors/SyntheticContext.h"
#include "check/extractors/UsageModel.h"
#include "check/managers/ProjectManager.h"
#include "check/rules/RuleSources.h"

namespace tolvane::check::testing {

using extractors::CheckMatch;
using extractors::IdentifierUsageInfo;
using extractors::StorePtr;
using violations::TolvaneCheck;
using rules::FileFunction;
using rules::Location;
using rules::LocationPtr;

// A rule file held in memory.
class TextLocation : public Location {
 public:
  TextLocation(std::string text, std::string content) : text_(std::move(text)), content_(std::move(content)) {}
  const std::string& text() const override { return text_; }
  std::string read() const override { return content_; }

 private:
  std::string text_;
  std::string content_;
};

// Rule files by name, as a file function; records every name asked for.
struct MemoryRules {
  std::map<std::string, std::string> files;
  // Shared, so that copies of this struct and the functions made from it all append to one log.
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();

  // The function holds its own copy of the files: it may outlive this struct, but it does not see
  // files added after it was made.
  FileFunction fileFunction() const {
    auto copy = files;
    auto log = asked;
    return [copy, log](const std::string& name) -> LocationPtr {
      // Logged before the lookup, so names without a file are recorded too.
      log->push_back(name);
      auto it = copy.find(name);
      if (it == copy.end()) return nullptr;
      return std::make_shared<TextLocation>("mem:/rules/" + name + ".yaml", it->second);
    };
  }
};

class FakeManager : public managers::ProjectManager {
 public:
  explicit FakeManager(std::vector<std::string> languages) : languages_(std::move(languages)) {}
  // Finds nothing whatever is asked; only the detected languages differ between tests.
  platform::Seq<std::string> findSourceFiles(const std::vector<std::string>&) override {
    return platform::Seq<std::string>::empty();
  }
  std::vector<std::string> getDetectedLanguages() override { return languages_; }

 private:
  std::vector<std::string> languages_;
};

// A usage at one place with a synthetic node.
inline IdentifierUsageInfo usageAt(const std::string& file, int line, int column, const std::string& text,
                                   platform::Text member = std::nullopt) {
  // The node starts and ends on the same line, and its end column counts bytes: "find" at column 4
  // ends at 8.
  auto node = std::make_shared<extractors::SyntheticContext>(text, line, column, line,
                                                             column + static_cast<int>(text.size()));
  return IdentifierUsageInfo(file, std::nullopt, std::move(member), node);
}

// An extractor whose answers the test decides, per rule; it logs the rules it is asked about.
class TestExtractor : public extractors::TypeUsageExtractor {
 public:
  using Answer = std::function<platform::Seq<IdentifierUsageInfo>(const TolvaneCheck&, StorePtr)>;

  TestExtractor(std::string language, Answer answer) : language_(std::move(language)), answer_(std::move(answer)) {}

  platform::Seq<IdentifierUsageInfo> getUsages(extractors::ManagerPtr, const TolvaneCheck& rule,
                                               StorePtr store) override {
    // Recorded before the answer runs, so a rule whose answer throws is still in the log.
    asked.push_back(rule);
    return answer_(rule, store);
  }
  std::string language() const override { return language_; }

  std::vector<TolvaneCheck> asked;

 private:
  std::string language_;
  Answer answer_;
};

// A fresh directory below the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = ::mkdtemp(buffer.data());
  }
  ~TempDir() {
    // The overloads with an error code keep a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    // A test may have taken away access to the directory, and without it the removal could not
    // list or delete the content.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // Creates missing parent directories and replaces an existing file. The stream is a temporary
  // that closes at the end of its statement, so the content can be read as soon as this returns.
  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// Runs the test body in another working directory.
class WorkingDirectory {
 public:
  // The old directory is stored by the initializer, before the body changes it.
  explicit WorkingDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace tolvane::check::testing
