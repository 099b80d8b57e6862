// The Go and Python packs on fixture projects through the real binary: exact finding
// lines, in order, the count and the exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"
#include "StubServer.h"

namespace tolvane::e2e {
namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";
const std::string kExpected = std::string(TOLVANE_TEST_DIR) + "/e2e/expected/";

std::vector<std::string> expectedLines(const std::vector<std::string>& findings) {
  std::vector<std::string> lines = findings;
  lines.push_back(std::to_string(findings.size()) + " violation(s)");
  return lines;
}

// Every enabled go.yaml rule on driver code as its documentation writes it. Not reported:
// the patterns in a comment and a string, the import lines, SetUnique(true) for the
// no-literal rule, "2d" inside "2dsphere", the keyed elements nested in a reported one, and
// an aggregation without a $vectorSearch stage.
TEST(GoPacks, DriverModule) {
  RunResult r = runTolvane({}, kFixtures + "go-driver");
  const std::string unique = " (PRD: Unique Index — will not support)";
  const std::string encryption =
      " — Client-side field-level/queryable encryption is not supported (PRD: Field level queryable encryption — "
      "never) [SEVERE]";
  EXPECT_EQ(linesOf(r.err),
            expectedLines({
                "go.yaml:go-vector-search ./store/search.go [14:8 .. 14:36] — MongoDB Go Vector Search via "
                "Aggregate is not supported [SEVERE]",
                "go.yaml:go-unique-index ./store/indexes.go [17:52 .. 17:82] — MongoDB Go unique index options "
                "are not supported" + unique + " [SEVERE]",
                "go.yaml:go-unique-index-noliteral ./store/indexes.go [18:53 .. 18:85] — Unique index option is "
                "not a literal — review whether the repo relies on uniqueness" + unique + " [WARNING]",
                "go.yaml:go-text-index ./store/indexes.go [19:2 .. 19:46] — MongoDB Go text index keys are not "
                "supported (PRD: Text Search — out of scope) [SEVERE]",
                "go.yaml:go-ttl-index ./store/indexes.go [20:56 .. 20:98] — MongoDB Go TTL indexes map to at most "
                "one collection-level expiry (PRD: TTL Index — P0 up to one per collection; review) [WARNING]",
                "go.yaml:go-collation ./store/indexes.go [21:51 .. 21:112] — MongoDB Go collation is not supported "
                "(PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                "go.yaml:go-geo-2dsphere-index ./store/indexes.go [22:2 .. 22:53] — MongoDB Go 2dsphere indexes "
                "are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                "go.yaml:go-geo-2d-index ./store/indexes.go [23:2 .. 23:43] — MongoDB Go 2d indexes are not "
                "supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                "go.yaml:go-collection-validator ./store/security.go [21:46 .. 21:95] — Schema enforcement "
                "(collection validators) is not supported (PRD: Schema enforcement/validation — no equivalent) "
                "[SEVERE]",
                "go.yaml:go-kerberos-auth ./store/security.go [12:32 .. 12:47] — Kerberos (GSSAPI) authentication "
                "is not supported (PRD: Kerberos — will not support) [SEVERE]",
                "go.yaml:go-oidc-auth ./store/security.go [13:28 .. 13:43] — OpenID Connect (MONGODB-OIDC) "
                "authentication is not supported (PRD: Open ID Connect — will not support) [SEVERE]",
                "go.yaml:go-auto-encryption ./store/security.go [15:9 .. 15:86]" + encryption,
                "go.yaml:go-client-encryption ./store/security.go [28:10 .. 28:103]" + encryption,
            }))
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 13);
}

