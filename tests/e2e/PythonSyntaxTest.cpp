// The syntax of Python 3.8 to 3.14 through the real binary: a file that uses a construct
// prints no syntax line, and the driver call next to the construct is still reported.
#include <gtest/gtest.h>
#include <unistd.h>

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

const std::string kHeader =
    "from pymongo import MongoClient\n\nclient = MongoClient()\ndb = client.db\nusers = db.collection\n";

// kCases copies this string while the globals are set up. Globals of one file are initialised from
// top to bottom, so this must stay above the table.
const std::string kUse = "users.aggregate([{\"$vectorSearch\": {}}])";

// The file is the header, `before`, the driver call `use` on a line of its own and `after`.
struct SyntaxCase {
  const char* what;
  // Ends in a newline with no bracket left open, since the call is expected at column 0 of the
  // next line.
  std::string before;
  // Kept to a single line: the expected end column is worked out from its length.
  std::string use;
  std::string after;
};

// GoogleTest finds this through the parameter's namespace and shows the text in failure messages,
// without the shared header.
void PrintTo(const SyntaxCase& c, std::ostream* out) { *out << testnames::literal(c.before + c.use + c.after); }
std::string describe(const SyntaxCase& c) { return c.what; }

std::size_t lineCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class NewerPythonScan : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(NewerPythonScan, NoSyntaxLineAndTheCallIsFound) {
  const SyntaxCase& c = GetParam();
  const fs::path project = fs::temp_directory_path() /
                           ("tolvane-py-syntax-" + std::to_string(::getpid()) + "-" + testnames::sanitized(c.what));
  fs::create_directories(project);
  std::ofstream(project / "requirements.txt") << "pymongo\n";
  const std::string before = kHeader + c.before;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // binary starts. Nothing is added behind `after`, which lets a case end the file in bare blanks.
  std::ofstream(project / "app.py") << before << c.use << "\n" << c.after;
  const std::string line = std::to_string(lineCount(before) + 1);
  const std::vector<std::string> expected{
      "python.yaml:py-vector-search ./app.py [" + line + ":0 .. " + line + ":" + std::to_string(c.use.size() - 1) +
          "] — MongoDB Python Vector Search via aggregate is not supported [SEVERE]",
      "1 violation(s)"};
  // The scan's road, and the reference road.
  for (bool reference : {false, true}) {
    std::vector<std::pair<std::string, std::string>> environment;
    if (reference) environment.emplace_back("TOLVANE_WORKERS", "0");
    RunResult r = runTolvane({}, project.string(), environment);
    // The whole error output is compared, so a syntax line would be an extra element and fail.
    // EXPECT lets the test go on to remove the project.
    EXPECT_EQ(linesOf(r.err), expected) << (reference ? "reference road\n" : "scan's road\n") << r.err;
    EXPECT_EQ(r.exitCode, 1);
  }
  fs::remove_all(project);
}

const SyntaxCase kCases[] = {
    {"assignment expression", "if (n := len(users.find_one())) > 1:\n    print(n)\n", kUse, ""},
    {"positional-only parameters", "def f(a, /, b=1, *, c):\n    return lambda x, /: x\n", kUse, ""},
    {"digit separators", "limit = 1_000_000 + 0x_ff + 1_0.5e1_0\n", kUse, ""},
    {"parenthesised context managers", "with (open('a') as f,\n      open('b') as g,):\n    pass\n", kUse, ""},
    {"decorator expression", "@registry[0].hooks['x']\ndef f():\n    pass\n", kUse, ""},
    {"except star", "try:\n    pass\nexcept* (ValueError, TypeError) as group:\n    pass\n", kUse, ""},
    {"except without parentheses", "try:\n    pass\nexcept ValueError, TypeError:\n    pass\n", kUse, ""},
    {"soft keywords as names", "match = case = type = _ = 1\nobj.case(case=match, type=_)\n", kUse, ""},
    {"collection named case", "case = db.collection\n", "case.aggregate([{\"$vectorSearch\": {}}])", ""},
    {"type statement", "type Point[T: float = float] = tuple[T, T]\n", kUse, ""},
    {"type parameters", "def first[T](xs: list[T]) -> T:\n    return xs[0]\n\n\nclass Box[T, *Ts, **P]:\n    pass\n",
     kUse, ""},
    {"starred values", "def f(*a):\n    for x in *a, 1:\n        yield *a, x\n    return *a, 1\n", kUse, ""},
    {"starred subscript and annotation", "def g(*args: *Ts) -> tuple[*Ts]:\n    pass\n", kUse, ""},
    {"annotated tuple value", "pair: tuple = 1, 2\n", kUse, ""},
    {"template string", "query = t'{users}'\n", kUse, ""},
    {"last line of blanks", "def f():\n    pass\n", kUse, "    "},
};
INSTANTIATE_TEST_SUITE_P(Constructs, NewerPythonScan, ::testing::ValuesIn(kCases),
                         testnames::namedAfter(kCases, describe));

}  // namespace
}  // namespace tolvane::e2e
