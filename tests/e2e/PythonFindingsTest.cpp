// Python findings, and the reading and parse warnings of every language, on small projects
// written at test time and run through the real binary: the exact standard error and exit
// code, the same on the default road and on the reference road (TOLVANE_WORKERS=0).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Runner.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

// The three bytes of U+FEFF in UTF-8. Tests put them before source text by plain concatenation, so
// the bytes have to reach the disk unchanged.
const std::string kBom = "\xEF\xBB\xBF";
// The Python projects carry this as requirements.txt next to their sources. The constants below do
// the same job for the other languages: go.mod, package.json (shared by JavaScript and
// TypeScript), pom.xml and Shop.csproj.
const std::string kPyMarker = "pymongo==4.6.1\n";
const std::string kGoMod = "module example.com/b\n\ngo 1.19\n\nrequire go.mongodb.org/mongo-driver v1.11.4\n";
const std::string kPackageJson = "{ \"name\": \"b\", \"version\": \"1.0.0\", \"dependencies\": { \"mongodb\": \"6.3.0\" } }\n";
const std::string kPom =
    "<project xmlns=\"http://maven.apache.org/POM/4.0.0\">\n  <modelVersion>4.0.0</modelVersion>\n"
    "  <groupId>com.example</groupId>\n  <artifactId>b</artifactId>\n  <version>1.0.0</version>\n"
    "  <dependencies>\n    <dependency>\n      <groupId>org.mongodb</groupId>\n"
    "      <artifactId>mongodb-driver-sync</artifactId>\n      <version>5.2.0</version>\n    </dependency>\n"
    "  </dependencies>\n</project>\n";
const std::string kCsproj =
    "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <ItemGroup>\n"
    "    <PackageReference Include=\"MongoDB.Driver\" Version=\"2.28.0\" />\n  </ItemGroup>\n</Project>\n";

// A collection reached as the driver's documentation reaches it.
const std::string kUsers =
    "from pymongo import MongoClient\n"
    "client = MongoClient(\"mongodb://localhost:27017\")\n"
    "db = client.db\n"
    "users = db.collection\n";

// This message and the ones below are the tail of an expected line, joined straight onto the
// closing bracket of a span. Hence the leading space and dash, and the level in brackets at the
// end. Tests compare whole lines, so a change of one character in a rule's message has to be made
// here too.
const std::string kVector = " — MongoDB Python Vector Search via aggregate is not supported [SEVERE]";
const std::string kCollation =
    " — MongoDB Python collation is not supported (PRD: Case Insensitivity/Collation — will not support) [SEVERE]";
const std::string kUnique =
    " — MongoDB Python unique index options are not supported (PRD: Unique Index — will not support) [SEVERE]";
const std::string kGeo =
    " — MongoDB Python geo-spatial indexes are not supported (PRD: Geo-spatial index — will not support) [SEVERE]";
const std::string kChangeStream = " — Change streams are not supported [SEVERE]";

// A project in a directory of its own, removed at the end.
class Project {
 public:
  // The directory name joins the process id and the sanitized project name, so two projects alive
  // at once in one process need names that still differ after sanitizing. Otherwise the second
  // constructor would empty the first one's directory.
  Project(const std::string& name, const Files& files)
      : root_(fs::temp_directory_path() /
              ("tolvane-pyf-" + std::to_string(::getpid()) + "-" + testnames::sanitized(name))) {
    // Clears what an earlier process with the same id may have left behind, since a stray source
    // file would add lines to the exact output the tests expect.
    fs::remove_all(root_);
    for (const auto& [path, bytes] : files) {
      // Paths may be nested: for src/main/java/a/A.java this creates the four folders below the
      // root, and for a bare go.mod it creates just the root.
      fs::create_directories((root_ / path).parent_path());
      // Binary mode keeps line ends, byte-order marks and malformed bytes as the case wrote them.
      // The temporary stream closes at the end of the statement, so the file is complete before a
      // scan starts.
      std::ofstream(root_ / path, std::ios::binary) << bytes;
    }
  }
  ~Project() { fs::remove_all(root_); }
  std::string dir() const { return root_.string(); }

 private:
  // The destructor deletes this directory, so one object has to own it: a copy going out of scope
  // would remove the files under the other. Scans must also finish while the Project is alive.
  fs::path root_;
};

