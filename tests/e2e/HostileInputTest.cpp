// Odd and hostile input through the real binary: nothing is lost without a word, nothing
// hangs. Each project is made by the test, since most of them cannot live in a checkout
// (links out of the tree, files in other encodings, unreadable files).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "HostileProject.h"
#include "Runner.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kShop = std::string(TOLVANE_SOURCE_DIR) + "/examples/shop";

std::string pomListing(const std::vector<std::string>& modules) {
  std::string out = "<project><modules>";
  for (const auto& m : modules) out += "<module>" + m + "</module>";
  return out + "</modules></project>\n";
}

std::vector<std::string> nonFindingLines(const std::string& err) {
  std::vector<std::string> rest;
  for (const auto& line : linesOf(err)) {
    if (line.find(".java [") == std::string::npos) rest.push_back(line);
  }
  return rest;
}

// ---- Build files in other encodings, or unreadable ----

std::string utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    // The one non-ASCII letter of the tests: é, U+00E9.
    char unit = c == '\x01' ? '\xE9' : c;
    out += bigEndian ? std::string{'\0', unit} : std::string{unit, '\0'};
  }
  return out;
}

struct PomCase {
  std::string name;
  std::string pom;
  std::vector<std::string> expected;  // every line but the finding lines
  int findings;
};

void PrintTo(const PomCase& c, std::ostream* os) { *os << c.name; }

const std::string kModules = "<modules><module>inventory</module></modules></project>\n";

std::vector<PomCase> pomCases() {
  const std::string skipped = "cannot read ./pom.xml " + kDash + " its modules are skipped (";
  return {
      {"latin1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<project><name>Caf\xE9</name>" + kModules,
       {"4 violation(s)"}, 4},
      {"latin1 single quotes", "<?xml version='1.0' encoding = 'latin1'?><project><name>Caf\xE9</name>" + kModules,
       {"4 violation(s)"}, 4},
      {"ascii declared", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><project>" + kModules, {"4 violation(s)"}, 4},
      {"utf8 with bom", "\xEF\xBB\xBF<project><name>Caf\xC3\xA9</name>" + kModules, {"4 violation(s)"}, 4},
      {"utf16 little endian",
       utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><project><name>Caf\x01</name>" + kModules, false),
       {"4 violation(s)"}, 4},
      {"utf16 big endian", utf16("<project><name>Caf\x01</name>" + kModules, true), {"4 violation(s)"}, 4},
      {"latin1 bytes undeclared", "<project><name>Caf\xE9</name>" + kModules,
       {skipped + "MalformedInputException: not valid UTF-8)", "0 violation(s)"}, 0},
      {"ascii declared with latin1 bytes",
       "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><project><name>Caf\xE9</name>" + kModules,
       {skipped + "MalformedInputException: not valid US-ASCII)", "0 violation(s)"}, 0},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"EBCDIC-XY\"?><project>" + kModules,
       {skipped + "UnsupportedEncodingException: EBCDIC-XY)", "0 violation(s)"}, 0},
  };
}

class PomEncodings : public ::testing::TestWithParam<PomCase> {};

TEST_P(PomEncodings, ModulesAreReadOrTheLossIsTold) {
  const PomCase& c = GetParam();
  TempDir project("pom");
  project.write("pom.xml", c.pom);
  project.write("inventory/pom.xml", "<project/>\n");
  project.write("inventory/src/main/java/StockService.java", stockService());
  RunResult r = runTolvane({}, project.str());
  EXPECT_EQ(nonFindingLines(r.err), c.expected) << r.err;
  EXPECT_EQ(r.exitCode, c.findings);
}

INSTANTIATE_TEST_SUITE_P(Hostile, PomEncodings, ::testing::ValuesIn(pomCases()),
                         [](const auto& info) { return testnames::sanitized(info.param.name); });

// A build file that stat calls regular but that cannot be read (even by root): the
// kernel refuses to read a process's memory at offset 0.
TEST(HostileInput, UnreadableBuildFilesAreToldOnce) {
  TempDir maven("unreadable-pom");
  fs::create_symlink("/proc/self/mem", maven.path / "pom.xml");
  maven.write("src/main/java/StockService.java", stockService());
  RunResult m = runTolvane({}, maven.str());
  EXPECT_EQ(nonFindingLines(m.err),
            (std::vector<std::string>{"cannot read ./pom.xml " + kDash + " its modules are skipped (FileSystemException)",
                                      "4 violation(s)"}))
      << m.err;
  EXPECT_EQ(m.exitCode, 4);

  TempDir gradle("unreadable-settings");
  gradle.write("build.gradle", "");
  fs::create_symlink("/proc/self/mem", gradle.path / "settings.gradle");
  gradle.write("settings.gradle.kts", "include(\"inventory\")\n");
  gradle.write("inventory/src/main/java/StockService.java", stockService());
  RunResult g = runTolvane({}, gradle.str());
  EXPECT_EQ(nonFindingLines(g.err),
            (std::vector<std::string>{
                "cannot read ./settings.gradle " + kDash + " its modules are skipped (FileSystemException)",
                "4 violation(s)"}))
      << g.err;
  EXPECT_EQ(g.exitCode, 4);
}

