// The fixture projects under tests/fixtures, scanned by the real binary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one run of the binary leaves behind. The tests expect findings, warnings and failures on
// err, so that is the text they compare. exitCode stays -1 unless the process ended by a normal
// exit.
struct ScanResult {
  std::string err;
  std::string out;
  int exitCode = -1;
};

// Binary mode keeps the bytes as the program wrote them. A file that cannot be opened adds nothing
// to the stream, so it comes back as an empty string, just like an empty file.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs tolvane-check in the directory with the given arguments.
ScanResult scanIn(const std::filesystem::path& dir, const std::string& arguments = "") {
  // The process id keeps test processes that run side by side apart, and the directory's last
  // component separates the fixtures: java-broken scanned by process 42 gets
  // tolvane-fixture-42-java-broken. Scans of one directory within a process share this path, so
  // they have to run one after the other.
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                        ("tolvane-fixture-" + std::to_string(::getpid()) + "-" +
                                         dir.filename().string());
  std::filesystem::create_directories(scratch);
  // The cd comes first because the expected findings name files relative to the scanned directory,
  // as in ./Program.cs. The redirect targets are resolved after it and so need the temporary
  // directory's full path. Arguments go in unquoted, which lets a caller pass several words but
  // leaves the quoting to the caller, as the tests with a rule URL do. Input from /dev/null keeps
  // the program from waiting on a terminal.
  const std::string command = "cd '" + dir.string() + "' && '" TOLVANE_BINARY_DIR "/tolvane-check' " + arguments +
                              " >'" + (scratch / "out").string() + "' 2>'" + (scratch / "err").string() +
                              "' </dev/null";
  int status = std::system(command.c_str());
  ScanResult run;
  // std::system returns a wait status, from which the exit code has to be unpacked. It is the
  // shell's code, which passes on that of the last command run, so a scan that exits with 7 gives
  // 7 here.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Both outputs have to be in memory before the scratch directory is removed; read afterwards,
  // they would come back empty without an error.
  run.err = slurp(scratch / "err");
  run.out = slurp(scratch / "out");
  std::filesystem::remove_all(scratch);
  return run;
}

// Runs tolvane-check in the fixture directory with the given arguments.
ScanResult scan(const std::string& fixture, const std::string& arguments = "") {
  return scanIn(std::filesystem::path(TOLVANE_TEST_DIR) / "fixtures" / fixture, arguments);
}

std::string rulesUrl(const std::string& dir) {
  return "file://" + (std::filesystem::path(TOLVANE_TEST_DIR) / "fixtures" / dir).string() + "/";
}

// The last line gets its newline too, so a comparison with this text also requires the program's
// output to end in one.
std::string lines(const std::vector<std::string>& each) {
  std::string text;
  for (const auto& line : each) text += line + "\n";
  return text;
}

TEST(FixtureScan, DotNetDriverProject) {
  ScanResult run = scan("dotnet-driver");
  EXPECT_EQ(run.err,
            lines({
                "dotnet.yaml:dotnet-unique-index ./Data/IndexSetup.cs [18:14 .. 18:54] — MongoDB .NET unique index "
                "options are not supported (PRD: Unique Index — will not support) [SEVERE]",
                // Handed to the index model it is made for.
                "dotnet.yaml:dotnet-unique-index ./Data/IndexSetup.cs [32:83 .. 32:123] — MongoDB .NET unique index "
                "options are not supported (PRD: Unique Index — will not support) [SEVERE]",
                "dotnet.yaml:dotnet-text-index ./Data/IndexSetup.cs [21:27 .. 21:51] — MongoDB .NET text indexes are "
                "not supported (PRD: Text Search — out of scope) [SEVERE]",
                "dotnet.yaml:dotnet-geo-2dsphere-index ./Data/IndexSetup.cs [23:26 .. 23:54] — MongoDB .NET "
                "Geo2DSphere indexes are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                "dotnet.yaml:dotnet-collation ./Program.cs [22:25 .. 22:44] — MongoDB .NET collation is not supported "
                "(PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                "dotnet.yaml:dotnet-ttl-index ./Data/IndexSetup.cs [19:22 .. 19:84] — MongoDB .NET TTL indexes map to "
                "at most one collection-level expiry (PRD: TTL Index — P0 up to one per collection; review) [WARNING]",
                "dotnet.yaml:dotnet-kerberos-auth ./Program.cs [25:29 .. 25:76] — Kerberos (GSSAPI) authentication is "
                "not supported (PRD: Kerberos — will not support) [SEVERE]",
                "7 violation(s)",
            }));
  EXPECT_EQ(run.out, "");
  // The exit code equals the count in the summary line. Warnings count as well: six SEVERE
  // findings and one WARNING make 7.
  EXPECT_EQ(run.exitCode, 7);
}

