// Valid Go that the Go grammar once rejected, through the real binary: a file holding the
// construct parses without a warning, and the driver use after it in the same function is
// still reported, on the scan's road and on the reference road alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runner.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

// Places one Go construct ahead of a known vector-search call, as a top-level declaration or as
// statements in the same function, and expects that call to be the only thing reported. Since
// standard error is compared whole, a parse warning fails the case just as a lost finding does.
// The expected position is computed from the generated text, so a row can have any number of
// lines. Each row is scanned twice, under two worker settings, with the same expectation.
struct ConstructCase {
  const char* name;
  std::string topLevel;  // declarations before the function
  std::string body;      // statements before the driver use
};

void PrintTo(const ConstructCase& c, std::ostream* os) {
  *os << c.name << ": " << testnames::literal(c.topLevel + c.body);
}

class GoAcceptedConstructs : public ::testing::TestWithParam<ConstructCase> {};

TEST_P(GoAcceptedConstructs, DriverUseAfterItIsReported) {
  const ConstructCase& c = GetParam();
  // The process id keeps test processes that run at the same time out of each other's directories.
  const fs::path dir =
      fs::temp_directory_path() / ("tolvane-go-grammar-" + testnames::sanitized(c.name) + "-" + std::to_string(::getpid()));
  // Clears what an interrupted run with the same process id may have left.
  fs::remove_all(dir);
  fs::create_directories(dir / "store");
  std::ofstream(dir / "go.mod") << "module example.com/shop\n\ngo 1.19\n";
  // Holds everything before the return line and ends with a newline, which the line count below
  // relies on.
  const std::string head =
      "package store\n\nimport (\n\t\"context\"\n\t\"unsafe\"\n\n\t\"github.com/minio/minio-go/v7\"\n"
      "\t\"go.mongodb.org/mongo-driver/mongo\"\n\t\"gopkg.in/yaml.v3\"\n)\n\n" +
      c.topLevel + "\nfunc Run(ctx context.Context, coll *mongo.Collection, p mongo.Pipeline) (*mongo.Cursor, error) {\n" +
      c.body + "\n";
  const std::string use = "coll.Aggregate(ctx, mongo.Pipeline{{{Key: \"$vectorSearch\"}}})";
  const std::string text = head + "\treturn " + use + "\n}\n";
  std::ofstream(dir / "store" / "run.go", std::ios::binary) << text;
  const long line = std::count(head.begin(), head.end(), '\n') + 1;
  const std::vector<std::string> expected{
      "go.yaml:go-vector-search ./store/run.go [" + std::to_string(line) + ":8 .. " + std::to_string(line) + ":" +
          std::to_string(8 + use.size() - 1) + "] — MongoDB Go Vector Search via Aggregate is not supported [SEVERE]",
      "1 violation(s)"};
  // The empty string stands for a run in which TOLVANE_WORKERS is not passed at all, which differs
  // from passing it empty.
  for (const char* workers : {"", "0"}) {
    std::vector<std::pair<std::string, std::string>> environment;
    if (*workers) environment.emplace_back("TOLVANE_WORKERS", workers);
    RunResult r = runTolvane({}, dir.string(), environment);
    EXPECT_EQ(linesOf(r.err), expected) << "TOLVANE_WORKERS=" << workers << "\n" << r.err;
    EXPECT_EQ(r.exitCode, 1);
  }
  // A failed EXPECT does not leave the test, so the directory is removed after a mismatch too.
  fs::remove_all(dir);
}

// A declaration brings its own final newline, while a body leaves it out because the test adds
// one.
const ConstructCase kConstructs[] = {
    {"rune above U+FFFF", "", "\tr := '\xF0\x9F\x98\x80'\n\t_ = r"},
    {"runes above U+FFFF in a table", "var wide = []rune{'\xF0\x9D\x93\x90', '\xF4\x8F\xBF\xBF'}\n", ""},
    {"method named make with a number", "", "\tz := nat(nil).make(8)\n\tz = z.make(len(z) + 1)"},
    {"method named new with a composite literal", "", "\tf := factory.new(Options{Size: 2})\n\t_ = f"},
    {"parenthesised slice of a qualified type", "", "\tcursors := append(([]*mongo.Cursor)(nil), nil)\n\t_ = cursors"},
    {"parenthesised channel of a qualified type", "var ichan any = (chan unsafe.Pointer)(nil)\n", ""},
    {"composite literal of a major-version package", "",
     "\tclient, err := minio.New(\"host\", &minio.Options{Secure: true})\n\t_, _ = client, err"},
    {"composite literal of a gopkg.in package", "", "\tnode := yaml.Node{Kind: yaml.ScalarNode}\n\t_ = node"},
    {"nil declared as a variable", "var nil Type\n", ""},
};
INSTANTIATE_TEST_SUITE_P(Constructs, GoAcceptedConstructs, ::testing::ValuesIn(kConstructs),
                         testnames::namedAfter(kConstructs, [](const ConstructCase& c) { return std::string(c.name); }));

}  // namespace
}  // namespace tolvane::e2e