// The run's standard error, checked against the reference road's first.
RunResult scan(const std::string& dir, const std::vector<std::string>& args = {}) {
  // Zero workers selects the reference road. The run below passes no worker setting, so it takes
  // the default road.
  RunResult reference = runTolvane(args, dir, {{"TOLVANE_WORKERS", "0"}});
  RunResult warm = runTolvane(args, dir);
  // These are EXPECT checks because gtest's ASSERT macros need a function that returns void. After
  // a difference the caller still gets the warm result and goes on to its own checks.
  EXPECT_EQ(warm.err, reference.err) << "the two roads differ";
  EXPECT_EQ(warm.out, reference.out) << "the two roads differ";
  EXPECT_EQ(warm.exitCode, reference.exitCode) << "the two roads differ";
  return warm;
}

// Files with a byte-order mark in front of each source file's text.
Files withMarks(const Files& files) {
  // Works on a copy, so the caller's list stays unmarked and can be used again for the plain
  // project.
  Files marked = files;
  for (auto& [path, bytes] : marked) {
    for (const char* source : {".py", ".go", ".java", ".js", ".ts", ".cs"}) {
      // The suffix test leaves manifests alone: package.json does not end in .js, nor Shop.csproj
      // in .cs. No two suffixes in the list can match the same path, so a file gets at most one
      // mark.
      if (path.ends_with(source)) bytes = kBom + bytes;
    }
  }
  return marked;
}

// Cases fill this by position, so a new field belongs at the end with a default, as marked has;
// otherwise the existing lists would shift.
struct ScanCase {
  std::string name;
  Files files;
  // The whole standard error, in order: every case has one source file.
  std::vector<std::string> err;
  // In these cases it equals the number of findings: 2 for the two collation arguments, 0 when a
  // file yields parse warnings alone.
  int exitCode;
  // The sources begin with a byte-order mark, and print what they print without one.
  bool marked = false;
};

// gtest finds this overload through the argument's namespace and prints the case name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

// The count is taken before its own line is added: two findings give "2 violation(s)" as a third
// line, and an empty list gives the single line "0 violation(s)". Lists with parse warnings are
// written out by hand, because this would count the warnings as findings.
std::vector<std::string> withCount(std::vector<std::string> findings) {
  findings.push_back(std::to_string(findings.size()) + " violation(s)");
  return findings;
}