// ---- Module discovery ----

// The root lists many modules, each with a build file of its own; those listed first are
// examined last. `declaring` of them, from m0 on, declare a module "deep" each, and the
// code is in m0/deep; without one, the code is in m0's own "src".
void moduleFarm(const TempDir& project, int modules, int declaring) {
  std::vector<std::string> names;
  for (int i = 0; i < modules; ++i) {
    names.push_back("m" + std::to_string(i));
    project.write("m" + std::to_string(i) + "/pom.xml", i < declaring ? pomListing({"deep"}) : "<project/>\n");
    if (i < declaring) project.write("m" + std::to_string(i) + "/deep/src/.keep", "");
  }
  project.write("pom.xml", pomListing(names));
  project.write(declaring > 0 ? "m0/deep/src/main/java/StockService.java" : "m0/src/main/java/StockService.java",
                stockService());
}

TEST(HostileInput, ModuleDiscoveryLimitNamesWhatIsLeftOut) {
  TempDir within("modules-within");
  moduleFarm(within, 1990, 1);
  RunResult fits = runTolvane({}, within.str());
  EXPECT_EQ(nonFindingLines(fits.err), std::vector<std::string>{"4 violation(s)"}) << fits.err.substr(0, 2000);
  EXPECT_EQ(fits.exitCode, 4);

  // The root and 1999 of its modules, from the last listed down to m101, are examined: the
  // modules m100 to m0 declare are left out, the deepest listed first.
  const std::string prefix = "module discovery stops after 2000 directories " + kDash + " ";
  TempDir beyond("modules-beyond");
  moduleFarm(beyond, 2100, 1);
  RunResult cut = runTolvane({}, beyond.str());
  std::string root = fs::canonical(beyond.path).string();
  EXPECT_EQ(nonFindingLines(cut.err),
            (std::vector<std::string>{prefix + root + "/m0/deep is not scanned", "0 violation(s)"}))
      << cut.err.substr(0, 2000);
  EXPECT_EQ(cut.exitCode, 0);

  TempDir several("modules-several");
  moduleFarm(several, 2100, 3);
  RunResult more = runTolvane({}, several.str());
  root = fs::canonical(several.path).string();
  EXPECT_EQ(nonFindingLines(more.err),
            (std::vector<std::string>{prefix + root + "/m2/deep and 2 more modules are not scanned", "0 violation(s)"}))
      << more.err.substr(0, 2000);

  // Modules that declare nothing lose nothing at the limit: their own code is listed when
  // the root is examined, and no line is printed.
  TempDir whole("modules-whole");
  moduleFarm(whole, 2100, 0);
  RunResult all = runTolvane({}, whole.str());
  EXPECT_EQ(nonFindingLines(all.err), std::vector<std::string>{"4 violation(s)"}) << all.err.substr(0, 2000);
  EXPECT_EQ(all.exitCode, 4);
}

// A module that links out of the project is skipped as "../x" is, whatever else the
// project holds; one that links to a directory inside it is an ordinary module.
TEST(HostileInput, LinkedModulesAreJudgedByWhereTheyLead) {
  TempDir outside("linked-outside");
  outside.write("src/main/java/StockService.java", stockService());
  for (bool otherJava : {false, true}) {
    TempDir project(std::string("linked-") + (otherJava ? "with" : "without"));
    project.write("pom.xml", pomListing({"away", "near"}));
    fs::create_directory_symlink(outside.path, project.path / "away");
    project.write("real/src/main/java/Other.java", "class Other {}\n");
    if (otherJava) project.write("src/main/java/Plain.java", "class Plain {}\n");
    RunResult r = runTolvane({}, project.str());
    EXPECT_EQ(r.err, "0 violation(s)\n") << "other Java file: " << otherJava;
    EXPECT_EQ(r.exitCode, 0);
  }
  TempDir project("linked-inside");
  project.write("pom.xml", pomListing({"near"}));
  project.write("real/src/main/java/StockService.java", stockService());
  fs::create_directory_symlink("real", project.path / "near");
  RunResult r = runTolvane({}, project.str());
  EXPECT_EQ(nonFindingLines(r.err), std::vector<std::string>{"4 violation(s)"}) << r.err;
  EXPECT_NE(r.err.find("/near/src/main/java/StockService.java ["), std::string::npos) << r.err;
  EXPECT_EQ(r.exitCode, 4);
}

