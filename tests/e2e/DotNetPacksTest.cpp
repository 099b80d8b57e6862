// The .NET pack through the real binary: the supported-only fixture, and vector search on
// small projects written at test time, with the exact standard error and exit code.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Runner.h"
#include "TempProject.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

// Scans C# projects and compares the whole of standard error, line by line and in order, together
// with the exit code. The vector-search rows go from a table through a source template into a
// project of their own, so the line numbers a row expects depend on the length of that template.
// The other tests bring a fixture directory or a complete source. In these expectations the exit
// code equals the number of findings, the same number the closing count line states.
const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";
// Project file that references the MongoDB.Driver package; the tests that write a project put it
// beside their one C# file.
const std::string kCsproj =
    "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <ItemGroup>\n"
    "    <PackageReference Include=\"MongoDB.Driver\" Version=\"2.28.0\" />\n  </ItemGroup>\n</Project>\n";
// Tail of an expected vector-search line. It begins with the space that follows the span's closing
// bracket, so a row appends it directly.
const std::string kVector = " — MongoDB .NET Vector Search via Aggregate is not supported [SEVERE]";

// Finds, inserts, updates, deletes, counts, plain aggregations and ordinary indexes.
TEST(DotNetPacks, SupportedOnlyProject) {
  RunResult r = runTolvane({}, kFixtures + "dotnet-supported");
  // A scan without findings still prints its count line, so the expected list has one entry rather
  // than none.
  EXPECT_EQ(linesOf(r.err), std::vector<std::string>{"0 violation(s)"}) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 0);
}

// Search.cs: a typed collection, then the case's body from line 9.
std::string searchSource(const std::string& body) {
  // Eight lines precede the body, so a line added or removed here shifts the span of each row that
  // expects a finding. A body has to end with a newline, or the method's closing brace would join
  // its last line and vanish if that line ended in a comment.
  return "using MongoDB.Bson;\n"
         "using MongoDB.Driver;\n"
         "\n"
         "public class Search\n"
         "{\n"
         "    public object Run(IMongoDatabase db, float[] vector)\n"
         "    {\n"
         "        IMongoCollection<Movie> movies = db.GetCollection<Movie>(\"movies\");\n" +
         body + "    }\n}\n";
}

struct VectorCase {
  std::string name;
  std::string body;
  // Every line of standard error, the count line included; an extra warning fails the case as a
  // missing finding does.
  std::vector<std::string> err;
  int exitCode;
};

// GoogleTest finds this overload through the namespace of VectorCase and prints the case's name;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

// The last row is about order: the variable holds the stage at first, a plain $match pipeline at
// the call and the stage again afterwards. Zero findings are expected, so only the value that
// reaches the call may count.
const std::vector<VectorCase>& vectorCases() {
  // Columns count from 0 and the end column is one past the span. After eight spaces and the word
  // return with its space, movies starts at 15; movies.Aggregate() has 18 characters, which gives
  // 9:15 .. 9:33. With arguments the span stops after the first closing parenthesis, even a nested
  // one: in the third row that is 84 characters, so 15 + 84 = 99.
  static const std::vector<VectorCase> cases = {
      {"fluent on one line",
       "        return movies.Aggregate().VectorSearch(m => m.Embedding, vector, 5).ToList();\n",
       {"dotnet.yaml:dotnet-vector-search ./Search.cs [9:15 .. 9:33]" + kVector, "1 violation(s)"},
       1},
      {"fluent over lines with a comment between",
       "        return movies.Aggregate()\n"
       "            // the nearest first; then titles\n"
       "            .VectorSearch(m => m.Embedding, vector, 10)\n"
       "            .Project(m => m.Title)\n"
       "            .ToList();\n",
       {"dotnet.yaml:dotnet-vector-search ./Search.cs [9:15 .. 9:33]" + kVector, "1 violation(s)"},
       1},
      {"stage document in the call past its first parenthesis",
       "        return movies.Aggregate<BsonDocument>(new[] { new BsonDocument(\"$match\", new BsonDocument()),\n"
       "            new BsonDocument(\"$vectorSearch\", new BsonDocument(\"limit\", 5)) }).ToList();\n",
       {"dotnet.yaml:dotnet-vector-search ./Search.cs [9:15 .. 9:99]" + kVector, "1 violation(s)"},
       1},
      {"stage document in a variable the call passes",
       "        var pipeline = new BsonDocument[]\n"
       "        {\n"
       "            new BsonDocument(\"$vectorSearch\", new BsonDocument\n"
       "            {\n"
       "                { \"index\", \"vector_index\" },\n"
       "                { \"limit\", 5 },\n"
       "            }),\n"
       "        };\n"
       "        return movies.Aggregate<BsonDocument>(pipeline, new AggregateOptions()).ToList();\n",
       {"dotnet.yaml:dotnet-vector-search ./Search.cs [17:15 .. 17:78]" + kVector, "1 violation(s)"},
       1},
      // A LINQ Aggregate on a list read from the collection, and the stage named only in
      // comments and in a string.
      {"plain aggregates",
       "        var years = movies.Aggregate().Match(m => m.Year > 2000).Group(m => m.Year, g => g.Count()).ToList();"
       " // no .VectorSearch( here\n"
       "        var recent = movies.Aggregate()\n"
       "            // .VectorSearch(m => m.Embedding, vector, 5)\n"
       "            .SortByDescending(m => m.Year)\n"
       "            .ToList();\n"
       "        var stages = new[] { new BsonDocument(\"$match\", new BsonDocument(\"year\", 2001)) };\n"
       "        var counted = movies.Aggregate<BsonDocument>(stages).ToList();\n"
       "        System.Console.WriteLine(\"movies.Aggregate() then .VectorSearch(\");\n"
       "        var titles = movies.Find(m => m.Year > 2000).ToList();\n"
       "        return titles.Aggregate(\"\", (all, m) => all + m.Title);\n",
       {"0 violation(s)"},
       0},
      {"variable given a plain pipeline before the call",
       "        var pipeline = new[] { new BsonDocument(\"$vectorSearch\", new BsonDocument(\"limit\", 5)) };\n"
       "        pipeline = new[] { new BsonDocument(\"$match\", new BsonDocument()) };\n"
       "        var found = movies.Aggregate<BsonDocument>(pipeline).ToList();\n"
       "        pipeline = new[] { new BsonDocument(\"$vectorSearch\", new BsonDocument(\"limit\", 5)) };\n"
       "        return found;\n",
       {"0 violation(s)"},
       0},
  };
  return cases;
}