// Prefixes shared by the expected findings. The path constants start with a blank because they
// follow a rule's name directly: kSdk, java-geo-near and kShop join to
// java/mongodb/sdk.yaml:java-geo-near ./src/main/java/com/example/shop/.
const std::string kSdk = "java/mongodb/sdk.yaml:";
const std::string kSpring = "java/mongodb/spring.yaml:";
const std::string kShop = " ./src/main/java/com/example/shop/";
const std::string kCatalog = " ./src/main/java/com/example/catalog/";

TEST(FixtureScan, MavenProjectWithTheSyncDriver) {
  ScanResult run = scan("java-maven-sync");
  EXPECT_EQ(run.err,
            lines({
                kSdk + "java-geo-near" + kShop + "OrderService.java [32:20 .. 32:62] — Geospatial proximity queries "
                       "($near / $nearSphere) are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                kSdk + "java-unique-index" + kShop + "ProductRepository.java [37:55 .. 37:85] — MongoDB Java unique "
                       "index options are not supported (PRD: Unique Index — will not support) [SEVERE]",
                kSdk + "java-unique-index-noliteral" + kShop + "ProductRepository.java [38:55 .. 38:87] — Unique "
                       "index option is not a literal — review whether the codebase relies on uniqueness (PRD: Unique "
                       "Index — will not support) [WARNING]",
                kSdk + "java-text-index" + kShop + "ProductRepository.java [40:29 .. 40:55] — MongoDB Java text "
                       "indexes are not supported (PRD: Text Search — out of scope) [SEVERE]",
                kSdk + "java-geo-2dsphere-index" + kShop + "ProductRepository.java [41:29 .. 41:59] — MongoDB Java "
                       "2dsphere indexes are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                kSdk + "java-collation" + kShop + "ProductRepository.java [42:27 .. 42:45] — MongoDB Java collation "
                       "is not supported (PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                kSdk + "java-ttl-index-expire-after" + kShop + "ProductRepository.java [39:61 .. 39:110] — MongoDB "
                       "Java TTL index (expireAfter) should be reviewed against the PRD (P0 up to one per collection) "
                       "[WARNING]",
                kSdk + "java-session-start" + kShop + "OrderService.java [24:32 .. 24:52] — Client sessions are not "
                       "supported (PRD: Transactions) [SEVERE]",
                kSdk + "java-transaction-start" + kShop + "OrderService.java [25:8 .. 25:33] — Multi-document ACID "
                       "transactions are not supported (PRD: Transactions) [SEVERE]",
                kSdk + "java-change-stream" + kShop + "OrderService.java [33:8 .. 33:21] — Change streams are not "
                       "supported [SEVERE]",
                kSdk + "java-write-concern-majority" + kShop + "OrderService.java [18:30 .. 18:43] — Write concern "
                       "'majority' is not supported; review the durability the code relies on [WARNING]",
                kSdk + "java-read-preference-secondary" + kShop + "OrderService.java [19:32 .. 19:66] — Secondary "
                       "read preferences are not supported; reads are served by the primary [WARNING]",
                kSdk + "java-document-facet" + kShop + "ProductRepository.java [48:20 .. 48:74] — Faceted "
                       "aggregations are not supported [SEVERE]",
                "13 violation(s)",
            }));
  EXPECT_EQ(run.exitCode, 13);
}

TEST(FixtureScan, GradleProjectWithSpringData) {
  ScanResult run = scan("java-gradle-spring");
  EXPECT_EQ(run.err,
            lines({
                kSpring + "java-transactional-annotation" + kCatalog + "CatalogService.java [20:4 .. 20:5] — "
                          "Multi-document ACID transactions (@Transactional) are not supported (PRD: Transactions) "
                          "[SEVERE]",
                kSpring + "java-spring-sample-stage" + kCatalog + "CatalogService.java [30:54 .. 30:74] — The "
                          "$sample aggregation stage is not supported (PRD: Advanced Aggregation — P1) [SEVERE]",
                kSpring + "java-spring-geo-near" + kCatalog + "CatalogService.java [27:32 .. 27:68] — Geospatial "
                          "proximity queries ($near / $nearSphere) are not supported (PRD: Geo-spatial index — will "
                          "not support) [SEVERE]",
                kSpring + "java-spring-text-criteria" + kCatalog + "CatalogService.java [28:34 .. 28:66] — Text "
                          "search ($text) is not supported (PRD: Text Search — out of scope) [SEVERE]",
                kSpring + "java-spring-unique-index" + kCatalog + "Product.java [14:4 .. 14:26] — MongoDB Java unique "
                          "index options are not supported (PRD: Unique Index — will not support) [SEVERE]",
                kSpring + "java-spring-text-index" + kCatalog + "Product.java [20:4 .. 20:5] — MongoDB Java text "
                          "indexes are not supported (PRD: Text Search — out of scope) [SEVERE]",
                kSpring + "java-spring-geo-index" + kCatalog + "Product.java [23:4 .. 23:5] — MongoDB Java "
                          "geo-spatial indexes are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                kSpring + "java-spring-collation" + kCatalog + "CatalogService.java [29:44 .. 29:61] — Collation is "
                          "not supported (PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                kSpring + "java-spring-query-collation" + kCatalog + "CatalogService.java [29:22 .. 29:62] — "
                          "Collation is not supported (PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                kSpring + "java-spring-aggregation-out" + kCatalog + "ProductRepository.java [17:4 .. 17:86] — Out / "
                          "merge aggregation stages are not supported (PRD: Advanced Aggregation — P1) [SEVERE]",
                "10 violation(s)",
            }));
  EXPECT_EQ(run.exitCode, 10);
}

