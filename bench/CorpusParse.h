// Parses a corpus of source files the way the scan parses them (ParserUtils::runGrammar, the
// warnings on standard error) and prints files, bytes, seconds and MB/s on standard output.
//
// Options: --reference  the reference road (full LL, prediction cache emptied per file)
//          --trees      a line per file: a hash of its parse tree, then the path
//          --per-file   a line per file: seconds, bytes, path
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/extractors/ParserUtils.h"
#include "check/platform/Failure.h"

namespace tolvane::bench {

// The tree as "(rule child ...)" with rule indexes and token texts, built without recursion:
// trees are as deep as the input nests (a long chain of '+' is one level per operator).
inline std::string treeText(antlr4::tree::ParseTree* root) {
  std::string out;
  std::vector<std::pair<antlr4::tree::ParseTree*, std::size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(node)) {
      if (next == 0) out += "(" + std::to_string(rule->getRuleIndex());
      if (next < node->children.size()) {
        antlr4::tree::ParseTree* child = node->children[next++];
        out += ' ';
        stack.push_back({child, 0});
        continue;
      }
      out += ')';
    } else {
      out += node->getText();
    }
    stack.pop_back();
  }
  return out;
}

template <class Lexer, class Parser, class StartRule>
int corpusMain(int argc, char** argv, const std::set<std::string>& extensions, StartRule startRule) {
  namespace fs = std::filesystem;
  using check::extractors::ParserUtils::parse;
  using check::extractors::ParserUtils::runGrammar;
  bool trees = false, perFile = false;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--reference") {
      check::extractors::ParserUtils::setReferenceParsing(true);
    } else if (arg == "--trees") {
      trees = true;
    } else if (arg == "--per-file") {
      perFile = true;
    } else if (fs::is_directory(arg)) {
      for (const auto& entry : fs::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file() && extensions.count(entry.path().extension().string())) {
          files.push_back(entry.path());
        }
      }
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());

  std::size_t bytes = 0, failed = 0;
  double seconds = 0;
  // The files whose prediction work came nearest the budget, and the most work of any file
  // and per unit of text.
  double nearest = 0, perUnit = 0;
  std::size_t nearestWork = 0, most = 0;
  std::string nearestFile, mostFile, perUnitFile;
  // The same for full-context prediction, against its own bound.
  double fullNearest = 0;
  std::size_t fullNearestWork = 0;
  std::string fullNearestFile;
  std::vector<check::extractors::Node> kept;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    bytes += text.size();
    auto start = std::chrono::steady_clock::now();
    check::extractors::Node root;
    try {
      root = parse(text, [&](auto input) {
        return runGrammar<Lexer, Parser>(std::move(input), file.string(), [&](Parser& parser) {
          auto* tree = startRule(parser);
          std::size_t units = parser.getTokenStream()->getTokenSource()->getInputStream()->size();
          double share = static_cast<double>(parser.predictionWork()) /
                         static_cast<double>(parser.predictionBudget(units));
          if (share > nearest) {
            nearest = share;
            nearestWork = parser.predictionWork();
            nearestFile = file.string();
          }
          if (parser.predictionWork() > most) {
            most = parser.predictionWork();
            mostFile = file.string();
          }
          if (units > 0 && static_cast<double>(parser.predictionWork()) / static_cast<double>(units) > perUnit) {
            perUnit = static_cast<double>(parser.predictionWork()) / static_cast<double>(units);
            perUnitFile = file.string();
          }
          if (parser.fullContextBudget() > 0) {
            double fullShare = static_cast<double>(parser.fullContextWork()) /
                               static_cast<double>(parser.fullContextBudget());
            if (fullShare > fullNearest) {
              fullNearest = fullShare;
              fullNearestWork = parser.fullContextWork();
              fullNearestFile = file.string();
            }
          }
          return tree;
        });
      });
    } catch (const platform::Failure& failure) {
      ++failed;
      std::fprintf(stderr, "%s: %s\n", file.string().c_str(), failure.what());
    }
    double fileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += fileSeconds;
    if (perFile) std::printf("%8.3f s %9zu bytes %s\n", fileSeconds, text.size(), file.string().c_str());
    if (trees && root) {
      std::uint64_t hash = 1469598103934665603ull;
      for (unsigned char c : treeText(root.get())) hash = (hash ^ c) * 1099511628211ull;
      std::printf("%016llx %s\n", static_cast<unsigned long long>(hash), file.string().c_str());
    }
    // Trees stay alive, as the scan's parse cache keeps them: memory is part of the figure.
    if (root) kept.push_back(root);
  }
  std::printf("files: %zu\nbytes: %zu\nfailed: %zu\nseconds: %.2f\nfiles/s: %.1f\nMB/s: %.2f\n", files.size(), bytes,
              failed, seconds, seconds > 0 ? files.size() / seconds : 0.0, seconds > 0 ? bytes / 1e6 / seconds : 0.0);
  std::printf("prediction budget: at most %.4f%% used (%zu steps, %s)\n", nearest * 100, nearestWork,
              nearestFile.c_str());
  std::printf("prediction steps: at most %zu (%s), at most %.1f per unit (%s)\n", most, mostFile.c_str(), perUnit,
              perUnitFile.c_str());
  std::printf("full-context bound: at most %.4f%% used (%zu steps, %s)\n", fullNearest * 100, fullNearestWork,
              fullNearestFile.c_str());
  return 0;
}

}  // namespace tolvane::bench
