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

struct ScanResult {
  std::string err;
  std::string out;
  int exitCode = -1;
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs tolvane-check in the fixture directory with the given arguments.
ScanResult scan(const std::string& fixture, const std::string& arguments = "") {
  const std::filesystem::path dir = std::filesystem::path(TOLVANE_TEST_DIR) / "fixtures" / fixture;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("tolvane-fixture-" + std::to_string(::getpid()) + "-" + fixture);
  std::filesystem::create_directories(scratch);
  const std::string command = "cd '" + dir.string() + "' && '" TOLVANE_BINARY_DIR "/tolvane-check' " + arguments +
                              " >'" + (scratch / "out").string() + "' 2>'" + (scratch / "err").string() +
                              "' </dev/null";
  int status = std::system(command.c_str());
  ScanResult run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = slurp(scratch / "err");
  run.out = slurp(scratch / "out");
  std::filesystem::remove_all(scratch);
  return run;
}

std::string rulesUrl(const std::string& dir) {
  return "file://" + (std::filesystem::path(TOLVANE_TEST_DIR) / "fixtures" / dir).string() + "/";
}

std::string lines(const std::vector<std::string>& each) {
  std::string text;
  for (const auto& line : each) text += line + "\n";
  return text;
}

TEST(FixtureScan, DotNetDriverProject) {
  ScanResult run = scan("dotnet-driver");
  EXPECT_EQ(run.err,
            lines({
                "dotnet.yaml:dotnet-vector-search ./Program.cs [19:26 .. 19:44] — MongoDB .NET Vector Search via "
                "Aggregate is not supported [SEVERE]",
                "dotnet.yaml:dotnet-unique-index ./Data/IndexSetup.cs [18:14 .. 18:54] — MongoDB .NET unique index "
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
  EXPECT_EQ(run.exitCode, 7);
}

}  // namespace