const std::vector<ScanCase>& scanCases() {
  // Python findings on an argument end differently, at the length of the line without trailing
  // blanks. In the trimmed-line case, unique=True starts at column 35 and the line has 47
  // characters before its three trailing spaces, hence [6:35 .. 6:47]. In the reassigned pipeline
  // case the later value without $vectorSearch counts, so no finding is expected.
  static const std::vector<ScanCase> cases = {
      {"vector search: an aggregation without it",
       {{"requirements.txt", kPyMarker}, {"app.py", kUsers + "users.aggregate([{\"$match\": {\"a\": 1}}])\n"}},
       withCount({}),
       0},
      {"vector search: written in the call",
       {{"requirements.txt", kPyMarker},
        {"app.py", kUsers + "users.aggregate([{\"$vectorSearch\": {\"path\": \"e\", \"limit\": 5}}])\n"}},
       withCount({"python.yaml:py-vector-search ./app.py [5:0 .. 5:62]" + kVector}),
       1},
      {"vector search: a variable that holds it",
       {{"requirements.txt", kPyMarker},
        {"app.py", kUsers +
                       "pipeline = [{\"$vectorSearch\": {\"path\": \"e\", \"limit\": 5}}]\n"
                       "\n"
                       "def search():\n"
                       "    return list(users.aggregate(pipeline))\n"}},
       withCount({"python.yaml:py-vector-search ./app.py [8:16 .. 8:40]" + kVector}),
       1},
      {"vector search: a variable that does not",
       {{"requirements.txt", kPyMarker},
        {"app.py", kUsers +
                       "pipeline = [{\"$vectorSearch\": {\"path\": \"e\", \"limit\": 5}}]\n"
                       "pipeline = [{\"$match\": {}}]\n"
                       "users.aggregate(pipeline)\n"}},
       withCount({}),
       0},
      {"collation: parameter defaults",
       {{"requirements.txt", kPyMarker},
        {"app.py", kUsers +
                       "class Watcher:\n"
                       "    def watch(self, pipeline=None, collation=None):\n"
                       "        return users.watch(pipeline)\n"
                       "\n"
                       "def find(filter,\n"
                       "         hint=None, collation=None):\n"
                       "    return users.find(filter)\n"
                       "\n"
                       "by_key = lambda key, collation=None: users.find_one({\"k\": key})\n"}},
       withCount({}),
       0},
      {"collation: a real argument",
       {{"requirements.txt", kPyMarker},
        {"app.py", "from pymongo.collation import Collation\n" + kUsers +
                       "def find(filter, collation=None):\n"
                       "    return users.find(filter, collation=collation)\n"
                       "users.create_index(\"name\", collation=Collation(locale=\"en\", strength=2))\n"}},
       withCount({"python.yaml:py-collation ./app.py [7:30 .. 7:50]" + kCollation,
                  "python.yaml:py-collation ./app.py [8:27 .. 8:72]" + kCollation}),
       2},
      {"span: the trimmed line's end",
       {{"requirements.txt", kPyMarker},
        {"app.py", kUsers + "def setup():\n    users.create_index([(\"a\", 1)], unique=True)   \n"}},
       withCount({"python.yaml:py-unique-index ./app.py [6:35 .. 6:47]" + kUnique}),
       1},
      {"byte-order mark: Python import line",
       {{"requirements.txt", kPyMarker},
        {"app.py", "from pymongo import GEOSPHERE, TEXT\nusers.create_index([(\"loc\", GEOSPHERE)])\n"}},
       withCount({"python.yaml:py-geo-2dsphere-index ./app.py [2:28 .. 2:40]" + kGeo}),
       1,
       true},
      {"byte-order mark: Python line 1",
       {{"requirements.txt", kPyMarker}, {"app.py", "users.create_index(\"e\", unique=True)  # pymongo\n"}},
       withCount({"python.yaml:py-unique-index ./app.py [1:24 .. 1:47]" + kUnique}),
       1,
       true},
      {"byte-order mark: Go",
       {{"go.mod", kGoMod},
        {"a.go", "package b; import \"go.mongodb.org/mongo-driver/mongo/options\"; "
                 "var o = options.Index().SetUnique(true)\n"}},
       withCount({"go.yaml:go-unique-index ./a.go [1:71 .. 1:101] — MongoDB Go unique index options are not "
                  "supported (PRD: Unique Index — will not support) [SEVERE]"}),
       1,
       true},
      {"byte-order mark: Java",
       {{"pom.xml", kPom},
        {"src/main/java/a/A.java",
         "import com.mongodb.client.MongoClient; public class A { private final MongoClient client; "
         "public A(MongoClient client) { this.client = client; } public Object changes() { return client.watch(); } }\n"}},
       withCount({"java/mongodb/sdk.yaml:java-client-change-stream ./src/main/java/a/A.java [1:178 .. 1:191]" +
                  kChangeStream}),
       1,
       true},
      {"byte-order mark: JavaScript",
       {{"package.json", kPackageJson},
        {"a.js", "const { MongoClient } = require('mongodb'); const c = new MongoClient('u'); c.watch();\n"}},
       withCount({"javascript/mongodb/sdk.yaml:js-client-change-stream ./a.js [1:76 .. 1:78]" + kChangeStream}),
       1,
       true},
      {"byte-order mark: TypeScript",
       {{"package.json", kPackageJson},
        {"a.ts", "import { MongoClient } from 'mongodb'; const c = new MongoClient('u'); c.watch();\n"}},
       withCount({"javascript/mongodb/sdk.yaml:js-client-change-stream ./a.ts [1:71 .. 1:80]" + kChangeStream}),
       1,
       true},
      {"byte-order mark: CSharp",
       {{"Shop.csproj", kCsproj}, {"P.cs", "var options = new CreateIndexOptions { Unique = true };\n"}},
       withCount({"dotnet.yaml:dotnet-unique-index ./P.cs [1:14 .. 1:54] — MongoDB .NET unique index options are "
                  "not supported (PRD: Unique Index — will not support) [SEVERE]"}),
       1,
       true},
      {"parse warnings: Python",
       {{"requirements.txt", kPyMarker},
        {"bad.py", kUsers + "def f(:\n    users.watch()\n"}},
       {"[PARSE WARNING] ./bad.py:5:6 extraneous input ':' expecting {'case', 'match', '_', NAME, '*', ')', '**'}",
        "[PARSE WARNING] ./bad.py:6:9 mismatched input '.' expecting ')'",
        "[PARSE WARNING] ./bad.py:7:0 no viable alternative at input '<EOF>'", "0 violation(s)"},
       0},
      {"parse warnings: Go",
       {{"go.mod", kGoMod},
        {"bad.go", "package main\n\nimport \"go.mongodb.org/mongo-driver/mongo\"\n\n"
                   "func f(c *mongo.Client) {\n\tc.Watch(nil, nil\n\tx := [}\n}\n"}},
       {"[PARSE WARNING] ./bad.go:6:17 mismatched input '\\n' expecting {')', ',', '...'}",
        "[PARSE WARNING] ./bad.go:7:7 no viable alternative at input '[}'",
        "[PARSE WARNING] ./bad.go:8:0 extraneous input '}' expecting {<EOF>, 'const', 'func', 'type', 'var'}",
        "0 violation(s)"},
       0},
  };
  return cases;
}

