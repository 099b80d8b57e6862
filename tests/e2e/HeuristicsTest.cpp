/*
 * Runs the program on small projects and compares its standard output, error stream and exit code
 * with expected transcripts. The constants at the top spell out what one fixture,
 * dotnet-heuristics, yields: findings go to the error stream, while the heuristic lines and the
 * labelling dialogue go to standard output. Most tests assemble their expectation from these
 * pieces, so moving a line or column in the fixture's Orders.cs touches many of them. Within a
 * test, the label file in the project carries state from one run to the next, so the order of the
 * runs matters there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Runner.h"
#include "TempProject.h"
#include "TestNames.h"
#include "check/vsa/LabelStore.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

// The strings below are built from this one during start-up. Such constants are initialised in the
// order they stand in the file, so kDash has to stay above its users, and kEnd, kNone and kPrompt2
// above kAnswers.
const std::string kDash = "\u2014";
const std::string kFindingLine =
    "dotnet.yaml:dotnet-collation ./Orders.cs [12:25 .. 12:44] " + kDash +
    " MongoDB .NET collation is not supported (PRD: Case Insensitivity/Collation " + kDash +
    " will not support) [SEVERE]\n";
// Kept apart from the finding because errors of the dialogue are printed between the two: the
// tests of failed input and failed saves expect kFindingLine, then the error, then kCount.
const std::string kCount = "1 violation(s)\n";
const std::string kFinding = kFindingLine + kCount;

using Project = TempProject;

// Seven entries over nine lines, since the UpdateOne call at 13:12 is printed with its own line
// breaks. The two builder calls inside it, at 14:16 and 15:16, are reported again as entries of
// their own.
const std::string kVsa =
    "CURIOSITY (surprise, escalation candidate) ./Orders.cs [10:25] " + kDash + " db.GetCollection<BsonDocument>(\"orders\")\n"
    "CURIOSITY (surprise, escalation candidate) ./Orders.cs [11:12] " + kDash + " orders.InsertOne(new BsonDocument(\"sku\", \"A-1\"))\n"
    "CURIOSITY (surprise, escalation candidate) ./Orders.cs [13:12] " + kDash + " orders.UpdateOne(\n"
    "                Builders<BsonDocument>.Filter.Eq(\"sku\", \"A-1\"),\n"
    "                Builders<BsonDocument>.Update.Set(\"qty\", 2))\n"
    "CURIOSITY (surprise, escalation candidate) ./Orders.cs [14:16] " + kDash + " Builders<BsonDocument>.Filter.Eq(\"sku\", \"A-1\")\n"
    "CURIOSITY (surprise, escalation candidate) ./Orders.cs [15:16] " + kDash + " Builders<BsonDocument>.Update.Set(\"qty\", 2)\n"
    "CURIOSITY (surprise, escalation candidate) ./Orders.cs [16:31] " + kDash + " orders.Watch()\n"
    "CURIOSITY (surprise, escalation candidate) ./Orders.cs [17:35] " + kDash + " MongoDB.Bson.Decimal128\n";

TEST(Heuristics, CSharpLinesWithAndWithoutTheCodebook) {
  Project project("dotnet-heuristics");
  RunResult plain = project.run({});
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, kFinding);
  EXPECT_EQ(plain.exitCode, 1);

  // The finding's line (a construction and a Find call) prints nothing.
  RunResult vsa = project.run({"--vsa"});
  EXPECT_EQ(vsa.out, kVsa);
  EXPECT_EQ(vsa.err, kFinding);
  EXPECT_EQ(vsa.exitCode, 1);

  // Codebook members make the data calls ordinary; a use encoded like the unsupported
  // Decimal128 entry is flagged.
  RunResult prd = project.run({"--vsa", "--prd"});
  EXPECT_EQ(prd.out,
            "CURIOSITY (surprise, escalation candidate) ./Orders.cs [14:16] " + kDash +
                " Builders<BsonDocument>.Filter.Eq(\"sku\", \"A-1\")\n"
                "CURIOSITY (surprise, escalation candidate) ./Orders.cs [15:16] " + kDash +
                " Builders<BsonDocument>.Update.Set(\"qty\", 2)\n"
                "HEURISTIC (approximate, conf=0.74) ./Orders.cs [17:35] " + kDash + " MongoDB.Bson.Decimal128\n");
  EXPECT_EQ(prd.err, kFinding);
  EXPECT_EQ(prd.exitCode, 1);

  // --prd alone reads nothing and prints nothing.
  RunResult prdOnly = project.run({"--prd"});
  EXPECT_EQ(prdOnly.out, "");
  EXPECT_EQ(prdOnly.exitCode, 1);
  // Runs without --learn must leave the project as it was, with no label file added.
  EXPECT_EQ(project.names(), (std::vector<std::string>{"Orders.cs", "Shop.csproj"}));
}

TEST(Heuristics, LanguagesWithoutObservedCallsPrintNothing) {
  Project java("java-maven-sync");
  RunResult plain = java.run({});
  RunResult r = java.run({"--vsa", "--prd"});
  EXPECT_EQ(r.out, "");
  // Compared with the plain run instead of a fixed text, so the test holds whatever findings this
  // project has: the flags may add nothing to them.
  EXPECT_EQ(r.err, plain.err);
  EXPECT_EQ(r.exitCode, plain.exitCode);
  RunResult learn = java.run({"--learn"}, "u\n");
  EXPECT_EQ(learn.out, "[learn] nothing uncertain to triage " + kDash + " the codebook covers every call.\n");

  Project js("");
  js.write("package.json", "{\"name\": \"shop\"}\n");
  js.write("a.js", "const { MongoClient } = require('mongodb');\nnew MongoClient(url).db('x').collection('y').find();\n");
  r = js.run({"--vsa"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 0);

  // No detected language: no rule, so the label file is not even looked at.
  Project none("");
  none.write("notes.txt", "nothing to scan\n");
  none.write("tolvane.labels.json", "labels: [\n");
  // The label file is deliberately malformed. Had it been loaded, a parse message would stand on
  // the error stream, as the "unparsable" row of kKept shows, yet the count alone is expected. The
  // offered answer must not change the file either.
  r = none.run({"--vsa", "--learn"}, "u\n");
  EXPECT_EQ(r.out, "[learn] no rules loaded; nothing to triage.\n");
  EXPECT_EQ(r.err, "0 violation(s)\n");
  EXPECT_EQ(none.read("tolvane.labels.json"), "labels: [\n");
}

const std::string kLegend =
    "[learn] triaging 7 uncertain call(s): [u]nsupported / [s]upported / [k]ip / [q]uit (default skip).\n";
// The prompts give file and line without the column and end without a line break, so whatever the
// program prints next follows directly after "[u/s/k/q]: ".
const std::string kPrompt1 = "[1/7] SURPRISE  ./Orders.cs:10  db.GetCollection<BsonDocument>(\"orders\")\n  [u/s/k/q]: ";
const std::string kPrompt2 =
    "[2/7] SURPRISE  ./Orders.cs:11  orders.InsertOne(new BsonDocument(\"sku\", \"A-1\"))\n  [u/s/k/q]: ";

TEST(Learn, EndOfInputBeforeTheFirstAnswer) {
  Project project("dotnet-heuristics");
  RunResult r = project.run({"--learn"});
  EXPECT_EQ(r.out, kLegend + kPrompt1 + "[learn] end of input; stopping.\n[learn] no new labels.\n");
  EXPECT_EQ(r.err, kFinding);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(project.has("tolvane.labels.json"));
}

// Rows with one answer list everything printed after the first prompt. Rows with two stop at
// "[3/7]", because the transcript is matched as a prefix; their closing message is checked
// separately in the test.
struct AnswerCase {
  const char* name;
  std::string input;
  std::string after;  // what follows the first prompt
  std::string verdicts;  // of the saved labels, in order: U or S
};

std::string answerName(const AnswerCase& c) { return c.name; }
// GoogleTest finds this overload through the namespace of AnswerCase and uses it to print the
// parameter of a test.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

const std::string kEnd = "[learn] end of input; stopping.\n";
const std::string kQuit = "[learn] quit requested.\n";
const std::string kNone = "[learn] no new labels.\n";
// The first number counts labels of this dialogue, the second those in the file afterwards, so a
// fresh project gives equal numbers.
std::string saved(int added, int total) {
  return "[learn] saved " + std::to_string(added) + " new label(s); " + std::to_string(total) +
         " total in tolvane.labels.json\n";
}

// The rows fix how an answer is read: blanks around it and its case are ignored, and the first
// letter decides, so "sure" means supported. The whole word "skip" is the exception, while
// "skipped" counts as supported again. Blank, unknown or undecodable answers skip to the next
// call. A carriage return alone ends an answer, and the last one needs no line end. Nothing after
// a quit is used: the "u" behind "Quit" gives no label.
const AnswerCase kAnswers[] = {
    {"u", "u\n", kPrompt2 + kEnd + saved(1, 1), "U"},
    {"U", "U\n", kPrompt2 + kEnd + saved(1, 1), "U"},
    {"unsupported", "  unsupported \n", kPrompt2 + kEnd + saved(1, 1), "U"},
    {"s", "s\n", kPrompt2 + kEnd + saved(1, 1), "S"},
    {"S", "S\n", kPrompt2 + kEnd + saved(1, 1), "S"},
    {"sure", "sure\n", kPrompt2 + kEnd + saved(1, 1), "S"},
    {"q", "q\n", kQuit + kNone, ""},
    {"Quit", "Quit\nu\n", kQuit + kNone, ""},
    {"k", "k\n", kPrompt2 + kEnd + kNone, ""},
    {"empty", "\n", kPrompt2 + kEnd + kNone, ""},
    {"x", "x\n", kPrompt2 + kEnd + kNone, ""},
    {"bad UTF-8", "\xff\n", kPrompt2 + kEnd + kNone, ""},
    {"skip", "skip\n", kPrompt2 + kEnd + kNone, ""},
    {"SKIP with blanks", "\t SKIP \n", kPrompt2 + kEnd + kNone, ""},
    {"skipped word", "skipped\n", kPrompt2 + kEnd + saved(1, 1), "S"},
    {"crlf", "u\r\ns\r\n", kPrompt2 + "[3/7]", "US"},
    {"cr only", "u\rs\r", kPrompt2 + "[3/7]", "US"},
    {"last answer without line end", "u\ns", kPrompt2 + "[3/7]", "US"},
    {"quit after answers", "u\ns\nq\n", kPrompt2 + "[3/7]", "US"},
};

class LearnAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(LearnAnswers, Transcript) {
  const AnswerCase& c = GetParam();
  Project project("dotnet-heuristics");
  RunResult r = project.run({"--learn"}, c.input);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test. It
  // has to be an ASSERT: on shorter output the substr below would throw.
  ASSERT_EQ(r.out.rfind(kLegend + kPrompt1, 0), 0u) << r.out;
  std::string after = r.out.substr(kLegend.size() + kPrompt1.size());
  EXPECT_EQ(after.substr(0, c.after.size()), c.after) << r.out;
  EXPECT_EQ(r.err, kFinding);
  EXPECT_EQ(r.exitCode, 1);
  std::string verdicts;
  // Reads the file back through the program's own loader, so the saved verdicts are checked and
  // not just the message. In rows without a verdict nothing was saved, and load has to return an
  // empty list there.
  for (const auto& label : check::vsa::LabelStore::load(project.file("tolvane.labels.json"))) {
    verdicts += label.verdict == check::violations::Verdict::SUPPORTED ? "S" : "U";
  }
  EXPECT_EQ(verdicts, c.verdicts);
  // Two-answer rows end in different ways, by quitting or by end of input, but both must save the
  // two labels as their last message.
  if (verdicts.size() == 2) {
    EXPECT_TRUE(r.out.ends_with(saved(2, 2))) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Piped, LearnAnswers, ::testing::ValuesIn(kAnswers), testnames::namedAfter(kAnswers, answerName));

TEST(Learn, LabelFileBytesAndTheNextRuns) {
  Project project("dotnet-heuristics");
  RunResult first = project.run({"--learn"}, "u\nq\n");
  EXPECT_EQ(first.out, kLegend + kPrompt1 + kPrompt2 + kQuit + saved(1, 1));
  const std::string stored = project.read("tolvane.labels.json");
  const std::string head = "labels:\n- verdict: UNSUPPORTED\n  sourceFile: ./Orders.cs\n  line: 10\n  member: GetCollection\n"
                           "  exprText: db.GetCollection<BsonDocument>(\"orders\")\n  vector: ";
  // Stops the test on a mismatch, since the digits are cut out right behind this head.
  ASSERT_EQ(stored.substr(0, head.size()), head);
  // The call's vector (receiver db, member GetCollection, argument "orders"), worked out
  // apart from the program: the role atoms bound to the atoms of the three texts, the
  // argument's rotated by one, and their bitwise majority with the tie rule; 500 words of
  // 16 hexadecimal digits, of which these.
  const std::string hex = stored.substr(head.size());
  // 500 words of 16 digits make 8000 characters, plus the line break that ends the file. The
  // vector is therefore the last field and is written without separators.
  ASSERT_EQ(hex.size(), 500u * 16 + 1);
  EXPECT_EQ(hex.back(), '\n');
  for (const auto& [word, digits] : std::vector<std::pair<std::size_t, std::string>>{{0, "7514d5ff5d1637d5"},
                                                                                    {1, "eaaadc2e8fdeab6b"},
                                                                                    {2, "5f65df75c5d5fd4a"},
                                                                                    {250, "f977cd77d7174637"},
                                                                                    {498, "1df773147d7c6553"},
                                                                                    {499, "ff7ebeeecb7faeaf"}}) {
    // Word n starts at digit n * 16, so word 250 is read from offset 4000.
    EXPECT_EQ(hex.substr(word * 16, 16), digits) << "word " << word;
  }

  // The labelled place is not asked again; the heuristic pass of the same command uses
  // the labels from before the dialogue.
  RunResult second = project.run({"--vsa", "--learn"}, "s\n");
  const std::string flagged = "HEURISTIC (approximate, conf=1.00) ./Orders.cs [10:25] " + kDash +
                              " db.GetCollection<BsonDocument>(\"orders\")\n";
  std::string vsaLines = kVsa;
  vsaLines.replace(0, vsaLines.find('\n') + 1, flagged);
  ASSERT_EQ(second.out.rfind(vsaLines, 0), 0u) << second.out;
  EXPECT_EQ(second.out.substr(vsaLines.size()),
            "[learn] loaded 1 prior label(s) from tolvane.labels.json\n"
            "[learn] triaging 6 uncertain call(s): [u]nsupported / [s]upported / [k]ip / [q]uit (default skip).\n"
            "[1/6] SURPRISE  ./Orders.cs:11  orders.InsertOne(new BsonDocument(\"sku\", \"A-1\"))\n  [u/s/k/q]: "
            "[2/6] SURPRISE  ./Orders.cs:13  orders.UpdateOne(\n"
            "                Builders<BsonDocument>.Filter.Eq(\"sku\", \"A-1\"),\n"
            "                Builders<BsonDocument>.Update.Set(\"qty\", 2))\n  [u/s/k/q]: " +
                kEnd + "[learn] saved 1 new label(s); 2 total in tolvane.labels.json\n");
  EXPECT_EQ(second.err, kFinding);
  EXPECT_EQ(second.exitCode, 1);

  // The supported label given in that dialogue counts from the next run on.
  RunResult third = project.run({"--vsa"});
  EXPECT_EQ(third.out.find("[11:12]"), std::string::npos) << third.out;
  EXPECT_EQ(third.out.rfind("HEURISTIC (approximate, conf=0.72) ./Orders.cs [10:25] ", 0), 0u) << third.out;
}

TEST(Learn, LabelPathAsThePlatformPrintsIt) {
  Project project("dotnet-heuristics");
  fs::create_directory(project.file("store"));
  RunResult r = project.run({"--learn", "--labels", "./store//labels.yaml/"}, "u\n");
  // The doubled and the trailing slash are gone from the printed path, and the load below confirms
  // that the file really lies at store/labels.yaml.
  EXPECT_TRUE(r.out.ends_with("[learn] saved 1 new label(s); 1 total in ./store/labels.yaml\n")) << r.out;
  EXPECT_EQ(check::vsa::LabelStore::load(project.file("store/labels.yaml")).size(), 1u);
}

TEST(Learn, NothingUncertain) {
  Project project("");
  project.write("Shop.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>\n");
  project.write("Reads.cs", "using MongoDB.Driver;\n\nvar open = orders.Find(filter);\n");
  RunResult r = project.run({"--learn", "--prd"}, "u\n");
  // The codebook covers the one Find call, so no prompt appears and the waiting "u" labels
  // nothing.
  EXPECT_EQ(r.out, "[learn] nothing uncertain to triage " + kDash + " the codebook covers every call.\n");
  EXPECT_EQ(r.err, "0 violation(s)\n");
  EXPECT_FALSE(project.has("tolvane.labels.json"));
}

TEST(Learn, InputErrorStopsTheDialogue) {
  Project project("dotnet-heuristics");
  RunOptions options;
  // A directory can be opened for reading, but reading from it fails, which gives a true input
  // error instead of an end of input. Hence kEnd is absent from the expected output.
  options.input = "/";
  RunResult r = project.run({"--learn"}, "", options);
  EXPECT_EQ(r.out, kLegend + kPrompt1 + kNone);
  EXPECT_EQ(r.err, kFindingLine + "[learn] error reading input: Is a directory\n" + kCount);
  EXPECT_EQ(r.exitCode, 1);
}

TEST(Learn, FailedSavesLeaveTheOldFile) {
  Project project("dotnet-heuristics");
  project.run({"--learn"}, "u\n");
  const std::string before = project.read("tolvane.labels.json");

  // The directory cannot take the temporary file.
  ::chmod(project.path().c_str(), 0555);
  // Permission bits do not stop a privileged user, so without this option the save could succeed
  // when the tests run as root. The mode is restored right after the run, because the second half
  // needs to write here again.
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  RunResult locked = project.run({"--learn"}, "s\n", unprivileged);
  ::chmod(project.path().c_str(), 0755);
  // Output ends with the dialogue's last line: a failed save reports on the error stream and
  // prints no saved message. The exit code 1 comes from the violation anyway, so it does not tell
  // a failed save apart.
  EXPECT_TRUE(locked.out.ends_with(kEnd)) << locked.out;
  EXPECT_EQ(locked.err, kFindingLine +
                            "[learn] failed to save labels to tolvane.labels.json: cannot create the lock file "
                            "./.tolvane.labels.json.lock: Permission denied\n" + kCount);
  EXPECT_EQ(locked.exitCode, 1);
  EXPECT_EQ(project.read("tolvane.labels.json"), before);

  // The write stops half-way.
  RunOptions limited;
  // One label takes 8000 digits plus a short head and fits below this limit; the file with the
  // second label would need over 16000, so writing breaks off in between.
  limited.fileSizeLimit = 10000;
  RunResult cut = project.run({"--learn"}, "s\n", limited);
  const std::string cutStart = kFindingLine + "[learn] failed to save labels to tolvane.labels.json: cannot write " +
                               "./.tolvane.labels.json.tmp-";
  // The message is checked from both ends because the rest of the temporary file's name, after
  // "tmp-", is left open.
  EXPECT_EQ(cut.err.rfind(cutStart, 0), 0u) << cut.err;
  EXPECT_TRUE(cut.err.ends_with(": File too large\n" + kCount)) << cut.err;
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_EQ(project.read("tolvane.labels.json"), before);
  // The lock file may remain after a failed save, but the half-written temporary file must be
  // gone.
  EXPECT_EQ(project.names(), (std::vector<std::string>{".tolvane.labels.json.lock", "Orders.cs", "Shop.csproj",
                                                       "tolvane.labels.json"}));
}

// loadErr is matched as the start of what loading prints, so it can stop before the parser's own
// details; why is the reason given later, when the save is refused.
struct KeptStore {
  const char* name;
  std::string text;
  std::string loadErr;
  std::string why;
};

std::string keptName(const KeptStore& c) { return c.name; }
void PrintTo(const KeptStore& c, std::ostream* os) { *os << c.name; }

const KeptStore kKept[] = {
    {"skipped entry", "labels:\n- line: twelve\n", "[learn] skipping malformed label entry: expected number, got twelve\n",
     "the existing file holds 1 entry that could not be read"},
    {"unparsable", "labels: [\n  - {\n", "[learn] could not parse labels from tolvane.labels.json: ",
     "the existing file could not be parsed"},
    {"map without labels", "owner: me\n# keep\n", "", "the existing file holds no list of labels"},
};

class KeptStores : public ::testing::TestWithParam<KeptStore> {};

TEST_P(KeptStores, AreNeverReplaced) {
  const KeptStore& c = GetParam();
  Project project("dotnet-heuristics");
  project.write("tolvane.labels.json", c.text);
  // An unusable store does not prevent the dialogue: the answer is taken, and the refusal comes at
  // saving time. Replacing the file would lose content the loader could not take in.
  RunResult r = project.run({"--learn"}, "u\n");
  EXPECT_TRUE(r.out.ends_with(kEnd)) << r.out;
  EXPECT_EQ(r.err.rfind(kFindingLine + c.loadErr, 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with("[learn] failed to save labels to tolvane.labels.json: " + c.why +
                              ", so it is left unchanged\n" + kCount))
      << r.err;
  EXPECT_EQ(r.exitCode, 1);
  // Compares the whole text, so even the "# keep" line of the last row has to survive.
  EXPECT_EQ(project.read("tolvane.labels.json"), c.text);
}

INSTANTIATE_TEST_SUITE_P(Stores, KeptStores, ::testing::ValuesIn(kKept), testnames::namedAfter(kKept, keptName));

}  // namespace
}  // namespace tolvane::e2e
