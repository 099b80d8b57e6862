// Hostile sources through the real binary, each made at test time: module names in any
// script, sources in UTF-16, junk, deep nesting after a syntax error, generated tables,
// code with many locals or statements, and files too large to parse. Each prints what it
// must and loses nothing else; how long it takes is bench/hostile.sh's to check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "HostileProject.h"
#include "Runner.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

// One project and what the scan of it must print. The case builders below work out the expected
// lines from the same text that they write to disk or from fixed spans, and expectOutput() does
// the comparing.
struct SourceCase {
  std::string name;
  // Fills an empty project directory. Cases handed to the parameterized suite are built long
  // before their test runs, so their callables must own copies of what they write; a captured
  // reference would dangle by then.
  std::function<void(const TempDir&)> make;
  // Every line but the syntax warnings, in any order; "$ROOT" stands for the project's
  // real path.
  std::vector<std::string> lines;
  // The syntax warnings in their order, each given by how it starts.
  std::vector<std::string> warnings;
  // The number of findings, which the exit code reports up to 254. Lines about files that were
  // skipped or repaired do not add to it.
  int exitCode;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

// The search goes on after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: an empty string is found at every position, and the
// loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Splits the printed lines into syntax warnings and the rest, then holds each group to its own
// rule: the rest must match whole but in any order, the warnings in order but by their beginnings.
void expectOutput(const SourceCase& c, const TempDir& project, const RunResult& r) {
  // The temporary directory may itself be reached through a link, so the path is resolved before
  // it takes the place of "$ROOT". This needs the project to exist still when the output is
  // compared.
  const std::string root = fs::canonical(project.path).string();
  std::vector<std::string> warnings, rest;
  for (const auto& line : linesOf(r.err)) (line.starts_with("[PARSE WARNING] ") ? warnings : rest).push_back(line);
  std::vector<std::string> expected;
  for (const auto& line : c.lines) expected.push_back(replaced(line, "$ROOT", root));
  // Sorting both sides drops the order but not the count: a finding printed twice, or one missing,
  // still makes the vectors differ.
  std::sort(expected.begin(), expected.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, expected) << r.err.substr(0, 3000);
  // Must be an assertion that stops, since the loop below indexes c.warnings by the position in
  // `warnings`. It leaves this helper alone, not the calling test, and the exit code is then not
  // checked.
  ASSERT_EQ(warnings.size(), c.warnings.size()) << r.err.substr(0, 3000);
  // The order is the one in which the warnings were reported, which need not follow positions: the
  // '<-' case expects one at 5:13 before one at 4:23. Do not sort these.
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    EXPECT_TRUE(warnings[i].starts_with(c.warnings[i])) << warnings[i] << "\nshould start with\n" << c.warnings[i];
  }
  EXPECT_EQ(r.exitCode, c.exitCode);
}

