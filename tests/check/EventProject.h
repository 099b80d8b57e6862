#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "check/embedders/CodeEmbedder.h"
#include "check/platform/Console.h"
#include "check/rules/ComponentRegistry.h"
#include "check/run/Main.h"

namespace tolvane::check::testing {

using rules::ComponentRegistry;
using run::Main;

using extractors::CodeEvent;

inline CodeEvent eventAt(std::string file, int line, int col, std::string text, std::string kind = "call",
                         CodeEvent::Scope scope = CodeEvent::Scope::STATEMENT) {
  CodeEvent e;
  e.sourceFile = std::move(file);
  e.line = line;
  e.col = col;
  e.text = std::move(text);
  e.kind = std::move(kind);
  e.scope = scope;
  return e;
}

// An extractor whose events the test sets, and which reports one usage (an exact
// finding) at each of the given lines of ./a.py.
class EventExtractor : public extractors::TypeUsageExtractor {
 public:
  EventExtractor(std::string language, std::vector<CodeEvent> events, std::vector<int> findingLines = {})
      : language_(std::move(language)), events_(std::move(events)), findingLines_(std::move(findingLines)) {}

  platform::Seq<CodeEvent> emitEvents(extractors::ManagerPtr, extractors::StorePtr) override {
    ++emitted;
    return platform::Seq<CodeEvent>::of(events_);
  }
  platform::Seq<extractors::IdentifierUsageInfo> getUsages(extractors::ManagerPtr, const violations::TolvaneCheck&,
                                                           extractors::StorePtr) override {
    std::vector<extractors::IdentifierUsageInfo> usages;
    for (int line : findingLines_) usages.push_back(usageAt("./a.py", line, 0, "client"));
    return platform::Seq<extractors::IdentifierUsageInfo>::of(usages);
  }
  std::string language() const override { return language_; }

  int emitted = 0;

 private:
  std::string language_;
  std::vector<CodeEvent> events_;
  std::vector<int> findingLines_;
};

// Vectors the test decides, by event text; the calls are logged by file.
class TableEmbedder : public embedders::CodeEmbedder {
 public:
  using Table = std::function<std::vector<float>(const CodeEvent&)>;
  explicit TableEmbedder(Table table, std::shared_ptr<std::vector<std::string>> calls, int dropLast = 0)
      : table_(std::move(table)), calls_(std::move(calls)), dropLast_(dropLast) {}

  std::vector<std::vector<float>> embed(const std::vector<CodeEvent>& events) override {
    calls_->push_back(events.empty() ? "" : events.front().sourceFile.value_or("null"));
    auto out = CodeEmbedder::embed(events);
    for (int i = 0; i < dropLast_ && !out.empty(); ++i) out.pop_back();
    return out;
  }
  std::vector<float> embed(const CodeEvent& event) override { return table_(event); }

 private:
  Table table_;
  std::shared_ptr<std::vector<std::string>> calls_;
  int dropLast_;
};

// A command whose embedder the test supplies; without one it builds as the options say.
class EmbedderCommand : public Main {
 public:
  std::unique_ptr<embedders::CodeEmbedder> buildEmbedder() const override {
    if (!table) return Main::buildEmbedder();
    return std::make_unique<TableEmbedder>(table, calls, dropLast);
  }
  TableEmbedder::Table table;
  int dropLast = 0;
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
};

// A project directory with a Python and a Go module, the two extractors replaced by
// event extractors for the test's duration, and a rule file whose rule each extractor
// is asked about.
class EventProject : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* language : {"python", "go"}) {
      originals.push_back(std::shared_ptr<extractors::TypeUsageExtractor>(
          std::shared_ptr<void>(), &ComponentRegistry::getLanguageExtractor(language)));
    }
    project.write("requirements.txt", "");
    project.write("a.py", "import pymongo\n");
    rules.write("python.yaml", "id: py-r\ntype: pymongo.MongoClient\nlevel: SEVERE\nmessage: found");
    rules.write("go.yaml", "id: go-r\ntype: mongo.Client\nlevel: SEVERE\nmessage: found");
    useEvents("python", {});
    useEvents("go", {});
  }
  void TearDown() override {
    for (auto& original : originals) ComponentRegistry::registerExtractor(original);
  }

  std::shared_ptr<EventExtractor> useEvents(const std::string& language, std::vector<CodeEvent> events,
                                            std::vector<int> findingLines = {}) {
    auto extractor = std::make_shared<EventExtractor>(language, std::move(events), std::move(findingLines));
    ComponentRegistry::registerExtractor(extractor);
    return extractor;
  }

  // Runs the command in the project; fills out/err with the lines printed.
  int run(Main& command) {
    command.rulesUrls = {"file:" + rules.path().string()};
    WorkingDirectory cwd(project.path());
    std::vector<platform::ConsoleLine> held;
    int code;
    {
      platform::HeldConsole console(held);
      code = command.call();
    }
    out.clear();
    err.clear();
    for (const auto& line : held) (line.toErr ? err : out).push_back(line.text);
    return code;
  }

  std::vector<std::shared_ptr<extractors::TypeUsageExtractor>> originals;
  TempDir project;
  TempDir rules;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

}  // namespace tolvane::check::testing
