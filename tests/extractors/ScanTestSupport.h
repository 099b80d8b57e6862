#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "check/extractors/UsageModel.h"
#include "check/managers/ProjectManager.h"
#include "check/violations/TolvaneCheck.h"

namespace tolvane::check::testing {

// A project manager over a fixed list of files.
class ListedFiles : public managers::ProjectManager {
 public:
  explicit ListedFiles(std::vector<std::string> files) : files_(std::move(files)) {}
  platform::Seq<std::string> findSourceFiles(const std::vector<std::string>&) override {
    return platform::Seq<std::string>::of(files_);
  }
  std::vector<std::string> getDetectedLanguages() override { return {}; }

 private:
  std::vector<std::string> files_;
};

// The directory the process's sources are written under, removed when the process ends.
inline const std::filesystem::path& scanScratch() {
  struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tolvane-scan-" + std::to_string(::getpid()));
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Scratch scratch;
  return scratch.path;
}

// Writes a file under a directory of its own: the extractors cache by path for the whole
// process, so no two tests may share one.
inline std::string writeSource(const std::string& name, const std::string& content) {
  static std::atomic<int> counter{0};
  auto dir = scanScratch() / std::to_string(counter++);
  std::filesystem::create_directories(dir);
  auto path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Writes a file beside one writeSource wrote: the two are one project.
inline std::string writeBeside(const std::string& file, const std::string& name, const std::string& content) {
  const std::string path = (std::filesystem::path(file).parent_path() / name).string();
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

struct RuleSpec {
  platform::Text type;
  platform::Text member;
  platform::Text pattern;
  platform::Text matchArgumentType;
  platform::Text importGate;
};

inline violations::TolvaneCheck makeRule(const RuleSpec& spec) {
  violations::TolvaneCheck::Fields fields;
  fields.objectType = spec.type;
  fields.objectMember = spec.member;
  fields.pattern = spec.pattern;
  fields.matchArgumentType = spec.matchArgumentType;
  fields.importGate = spec.importGate;
  fields.message = "m";
  fields.id = "r";
  return violations::TolvaneCheck(fields);
}

// "line:col .. line:col" of a node's first and last tokens.
inline std::string spanOf(const extractors::Node& node) {
  auto* start = node->getStart();
  auto* stop = node->getStop();
  auto at = [](antlr4::Token* t) {
    return t ? std::to_string(t->getLine()) + ":" + std::to_string(t->getCharPositionInLine()) : std::string("-");
  };
  return at(start) + " .. " + at(stop);
}

}  // namespace tolvane::check::testing
