// Parses JavaScript files with the JavaScript grammar the way the extractor does (one
// lexer and parser per file, warnings for syntax errors, the prediction cache emptied
// after each file) and prints how many files, syntax errors and seconds it took.
//
// Usage: js_corpus_bench [--per-file] FILE_OR_DIRECTORY...
//        (directories: every .js, .cjs, .mjs below; --per-file prints a line per file)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "JavaScriptLexer.h"
#include "JavaScriptParser.h"
#include "check/antlr/Utf16CharStream.h"
#include "check/platform/Failure.h"

namespace {

namespace fs = std::filesystem;
using tolvane::check::antlr::Utf16CharStream;
using tolvane::check::antlr::javascript::JavaScriptLexer;
using tolvane::check::antlr::javascript::JavaScriptParser;

class WarningListener : public antlr4::BaseErrorListener {
 public:
  explicit WarningListener(std::string path) : path_(std::move(path)) {}
  void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t column, const std::string& msg,
                   std::exception_ptr) override {
    std::fprintf(stderr, "[PARSE WARNING] %s:%zu:%zu %s\n", path_.c_str(), line, column, msg.c_str());
    ++count;
  }
  std::size_t count = 0;

 private:
  std::string path_;
};

bool isScript(const fs::path& path) {
  auto ext = path.extension().string();
  return ext == ".js" || ext == ".cjs" || ext == ".mjs";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  bool perFile = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--per-file") {
      perFile = true;
      continue;
    }
    fs::path arg(argv[i]);
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file() && isScript(entry.path())) files.push_back(entry.path());
      }
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());

  std::size_t errors = 0;
  std::size_t failedFiles = 0;
  std::size_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (const auto& file : files) {
    auto fileStart = std::chrono::steady_clock::now();
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    bytes += text.size();
    Utf16CharStream input(text, file.string());
    JavaScriptLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    JavaScriptParser parser(&tokens);
    WarningListener listener(file.string());
    lexer.removeErrorListeners();
    lexer.addErrorListener(&listener);
    parser.removeErrorListeners();
    parser.addErrorListener(&listener);
    try {
      parser.program();
      parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
    } catch (const tolvane::platform::Failure& failure) {
      std::fprintf(stderr, "%s: %s\n", file.string().c_str(), failure.what());
      ++failedFiles;
    }
    if (perFile) {
      double fileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fileStart).count();
      std::printf("%8.3f s %8zu bytes %4zu errors %s\n", fileSeconds, text.size(), listener.count, file.string().c_str());
    }
    errors += listener.count;
    if (listener.count > 0) ++failedFiles;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("files %zu, bytes %zu, syntax errors %zu, files with errors %zu, seconds %.2f\n", files.size(), bytes,
              errors, failedFiles, seconds);
  return 0;
}
