// The scan prints the same bytes whichever road its parses take: the warm two-stage road
// of a normal run, with files parsed ahead on worker threads, or the reference road (full
// LL on the scan's thread, prediction cache emptied per file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "Runner.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";

std::string rulesUrl(const std::string& dir) { return "file://" + kFixtures + "java-rule-packs/" + dir + "/"; }

// The lines of the text that hold the part, in their order.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : linesOf(text)) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Java files whose parses go every way: syntax errors from the lexer and the parser
// interleaved, a file the quiet first attempt gives up on, nesting near and past the
// depth guard, and ordinary driver code around them.
struct TempProject {
  fs::path path;
  ~TempProject() { fs::remove_all(path); }
};

const fs::path& oddProject() {
  static const TempProject project{[] {
    fs::path root = fs::temp_directory_path() / ("tolvane-roads-" + std::to_string(::getpid()));
    fs::create_directories(root / "src");
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(root / "src" / name) << text; };
    const std::string header = "import com.mongodb.client.MongoClient;\nimport com.mongodb.client.model.Filters;\n";
    write("Errors.java", header +
                             "class Errors {\n"
                             "  Object a = Filters.eq(\"x\", 1) Filters.text(\"y\");\n"
                             "  int # b = 2;\n"
                             "  String s = \"open;\n"
                             "  void m() { MongoClient c = null; c.startSession() }\n"
                             "  Object z = Filters.near(\"loc\", null, 1.0, 2.0);\n"
                             "}\n");
    write("Clean.java", header +
                            "class Clean {\n"
                            "  void run(MongoClient client) {\n"
                            "    MongoClient c = client;\n"
                            "    c.watch();\n"
                            "    Object q = Filters.text(\"lamp\");\n"
                            "  }\n"
                            "}\n");
    write("Nearly.java", header + "class Nearly { int x = " + std::string(1900, '(') + "1" + std::string(1900, ')') +
                             "; Object q = Filters.where(\"1\"); }\n");
    write("Deep.java", header + "class Deep { int x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; }\n");
    write("Lambdas.java", header + "class Lambdas { Object f = " + [] {
      std::string nested;
      for (int i = 0; i < 40; ++i) nested += "x" + std::to_string(i) + " -> ";
      return nested;
    }() + "Filters.eq(\"a\", 1); }\n");
    return root;
  }()};
  return project.path;
}

// Go and Python files with syntax errors, which name their files, several of each so
// that workers parse them ahead, between files with findings.
const fs::path& consoleLinesProject() {
  static const TempProject project{[] {
    fs::path root = fs::temp_directory_path() / ("tolvane-console-" + std::to_string(::getpid()));
    fs::create_directories(root);
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(root / name) << text; };
    write("go.mod", "module example.com/odd\n\ngo 1.19\n\nrequire go.mongodb.org/mongo-driver v1.11.4\n");
    write("requirements.txt", "pymongo==4.6.1\n");
    const std::string goHeader = "package main\n\nimport \"go.mongodb.org/mongo-driver/mongo\"\n\n";
    const std::string pyHeader = "from pymongo import MongoClient\n\nclient = MongoClient()\ndb = client.db\n";
    for (int i = 0; i < 6; ++i) {
      std::string n = std::to_string(i);
      write("bad" + n + ".go", goHeader + "func f" + n + "(c *mongo.Client) {\n\tc.Watch(nil, nil\n\tx := [}\n}\n");
      write("good" + n + ".go", goHeader + "func g" + n + "(c *mongo.Client) { c.Watch(nil, nil) }\n");
      write("bad" + n + ".py", pyHeader + "def f(:\n    db.users.watch()\nx = (1,\n");
      write("good" + n + ".py", pyHeader + "users = db.users\nusers.watch()\n");
    }
    return root;
  }()};
  return project.path;
}