class ScanCases : public ::testing::TestWithParam<ScanCase> {};

// Runs a case on both roads through scan, then compares the lines one by one, so an extra, missing
// or reordered line fails. Without arguments, standard output has to stay empty.
TEST_P(ScanCases, PrintExactlyTheirLines) {
  const ScanCase& c = GetParam();
  Project project(c.name, c.marked ? withMarks(c.files) : c.files);
  RunResult r = scan(project.dir());
  EXPECT_EQ(linesOf(r.err), c.err) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, c.exitCode);
  if (c.marked) {
    // The marked project is still alive here, so the suffix gives the plain one a directory of its
    // own.
    Project plain(c.name + " plain", c.files);
    RunResult unmarked = runTolvane({}, plain.dir());
    // The mark must not shift positions. In the Go case options.Index() starts at column 71 of the
    // text without the mark, and the marked file has to report 71 as well.
    EXPECT_EQ(r.err, unmarked.err);
    EXPECT_EQ(r.exitCode, unmarked.exitCode);
  }
}

INSTANTIATE_TEST_SUITE_P(Projects, ScanCases, ::testing::ValuesIn(scanCases()),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                           // gtest accepts only letters, digits and underscores in these names and
                           // rejects duplicates. Case names contain spaces and colons, so they are
                           // sanitized, and they must remain distinct afterwards.
                           return testnames::sanitized(info.param.name);
                         });

struct MalformedCase {
  // Serves unsanitized as the gtest name of the case, which is why it reads CSharp and not C#.
  std::string language;
  Files files;
  std::string path;  // as the warning names it
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.language; }

// One source file with one malformed byte in a comment, among files that every rule reads.
const std::vector<MalformedCase>& malformedCases() {
  // The byte 0xFF cannot occur in well-formed UTF-8. A hex escape takes in as many hex digits as
  // follow it, so the text after \xFF must not begin with a digit or a letter from a to f; here a
  // newline escape ends it. The sources are built to yield one finding apiece, which the test's
  // exit code relies on.
  static const std::vector<MalformedCase> cases = {
      {"Python",
       {{"requirements.txt", kPyMarker},
        {"bad.py", kUsers + "# caf\xFF\nusers.create_index(\"e\", unique=True)\nusers.aggregate([])\n"}},
       "./bad.py"},
      {"Go",
       {{"go.mod", kGoMod},
        {"bad.go", "package b\n\n// caf\xFF\nimport \"go.mongodb.org/mongo-driver/mongo/options\"\n\n"
                   "var o = options.Index().SetUnique(true)\n"}},
       "./bad.go"},
      {"Java",
       {{"pom.xml", kPom},
        {"src/main/java/a/A.java", "// caf\xFF\nimport com.mongodb.client.MongoClient;\npublic class A {\n"
                                   "  private final MongoClient client;\n  public A(MongoClient client) { this.client = "
                                   "client; }\n  public Object changes() { return client.watch(); }\n}\n"}},
       "./src/main/java/a/A.java"},
      {"JavaScript",
       {{"package.json", kPackageJson},
        {"a.js", "// caf\xFF\nconst { MongoClient } = require('mongodb');\nnew MongoClient('u').watch();\n"}},
       "./a.js"},
      {"TypeScript",
       {{"package.json", kPackageJson},
        {"a.ts", "// caf\xFF\nimport { MongoClient } from 'mongodb';\nnew MongoClient('u').watch();\n"}},
       "./a.ts"},
      {"CSharp",
       {{"Shop.csproj", kCsproj},
        {"P.cs", "// caf\xFF\nusing MongoDB.Driver;\nvar options = new CreateIndexOptions { Unique = true };\n"}},
       "./P.cs"},
  };
  return cases;
}