// CRUD calls and an ordinary index only.
TEST(GoPacks, SupportedOnlyModule) {
  RunResult r = runTolvane({}, kFixtures + "go-supported");
  EXPECT_EQ(linesOf(r.err), std::vector<std::string>{"0 violation(s)"}) << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

// Every enabled python.yaml rule on PyMongo code as its documentation writes it, the
// collection reached through the member chain client.db then db.collection. Not reported:
// the pattern in a comment, a string and a triple-quoted string, the import lines,
// GEOSPHERE_2D, and plain.py, which lacks the file gate. A line whose first "unique=True"
// is a string is reported at its second.
TEST(PythonPacks, DriverProject) {
  RunResult r = runTolvane({}, kFixtures + "python-driver");
  const std::string unique = " — MongoDB Python unique index options are not supported (PRD: Unique Index — will not "
                             "support) [SEVERE]";
  const std::string text = " — MongoDB Python text indexes are not supported (PRD: Text Search — out of scope) [SEVERE]";
  const std::string schema =
      " — Schema enforcement ($jsonSchema validators) is not supported (PRD: Schema enforcement/validation — no "
      "equivalent) [SEVERE]";
  const std::string kerberos = " — Kerberos (GSSAPI) authentication is not supported (PRD: Kerberos — will not "
                               "support) [SEVERE]";
  const std::string oidc = " — OpenID Connect (MONGODB-OIDC) authentication is not supported (PRD: Open ID Connect "
                           "— will not support) [SEVERE]";
  const std::string encryption =
      " — Client-side field-level/queryable encryption is not supported (PRD: Field level queryable encryption — "
      "never) [SEVERE]";
  EXPECT_EQ(linesOf(r.err),
            expectedLines({
                "python.yaml:py-vector-search ./app/store.py [24:11 .. 24:104] — MongoDB Python Vector Search via "
                "aggregate is not supported [SEVERE]",
                "python.yaml:py-unique-index ./app/store.py [10:43 .. 10:55]" + unique,
                "python.yaml:py-unique-index ./app/store.py [20:48 .. 20:60]" + unique,
                "python.yaml:py-text-index-double-quote ./app/store.py [11:27 .. 11:37]" + text,
                "python.yaml:py-text-index-single-quote ./app/store.py [12:26 .. 12:36]" + text,
                "python.yaml:py-ttl-index ./app/store.py [13:32 .. 13:56] — MongoDB Python TTL indexes map to at "
                "most one collection-level expiry (PRD: TTL Index — P0 up to one per collection; review) [WARNING]",
                "python.yaml:py-collation ./app/store.py [14:27 .. 14:72] — MongoDB Python collation is not "
                "supported (PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                "python.yaml:py-geo-2dsphere-index ./app/store.py [15:33 .. 15:45] — MongoDB Python geo-spatial "
                "indexes are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                "python.yaml:py-json-schema-validator ./app/security.py [11:52 .. 11:90]" + schema,
                "python.yaml:py-json-schema-validator-double ./app/security.py [12:50 .. 12:88]" + schema,
                "python.yaml:py-kerberos-auth ./app/security.py [5:42 .. 5:65]" + kerberos,
                "python.yaml:py-kerberos-auth-double ./app/security.py [6:49 .. 6:72]" + kerberos,
                "python.yaml:py-oidc-auth ./app/security.py [7:38 .. 7:67]" + oidc,
                "python.yaml:py-oidc-auth-double ./app/security.py [8:45 .. 8:74]" + oidc,
                "python.yaml:py-auto-encryption ./app/security.py [9:7 .. 9:70]" + encryption,
                "python.yaml:py-client-encryption ./app/security.py [10:13 .. 10:90]" + encryption,
            }))
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 16);
}

