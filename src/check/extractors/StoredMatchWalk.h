// The stored matches of one capture-store key that one rule's walk over the files has taken.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors {

// A rule that starts from stored matches walks the files once, each file taking the matches
// stored in it at that moment. The export bridge may append to the same list while the walk
// runs, also matches of files the walk has already passed: those are taken in further rounds
// over the files, until a round adds nothing, so that what the rule finds does not depend on
// the order in which the files are listed.
class StoredMatchWalk {
 public:
  StoredMatchWalk(StorePtr store, std::string key);

  // The file's matches not taken yet, in list order; from now on they count as taken.
  MatchList take(const std::string& file);

  // The next round: the files of `listed`, in that order, that hold matches not taken yet;
  // empty when there are none. The matches the previous round left (their file passed them
  // over) and those of files outside `listed` are dropped here, so that rounds end.
  std::vector<std::string> nextRound(const std::vector<std::string>& listed);

  // The usages of the rounds after the first walk: each round's files through `perFile`, the
  // next round made when the one before is used up. `listed` is read when the rounds start.
  template <class T, class F>
  static platform::Seq<T> rounds(std::shared_ptr<StoredMatchWalk> walk,
                                 std::shared_ptr<const std::vector<std::string>> listed, F perFile) {
    auto current = std::make_shared<std::optional<platform::Seq<T>>>();
    return platform::Seq<T>([walk, listed, perFile, current]() -> std::optional<T> {
      while (true) {
        if (*current) {
          if (auto value = (*current)->next()) return value;
          current->reset();
        }
        std::vector<std::string> files = walk->nextRound(*listed);
        if (files.empty()) return std::nullopt;
        *current = platform::Seq<std::string>::of(std::move(files)).flatMap(perFile);
      }
    });
  }

 private:
  StorePtr store_;
  std::string key_;
  std::vector<bool> taken_;
  std::vector<std::size_t> roundStart_;
};

}  // namespace tolvane::check::extractors