// Copies of the same Go and Python files: the workers parse them at the same moment and
// meet the same new prediction states together, each waiting for what another computes.
const fs::path& copiesProject() {
  static const TempProject project{[] {
    fs::path root = fs::temp_directory_path() / ("tolvane-copies-" + std::to_string(::getpid()));
    fs::create_directories(root);
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(root / name) << text; };
    write("go.mod", "module example.com/copies\n\ngo 1.19\n\nrequire go.mongodb.org/mongo-driver v1.11.4\n");
    write("requirements.txt", "pymongo==4.6.1\n");
    const std::string go =
        "package main\n\nimport (\n\t\"context\"\n\n\t\"go.mongodb.org/mongo-driver/bson\"\n"
        "\t\"go.mongodb.org/mongo-driver/mongo\"\n\t\"go.mongodb.org/mongo-driver/mongo/options\"\n)\n\n"
        "func run(ctx context.Context, client *mongo.Client, names ...string) (int, error) {\n"
        "\tn := map[string][]int{}\n"
        "\tfor i, name := range names {\n\t\tif v, ok := n[name]; ok && len(v) > i {\n"
        "\t\t\tn[name] = append(v[:i], v[i+1:]...)\n\t\t} else {\n\t\t\tcontinue\n\t\t}\n\t}\n"
        "\tswitch x := len(names); {\n\tcase x > 2:\n\t\tgo func() { _ = client.Ping(ctx, nil) }()\n\t}\n"
        "\tusers := client.Database(\"shop\").Collection(\"users\")\n"
        "\tmodels := []mongo.IndexModel{\n"
        "\t\t{Keys: bson.D{{Key: \"email\", Value: 1}}, Options: options.Index().SetUnique(true)},\n\t}\n"
        "\t_, err := users.Indexes().CreateMany(ctx, models)\n\treturn len(names), err\n}\n";
    const std::string py =
        "from pymongo import MongoClient, ASCENDING\n\nclient = MongoClient()\ndb = client.db\n"
        "users = db.collection\n\n"
        "def run(*names, **options):\n    found = [n for n in names if n not in options]\n"
        "    users.create_index([(\"email\", ASCENDING)], unique=True)\n"
        "    return {k: v for k, v in options.items()}, found\n";
    for (int i = 0; i < 12; ++i) {
      write("copy" + std::to_string(i) + ".go", go);
      write("copy" + std::to_string(i) + ".py", py);
    }
    return root;
  }()};
  return project.path;
}

struct Road {
  std::string name;
  std::string directory;
  std::vector<std::string> args;
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.directory; }

const std::vector<Road>& roads() {
  static const std::vector<Road> all = [] {
    std::vector<Road> list;
    for (const char* fixture :
         {"java-maven-sync", "java-gradle-spring", "java-precision-sdk", "java-precision-spring", "java-features-sdk",
          "java-features-spring", "dotnet-driver", "dotnet-supported", "polyglot", "python-minimal", "js-esm",
          "js-commonjs", "js-mongoose", "js-deep-nesting", "js-features-mongodb", "js-features-mongoose", "go-driver",
          "go-supported", "python-driver", "python-supported", "ts-driver", "ts-mongoose", "js-file-failures",
          "js-export-walk", "ts-mongoose-named", "js-both-drivers"}) {
      list.push_back({fixture, kFixtures + fixture, {}});
    }
    list.push_back({"java-broken two-rules", kFixtures + "java-broken", {rulesUrl("two-rules")}});
    list.push_back({"java-regex-limit", kFixtures + "java-regex-limit", {rulesUrl("regex-limit")}});
    list.push_back({"java-tree-again", kFixtures + "java-tree-again", {rulesUrl("tree-again")}});
    list.push_back({"java-tree-again facts", kFixtures + "java-tree-again", {rulesUrl("tree-again-facts")}});
    list.push_back({"example shop", std::string(TOLVANE_SOURCE_DIR) + "/examples/shop", {}});
    list.push_back({"odd files", oddProject().string(), {}});
    list.push_back({"go and python console lines", consoleLinesProject().string(), {}});
    list.push_back({"copies of one file", copiesProject().string(), {}});
    return list;
  }();
  return all;
}

class ParseRoads : public ::testing::TestWithParam<Road> {};

// The default number of workers, one worker, and several, each against the reference.
TEST_P(ParseRoads, WarmScanPrintsWhatTheReferenceScanPrints) {
  const Road& road = GetParam();
  RunResult reference = runTolvane(road.args, road.directory, {{"TOLVANE_WORKERS", "0"}});
  EXPECT_NE(reference.err.find("violation(s)"), std::string::npos) << reference.err;
  for (const char* workers : {"", "1", "3"}) {
    std::vector<std::pair<std::string, std::string>> environment;
    if (*workers) environment.push_back({"TOLVANE_WORKERS", workers});
    RunResult warm = runTolvane(road.args, road.directory, environment);
    EXPECT_EQ(warm.err, reference.err) << "workers: " << workers;
    EXPECT_EQ(warm.out, reference.out) << "workers: " << workers;
    EXPECT_EQ(warm.exitCode, reference.exitCode) << "workers: " << workers;
  }
}