// CRUD calls and an ordinary index on a captured collection.
TEST(PythonPacks, SupportedOnlyProject) {
  RunResult r = runTolvane({}, kFixtures + "python-supported");
  EXPECT_EQ(linesOf(r.err), std::vector<std::string>{"0 violation(s)"}) << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

// The heuristic pass reads the observed calls: a chain's calls share one line, column and
// text, so a chain of two calls off every finding line prints twice; calls on finding
// lines print nothing. An aggregation without a $vectorSearch stage is no finding and
// prints as a curiosity.
TEST(GoPythonPasses, HeuristicLines) {
  const std::string curiosity = "CURIOSITY (surprise, escalation candidate) ";
  RunResult go = runTolvane({"--vsa"}, kFixtures + "go-driver");
  const std::string events = "./store/search.go [18:11] — client.Database(\"shop\").Collection(\"events\")\n";
  const std::string vault =
      "./store/security.go [24:48] — options.ClientEncryption().SetKeyVaultNamespace(\"keys.vault\")\n";
  const std::string users = "./store/indexes.go [15:10] — client.Database(\"shop\").Collection(\"users\")\n";
  const std::string many = "./store/indexes.go [25:11] — users.Indexes().CreateMany(ctx,models)\n";
  EXPECT_EQ(linesByFile(go.out), linesByFile(curiosity + events + curiosity + events + curiosity +
                        "./store/search.go [19:8] — events.Aggregate(ctx,mongo.Pipeline{})\n" + curiosity +
                        "./store/security.go [16:8] — mongo.Connect(ctx,opts)\n" + curiosity +
                        "./store/security.go [24:12] — mongo.NewClientEncryption(keyVault,options.ClientEncryption()."
                        "SetKeyVaultNamespace(\"keys.vault\"))\n" +
                        curiosity + vault + curiosity + vault + curiosity + users + curiosity + users + curiosity +
                        many + curiosity + many));
  EXPECT_EQ(go.exitCode, 13);
  // The codebook makes Connect, NewClientEncryption, the aggregation and the first call of
  // three chains ordinary.
  RunResult goPrd = runTolvane({"--vsa", "--prd"}, kFixtures + "go-driver");
  EXPECT_EQ(linesByFile(goPrd.out),
            linesByFile(curiosity + events + curiosity + vault + curiosity + users + curiosity + many + curiosity + many));
  EXPECT_EQ(goPrd.exitCode, 13);

  RunResult py = runTolvane({"--vsa"}, kFixtures + "python-driver");
  EXPECT_EQ(py.out, curiosity + "./app/plain.py [3:4] — coll.create_index(\"email\",unique=True)\n");
  EXPECT_EQ(py.exitCode, 16);
  RunResult pyPrd = runTolvane({"--vsa", "--prd"}, kFixtures + "python-driver");
  EXPECT_EQ(pyPrd.out, "");
  EXPECT_EQ(pyPrd.exitCode, 16);
}

// The event stream byte for byte: positions, kinds, salience, node texts with a tab, a
// quote, U+0001 and a letter above ASCII, one embedding request per file.
TEST(GoPythonPasses, EventStreams) {
  const std::vector<std::pair<std::string, int>> projects = {{"go-events", 6}, {"python-events", 5}};
  for (const auto& [project, events] : projects) {
    std::string rows;
    for (int i = 0; i < events; ++i) rows += std::string(i ? "," : "") + "[0.5]";
    tolvane::testing::StubServer server({{200, "{\"embeddings\":[" + rows + "]}"}});
    RunResult r = runTolvane({"--emit-events", "--embed", "ollama", "--embed-url", server.url()}, kFixtures + project);
    EXPECT_EQ(r.out, readFile(kExpected + project + ".jsonl")) << project;
    EXPECT_EQ(r.err, "0 violation(s)\n") << project;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(server.requests().size(), 1u) << project;
  }
}

// A copy of a fixture project in a directory of its own, removed at the end.
class ProjectCopy {
 public:
  explicit ProjectCopy(const std::string& fixture)
      : root_(std::filesystem::temp_directory_path() / ("gopy-" + fixture + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::copy(kFixtures + fixture, root_, std::filesystem::copy_options::recursive);
  }
  ~ProjectCopy() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  std::string dir() const { return root_.string(); }
  std::filesystem::path path(const std::string& name) const { return root_ / name; }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(root_ / name, std::ios::binary) << content;
  }

 private:
  std::filesystem::path root_;
};

// The finding lines of a run without the count line.
std::vector<std::string> findingsOf(const RunResult& r) {
  std::vector<std::string> lines = linesOf(r.err);
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// Each enabled rule of the two packs, turned off, takes away exactly the findings of the
// construct its id names (a capture rule those that read what it captures) and nothing else.
TEST(GoPythonPacks, EachAuthoredRuleFiresOnlyOnItsConstruct) {
  struct Pack {
    const char* file;
    const char* project;
    std::vector<std::pair<std::string, std::string>> rules;  // id, the id of the findings it leads to
  };
  const std::vector<Pack> packs = {
      {"go.yaml",
       "go-driver",
       {{"go-vector-search", "go-vector-search"},
        {"go-unique-index", "go-unique-index"},
        {"go-unique-index-noliteral", "go-unique-index-noliteral"},
        {"go-text-index", "go-text-index"},
        {"go-ttl-index", "go-ttl-index"},
        {"go-collation", "go-collation"},
        {"go-geo-2dsphere-index", "go-geo-2dsphere-index"},
        {"go-geo-2d-index", "go-geo-2d-index"},
        {"go-collection-validator", "go-collection-validator"},
        {"go-kerberos-auth", "go-kerberos-auth"},
        {"go-oidc-auth", "go-oidc-auth"},
        {"go-auto-encryption", "go-auto-encryption"},
        {"go-client-encryption", "go-client-encryption"}}},
      {"python.yaml",
       "python-driver",
       {{"py-collection-capture", "py-vector-search"},
        {"py-vector-search", "py-vector-search"},
        {"py-unique-index", "py-unique-index"},
        {"py-text-index-double-quote", "py-text-index-double-quote"},
        {"py-text-index-single-quote", "py-text-index-single-quote"},
        {"py-ttl-index", "py-ttl-index"},
        {"py-collation", "py-collation"},
        {"py-geo-2dsphere-index", "py-geo-2dsphere-index"},
        {"py-json-schema-validator", "py-json-schema-validator"},
        {"py-json-schema-validator-double", "py-json-schema-validator-double"},
        {"py-kerberos-auth", "py-kerberos-auth"},
        {"py-kerberos-auth-double", "py-kerberos-auth-double"},
        {"py-oidc-auth", "py-oidc-auth"},
        {"py-oidc-auth-double", "py-oidc-auth-double"},
        {"py-auto-encryption", "py-auto-encryption"},
        {"py-client-encryption", "py-client-encryption"}}},
  };
  const std::filesystem::path resources = std::filesystem::path(TOLVANE_SOURCE_DIR) / "resources";
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("gopy-proofs-" + std::to_string(getpid()));
  std::filesystem::remove_all(base);
  struct Run {
    std::string id;
    std::vector<std::string> kept;
    std::future<RunResult> result;
  };
  std::vector<Run> runs;
  for (const Pack& pack : packs) {
    const std::string gate = readFile((resources / pack.file).string());
    const std::vector<std::string> all = findingsOf(runTolvane({}, kFixtures + pack.project));
    for (const auto& [id, leadsTo] : pack.rules) {
      std::vector<std::string> kept;
      for (const std::string& line : all) {
        if (line.find(":" + leadsTo + " ") == std::string::npos) kept.push_back(line);
      }
      EXPECT_LT(kept.size(), all.size()) << id;
      // Rules without an enabled key are on by default.
      std::string off = gate;
      const std::string idLine = "id: \"" + id + "\"\n";
      const std::string on = idLine + "enabled: \"true\"\n";
      std::size_t at = off.find(on);
      const std::size_t length = at == std::string::npos ? idLine.size() : on.size();
      if (at == std::string::npos) at = off.find(idLine);
      ASSERT_NE(at, std::string::npos) << id;
      off.replace(at, length, idLine + "enabled: \"false\"\n");
      const std::filesystem::path rules = base / id;
      std::filesystem::create_directories(rules);
      std::ofstream(rules / pack.file) << off;
      // The runs of one batch go side by side.
      if (runs.size() % 4 == 0) {
        for (Run& run : runs) run.result.wait();
      }
      runs.push_back({id, std::move(kept),
                      std::async(std::launch::async, runTolvane, std::vector<std::string>{"file://" + rules.string() + "/"},
                                 kFixtures + pack.project, std::vector<std::pair<std::string, std::string>>{})});
    }
  }
  for (Run& run : runs) EXPECT_EQ(findingsOf(run.result.get()), run.kept) << run.id;
  std::filesystem::remove_all(base);
}

std::string rulesUrl(const std::string& dir) { return "file://" + kFixtures + "gopy-rule-packs/" + dir + "/"; }

TEST(GoPythonPacks, TypeWithoutANameFailsTheScan) {
  RunResult go = runTolvane({rulesUrl("slashes")}, kFixtures + "go-driver");
  EXPECT_EQ(go.err, "scan failed: IllegalArgumentException: rule type \"///\" names no Go type\n");
  EXPECT_EQ(go.exitCode, 255);
  RunResult py = runTolvane({rulesUrl("dots")}, kFixtures + "python-driver");
  EXPECT_EQ(py.err, "scan failed: IllegalArgumentException: rule type \"...\" names no Python type\n");
  EXPECT_EQ(py.exitCode, 255);
}

// A file nested past the parser's guard fails alone, with one warning for all the rules and
// the passes' roads; the other files' findings are printed.
TEST(GoPythonPacks, FileNestedTooDeepFailsAlone) {
  const std::string nested(20000, '(');
  const std::string closed(20000, ')');
  ProjectCopy go("go-driver");
  go.write("store/deep.go", "package store\n\nvar Deep = " + nested + "Collection" + closed + "\n");
  const std::vector<std::string> passes = {"--vsa", "--emit-events"};
  const RunResult plainGo = runTolvane(passes, kFixtures + "go-driver");
  RunResult r = runTolvane(passes, go.dir());
  // The copy lists its files in its own file system's order.
  EXPECT_EQ(linesByFile(r.err), linesByFile("extraction failed in ./store/deep.go — the file's remaining usages are "
                                            "skipped (StackOverflowError: Go nesting deeper than 4000 rules)\n" +
                                            plainGo.err));
  EXPECT_EQ(linesByFile(r.out), linesByFile(plainGo.out));
  EXPECT_EQ(r.exitCode, plainGo.exitCode);

  ProjectCopy py("python-driver");
  py.write("app/deep.py", "import pymongo\nx = " + nested + "1" + closed + "\n");
  const RunResult plainPy = runTolvane(passes, kFixtures + "python-driver");
  r = runTolvane(passes, py.dir());
  EXPECT_EQ(linesByFile(r.err), linesByFile("extraction failed in ./app/deep.py — the file's remaining usages are "
                                            "skipped (StackOverflowError: Python nesting deeper than 4000 rules)\n" +
                                            plainPy.err));
  EXPECT_EQ(linesByFile(r.out), linesByFile(plainPy.out));
  EXPECT_EQ(r.exitCode, plainPy.exitCode);
}

// An unreadable file warns once for the whole run, whatever the rules and passes that
// reach it, and gives nothing.
TEST(GoPythonPacks, UnreadableFileWarnsOnceForTheRun) {
  for (const auto& [fixture, file] : std::vector<std::pair<std::string, std::string>>{
           {"go-driver", "store/locked.go"}, {"python-driver", "app/locked.py"}}) {
    ProjectCopy project(fixture);
    project.write(file, "");
    std::filesystem::permissions(project.path(file), std::filesystem::perms::none);
    const RunResult plain = runTolvane({"--vsa", "--emit-events"}, kFixtures + fixture);
    RunOptions options;
    options.unprivileged = true;
    std::filesystem::permissions(project.dir(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project.dir())) {
      if (entry.path() != project.path(file)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::others_read |
                                                        std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
      }
    }
    RunResult r = runTolvaneWith({"--vsa", "--emit-events"}, project.dir(), options);
    // The copy lists its files in its own file system's order.
    EXPECT_EQ(linesByFile(r.err),
              linesByFile("cannot read ./" + file + " — the file is skipped (AccessDeniedException)\n" + plain.err))
        << fixture;
    EXPECT_EQ(linesByFile(r.out), linesByFile(plain.out)) << fixture;
    EXPECT_EQ(r.exitCode, plain.exitCode) << fixture;
  }
}

}  // namespace
}  // namespace tolvane::e2e