class MalformedFiles : public ::testing::TestWithParam<MalformedCase> {};

// Every rule and every pass may read the file again; the run warns once.
TEST_P(MalformedFiles, WarnOncePerRun) {
  // Runs the project without arguments and again with two passes switched on.
  const MalformedCase& c = GetParam();
  Project project("malformed " + c.language, c.files);
  const std::string warning =
      "malformed UTF-8 replaced in " + c.path + " — the file is scanned with U+FFFD for the invalid byte(s)";
  // The first list spells out its type because the loop's element type is deduced from it; a bare
  // pair of braces would give the compiler nothing to deduce from.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--vsa", "--emit-events"}}) {
    RunResult r = scan(project.dir(), args);
    const std::vector<std::string> lines = linesOf(r.err);
    // Counts lines equal to the whole warning, so a second printing gives 2 and fails. The count
    // is made on the warm run, and scan has already required the reference run to print the same
    // text.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1) << r.err;
    // The 1 stands for the file's single finding; the warning about the bytes adds nothing to it,
    // with or without the passes.
    EXPECT_EQ(r.exitCode, 1) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, MalformedFiles, ::testing::ValuesIn(malformedCases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.language; });

// The parse warnings of a run, in the order printed.
std::vector<std::string> parseWarnings(const std::string& err) {
  std::vector<std::string> warnings;
  for (const std::string& line : linesOf(err)) {
    // Keeps a line only if the tag opens it, so a finding that merely quotes the tag would not
    // count.
    if (line.starts_with("[PARSE WARNING]")) warnings.push_back(line);
  }
  return warnings;
}

// The passes walk whole trees after the rules have read their facts: a file that printed
// its syntax lines for the rules prints none again, and a file that no rule reads prints
// them for the first pass that parses it, whichever pass that is.
TEST(PythonPasses, SyntaxLinesOncePerRun) {
  // In bad.py the broken function follows five good lines, and one of those is a real finding, so
  // the rules have something to read there. The text of plain.py has no mention of pymongo.
  Project project("passes parse again",
                  {{"requirements.txt", kPyMarker},
                   {"bad.py", kUsers + "users.aggregate([{\"$vectorSearch\": {}}])\ndef f(:\n    users.watch()\n"},
                   {"plain.py", "def g(:\n    return 1\n"}});
  // The rule pack lives in a separate directory, outside the scanned project, and is handed over
  // as a file URL.
  Project rules("passes parse again rules",
                {{"python.yaml", "id: \"watch\"\nenabled: \"true\"\ntype: \"pymongo.MongoClient\"\n"
                                 "member: \"watch\"\nlevel: \"INFO\"\nmessage: \"m\"\n"}});
  // The built-in rules read every file; the one rule reads bad.py alone.
  const std::vector<std::string> all = parseWarnings(scan(project.dir()).err);
  // Stops the test on a wrong count, since comparing later runs with an empty or short list would
  // prove little. The broken function of bad.py accounts for three lines, as in the Python parse
  // warning case above, which leaves two for plain.py.
  ASSERT_EQ(all.size(), 5u) << ::testing::PrintToString(all);
  const std::vector<std::string> passes = {"--vsa", "--emit-events", "--cortex", "--cortex-field="};
  std::vector<std::string> withRule = passes;
  // Puts the rule location ahead of the pass options. The directory is an absolute path that
  // brings its own leading slash, and the closing slash marks it as a directory.
  withRule.insert(withRule.begin(), "file://" + rules.dir() + "/");
  for (const std::vector<std::string>& args : {passes, withRule}) {
    const RunResult r = scan(project.dir(), args);
    std::vector<std::string> warnings = parseWarnings(r.err);
    // Compared by file and not as one sequence, because with the single rule plain.py is first
    // parsed by a pass, so its lines can land elsewhere in the output than in the run with the
    // built-in rules.
    EXPECT_EQ(linesByFile(warnings), linesByFile(all)) << r.err;
    // Every file's events are there, each tree walked whole.
    for (const char* file : {"./bad.py", "./plain.py"}) {
      const std::string event = std::string("{\"file\":\"") + file + "\",\"line\":1,\"col\":0,\"kind\":\"file\"";
      EXPECT_NE(r.out.find(event), std::string::npos) << file;
    }
  }
}

}  // namespace
}  // namespace tolvane::e2e