// A type that cannot be split is an error of the rule, not of one file, so the whole scan stops:
// exit code 255, a message that starts with "scan failed: " and no summary line.
TEST(FixtureScan, TypeOfOnlyDotsFailsTheScan) {
  ScanResult run = scan("java-maven-sync", "'" + rulesUrl("java-rule-packs/dots") + "'");
  EXPECT_EQ(run.exitCode, 255);
  // With a start position of 0, rfind can match at the very beginning alone, which makes this a
  // prefix test.
  EXPECT_EQ(run.err.rfind("scan failed: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("violation(s)"), std::string::npos) << run.err;
}

TEST(FixtureScan, SecondRuleOnABrokenFileWarnsOnce) {
  ScanResult run = scan("java-broken", "'" + rulesUrl("java-rule-packs/two-rules") + "'");
  const std::string file = " ./src/main/java/com/example/Broken.java ";
  // The text stops after the line number, so the test does not depend on the column or the wording
  // of the parser's message.
  const std::string warning = "[PARSE WARNING] ./src/main/java/com/example/Broken.java:7:";
  std::size_t first = run.err.find(warning);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(warning, first + 1), std::string::npos) << run.err;
  // Skips to the line after the warning, so the rest of the warning's own line is not compared.
  // The assertion above has made sure that first is a real position.
  std::string findings = run.err.substr(run.err.find('\n', first) + 1);
  EXPECT_EQ(findings, lines({
                          "java.yaml:filters-eq" + file + "[7:15 .. 7:42] — equality filter [WARNING]",
                          "java.yaml:filters-text" + file + "[7:44 .. 7:63] — text search [SEVERE]",
                          "2 violation(s)",
                      }));
  EXPECT_EQ(run.exitCode, 2);
}

// A file nested past the parser's depth guard fails alone: one warning for the whole
// run, however many rules reach it, and the other file's finding still counts.
TEST(FixtureScan, FileTooDeepToParseFailsAlone) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tolvane-deep-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes both streams before the scan. Without it their text could still sit
    // in the buffers, and the program would read short files. The 5000 parentheses exceed the
    // limit of 4000 named in the expected message.
    std::ofstream deep(dir / "Deep.java");
    deep << "import com.mongodb.client.MongoClient;\nclass Deep { int x = " << std::string(5000, '(') << "1"
         << std::string(5000, ')') << "; }\n";
    std::ofstream sessions(dir / "Sessions.java");
    sessions << "import com.mongodb.client.MongoClient;\n"
                "import com.mongodb.client.MongoClients;\n"
                "\n"
                "class Sessions {\n"
                "  void run() {\n"
                "    MongoClient client = MongoClients.create();\n"
                "    client.startSession();\n"
                "  }\n"
                "}\n";
  }
  ScanResult run = scanIn(dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.err, lines({
                         "extraction failed in ./Deep.java — the file's remaining usages are skipped "
                         "(StackOverflowError: Java nesting deeper than 4000 rules)",
                         kSdk + "java-session-start ./Sessions.java [7:4 .. 7:24] — Client sessions are not "
                                "supported (PRD: Transactions) [SEVERE]",
                         "1 violation(s)",
                     }));
  // The file that failed does not count as a violation, so the code comes from the one finding in
  // Sessions.java.
  EXPECT_EQ(run.exitCode, 1);
}

// A rule test that runs into the regex engine's limit ends that file's usages alone.
TEST(FixtureScan, RegexLimitInARuleTestFailsOneFile) {
  // The matching limit is hit in Runaway.java, while Plain.java is still reported by the same
  // rule. Its finding is of level INFO and still counts towards the summary and the exit code.
  ScanResult run = scan("java-regex-limit", "'" + rulesUrl("java-rule-packs/regex-limit") + "'");
  EXPECT_EQ(run.err, lines({
                         "extraction failed in ./Runaway.java — the file's remaining usages are skipped "
                         "(RegexMatchLimitException: match limit exceeded while matching the pattern "
                         "[\\s\\S]*(?:x+x+)+y[\\s\\S]*)",
                         "java.yaml:slow-eq ./Plain.java [2:25 .. 2:44] — eq with y [INFO]",
                         "1 violation(s)",
                     }));
  EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
