// python_lexer_bench: lexes a corpus with the Python lexer as built and with NEWLINE's
// predicate at the left edge of its first alternative, as first written; prints the seconds
// of each and whether both give the same tokens (type, start, stop, line, column) for every
// file.
//
// Usage: python_lexer_bench DIR|FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Python3AsWrittenLexer.h"
#include "Python3Lexer.h"
#include "check/antlr/Utf16CharStream.h"

namespace {

using Token = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t, std::size_t>;

template <class Lexer>
std::vector<Token> lex(const std::string& text, double& seconds) {
  auto start = std::chrono::steady_clock::now();
  tolvane::check::antlr::Utf16CharStream input(text);
  Lexer lexer(&input);
  antlr4::CommonTokenStream stream(&lexer);
  stream.fill();
  seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<Token> out;
  for (auto* t : stream.getTokens()) {
    out.emplace_back(t->getType(), t->getStartIndex(), t->getStopIndex(), t->getLine(), t->getCharPositionInLine());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    if (fs::is_directory(argv[i])) {
      for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
        if (entry.is_regular_file() && entry.path().extension() == ".py") files.push_back(entry.path());
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  double built = 0, asWritten = 0;
  std::size_t tokens = 0, differing = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (text.empty() || text.back() != '\n') text += '\n';
    auto a = lex<tolvane::check::antlr::python::Python3Lexer>(text, built);
    auto b = lex<tolvane::check::antlr::python::Python3AsWrittenLexer>(text, asWritten);
    tokens += a.size();
    if (a != b) {
      ++differing;
      std::printf("tokens differ: %s\n", file.string().c_str());
    }
  }
  std::printf(
      "files: %zu\ntokens: %zu\nseconds, predicate after the first blank: %.2f\n"
      "seconds, predicate at the left edge: %.2f\nfiles whose tokens differ: %zu\n",
      files.size(), tokens, built, asWritten, differing);
  return differing == 0 ? 0 : 1;
}