// Takes `lines` by value, so the caller's vector stays as it was and the extended copy is
// returned.
std::vector<std::string> plus(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// ---- Module names ----

std::string pom(const std::string& module) {
  // The name goes in byte for byte, with no XML escaping: it must hold no markup characters, and a
  // Latin-1 byte such as E9 stays one byte, as the case with a declared encoding needs.
  return "<project><modules><module>" + module + "</module></modules></project>\n";
}

// Writes a byte order mark and then two bytes per input character, low byte first. The byte 01
// marks the place of `special`: with E9, the text "m\x01" becomes 6D 00 E9 00. `special` must be
// below 0x10000, since no surrogate pairs are made here; encoded() makes them.
std::string utf16le(const std::string& utf8Ascii, char32_t special) {
  std::string out = "\xFF\xFE";
  for (char c : utf8Ascii) {
    char32_t unit = c == '\x01' ? special : static_cast<unsigned char>(c);
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// A Maven or Gradle root whose one module, named `module` and declared by `declaration`,
// holds the inventory service.
SourceCase moduleCase(const std::string& name, const std::string& buildFile, const std::string& declaration,
                      const std::string& module) {
  // `module` names the directory in UTF-8 while `declaration` may spell the same name in another
  // encoding, so the findings appear only if the build file was decoded rightly. The captures are
  // copies because the callable outlives the arguments.
  return {name,
          [=](const TempDir& project) {
            project.write(buildFile, declaration);
            // A settings file alone is joined by an empty build.gradle, so that the Gradle root
            // has both; a Maven root needs nothing besides its pom.xml.
            if (buildFile != "pom.xml") project.write("build.gradle", "");
            project.write(module + "/src/main/java/StockService.java", stockService());
          },
          plus(stockFindings("$ROOT/" + module + "/src/main/java/StockService.java"), {"4 violation(s)"}),
          {},
          4};
}

// ---- Sources in UTF-16 ----

struct Source {
  std::string marker;  // the project's marker file and its text
  std::string markerText;
  std::string path;
  std::string text;      // as UTF-8
  std::string finding;   // the line it must print
};

const std::string kAccented = "\xC3\xA9\xF0\x9F\x98\x80";  // é and U+1F600 before each finding: 3 units, 6 bytes

// The accented text shows what a column counts. The JavaScript and TypeScript sources share their
// third line: 11 characters come before the accented text and 3 between it and the call. Counted
// in UTF-16 units the call starts at 11 + 3 + 3 = 17, counted in UTF-8 bytes at 11 + 6 + 3 = 20.
// Changing kAccented or the text before a finding moves the expected columns.
std::vector<Source> sources() {
  const std::string js = "javascript/mongodb/sdk.yaml:js-change-stream ";
  const std::string npm = "{\"dependencies\":{\"mongodb\":\"6\"}}\n";
  return {
      {"pom.xml", "<project/>\n", "src/main/java/A.java",
       "import com.mongodb.client.MongoClient;\nclass A {\n  MongoClient client;\n  void m() { String s = \"" +
           kAccented + "\"; client.startSession(); }\n}\n",
       "java/mongodb/sdk.yaml:java-session-start ./src/main/java/A.java [4:31 .. 4:51] " + kDash +
           " Client sessions are not supported (PRD: Transactions) [SEVERE]"},
      {"package.json", npm, "app.js",
       "const { MongoClient } = require('mongodb');\nconst c = new MongoClient('u');\nconst s = \"" + kAccented +
           "\"; c.db('d').collection('x').watch();\n",
       js + "./app.js [3:17 .. 3:43] " + kDash + " Change streams are not supported [SEVERE]"},
      {"requirements.txt", "pymongo\n", "app.py",
       "from pymongo import MongoClient\nclient = MongoClient('u')\ndb = client.db\nusers = db.collection\ns = \"" +
           kAccented + "\"; users.create_index('email', unique=True)\n",
       "python.yaml:py-unique-index ./app.py [5:39 .. 5:51] " + kDash +
           " MongoDB Python unique index options are not supported (PRD: Unique Index " + kDash +
           " will not support) [SEVERE]"},
      {"go.mod", "module x\n\ngo 1.20\n", "app.go",
       "package main\n\nimport (\n\t\"context\"\n\t\"go.mongodb.org/mongo-driver/mongo\"\n)\n\nfunc Search(ctx "
       "context.Context, coll *mongo.Collection) { s := \"" +
           kAccented +
           "\"; p := mongo.Pipeline{{{Key: \"$vectorSearch\", Value: 1}}}; coll.Aggregate(ctx, p); _ = s }\n",
       "go.yaml:go-vector-search ./app.go [8:128 .. 8:149] " + kDash +
           " MongoDB Go Vector Search via Aggregate is not supported [SEVERE]"},
      // Tree-sitter columns are bytes of the text as UTF-8.
      {"package.json", npm, "app.ts",
       "import { MongoClient } from 'mongodb';\nconst c = new MongoClient('u');\nconst s = \"" + kAccented +
           "\"; c.db('d').collection('x').watch();\n",
       js + "./app.ts [3:20 .. 3:53] " + kDash + " Change streams are not supported [SEVERE]"},
  };
}

// Decodes UTF-8 to code points and writes them as UTF-16 after a byte order mark. The input must
// be complete, well-formed UTF-8: nothing here checks continuation bytes or the end of the string.
std::string encoded(const std::string& utf8, bool bigEndian) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length of the sequence, and the mask on the next line keeps its
    // payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3 A9 that gives 03,
    // then (03 << 6) | 29 = E9 in hexadecimal.
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Code points past 0xFFFF take a surrogate pair. U+1F600 less 0x10000 is 0xF600: its upper ten
    // bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : units) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    // The braces build a two-character string from the bytes themselves, so a zero byte, which
    // half of every ASCII unit is, is kept and does not end the string.
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// Just the source file is in UTF-16; the marker file stays plain. Both byte orders expect the same
// finding, since a column does not depend on how the bytes were stored. The callable holds its own
// copy of `source`, which belongs to a temporary vector in sourceCases().
SourceCase utf16Case(const Source& source, bool bigEndian) {
  return {source.path + (bigEndian ? " in UTF-16 big-endian" : " in UTF-16 little-endian"),
          [=](const TempDir& project) {
            project.write(source.marker, source.markerText);
            project.write(source.path, encoded(source.text, bigEndian));
          },
          {source.finding, "1 violation(s)"},
          {},
          1};
}

// ---- Junk ----

const std::string kPythonDriver =
    "from pymongo import MongoClient\nclient = MongoClient('u')\ndb = client.db\nusers = db.collection\n"
    "users.create_index('email', unique=True)\n";
const std::string kPythonFinding = "python.yaml:py-unique-index ./app.py [5:28 .. 5:40] " + kDash +
                                   " MongoDB Python unique index options are not supported (PRD: Unique Index " +
                                   kDash + " will not support) [SEVERE]";
const std::string kGoDriver =
    "package main\n\nimport (\n\t\"context\"\n\t\"go.mongodb.org/mongo-driver/mongo\"\n)\n\nfunc Search(ctx "
    "context.Context, coll *mongo.Collection) { p := mongo.Pipeline{{{Key: \"$vectorSearch\", Value: 1}}}; "
    "coll.Aggregate(ctx, p) }\n";
const std::string kGoFinding = "go.yaml:go-vector-search ./app.go [8:116 .. 8:137] " + kDash +
                               " MongoDB Go Vector Search via Aggregate is not supported [SEVERE]";

// 30,000 control bytes, NUL to backspace over and over: one lexer error each.
std::string controlBytes() {
  // The values run from 0 to 8 and so stop short of tab and newline. The whole file is therefore a
  // single line, and the column of an error equals the byte's index.
  std::string out;
  for (int i = 0; i < 30000; ++i) out += static_cast<char>(i % 9);
  return out;
}

// The first 20 of the lexer's errors over controlBytes() in `path`, escaped.
std::vector<std::string> controlByteWarnings(const std::string& path) {
  std::vector<std::string> out;
  for (int i = 0; i < 20; ++i) {
    out.push_back("[PARSE WARNING] " + path + ":1:" + std::to_string(i) + " token recognition error at: '\\u000" +
                  std::to_string(i % 9) + "'");
  }
  return out;
}

// ---- Code that grows the work faster than the input ----

const std::string kSessionStart = "java/mongodb/sdk.yaml:java-session-start ./src/main/java/A.java [";
const std::string kTransactionStart = "java/mongodb/sdk.yaml:java-transaction-start ./src/main/java/A.java [";
const std::string kSessionText = " Client sessions are not supported (PRD: Transactions) [SEVERE]";
const std::string kTransactionText = " Multi-document ACID transactions are not supported (PRD: Transactions) [SEVERE]";

// "[L:C .. L:E]" of the call `call` on line `line` (from 1) of the text.
std::string spanOf(const std::string& text, int line, const std::string& call) {
  // Walks to the start of the line, then takes the first occurrence of `call` from there. The call
  // must be on that line: the search is not stopped at the line's end, and a missing call would
  // give a meaningless column. The caller supplies the opening bracket. For the line of method m0
  // in manyLocals(), `client.startSession()` is at column 32 and 21 characters long, which gives
  // "5:32 .. 5:52]".
  std::size_t start = 0;
  for (int l = 1; l < line; ++l) start = text.find('\n', start) + 1;
  std::size_t column = text.find(call, start) - start;
  std::string l = std::to_string(line);
  // The span ends where the call's last token, its ")", begins.
  return l + ":" + std::to_string(column) + " .. " + l + ":" + std::to_string(column + call.size() - 1) + "]";
}

// A class with `methods` one-local methods and one method of `locals` locals, each local a
// session that starts a transaction: two findings per local.
SourceCase manyLocals(int methods, int locals) {
  std::string text = "import com.mongodb.client.ClientSession;\nimport com.mongodb.client.MongoClient;\nclass A {\n"
                     "  MongoClient client;\n";
  std::vector<std::pair<int, std::string>> sessions;  // line and local name
  int line = 5;
  for (int i = 0; i < methods; ++i, ++line) {
    text += "  void m" + std::to_string(i) + "() { ClientSession s = client.startSession(); s.startTransaction(); }\n";
    sessions.emplace_back(line, "s");
  }
  text += "  void all() {\n";
  ++line;
  for (int i = 0; i < locals; ++i, ++line) {
    // Counting from 10000 gives names of equal length, s10000 to s11499 for 1500 locals, so the
    // columns are alike on all these lines.
    std::string name = "s" + std::to_string(10000 + i);
    text += "    ClientSession " + name + " = client.startSession(); " + name + ".startTransaction();\n";
    sessions.emplace_back(line, name);
  }
  text += "  }\n}\n";
  std::vector<std::string> lines;
  for (const auto& [at, name] : sessions) {
    lines.push_back(kSessionStart + spanOf(text, at, "client.startSession()") + " " + kDash + kSessionText);
    lines.push_back(kTransactionStart + spanOf(text, at, name + ".startTransaction()") + " " + kDash +
                    kTransactionText);
  }
  // Taken before the total is appended, so that the total does not count itself. With 1500
  // sessions there are 3000 findings, and the exit code stops at 254; 255 is what a failed scan
  // returns.
  int found = static_cast<int>(lines.size());
  lines.push_back(std::to_string(found) + " violation(s)");
  return {"java with " + std::to_string(methods) + " one-local methods and a method of " + std::to_string(locals) +
              " locals",
          [text](const TempDir& project) {
            project.write("pom.xml", "<project/>\n");
            project.write("src/main/java/A.java", text);
          },
          lines,
          {},
          std::min(found, 254)};
}

// A one-line int array of about `megabytes` MB between two findings.
SourceCase intArray(double megabytes) {
  std::string head = "import com.mongodb.client.ClientSession;\nimport com.mongodb.client.MongoClient;\nclass A { "
                     "MongoClient client; void m() { client.startSession(); } int[] table = {";
  std::string numbers;
  // Appends the numbers 0 to 999 over and over until the text reaches the size asked for, so it
  // may pass it by a few characters. The first number goes without a comma.
  for (int i = 0; numbers.size() < megabytes * 1e6; ++i) numbers += (i ? ", " : "") + std::to_string(i % 1000);
  std::string text = head + numbers + "}; void n() { client.startSession(); } }\n";
  // Columns count from the start of the third line, where the class begins. The first call is
  // found from the front, at column 41, and the second from the back, past the whole table: a
  // finding there shows that the scan got through the array.
  std::string lastLine = text.substr(text.find("class A"));
  std::size_t first = lastLine.find("client.startSession()"), second = lastLine.rfind("client.startSession()");
  // Adding 20 reaches the closing parenthesis of the 21-character call.
  auto span = [](std::size_t column) {
    return "3:" + std::to_string(column) + " .. 3:" + std::to_string(column + 20) + "]";
  };
  return {"java int array of " + std::to_string(static_cast<int>(megabytes)) + " MB",
          [text](const TempDir& project) {
            project.write("pom.xml", "<project/>\n");
            project.write("src/main/java/A.java", text);
          },
          {kSessionStart + span(first) + " " + kDash + kSessionText,
           kSessionStart + span(second) + " " + kDash + kSessionText, "2 violation(s)"},
          {},
          2};
}

// A Go function of `statements` assignments, each on a line of its own or all on one line
// ended by semicolons, then a finding: every statement's end is predicted over the rest
// of the block.
SourceCase goAssignments(int statements, bool oneLine) {
  std::string body = oneLine ? "\t" + repeat("a=1;", statements) + "\n" : repeat("\ta = b\n", statements);
  std::string text = "package main\n\nimport (\n\t\"context\"\n\t\"go.mongodb.org/mongo-driver/mongo\"\n)\n\n"
                     "func Search(ctx context.Context, coll *mongo.Collection) {\n\ta, b := 1, 2\n" +
                     body + "\tp := mongo.Pipeline{{{Key: \"$vectorSearch\", Value: a}}}\n\tcoll.Aggregate(ctx, p)\n}\n";
  const int line = 11 + (oneLine ? 1 : statements);
  return {"go with " + std::to_string(statements) + (oneLine ? " assignments on one line" : " assignment lines"),
          [text](const TempDir& project) {
            project.write("go.mod", "module x\n\ngo 1.20\n");
            project.write("app.go", text);
          },
          {"go.yaml:go-vector-search ./app.go [" + spanOf(text, line, "coll.Aggregate(ctx, p)") + " " + kDash +
               " MongoDB Go Vector Search via Aggregate is not supported [SEVERE]",
           "1 violation(s)"},
          {},
          1};
}

std::vector<SourceCase> sourceCases() {
  // The expected path repeats the bytes of the directory's name. The accented name is C3 A9 in one
  // case and an e followed by CC 81 in the next; a scan that turned one form into the other would
  // fail here. The Latin-1 and UTF-16 cases name the same directory as the first one.
  std::vector<SourceCase> cases = {
      moduleCase("maven module with an accented name", "pom.xml", pom("m\xC3\xA9"), "m\xC3\xA9"),
      moduleCase("maven module with a decomposed accent", "pom.xml", pom("me\xCC\x81"), "me\xCC\x81"),
      moduleCase("maven module with a blank", "pom.xml", pom("my mod"), "my mod"),
      moduleCase("maven module with a plus", "pom.xml", pom("a+b"), "a+b"),
      moduleCase("maven module in Chinese", "pom.xml", pom("\xE6\xA8\xA1\xE5\x9D\x97"), "\xE6\xA8\xA1\xE5\x9D\x97"),
      moduleCase("maven module named in latin1", "pom.xml",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + pom("m\xE9"), "m\xC3\xA9"),
      moduleCase("maven module named in UTF-16", "pom.xml", utf16le(pom("m\x01"), 0xE9), "m\xC3\xA9"),
      moduleCase("gradle module with an accented name", "settings.gradle", "include 'm\xC3\xA9'\n", "m\xC3\xA9"),
      moduleCase("gradle kts module in Chinese", "settings.gradle.kts", "include(\":\xE6\xA8\xA1\xE5\x9D\x97\")\n",
                 "\xE6\xA8\xA1\xE5\x9D\x97"),
      moduleCase("gradle module with a blank", "settings.gradle", "include 'my mod'\n", "my mod"),
  };
  for (const Source& source : sources()) {
    for (bool bigEndian : {false, true}) cases.push_back(utf16Case(source, bigEndian));
  }
  cases.push_back({"python in UTF-16 with an unpaired surrogate",
                   [](const TempDir& project) {
                     project.write("requirements.txt", "pymongo\n");
                     // Adds three little-endian units: '#', the lone low surrogate DC00 and a
                     // newline. Being in a comment, the replaced character leaves the finding
                     // above it alone. The length 6 is needed because the literal contains zero
                     // bytes and would otherwise end after the '#'.
                     project.write("app.py", encoded(kPythonDriver, false) + std::string("#\0\x00\xDC\n\0", 6));
                   },
                   {"malformed UTF-16 replaced in ./app.py " + kDash +
                        " the file is scanned with U+FFFD for the invalid byte(s)",
                    kPythonFinding, "1 violation(s)"},
                   {},
                   1});
  cases.push_back({"python junk after a finding",
                   [](const TempDir& project) {
                     project.write("requirements.txt", "pymongo\n");
                     project.write("app.py", kPythonDriver + "x lambda . : ] \"s\" ( . users x\n");
                   },
                   {kPythonFinding, "1 violation(s)"},
                   {"[PARSE WARNING] ./app.py:6:2 no viable alternative at input 'lambda'",
                    "[PARSE WARNING] ./app.py:6:9 extraneous input '.' expecting",
                    "[PARSE WARNING] ./app.py:6:13 extraneous input ']' expecting",
                    "[PARSE WARNING] ./app.py:6:21 extraneous input '.' expecting",
                    "[PARSE WARNING] ./app.py:6:29 missing ')' at 'x'"},
                   1});
  cases.push_back({"control bytes in a go file",
                   [](const TempDir& project) {
                     project.write("go.mod", "module x\n\ngo 1.20\n");
                     project.write("app.go", kGoDriver);
                     // Twenty warnings are shown and 29981 counted, 30001 in all: one more than
                     // the single lexer error for each of the 30000 bytes. The finding in app.go
                     // must stand beside them.
                     project.write("junk.go", controlBytes());
                   },
                   {kGoFinding, "1 violation(s)"},
                   plus(controlByteWarnings("./junk.go"),
                        {"[PARSE WARNING] ./junk.go: 29981 more syntax warnings not shown"}),
                   1});
  cases.push_back({"binary junk in a python file",
                   [](const TempDir& project) {
                     project.write("requirements.txt", "pymongo\n");
                     project.write("app.py", kPythonDriver);
                     // The standard fixes the sequence of this generator for a given seed, so the
                     // junk is the same on every run and platform. Even so, the expected warnings
                     // pin just the file and their number, 21, not their positions or the count in
                     // the last one.
                     std::mt19937 bytes(3);
                     std::string junk;
                     for (int i = 0; i < 200000; ++i) junk += static_cast<char>(bytes() & 0xFF);
                     project.write("junk.py", junk);
                   },
                   {"malformed UTF-8 replaced in ./junk.py " + kDash +
                        " the file is scanned with U+FFFD for the invalid byte(s)",
                    kPythonFinding, "1 violation(s)"},
                   // The first 20 warnings, then the count of the others.
                   plus(std::vector<std::string>(20, "[PARSE WARNING] ./junk.py:"),
                        {"[PARSE WARNING] ./junk.py: "}),
                   1});
  cases.push_back(
      {"javascript with 3000 '<-' after 'await User.'",
       [](const TempDir& project) {
         project.write("package.json", "{\"dependencies\":{\"mongodb\":\"6\"}}\n");
         project.write("app.js", "const { MongoClient } = require('mongodb');\nconst c = new MongoClient('u');\n"
                                 "c.db('d').collection('x').watch();\nasync function f(User) {\n  await User." +
                                     repeat("<-", 3000) + "updateOne({});\n}\n");
       },
       {"javascript/mongodb/sdk.yaml:js-change-stream ./app.js [3:0 .. 3:26] " + kDash +
            " Change streams are not supported [SEVERE]",
        "1 violation(s)"},
       plus({"[PARSE WARNING] ./app.js:5:13 no viable alternative at input 'async function f(User) {\\n  await User.<'",
             "[PARSE WARNING] ./app.js:4:23 no viable alternative at input '{'",
             "[PARSE WARNING] ./app.js:5:13 no viable alternative at input '.<'",
             "[PARSE WARNING] ./app.js:5:13 mismatched input '<' expecting"},
            [] {
              std::vector<std::string> extraneous;
              // Columns 17 to 47 in steps of two make 16 warnings. With the four given above that
              // is 20, after which the remaining 2983 are told in one line.
              for (int column = 17; column <= 47; column += 2) {
                extraneous.push_back("[PARSE WARNING] ./app.js:5:" + std::to_string(column) +
                                     " extraneous input '<' expecting");
              }
              extraneous.push_back("[PARSE WARNING] ./app.js: 2983 more syntax warnings not shown");
              return extraneous;
            }()),
       1});
  // The two calls produce equal numbers of findings, 3000, from opposite shapes: many small scopes
  // here, one scope with many locals in the next.
  cases.push_back(manyLocals(1500, 0));
  cases.push_back(manyLocals(0, 1500));
  cases.push_back(intArray(2));
  cases.push_back(goAssignments(20000, false));
  cases.push_back(goAssignments(50000, true));
  return cases;
}

class HostileSources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(HostileSources, PrintWhatTheyMust) {
  const SourceCase& c = GetParam();
  TempDir project("sources-" + testnames::sanitized(c.name, 40));
  // The project must be complete before the binary runs, and `project` must outlive the
  // comparison, since its destructor removes the directory that expectOutput() resolves.
  c.make(project);
  expectOutput(c, project, runTolvane({}, project.str()));
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique, so two cases must not have names that become equal once sanitized.
INSTANTIATE_TEST_SUITE_P(Hostile, HostileSources, ::testing::ValuesIn(sourceCases()),
                         [](const auto& info) { return testnames::sanitized(info.param.name); });

// ---- Files too large to parse ----

// About 7.5 MB of small functions: more than a parse may build, so the file fails alone and
// the small file's finding stands. Run one after another: each takes a gigabyte on its way
// to the bound.
TEST(HostileSources, FileTooLargeToParseFailsAlone) {
  // Puts the running index in place of every '#', in the name and in the body, so no two functions
  // share a name: the Go format starts with "func f0(a int) int { return a + 0 }". It stops at the
  // first function that brings the text to 7.5 million bytes.
  auto functions = [](const std::string& format) {
    std::string out;
    for (int i = 0; out.size() < 7'500'000; ++i) out += replaced(format, "#", std::to_string(i));
    return out;
  };
  const std::string tooLarge = " " + kDash +
                               " the file's remaining usages are skipped (ParseMemoryExceeded: the parse of this "
                               "file takes more than 1024 MB, past the bound of one file)";
  // These callables may capture by reference, unlike those of sourceCases(), because they run in
  // the loop below while `functions` is still in scope. The large files are built there too, one
  // per case, when make() is called.
  const std::vector<SourceCase> cases = {
      {"go",
       [&](const TempDir& project) {
         project.write("go.mod", "module x\n\ngo 1.20\n");
         project.write("app.go", kGoDriver);
         project.write("big.go", "package main\n\n" + functions("func f#(a int) int { return a + # }\n"));
       },
       {"extraction failed in ./big.go" + tooLarge, kGoFinding, "1 violation(s)"},
       {},
       1},
      {"python",
       [&](const TempDir& project) {
         project.write("requirements.txt", "pymongo\n");
         project.write("app.py", kPythonDriver);
         project.write("big.py", "import pymongo\n" + functions("def f#(a):\n    return a + #\n"));
       },
       {"extraction failed in ./big.py" + tooLarge, kPythonFinding, "1 violation(s)"},
       {},
       1},
      {"javascript",
       [&](const TempDir& project) {
         project.write("package.json", "{\"dependencies\":{\"mongodb\":\"6\"}}\n");
         project.write("app.js", "const { MongoClient } = require('mongodb');\nconst c = new MongoClient('u');\n"
                                 "c.db('d').collection('x').watch();\n");
         project.write("big.js", "const { MongoClient } = require('mongodb');\n" +
                                     functions("function f#(a) { return a + #; }\n"));
       },
       {"extraction failed in ./big.js" + tooLarge,
        "javascript/mongodb/sdk.yaml:js-change-stream ./app.js [3:0 .. 3:26] " + kDash +
            " Change streams are not supported [SEVERE]",
        "1 violation(s)"},
       {},
       1},
  };
  for (const SourceCase& c : cases) {
    // The three cases fail on the same lines of expectOutput(), so the trace is what tells which
    // language a failure belongs to.
    SCOPED_TRACE(c.name);
    // Made inside the loop, so that each project with its large file is removed before the next
    // one is written.
    TempDir project("too-large-" + c.name);
    c.make(project);
    expectOutput(c, project, runTolvane({}, project.str()));
  }
}

}  // namespace
}  // namespace tolvane::e2e
