// Parses Java files the way the scan does (UTF-16 input, decision caches cleared after each
// file) and prints how many files, how many syntax errors and how long it took.
// Usage: java_corpus [--show N] [--keep-dfa] <file or directory>...
// --keep-dfa keeps the caches across files, for comparison only.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "JavaLexer.h"
#include "JavaParser.h"
#include "antlr4-runtime.h"
#include "check/antlr/Utf16CharStream.h"
#include "check/platform/Failure.h"

namespace {

using tolvane::check::antlr::Utf16CharStream;
using tolvane::check::antlr::java::JavaLexer;
using tolvane::check::antlr::java::JavaParser;

// Listens to one file's lexer and parser alike. It counts each reported error in its own total,
// while the limit on printed messages is shared through a pointer.
class Counting : public antlr4::BaseErrorListener {
 public:
  Counting(std::string path, std::size_t* shown, std::size_t show) : path_(std::move(path)), shown_(shown), show_(show) {}
  void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t column, const std::string& msg,
                   std::exception_ptr) override {
    ++errors;
    // shown_ points at main's counter, so the limit covers the whole run: with the default of 20,
    // fifteen errors in the first file leave five lines for the rest. Errors past it are still
    // counted.
    if (*shown_ < show_) {
      ++*shown_;
      std::cerr << path_ << ":" << line << ":" << column << " " << msg << "\n";
    }
  }
  std::size_t errors = 0;

 private:
  std::string path_;
  std::size_t* shown_;
  std::size_t show_;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t show = 20;
  bool keepDfa = false;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--keep-dfa") {
      keepDfa = true;
      continue;
    }
    if (arg == "--show" && i + 1 < argc) {
      show = std::stoul(argv[++i]);
      continue;
    }
    std::filesystem::path path(arg);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().extension() == ".java") files.push_back(entry.path());
      }
    } else {
      files.push_back(path);
    }
  }
  // Directory iteration has no fixed order; sorting makes the printed errors, and which of them
  // fall under the limit, the same from run to run.
  std::sort(files.begin(), files.end());

  std::size_t errors = 0, shown = 0, failed = 0, filesWithErrors = 0;
  double seconds = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // An empty file becomes a single newline, and a last line without an end gets one.
    if (text.empty() || text.back() != '\n') text += '\n';

    // The clock starts after the file is read, so disk time stays out of the total.
    auto start = std::chrono::steady_clock::now();
    // Each object here points to the one before it, so they are declared in this order and
    // destroyed in reverse.
    Utf16CharStream input(text);
    JavaLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    JavaParser parser(&tokens);
    Counting listener(file.string(), &shown, show);
    lexer.removeErrorListeners();
    lexer.addErrorListener(&listener);
    parser.removeErrorListeners();
    parser.addErrorListener(&listener);
    // An exception ends this file only. Errors reported before it are still added below, so one
    // file can raise both totals.
    try {
      parser.compilationUnit();
    } catch (const std::exception& e) {
      ++failed;
      std::cerr << file.string() << ": " << e.what() << "\n";
    }
    // Parsers of one grammar share these caches, so without clearing them a later file would
    // profit from earlier ones. The clearing is part of the measured time.
    if (!keepDfa) parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    errors += listener.errors;
    if (listener.errors) ++filesWithErrors;
  }
  std::printf("files: %zu\nsyntax errors: %zu (in %zu files)\nfailed: %zu\nseconds: %.2f\n", files.size(), errors,
              filesWithErrors, failed, seconds);
  return errors == 0 && failed == 0 ? 0 : 1;
}