class DotNetVectorSearch : public ::testing::TestWithParam<VectorCase> {};

TEST_P(DotNetVectorSearch, ReportsOnlyPipelinesWithTheStage) {
  const VectorCase& c = GetParam();
  TempProject project("");
  project.write("Search.csproj", kCsproj);
  // The file name and its place in the project root are part of the expected lines, which say
  // ./Search.cs.
  project.write("Search.cs", searchSource(c.body));
  RunResult r = project.run({});
  // Comparing whole vectors also checks order and count; the raw text is added because a mismatch
  // may lie in a line the row never expected.
  EXPECT_EQ(linesOf(r.err), c.err) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Projects, DotNetVectorSearch, ::testing::ValuesIn(vectorCases()),
                         [](const ::testing::TestParamInfo<VectorCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, and the row names contain spaces. Two names must not
                           // become equal once sanitized, since duplicate test names are rejected.
                           return testnames::sanitized(info.param.name);
                         });

// Index keys as the driver's documentation writes them: from Builders<T>.IndexKeys, inline in
// the index model or kept in a variable; a text filter and the words in a log line are no index.
TEST(DotNetPacks, IndexKeysFromBuilders) {
  TempProject project("");
  project.write("Catalog.csproj", kCsproj);
  project.write("Indexes.cs",
                "using MongoDB.Driver;\n"
                "\n"
                "public static class Indexes\n"
                "{\n"
                "    public static void Create(IMongoCollection<Book> books, IMongoCollection<Place> places)\n"
                "    {\n"
                "        books.Indexes.CreateOne(new CreateIndexModel<Book>(Builders<Book>.IndexKeys.Text(b => b.Summary)));\n"
                "        var keys = Builders<Place>.IndexKeys;\n"
                "        places.Indexes.CreateOne(new CreateIndexModel<Place>(keys.Geo2DSphere(p => p.Location)));\n"
                "        var found = books.Find(Builders<Book>.Filter.Text(\"lamp\")).ToList();\n"
                "        System.Console.WriteLine(\"no keys.Geo2D(p => p.Grid) here\");\n"
                "    }\n"
                "}\n");
  RunResult r = project.run({});
  EXPECT_EQ(linesOf(r.err),
            (std::vector<std::string>{
                "dotnet.yaml:dotnet-text-index ./Indexes.cs [7:59 .. 7:104] — MongoDB .NET text indexes are not "
                "supported (PRD: Text Search — out of scope) [SEVERE]",
                "dotnet.yaml:dotnet-geo-2dsphere-index ./Indexes.cs [9:61 .. 9:94] — MongoDB .NET Geo2DSphere indexes "
                "are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                "2 violation(s)"}))
      << r.err;
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace tolvane::e2e