// ---- Prediction on pathological nesting ----

// Curried lambdas cost prediction far more than their size: past the parser's budget the
// file fails alone, on the scan's usual road and on the reference road alike, and the
// project's other findings stand.
class PredictionBudget : public ::testing::TestWithParam<std::string> {};

TEST_P(PredictionBudget, FailsThePathologicalFileAlone) {
  TempDir project("lambdas-" + GetParam());
  project.write("pom.xml", "<project/>\n");
  std::string lambdas = "import com.mongodb.client.MongoClient;\nclass L { Object f = ";
  for (int i = 0; i < 300; ++i) lambdas += "a -> ";
  project.write("src/main/java/L.java", lambdas + "1; }\n");
  project.write("src/main/java/StockService.java", stockService());
  std::vector<std::pair<std::string, std::string>> environment;
  if (!GetParam().empty()) environment.push_back({"TOLVANE_WORKERS", GetParam()});
  RunResult r = runTolvane({}, project.str(), environment);
  EXPECT_EQ(nonFindingLines(r.err),
            (std::vector<std::string>{"extraction failed in ./src/main/java/L.java " + kDash +
                                          " the file's remaining usages are skipped (PredictionBudgetExceeded: "
                                          "prediction took more than 1313000 steps, past the budget of a file of "
                                          "this size)",
                                      "4 violation(s)"}))
      << r.err;
  EXPECT_EQ(r.exitCode, 4);
}

INSTANTIATE_TEST_SUITE_P(Hostile, PredictionBudget, ::testing::Values("", "0"), [](const auto& info) {
  return info.param.empty() ? std::string("ScanRoad") : std::string("ReferenceRoad");
});

// ---- C# ----

// An unreadable file warns once, however many rules read it; a long line of
// constructions keeps each of its findings at its own place.
TEST(HostileInput, CSharpFilesAreReadOnceAndLongLinesKeepTheirFindings) {
  TempDir project("csharp");
  project.write("App.csproj", "<Project/>\n");
  fs::create_symlink("/proc/self/mem", project.path / "Broken.cs");
  // The unclosed constructions cost a search with the expression itself the rest of the
  // line each.
  std::string line = "using MongoDB.Driver;\nclass A { void M() { new Collation(\"de\"); ";
  for (int i = 0; i < 3000; ++i) line += "new CreateIndexOptions( ";
  line += "new CreateIndexOptions { Unique = true }; x.y(; } }\n";
  project.write("Long.cs", line);
  RunResult r = runTolvane({}, project.str());
  EXPECT_EQ(linesOf(r.err),
            (std::vector<std::string>{
                "cannot read ./Broken.cs " + kDash + " the file is skipped (IOException)",
                "dotnet.yaml:dotnet-unique-index ./Long.cs [2:72042 .. 2:72082] " + kDash +
                    " MongoDB .NET unique index options are not supported (PRD: Unique Index " + kDash +
                    " will not support) [SEVERE]",
                "dotnet.yaml:dotnet-collation ./Long.cs [2:21 .. 2:40] " + kDash +
                    " MongoDB .NET collation is not supported (PRD: Case Insensitivity/Collation " + kDash +
                    " will not support) [SEVERE]",
                "2 violation(s)"}))
      << r.err;
  EXPECT_EQ(r.exitCode, 2);
}

// ---- Rule packs that expand enormously ----

struct PackCase {
  std::string name;
  std::string gate;     // the dotnet gate file
  std::string failure;  // the end of the "scan failed" line, or empty when the pack loads
};
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

std::vector<PackCase> packCases() {
  const std::string rule = "id: r\ntype: T\nmessage: m\n";
  std::string aliases = rule + "long: &s " + std::string(1 << 20, 'A') + "\nunused: [*s";
  for (int i = 1; i < 17; ++i) aliases += ", *s";
  std::string chain = "a";
  for (int i = 1; i < 10000; ++i) chain += ".a";
  return {
      {"aliased long text", aliases + "]\n", "rule value too large: it expands to more than 16777216 bytes"},
      {"long member chain", rule + "member: " + chain + "\n",
       "rule 'r' has a member chain of 10000 segments; at most 100 are allowed"},
      {"long hexadecimal number", rule + "unused: 0x" + std::string(20000, 'F') + "\n",
       "more than 10000 characters in a base other than ten"},
      {"long decimal number", rule + "unused: 1" + std::string(999999, '7') + "\n", ""},
  };
}

