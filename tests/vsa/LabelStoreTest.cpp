/*
 * Tests the store that keeps labelled vectors in a YAML file. Vectors become hexadecimal text,
 * labels are rendered and saved under a lock file, and a load gives back the readable labels, a
 * message on standard error for what it could not read and, where a save would lose content, a
 * reason to keep the file. Adding labels combines both: it loads, merges and saves, and refuses
 * when there is such a reason. The file tests run on a fixture that gives each one its own
 * temporary directory.
 */
#include "check/vsa/LabelStore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestNames.h"
#include "check/platform/Failure.h"
#include "check/vsa/Codebook.h"

namespace tolvane::check::vsa {
namespace {

namespace fs = std::filesystem;
using Label = LabelStore::Label;
using violations::Verdict;

// Each word gets fill, then the word at index gets value. The default index of -1 leaves the
// filling as it is; other indexes must be below 500.
HyperVector fromWords(std::uint64_t fill, int index = -1, std::uint64_t value = 0) {
  HyperVector::Words words;
  words.fill(fill);
  if (index >= 0) words[index] = value;
  return HyperVector(words);
}

// 500 words of 16 hexadecimal digits make 8000 characters, the length of a vector's text.
const std::string kZeros(8000, '0');

// Holds a fresh directory and the path of a label file in it, which does not exist until a test
// writes or saves it. Tests may point path elsewhere; cleaning up goes by dir.
class LabelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place with a name of its own, so it needs a writable string,
    // and pattern then holds the directory's name.
    std::string pattern = (fs::temp_directory_path() / "tolvane-labels-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    path = dir + "/tolvane.labels.json";
  }
  // The owner's rights are restored first, since entries cannot be removed from a directory
  // without write permission. Errors go into a code that is dropped, so a failed cleanup does not
  // fail the test.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, ignored);
    fs::remove_all(dir, ignored);
  }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // a load opens it. Binary mode keeps carriage returns and other bytes as given.
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The labels and what the load printed on standard error.
  LabelStore::Loaded load() {
    ::testing::internal::CaptureStderr();
    LabelStore::Loaded loaded = LabelStore::loadChecked(path);
    err = ::testing::internal::GetCapturedStderr();
    return loaded;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir;
  std::string path;
  std::string err;
};

std::string labelText(const std::string& fields) {
  return "labels:\n- verdict: UNSUPPORTED\n  sourceFile: ./a.py\n" + fields;
}

TEST(LabelStoreHex, Encoding) {
  // Word 0 comes first, with its highest digit in front, so the value 1 ends up in the sixteenth
  // character. The other 499 words fill 7984 characters.
  EXPECT_EQ(LabelStore::toHex(fromWords(0, 0, 1)), "0000000000000001" + std::string(7984, '0'));
  EXPECT_EQ(LabelStore::toHex(HyperVector::zero()), kZeros);
  EXPECT_EQ(LabelStore::toHex(fromWords(0, 499, 0xABCDEF0123456789ULL)), std::string(7984, '0') + "abcdef0123456789");
  HyperVector atom = Codebook::get(std::string("find"));
  std::string hex = LabelStore::toHex(atom);
  EXPECT_EQ(LabelStore::fromHex(hex), atom);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(LabelStore::fromHex(upper), atom);
}

TEST(LabelStoreHex, MalformedTexts) {
  struct Case {
    platform::Text text;
    std::string message;
  };
  std::string badDigit = kZeros;
  // Digit 5 of word 3. The message quotes the 16 digits of that word alone, "00000g0000000000".
  badDigit[16 * 3 + 5] = 'g';
  std::string plus = kZeros;
  // A sign at the start of word 1, which a general number parser could accept, must be refused
  // too.
  plus[16] = '+';
  for (const Case& c : {Case{std::string(7999, '0'), "vector hex must be 8000 chars, got 7999"},
                        Case{std::string(8001, '0'), "vector hex must be 8000 chars, got 8001"},
                        Case{std::string(), "vector hex must be 8000 chars, got 0"},
                        Case{std::nullopt, "vector hex must be 8000 chars, got null"},
                        Case{badDigit, "For input string: \"00000g0000000000\" under radix 16"},
                        Case{plus, "For input string: \"+000000000000000\" under radix 16"}}) {
    try {
      LabelStore::fromHex(c.text);
      ADD_FAILURE() << c.message;
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

TEST_F(LabelFile, MissingEmptyAndBlankFilesGiveNothingQuietly) {
  for (const char* text : {"", " \n\t\r\n", "labels: []\n", "# only a comment\n"}) {
    write(text);
    LabelStore::Loaded loaded = load();
    EXPECT_TRUE(loaded.labels.empty()) << text;
    // Without a reason to keep it, the file may be replaced by a save.
    EXPECT_FALSE(loaded.keepReason) << text;
    EXPECT_EQ(err, "") << text;
  }
  fs::remove(path);
  LabelStore::Loaded loaded = load();
  EXPECT_TRUE(loaded.labels.empty());
  EXPECT_FALSE(loaded.keepReason);
  EXPECT_EQ(err, "");
}

struct LoadCase {
  const char* name;
  std::string text;
  std::size_t labels;
  std::string err;   // with "P" for the path
  bool keep;         // the file must not be replaced
};

std::string loadCaseName(const LoadCase& c) { return c.name; }
// GoogleTest prints a parameter through this function; without it a failure would show the bytes
// of the object.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// A text that cannot be parsed, or whose top level is no mapping, gives a message and no labels. A
// mapping without a sequence of labels gives no message, but is kept all the same, since a save
// would drop its content. A bad entry is skipped on its own: the last case loads two labels of
// three. An unquoted vector of 8000 zeros reads as the number 0, whose text has one character,
// hence "got 1".
const LoadCase kLoadCases[] = {
    {"not yaml", "labels: [\n", 0, "[learn] could not parse labels from P: error at line 2, column 1: end of sequence flow not found\n", true},
    {"two documents", "labels: []\n---\nlabels: []\n", 0,
     "[learn] could not parse labels from P: expected a single document in the stream, but found another one\n", true},
    {"top level list", "- labels\n", 0, "[learn] could not parse labels from P: the top level is a sequence, not a mapping\n",
     true},
    {"top level scalar", "labels\n", 0, "[learn] could not parse labels from P: the top level is a scalar, not a mapping\n",
     true},
    {"map without labels", "other: 1\n", 0, "", true},
    {"labels not a sequence", "labels: {verdict: SUPPORTED}\n", 0, "", true},
    {"labels null", "labels:\n", 0, "", true},
    {"element not a map", "labels:\n- plain\n- verdict: SUPPORTED\n  line: 3\n  vector: \"" + kZeros + "\"\n", 1, "",
     true},
    {"quoted line", labelText("  line: '12'\n  vector: \"" + kZeros + "\"\n"), 0,
     "[learn] skipping malformed label entry: expected number, got 12\n", true},
    {"absent line", labelText("  vector: \"" + kZeros + "\"\n"), 0,
     "[learn] skipping malformed label entry: expected number, got null\n", true},
    {"boolean line", labelText("  line: yes\n  vector: \"" + kZeros + "\"\n"), 0,
     "[learn] skipping malformed label entry: expected number, got true\n", true},
    {"short vector", labelText("  line: 1\n  vector: \"" + std::string(7999, '0') + "\"\n"), 0,
     "[learn] skipping malformed label entry: vector hex must be 8000 chars, got 7999\n", true},
    {"long vector", labelText("  line: 1\n  vector: \"" + std::string(8001, '0') + "\"\n"), 0,
     "[learn] skipping malformed label entry: vector hex must be 8000 chars, got 8001\n", true},
    {"absent vector", labelText("  line: 1\n"), 0,
     "[learn] skipping malformed label entry: vector hex must be 8000 chars, got 0\n", true},
    {"bad digit", labelText("  line: 1\n  vector: x" + std::string(7999, '0') + "\n"), 0,
     "[learn] skipping malformed label entry: For input string: \"x000000000000000\" under radix 16\n", true},
    {"digit only vector unquoted reads as a number", labelText("  line: 1\n  vector: " + kZeros + "\n"), 0,
     "[learn] skipping malformed label entry: vector hex must be 8000 chars, got 1\n", true},
    {"bad entry among good ones",
     "labels:\n- line: 1\n  vector: \"" + kZeros + "\"\n- line: x\n- line: 2\n  vector: \"" + kZeros + "\"\n", 2,
     "[learn] skipping malformed label entry: expected number, got x\n", true},
};

class LabelLoad : public LabelFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LabelLoad, MessagesAndLabels) {
  const LoadCase& c = GetParam();
  write(c.text);
  LabelStore::Loaded loaded = load();
  EXPECT_EQ(loaded.labels.size(), c.labels);
  std::string expected = c.err;
  // The fixture's path is known at run time only, so the table holds a P for it. The search
  // includes the blank before and the colon after, and at + 1 replaces the letter alone.
  if (auto at = expected.find(" P: "); at != std::string::npos) expected.replace(at + 1, 1, path);
  EXPECT_EQ(err, expected);
  EXPECT_EQ(loaded.keepReason.has_value(), c.keep);
}

INSTANTIATE_TEST_SUITE_P(Files, LabelLoad, ::testing::ValuesIn(kLoadCases), testnames::namedAfter(kLoadCases, loadCaseName));

TEST_F(LabelFile, UnreadableFiles) {
  write("labels: []\n\xff\n");
  load();
  EXPECT_EQ(err, "[learn] could not read labels from " + path + ": malformed input: the file is not valid UTF-8\n");
  fs::remove(path);
  fs::create_directory(path);
  LabelStore::Loaded loaded = load();
  EXPECT_EQ(err, "[learn] could not read labels from " + path + ": Is a directory\n");
  EXPECT_TRUE(loaded.keepReason);
}

TEST_F(LabelFile, FieldsAsRead) {
  std::string hex = LabelStore::toHex(Codebook::get(std::string("x")));
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One line of JSON; verdict spellings; a fraction cut off; keys in any order; extra keys.
  write("{\"labels\": [{\"verdict\": \"supported\", \"sourceFile\": \"./a.py\", \"line\": 12.9, \"member\": \"find\", "
        "\"exprText\": \"c.find()\", \"vector\": \"" + upper + "\"}, {\"vector\": \"" + hex +
        "\", \"line\": -3, \"verdict\": \" SUPPORTED \", \"extra\": [1]}, {\"verdict\": \"Supported\", \"line\": "
        "4294967297, \"vector\": \"" + hex + "\", \"sourceFile\": null, \"member\": 7}, {\"verdict\": \"no\", \"line\": "
        "1e12, \"vector\": \"" + hex + "\"}, {\"verdict\": 1, \"line\": 0x10, \"vector\": \"" + hex + "\"}, {\"line\": "
        "1:30, \"vector\": \"" + hex + "\"}]}");
  LabelStore::Loaded loaded = load();
  EXPECT_EQ(err, "");
  HyperVector v = Codebook::get(std::string("x"));
  // 12.9 is cut to 12. 4294967297 is 2^32 + 1 and keeps its low 32 bits, 1, while 1e12 stops at
  // the largest 32-bit value. 0x10 reads as 16, and 1:30 is base 60: 1 * 60 + 30 = 90. Absent and
  // null texts become empty, and the member 7 becomes "7". A verdict is matched without regard to
  // case or outer blanks; "no", 1 and an absent one are UNSUPPORTED.
  EXPECT_EQ(loaded.labels, (std::vector<Label>{{Verdict::SUPPORTED, "./a.py", 12, "find", "c.find()", v},
                                               {Verdict::SUPPORTED, "", -3, "", "", v},
                                               {Verdict::SUPPORTED, "", 1, "7", "", v},
                                               {Verdict::UNSUPPORTED, "", 2147483647, "", "", v},
                                               {Verdict::UNSUPPORTED, "", 16, "", "", v},
                                               {Verdict::UNSUPPORTED, "", 90, "", "", v}}));
  EXPECT_FALSE(loaded.keepReason);
}

TEST_F(LabelFile, TruncatedFileLosesOnlyTheCutLabel) {
  HyperVector v = Codebook::get(std::string("y"));
  std::vector<Label> labels = {{Verdict::SUPPORTED, "./a.py", 1, "m", "a.m()", v},
                               {Verdict::UNSUPPORTED, "./a.py", 2, "n", "a.n()", v}};
  std::string whole = LabelStore::render(labels);
  // The vector of "y" is written without quotes, so the cut takes the final line feed and 1000
  // digits and leaves 7000. The text is still valid YAML, and just the last entry is malformed.
  write(whole.substr(0, whole.size() - 1001));
  LabelStore::Loaded loaded = load();
  EXPECT_EQ(loaded.labels, std::vector<Label>{labels[0]});
  EXPECT_EQ(err, "[learn] skipping malformed label entry: vector hex must be 8000 chars, got 7000\n");
  EXPECT_TRUE(loaded.keepReason);
}

TEST_F(LabelFile, OversizedDocumentIsRefused) {
  {
    std::ofstream out(path, std::ios::binary);
    out << "labels: []\n# ";
    // 64 blocks of 1048576 characters are 67108864, the limit itself; the 13 characters written
    // before them take the document over it.
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) out << block;
  }
  LabelStore::Loaded loaded = load();
  EXPECT_EQ(err, "[learn] could not parse labels from " + path +
                     ": the document exceeds the limit of 67108864 code points\n");
  EXPECT_TRUE(loaded.keepReason);
  // An endless file stops at the limit too.
  path = "/dev/zero";
  load();
  EXPECT_EQ(err, "[learn] could not parse labels from /dev/zero: the document exceeds the limit of 67108864 code points\n");
}

TEST_F(LabelFile, Layout) {
  std::vector<Label> labels = {{Verdict::UNSUPPORTED, "./a.py", 7, "watch", "c.watch()", fromWords(0, 0, 1)},
                               {Verdict::SUPPORTED, "./b.py", 9, "find", "c.find(\n  q)", HyperVector::zero()}};
  std::string bit0 = "0000000000000001" + std::string(7984, '0');
  // The expression with a line feed is written as a literal block: "|-" says that no line feed
  // follows its last line. The block is indented by four blanks, so the second line, with two of
  // its own, starts after six. Both vectors consist of digits alone and are therefore quoted.
  EXPECT_EQ(LabelStore::render(labels), "labels:\n"
                                        "- verdict: UNSUPPORTED\n"
                                        "  sourceFile: ./a.py\n"
                                        "  line: 7\n"
                                        "  member: watch\n"
                                        "  exprText: c.watch()\n"
                                        "  vector: \"" + bit0 + "\"\n"
                                        "- verdict: SUPPORTED\n"
                                        "  sourceFile: ./b.py\n"
                                        "  line: 9\n"
                                        "  member: find\n"
                                        "  exprText: |-\n"
                                        "    c.find(\n"
                                        "      q)\n"
                                        "  vector: \"" + kZeros + "\"\n");
}

// A YAML 1.1 reader other than ours gives these plain scalars a type of their own
// (number, value key, merge key, timestamp): they are written quoted.
TEST(LabelStoreLayout, ScalarsThatYamlTypesAreQuoted) {
  const std::string ones(8000, '1');
  const std::string text = LabelStore::render(
      {{Verdict::SUPPORTED, "2024-01-02", 1, "=", "<<", LabelStore::fromHex(ones)}});
  EXPECT_NE(text.find("  sourceFile: \"2024-01-02\"\n"), std::string::npos) << text.substr(0, 200);
  EXPECT_NE(text.find("  member: \"=\"\n"), std::string::npos);
  EXPECT_NE(text.find("  exprText: \"<<\"\n"), std::string::npos);
  EXPECT_NE(text.find("  vector: \"" + ones + "\"\n"), std::string::npos);
}

struct RoundTrip {
  const char* name;
  std::string text;
};

std::string roundTripName(const RoundTrip& c) { return c.name; }
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

// Texts that would come back changed if written carelessly: some read as a boolean, null or
// number, some begin with or hold YAML syntax, and others have line ends or blanks that folding
// would alter. The text with a NUL is built with its length, since a literal alone would stop at
// the NUL.
const RoundTrip kRoundTrips[] = {
    {"yes", "yes"}, {"tilde", "~"}, {"null word", "null"}, {"empty", ""}, {"hex number", "0x1F"},
    {"base 60", "1:30"}, {"float", "1.50"}, {"list marker", "- a"}, {"leading blank", " a"},
    {"trailing blank", "a "}, {"tab", "a\tb"}, {"crlf", "a(\r\n  b)"}, {"cr alone", "a\rb"},
    {"colon blank", "a: b"}, {"comment", "a #b"}, {"quotes", "\"a\" 'b'"}, {"backslash", "C:\\dir\\a.cs"},
    {"flow", "f({a: [1, 2]}, x)"}, {"anchor", "&a"}, {"alias", "*a"}, {"tag", "!a"}, {"block", "|a"},
    {"directive", "%a"}, {"at", "@a"}, {"backquote", "`a`"}, {"hash", "#a"}, {"question", "? a"},
    {"ends with colon", "a:"}, {"unicode", "caf\u00e9 \u2014 \u65e5\u672c"}, {"line separator", "a\u2028b"},
    {"nel", "a\u0085b"}, {"bom", "\ufeffa"}, {"del", "a\x7f"}, {"nul", std::string("a\0b", 3)},
    {"one line feed", "\n"}, {"lines", "a\nb"}, {"final line feed", "a\nb\n"}, {"two final line feeds", "a\n\n"},
    {"leading line feed", "\na"}, {"blank line inside", "a\n\nb"}, {"line of blanks", "a\n   \nb"},
    {"indented second line", "a\n    b"}, {"line with trailing blanks", "a  \nb"}, {"document marker", "---"},
    {"document end", "..."}, {"true", "True"}, {"off", "OFF"}, {"number", "12"}, {"negative", "-1"},
    {"dot inf", ".inf"}, {"merge", "<<"}, {"equals", "="}, {"path", "./src/a.py"},
};

class LabelRoundTrip : public LabelFile, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(LabelRoundTrip, SaveThenLoadGivesTheSameLabel) {
  const std::string& text = GetParam().text;
  // The text stands in three fields of the first label. A second label follows it, so a text that
  // runs on past its field would show as a damaged or missing second label.
  std::vector<Label> labels = {{Verdict::SUPPORTED, text, 3, text, text, Codebook::get(text)},
                               {Verdict::UNSUPPORTED, "./a.py", 4, "m", text, HyperVector::zero()}};
  LabelStore::save(path, labels);
  LabelStore::Loaded loaded = load();
  EXPECT_EQ(err, "");
  EXPECT_EQ(loaded.labels, labels) << read();
  EXPECT_FALSE(loaded.keepReason);
}

INSTANTIATE_TEST_SUITE_P(Texts, LabelRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         testnames::namedAfter(kRoundTrips, roundTripName));

TEST_F(LabelFile, AwkwardVectorsRoundTrip) {
  // Texts made of digits read as numbers unless quoted; so do some with an "e".
  std::vector<HyperVector> vectors = {HyperVector::zero(), fromWords(0x1111111111111111ULL),
                                      fromWords(0, 7, 0xe0ULL), fromWords(0, 0, 0x1e5ULL), fromWords(0xdeadbeefULL),
                                      fromWords(~std::uint64_t{0})};
  std::vector<Label> labels;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    labels.push_back({Verdict::UNSUPPORTED, "./a.cs", static_cast<std::int32_t>(i + 1), "m", "x.m()", vectors[i]});
  }
  LabelStore::save(path, labels);
  // Digits alone, and digits around one "e", are quoted; hexadecimal with other letters is not.
  auto entry = [](int line, const std::string& vector) {
    return "- verdict: UNSUPPORTED\n  sourceFile: ./a.cs\n  line: " + std::to_string(line) +
           "\n  member: m\n  exprText: x.m()\n  vector: " + vector + "\n";
  };
  std::string ones;
  std::string deadBeef;
  for (int i = 0; i < 500; ++i) {
    ones += "1111111111111111";
    deadBeef += "00000000deadbeef";
  }
  // Word 7 holds e0: seven words and 14 zeros come before it, and 492 words after it. In the next
  // text word 0 is 13 zeros and 1e5, with 499 words after it. Both are digits around one "e", the
  // form of a number with an exponent.
  const std::string e0 = std::string(7 * 16 + 14, '0') + "e0" + std::string(492 * 16, '0');
  const std::string e5 = std::string(13, '0') + "1e5" + std::string(499 * 16, '0');
  EXPECT_EQ(read(), "labels:\n" + entry(1, "\"" + kZeros + "\"") + entry(2, "\"" + ones + "\"") +
                        entry(3, "\"" + e0 + "\"") + entry(4, "\"" + e5 + "\"") + entry(5, deadBeef) +
                        entry(6, std::string(8000, 'f')));
  EXPECT_EQ(load().labels, labels);
  EXPECT_EQ(err, "");
}

TEST_F(LabelFile, SaveReplacesTheFileAndKeepsItsPermissions) {
  std::vector<Label> one = {{Verdict::SUPPORTED, "./a.py", 1, "m", "a.m()", HyperVector::zero()}};
  // The umask decides the rights of a new file, here 0666 without 022, which is 0644. It belongs
  // to the whole process, so the old one is put back.
  mode_t mask = ::umask(022);
  LabelStore::save(path, one);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
  ::umask(mask);
  EXPECT_EQ(read(), LabelStore::render(one));

  fs::permissions(path, fs::perms(0600));
  std::vector<Label> two = one;
  two.push_back({Verdict::UNSUPPORTED, "./b.py", 2, "n", "b.n()", HyperVector::zero()});
  LabelStore::save(path, two);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
  EXPECT_EQ(read(), LabelStore::render(two));
  // The lock file stays for the next save; no temporary file does.
  EXPECT_EQ(entries(), (std::vector<std::string>{".tolvane.labels.json.lock", "tolvane.labels.json"}));

  // Through a link the file it names is replaced and the link stays.
  fs::create_directory(dir + "/store");
  fs::rename(path, dir + "/store/labels.yaml");
  fs::create_symlink("store/labels.yaml", path);
  LabelStore::save(path, one);
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(read(), LabelStore::render(one));
  EXPECT_EQ(fs::status(dir + "/store/labels.yaml").permissions(), fs::perms(0600));
}

TEST_F(LabelFile, FailedSaveLeavesTheOldFile) {
  std::vector<Label> one = {{Verdict::SUPPORTED, "./a.py", 1, "m", "a.m()", HyperVector::zero()}};
  try {
    // The lock file is made before the store is written, so a missing directory shows up there
    // first.
    LabelStore::save(dir + "/missing/labels.json", one);
    ADD_FAILURE();
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.message(),
              "cannot create the lock file " + dir + "/missing/.labels.json.lock: No such file or directory");
  }
  LabelStore::save(path, one);
  const std::string before = read();
  // A write that the file size limit stops half-way.
  pid_t pid = fork();
  // The limit is set in a child process, because it would stay on the test process otherwise: a
  // lowered hard limit cannot be raised again without privilege.
  if (pid == 0) {
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with "File too large"
    // instead, so that save can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<Label> many(3, one[0]);
    try {
      LabelStore::save(path, many);
    } catch (const platform::Failure& failure) {
      bool expected = failure.message() && failure.message()->find("File too large") != std::string::npos;
      // _exit skips destructors and exit handlers, so the child does not run the fixture's cleanup
      // on the directory the parent still uses. It ends with 0 for the expected message, 2 for
      // another and 1 if the save went through.
      _exit(expected ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read(), before);
  EXPECT_EQ(entries(), (std::vector<std::string>{".tolvane.labels.json.lock", "tolvane.labels.json"}));

  // A store larger than a load reads is never written: the old one stays readable.
  const std::size_t each = LabelStore::render(one).size() - std::string("labels:\n").size();
  // One label takes 8095 characters here. 67108864 / 8095 rounds down to 8290, so 8291 labels are
  // over the limit, while 8290 of them with the 8 characters of the heading come to 67107558 and
  // fit.
  std::vector<Label> all(LabelStore::kMaxCodePoints / each + 1, one[0]);
  const std::size_t size = LabelStore::render(all).size();
  ASSERT_GT(size, LabelStore::kMaxCodePoints);
  try {
    LabelStore::save(path, all);
    ADD_FAILURE();
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.message(), "the store would hold " + std::to_string(size) +
                                     " code points, more than the 67108864 that a load reads");
  }
  // Compared outside EXPECT_EQ, which would print both texts on a failure, and a store written by
  // mistake would be over 64 MiB long.
  EXPECT_TRUE(read() == before);
  // One label fewer fits, and is written.
  all.pop_back();
  LabelStore::save(path, all);
  EXPECT_EQ(read().size(), LabelStore::render(all).size());
}

// The vector follows from file and line, so two labels at the same place differ in their verdict
// at most.
Label labelAt(const std::string& file, int line, Verdict verdict = Verdict::UNSUPPORTED) {
  return {verdict, file, line, "m", "x.m()", Codebook::get(file + std::to_string(line))};
}

// Adding reads the store as it is at that moment: what other runs saved stays, and an
// added label wins over a stored one at its place (file and line).
TEST_F(LabelFile, AddingKeepsWhatOthersSaved) {
  // With no file there yet the store starts empty. The result is the number of labels in the store
  // afterwards.
  EXPECT_EQ(LabelStore::addLabels(path, {labelAt("./a.cs", 1)}), 1u);
  LabelStore::save(path, {labelAt("./a.cs", 1), labelAt("./b.cs", 2), labelAt("./a.cs", 3)});
  const std::vector<Label> added = {labelAt("./a.cs", 3, Verdict::SUPPORTED), labelAt("./a.cs", 3),
                                    labelAt("./c.cs", 4)};
  EXPECT_EQ(LabelStore::addLabels(path, added), 5u);
  EXPECT_EQ(load().labels, (std::vector<Label>{labelAt("./a.cs", 1), labelAt("./b.cs", 2), added[0], added[1],
                                               added[2]}));

  // A store holding what its labels do not carry is not rewritten.
  const std::string damaged = LabelStore::render({labelAt("./a.cs", 1)}) + "- line: twelve\n";
  // "twelve" is no number, so the load skips that entry, and a save would lose it.
  write(damaged);
  try {
    LabelStore::addLabels(path, added);
    ADD_FAILURE();
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.message(), "the existing file holds 1 entry that could not be read, so it is left unchanged");
  }
  EXPECT_EQ(read(), damaged);
}

