// Projects that the hostile-input tests make at test time: most of them cannot live in a
// checkout (links out of the tree, files in other encodings, unreadable or huge files).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolvane::e2e {

inline const std::string kDash = "\xE2\x80\x94";

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shop's inventory service: four findings wherever it is scanned.
inline const std::string& stockService() {
  static const std::string text = slurp(std::string(TOLVANE_SOURCE_DIR) + "/examples/shop/inventory/src/main/java/" +
                                        "com/example/inventory/StockService.java");
  return text;
}

// The four finding lines of the inventory service at `path`.
inline std::vector<std::string> stockFindings(const std::string& path) {
  const std::string file = "java/mongodb/sdk.yaml:";
  return {file + "java-unique-index " + path + " [19:52 .. 19:82] " + kDash +
              " MongoDB Java unique index options are not supported (PRD: Unique Index " + kDash +
              " will not support) [SEVERE]",
          file + "java-session-start " + path + " [23:32 .. 23:52] " + kDash +
              " Client sessions are not supported (PRD: Transactions) [SEVERE]",
          file + "java-transaction-start " + path + " [24:8 .. 24:33] " + kDash +
              " Multi-document ACID transactions are not supported (PRD: Transactions) [SEVERE]",
          file + "java-change-stream " + path + " [35:8 .. 35:20] " + kDash +
              " Change streams are not supported [SEVERE]"};
}

// A directory of its own under the temporary directory, removed with the object.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& name) {
    path = std::filesystem::temp_directory_path() / ("tolvane-hostile-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  void write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories((path / relative).parent_path());
    std::ofstream(path / relative, std::ios::binary) << bytes;
  }
  std::string str() const { return path.string(); }
};

}  // namespace tolvane::e2e