class ExpandingPacks : public ::testing::TestWithParam<PackCase> {};

TEST_P(ExpandingPacks, FailTheLoadWithACauseOrLoad) {
  const PackCase& c = GetParam();
  TempDir project("packs");
  project.write("App.csproj", "<Project/>\n");
  project.write("App.cs", "class A {}\n");
  project.write("rules/dotnet.yaml", c.gate);
  RunResult r = runTolvane({"file:" + project.str() + "/rules"}, project.str());
  if (c.failure.empty()) {
    EXPECT_EQ(r.err, "0 violation(s)\n");
    EXPECT_EQ(r.exitCode, 0);
    return;
  }
  std::vector<std::string> lines = linesOf(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err.substr(0, 500);
  EXPECT_EQ(lines[0].rfind("scan failed: RuntimeException: Failed to load checks from file:" + project.str() +
                               "/rules/dotnet.yaml: ",
                           0),
            0u)
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(c.failure)) << lines[0];
  EXPECT_EQ(r.exitCode, 255);
}

INSTANTIATE_TEST_SUITE_P(Hostile, ExpandingPacks, ::testing::ValuesIn(packCases()),
                         [](const auto& info) { return testnames::sanitized(info.param.name); });

// ---- A listed file swapped for a named pipe during the scan ----

// Runs the binary on the reference road (files read one after another, as the scan
// reaches them) and, once its standard error shows `marker`, calls `swap`; returns what
// it printed there and its exit code.
RunResult runSwappingOnMarker(const std::string& directory, const std::string& marker,
                              const std::function<void()>& swap) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const std::string binary = std::string(TOLVANE_BINARY_DIR) + "/tolvane-check";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TOLVANE_WORKERS", "0", 1);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  RunResult result;
  bool swapped = false;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.err.append(buffer, static_cast<std::size_t>(n));
    if (!swapped && result.err.find(marker) != std::string::npos) {
      swap();
      swapped = true;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The module's file is regular when it is listed and a named pipe when it is read: it
// fails alone with the ordinary warning instead of blocking the scan for good. The root's
// file keeps the scan busy after its first warning (a lexer error, then enough code to
// parse for a while), which is when the module's file is swapped.
TEST(HostileInput, FileSwappedForAPipeFailsAlone) {
  TempDir project("swapped");
  project.write("pom.xml", pomListing({"m"}));
  project.write("m/pom.xml", "<project/>\n");
  std::string slow = "import com.mongodb.client.MongoClient;\nclass A {\n  int # b;\n";
  for (int i = 0; i < 20000; ++i) slow += "  int f" + std::to_string(i) + " = g(" + std::to_string(i) + ");\n";
  project.write("src/main/java/A.java", slow + "}\n");
  project.write("m/src/main/java/StockService.java", stockService());
  fs::path pipe = project.path / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::path swapped = project.path / "m/src/main/java/StockService.java";
  RunResult r = runSwappingOnMarker(project.str(), "[PARSE WARNING] ./src/main/java/A.java:3:6",
                                    [&] { fs::rename(pipe, swapped); });
  std::string absolute = fs::canonical(project.path).string() + "/m/src/main/java/StockService.java";
  EXPECT_EQ(linesOf(r.err), (std::vector<std::string>{
                                "[PARSE WARNING] ./src/main/java/A.java:3:6 token recognition error at: '#'",
                                "cannot read " + absolute + " " + kDash + " the file is skipped (IOException)",
                                "0 violation(s)"}))
      << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

// ---- Process ----

// Runs the binary with standard output and standard error on a pipe nobody reads.
int exitCodeWithClosedReader(const std::vector<std::string>& args, const std::string& directory) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  const std::string binary = std::string(TOLVANE_BINARY_DIR) + "/tolvane-check";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(HostileInput, GoneReaderLeavesTheExitCodeAlone) {
  EXPECT_EQ(exitCodeWithClosedReader({}, kShop), 10);
  EXPECT_EQ(exitCodeWithClosedReader({"file:/nonexistent"}, kShop), 255);
  EXPECT_EQ(exitCodeWithClosedReader({"--version"}, kShop), 0);
}

}  // namespace
}  // namespace tolvane::e2e