// A path that leads to a pipe or a device is neither waited on nor replaced.
TEST_F(LabelFile, PathsThatAreNoRegularFile) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  path = fifo;
  // Opening a pipe for reading normally waits for a writer, and none comes here, so the kind of
  // file has to be found out without waiting.
  LabelStore::Loaded loaded = load();
  EXPECT_EQ(err, "[learn] could not read labels from " + fifo + ": not a regular file\n");
  EXPECT_TRUE(loaded.keepReason);
  std::vector<std::string> targets = {fifo};
  // A character device of the test's own (the null device's numbers), where permitted.
  const std::string node = dir + "/node";
  // Making a device node needs privilege. Where it is refused, the test goes on with the pipe
  // alone and is marked as skipped at the end, after its checks.
  const bool haveNode = ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (haveNode) targets.push_back(node);
  for (const std::string& target : targets) {
    try {
      LabelStore::addLabels(target, {labelAt("./a.cs", 1)});
      ADD_FAILURE() << target;
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.message(), "not a regular file") << target;
    }
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  if (!haveNode) {
    // No lock file was left next to the pipe, although a save leaves one, so the refusal comes
    // before the locking.
    EXPECT_EQ(entries(), std::vector<std::string>{"fifo"});
    GTEST_SKIP() << "no device node: mknod is not permitted here";
  }
  EXPECT_TRUE(fs::is_character_file(node));
  EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "node"}));
}

}  // namespace
}  // namespace tolvane::check::vsa
