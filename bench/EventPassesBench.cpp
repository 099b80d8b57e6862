// event_passes_bench: the event stream and the novelty detection pass over a generated
// project, with events from a stand-in for the Python extractor (FILES files of
// STATEMENTS statements each). Lines go to standard output; measure them outside.
//
//   event_passes_bench emit|cortex|policy FILES STATEMENTS
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "check/rules/ComponentRegistry.h"
#include "check/run/Main.h"

namespace {

using tolvane::check::extractors::CodeEvent;

// Computes its events from a counter instead of reading source, so equal counts give equal streams
// and no parser runs.
class GeneratedEvents : public tolvane::check::extractors::TypeUsageExtractor {
 public:
  GeneratedEvents(int files, int statements) : files_(files), statements_(statements) {}

  tolvane::platform::Seq<CodeEvent> emitEvents(tolvane::check::extractors::ManagerPtr,
                                               tolvane::check::extractors::StorePtr) override {
    // The position sits on the heap because the lambda's captures are const; copies of the lambda
    // advance the same position.
    auto next = std::make_shared<long>(0);
    // One event more per file, for its module line: 2 files of 3 statements give 8 events, and i =
    // 5 falls on file 1, index 1.
    const long total = static_cast<long>(files_) * (statements_ + 1);
    const int perFile = statements_ + 1;
    return tolvane::platform::Seq<CodeEvent>([=]() -> std::optional<CodeEvent> {
      if (*next >= total) return std::nullopt;
      const long i = (*next)++;
      const long file = i / perFile;
      const int index = static_cast<int>(i % perFile);
      CodeEvent e;
      // Files are spread over 50 directories: file 53 is ./pkg3/module53.py.
      e.sourceFile = "./pkg" + std::to_string(file % 50) + "/module" + std::to_string(file) + ".py";
      if (index == 0) {
        e.scope = CodeEvent::Scope::FILE;
        e.kind = "module";
        e.line = 1;
        e.text = "import pymongo";
        return e;
      }
      e.line = index + 1;
      e.col = 4 * (index % 3);
      e.kind = index % 4 == 0 ? "call" : "assign";
      e.salient = index % 4 == 0;
      // The name follows the index within the file, the literal the position in the whole stream,
      // so the same line differs between neighbouring files.
      e.text = "value_" + std::to_string(index % 97) + " = coll.find_one({\"k\": " + std::to_string(i % 1013) + "})";
      return e;
    });
  }
  tolvane::platform::Seq<tolvane::check::extractors::IdentifierUsageInfo> getUsages(
      tolvane::check::extractors::ManagerPtr, const tolvane::check::violations::TolvaneCheck&,
      tolvane::check::extractors::StorePtr) override {
    return tolvane::platform::Seq<tolvane::check::extractors::IdentifierUsageInfo>::empty();
  }
  std::string language() const override { return "python"; }

 private:
  int files_;
  int statements_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: event_passes_bench emit|cortex|policy FILES STATEMENTS\n";
    return 2;
  }
  const std::string mode = argv[1];
  // Text that is no number reads as 0, and 0 files give an empty stream.
  const int files = std::atoi(argv[2]);
  const int statements = std::atoi(argv[3]);
  char pattern[] = "/tmp/tolvane-bench-XXXXXX";
  // mkdtemp fills in the X's in place, which is why the pattern is a writable array.
  const std::filesystem::path dir = ::mkdtemp(pattern);
  // Each temporary stream closes at the end of its statement, so the files are complete before the
  // command runs.
  std::ofstream(dir / "requirements.txt") << "pymongo\n";
  std::ofstream(dir / "a.py") << "import pymongo\n";
  std::filesystem::create_directories(dir / "rules");
  std::ofstream(dir / "rules" / "python.yaml") << "id: none\ntype: pymongo.Nothing\nlevel: INFO\nmessage: none\n";
  tolvane::check::rules::ComponentRegistry::registerExtractor(std::make_shared<GeneratedEvents>(files, statements));
  std::filesystem::current_path(dir);
  tolvane::check::run::Main command;
  command.rulesUrls = {"file:" + (dir / "rules").string()};
  command.optionCortexField = "";
  if (mode == "emit") {
    command.optionEmitEvents = true;
  } else {
    // A mode other than "emit" lands here; "policy" runs the cortex pass with its policy on.
    command.optionCortex = true;
    command.optionCortexPolicy = mode == "policy";
  }
  const int code = command.call();
  // Steps out of the directory first, so that the process isn't left in one that is gone.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return code;
}
