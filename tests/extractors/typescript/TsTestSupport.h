// Parsed TypeScript sources for the extractor's tests: files written under one temporary
// directory per process and parsed through the extractor's own cache.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/extractors/TreeSitterUtils.h"
#include "check/extractors/typescript/TypeScriptExtractor.h"
#include "check/managers/ProjectManager.h"

namespace tolvane::check::extractors::typescript::testing {

using TS = TypeScriptExtractor;

// Removed when the process ends.
inline std::string scratchDir() {
  struct Scratch {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("ts-extractor-" + std::to_string(getpid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Scratch scratch;
  return scratch.path.string();
}

// Writes the file (relative to the scratch directory) and returns its path, the file key.
inline std::string writeFile(const std::string& relative, const std::string& text) {
  const std::string path = scratchDir() + "/" + relative;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// One parsed source; each gets a file of its own so that per-file caches never meet.
struct Source {
  std::string key;
  TsFilePtr file;
  TSNode root() const { return file->root(); }
  std::string_view utf8() const { return file->utf8; }
  std::string text(TSNode node) const { return ts_node_is_null(node) ? "<null>" : TreeSitterUtils::text(file->utf8, node); }

  // The index-th node in pre-order of the type, whose text equals `text` when one is given.
  TSNode find(const char* type, const std::string& wanted = "", int index = 0) const {
    std::vector<TSNode> stack{root()};
    while (!stack.empty()) {
      TSNode node = stack.back();
      stack.pop_back();
      if (std::strcmp(ts_node_type(node), type) == 0 && (wanted.empty() || text(node) == wanted) && index-- == 0) {
        return node;
      }
      for (std::uint32_t i = ts_node_child_count(node); i > 0; --i) stack.push_back(ts_node_child(node, i - 1));
    }
    ADD_FAILURE() << "no " << type << " " << wanted;
    return TSNode{};
  }
};

inline Source parse(const std::string& text, const std::string& relative = "") {
  static int counter = 0;
  const std::string name = relative.empty() ? "src/f" + std::to_string(++counter) + ".ts" : relative;
  Source source{writeFile(name, text), nullptr};
  source.file = TS::parseCached(source.key);
  return source;
}

inline std::vector<std::string> texts(const Source& source, const std::vector<TSNode>& nodes) {
  std::vector<std::string> out;
  for (TSNode node : nodes) out.push_back(source.text(node));
  return out;
}

inline std::vector<std::string> names(const std::vector<Identifier>& identifiers) {
  std::vector<std::string> out;
  for (const Identifier& identifier : identifiers) out.push_back(identifier.identifier().value_or("<absent>"));
  return out;
}

// Lists the given files, in order.
class ListedFiles : public managers::ProjectManager {
 public:
  explicit ListedFiles(std::vector<std::string> files) : files_(std::move(files)) {}
  platform::Seq<std::string> findSourceFiles(const std::vector<std::string>&) override {
    return platform::Seq<std::string>::of(files_);
  }
  std::vector<std::string> getDetectedLanguages() override { return {"typescript"}; }

 private:
  std::vector<std::string> files_;
};

}  // namespace tolvane::check::extractors::typescript::testing
