/*
 * Checks the JSON lines that the emit-events option prints, one for an event, and which embedder
 * the options select. A test registers the events, runs a command, and reads the lines from out
 * and the failures from err, which run() fills afresh. The vectors come from a table in the test,
 * from the structural embedder or from a local stub server. When embedding fails, the events are
 * still printed, with a null vector.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EventProject.h"
#include "StubServer.h"
#include "check/embedders/Json.h"
#include "check/embedders/OllamaCodeEmbedder.h"

namespace tolvane::check::run {
namespace {

using ::testing::ElementsAre;
using testing::EmbedderCommand;
using testing::eventAt;
using ::testing::IsEmpty;
using tolvane::testing::StubServer;
using Scope = extractors::CodeEvent::Scope;

class EventEmitter : public testing::EventProject {};

// The second component is the length in bytes, which ties a printed vector to its own text. The
// event must have a text.
std::vector<float> twoByLength(const extractors::CodeEvent& e) { return {0.5f, static_cast<float>(e.text->size())}; }

TEST_F(EventEmitter, LinesByteForByte) {
  auto fileEvent = eventAt("./a.py", 1, 0, "import pymongo", "file", Scope::FILE);
  fileEvent.salient = true;
  // Seven bytes, hence 7.0 in the expected vector: x, a tab, a quote, a control character, two
  // bytes of UTF-8 and a backslash. The UTF-8 pair is printed as it is, while the tab, quote,
  // control character and backslash are escaped.
  auto odd = eventAt("./a.py", 3, 4, "x\t\"\x01\xC3\xA9\\", "");
  odd.kind = std::nullopt;
  useEvents("python", {fileEvent, odd});
  EmbedderCommand command;
  command.optionEmitEvents = true;
  command.table = twoByLength;
  EXPECT_EQ(run(command), 0);
  EXPECT_THAT(out, ElementsAre("{\"file\":\"./a.py\",\"line\":1,\"col\":0,\"kind\":\"file\",\"scope\":\"file\","
                               "\"salient\":true,\"text\":\"import pymongo\",\"vec\":[0.5,14.0]}",
                               "{\"file\":\"./a.py\",\"line\":3,\"col\":4,\"kind\":\"\",\"scope\":\"statement\","
                               "\"salient\":false,\"text\":\"x\\t\\\"\\u0001\xC3\xA9\\\\\",\"vec\":[0.5,7.0]}"));
  EXPECT_THAT(err, ElementsAre("0 violation(s)"));
}

TEST_F(EventEmitter, GroupsByFileWithOneCallPerFile) {
  // The events of a.py are split by one of b.py, so the expected order a1, a2, b1 shows grouping
  // by file, with files in order of first appearance.
  useEvents("python", {eventAt("./a.py", 1, 0, "a1"), eventAt("./b.py", 1, 0, "b1"), eventAt("./a.py", 2, 0, "a2")});
  EmbedderCommand command;
  command.optionEmitEvents = true;
  command.table = twoByLength;
  run(command);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_THAT(out[0], ::testing::HasSubstr("\"text\":\"a1\""));
  EXPECT_THAT(out[1], ::testing::HasSubstr("\"text\":\"a2\""));
  EXPECT_THAT(out[2], ::testing::HasSubstr("\"text\":\"b1\""));
  EXPECT_THAT(*command.calls, ElementsAre("./a.py", "./b.py"));
}

TEST_F(EventEmitter, CountMismatchPrintsNullVectors) {
  useEvents("python", {eventAt("./a.py", 1, 0, "a1"), eventAt("./a.py", 2, 0, "a2")});
  EmbedderCommand command;
  command.optionEmitEvents = true;
  command.table = twoByLength;
  // One vector comes back for two events. The whole file then goes without vectors, the first
  // event included, rather than pairing those that did arrive.
  command.dropLast = 1;
  run(command);
  EXPECT_THAT(err, ElementsAre("[emit-events] embedding failed for ./a.py: embedder returned 1 vectors, expected 2 "
                               "\u2014 emitting events without vectors",
                               "0 violation(s)"));
  ASSERT_EQ(out.size(), 2u);
  for (const auto& line : out) EXPECT_THAT(line, ::testing::EndsWith(",\"vec\":null}"));
}

TEST_F(EventEmitter, StructuralVectorsByDefault) {
  useEvents("python", {eventAt("./a.py", 1, 0, "abc", "stmt"), eventAt("./a.py", 2, 0, "abc", "stmt")});
  Main command;
  command.optionEmitEvents = true;
  run(command);
  embedders::StructuralEmbedder structural;
  // The vector is computed for another place than the events have, so equality shows that file,
  // line and column do not enter it. The literal numbers above pin the values themselves, which a
  // comparison of the embedder with itself could not do.
  const std::string vec = embedders::Json::array(structural.embed(eventAt("", 0, 0, "abc", "stmt")));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_THAT(out[0], ::testing::StartsWith(
                          "{\"file\":\"./a.py\",\"line\":1,\"col\":0,\"kind\":\"stmt\",\"scope\":\"statement\","
                          "\"salient\":false,\"text\":\"abc\",\"vec\":[0.8855933,0.26184428,0.17010856,0.77110505,"));
  EXPECT_THAT(out[0], ::testing::EndsWith(",\"vec\":" + vec + "}"));
  EXPECT_THAT(out[1], ::testing::EndsWith(",\"vec\":" + vec + "}"));
}

TEST_F(EventEmitter, HttpEmbedderVectorsAndFailures) {
  useEvents("python", {eventAt("./a.py", 1, 0, "a1"), eventAt("./b.py", 1, 0, "b1")});
  StubServer server({{200, "{\"embeddings\":[[0.25,-1]]}"}});
  Main command;
  command.optionEmitEvents = true;
  command.optionEmbed = "Ollama";
  command.optionEmbedUrl = server.url();
  run(command);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_THAT(out[0], ::testing::EndsWith("\"text\":\"a1\",\"vec\":[0.25,-1.0]}"));
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].body, "{\"model\":\"mxbai-embed-large\",\"input\":[\"b1\"]}");

  const std::string dead = "http://127.0.0.1:" + std::to_string(StubServer::deadPort());
  // The same command runs again with just the address changed. Three lines are expected on
  // standard error: a failure for each of the two files, then the count.
  command.optionEmbedUrl = dead;
  run(command);
  ASSERT_EQ(err.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_THAT(err[i], ::testing::StartsWith(std::string("[emit-events] embedding failed for ./") + "ab"[i] +
                                              ".py: Ollama /api/embed failed (is Ollama running at " + dead +
                                              " with model 'mxbai-embed-large'?): "));
    EXPECT_THAT(err[i], ::testing::EndsWith(" \u2014 emitting events without vectors"));
  }
  for (const auto& line : out) EXPECT_THAT(line, ::testing::EndsWith(",\"vec\":null}"));
}

TEST(BuildEmbedder, OllamaInAnyCaseSelectsTheHttpEmbedder) {
  Main command;
  command.optionEmbedUrl = "http://127.0.0.1:9/";
  command.optionEmbedModel = "m";
  for (std::string word : {"ollama", "OLLAMA", "oLLaMa"}) {
    command.optionEmbed = word;
    auto embedder = command.buildEmbedder();
    auto* http = dynamic_cast<embedders::OllamaCodeEmbedder*>(embedder.get());
    ASSERT_NE(http, nullptr) << word;
    EXPECT_EQ(http->baseUrl(), "http://127.0.0.1:9");
    EXPECT_EQ(http->model(), "m");
  }
  // These fall back to the structural embedder without an error. The word is not trimmed, so a
  // leading space is enough to miss the HTTP one.
  for (std::string word : {"structural", "", " ollama", "openai"}) {
    command.optionEmbed = word;
    auto embedder = command.buildEmbedder();
    EXPECT_NE(dynamic_cast<embedders::StructuralEmbedder*>(embedder.get()), nullptr) << word;
  }
}

// SetUp registers extractors without events, and with nothing to embed the embedder is not called
// even once.
TEST_F(EventEmitter, NoEventsNoLinesNoCalls) {
  EmbedderCommand command;
  command.optionEmitEvents = true;
  command.table = twoByLength;
  EXPECT_EQ(run(command), 0);
  EXPECT_THAT(out, IsEmpty());
  EXPECT_THAT(*command.calls, IsEmpty());
}

}  // namespace
}  // namespace tolvane::check::run