INSTANTIATE_TEST_SUITE_P(Projects, ParseRoads, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           return testnames::sanitized(info.param.name);
                         });

// The odd files really take the roads they are there for.
TEST(ParseRoads, OddFilesWarnFailAndFind) {
  RunResult r = runTolvane({}, oddProject().string());
  EXPECT_NE(r.err.find("[PARSE WARNING] ./src/Errors.java:5:6 token recognition error at: '#'"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("extraction failed in ./src/Deep.java"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("java-where-js ./src/Nearly.java"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("java-client-change-stream ./src/Clean.java"), std::string::npos) << r.err;
}

// A rule that comes back to a file whose tree went, when the rule before it found nothing
// there, finds what it finds on the file's first parse; the file's warning is printed once.
TEST(ParseRoads, ATreeLetGoIsParsedAgainQuietly) {
  const std::string project = kFixtures + "java-tree-again";
  for (const char* workers : {"0", "1", "3"}) {
    RunResult again = runTolvane({rulesUrl("tree-again")}, project, {{"TOLVANE_WORKERS", workers}});
    RunResult alone = runTolvane({rulesUrl("tree-again-alone")}, project, {{"TOLVANE_WORKERS", workers}});
    std::vector<std::string> adds = linesWith(again.err, "java.yaml:list-add ");
    EXPECT_EQ(adds.size(), 2u) << again.err;
    EXPECT_EQ(adds, linesWith(alone.err, "java.yaml:list-add ")) << "workers: " << workers;
    EXPECT_EQ(linesWith(again.err, "[PARSE WARNING]"),
              std::vector<std::string>{"[PARSE WARNING] ./src/Again.java:7:6 token recognition error at: '#'"})
        << "workers: " << workers;
    EXPECT_EQ(again.exitCode, alone.exitCode) << "workers: " << workers;
  }
}

// Rules that come back to files whose trees went find static calls, a statically imported
// call, a creation, an annotation and the uses of typed fields and locals there, with the
// spans and texts (a rule pattern reads the declaration's) of the files' first parses.
TEST(ParseRoads, UsesInFilesWhoseTreesWentAreTheFirstParsesUses) {
  const std::string project = kFixtures + "java-tree-again";
  const std::vector<std::string> calls{
      "java.yaml:arrays ./src/Calls.java [12:4 .. 12:25] — Arrays [INFO]",
      "java.yaml:arrays ./src/Calls.java [13:4 .. 13:22] — Arrays [INFO]",
      "java.yaml:arrays ./src/Calls.java [14:4 .. 15:9] — Arrays [INFO]",
      "java.yaml:arrays ./src/Calls.java [17:11 .. 17:34] — Arrays [INFO]",
      "java.yaml:require ./src/Calls.java [12:4 .. 12:25] — Objects.require [INFO]",
      "java.yaml:formatter ./src/Calls.java [9:34 .. 9:59] — Formatter [INFO]",
      "java.yaml:formatter ./src/Calls.java [12:4 .. 12:25] — Formatter [INFO]",
      "java.yaml:formatter ./src/Calls.java [16:4 .. 16:30] — Formatter [INFO]",
      "java.yaml:tag ./src/Calls.java [7:0 .. 7:11] — Tag [INFO]",
      "java.yaml:tag ./src/Calls.java [12:4 .. 12:25] — Tag [INFO]"};
  const std::vector<std::string> again{
      "java.yaml:list-add ./src/Again.java [13:4 .. 13:25] — List.add on a declared list [INFO]",
      "java.yaml:list-add ./src/Again.java [12:4 .. 12:18] — List.add on a declared list [INFO]"};
  for (const char* workers : {"0", "1", "3"}) {
    RunResult r = runTolvane({rulesUrl("tree-again-facts")}, project, {{"TOLVANE_WORKERS", workers}});
    EXPECT_EQ(linesWith(r.err, " ./src/Calls.java "), calls) << "workers: " << workers;
    EXPECT_EQ(linesWith(r.err, " ./src/Again.java "), again) << "workers: " << workers;
    EXPECT_EQ(linesWith(r.err, "[PARSE WARNING]"),
              std::vector<std::string>{"[PARSE WARNING] ./src/Again.java:7:6 token recognition error at: '#'"})
        << "workers: " << workers;
    EXPECT_EQ(r.exitCode, 12) << "workers: " << workers;
  }
}

}  // namespace
}  // namespace tolvane::e2e
