#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "StubServer.h"
#include "check/embedders/CodeEmbedder.h"
#include "check/embedders/OllamaCodeEmbedder.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaNumbers.h"

namespace tolvane::check::embedders {
namespace {

using extractors::CodeEvent;
using ::testing::HasSubstr;
using tolvane::testing::StubServer;

CodeEvent event(platform::Text kind, platform::Text text, std::string file = "a.py", int line = 1) {
  CodeEvent e;
  e.sourceFile = std::move(file);
  e.line = line;
  e.kind = std::move(kind);
  e.text = std::move(text);
  return e;
}

std::vector<CodeEvent> batch(std::initializer_list<CodeEvent> events) { return std::vector<CodeEvent>(events); }

std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Failure& failure) {
    return failure.message().value_or("(none)");
  }
  return "(no failure)";
}

TEST(StructuralEmbedder, KnownVectorAndRange) {
  StructuralEmbedder embedder;
  auto v = embedder.embed(event("stmt", "abc"));
  ASSERT_EQ(v.size(), 256u);
  EXPECT_EQ(platform::floatToString(v[0]), "0.8855933");
  EXPECT_EQ(platform::floatToString(v[1]), "0.26184428");
  EXPECT_EQ(platform::floatToString(v[2]), "0.17010856");
  EXPECT_EQ(platform::floatToString(v[3]), "0.77110505");
  EXPECT_EQ(embedder.embed(event(std::nullopt, "abc")), v);
  // Only kind and text count.
  CodeEvent moved = event("stmt", "abc", "b.go", 90);
  moved.col = 7;
  moved.scope = CodeEvent::Scope::FILE;
  moved.salient = true;
  EXPECT_EQ(embedder.embed(moved), v);
  EXPECT_NE(embedder.embed(event("call", "abc")), v);
  EXPECT_NE(embedder.embed(event("stmt", "abd")), v);
  for (const auto& e : {event("stmt", ""), event(std::nullopt, std::nullopt), event("x", "\xC3\xA9\xF0\x9F\x98\x80")}) {
    auto w = embedder.embed(e);
    ASSERT_EQ(w.size(), 256u);
    for (float x : w) {
      EXPECT_GE(x, -1.0f);
      EXPECT_LT(x, 1.0f);
    }
  }
  EXPECT_EQ(embedder.embed(std::vector<CodeEvent>{}).size(), 0u);
  EXPECT_EQ(embedder.embed(std::vector<CodeEvent>{event("stmt", "abc"), event("k", "t")}).size(), 2u);
}

TEST(OllamaEmbedder, ConstructionDefaultsAndTrailingSlashes) {
  OllamaCodeEmbedder blank("  ", "");
  EXPECT_EQ(blank.baseUrl(), "http://localhost:11434");
  EXPECT_EQ(blank.model(), "mxbai-embed-large");
  OllamaCodeEmbedder absent(std::nullopt, std::nullopt);
  EXPECT_EQ(absent.baseUrl(), "http://localhost:11434");
  OllamaCodeEmbedder given("http://h:1///", " m ");
  EXPECT_EQ(given.baseUrl(), "http://h:1");
  EXPECT_EQ(given.model(), " m ");
}

TEST(OllamaEmbedder, RequestBodyAndTruncate) {
  OllamaCodeEmbedder embedder("http://h", "m\"x");
  EXPECT_EQ(embedder.buildRequestBody({event("k", "a\tb"), event("k", std::nullopt)}),
            "{\"model\":\"m\\\"x\",\"input\":[\"a\\tb\",\"\"]}");
  EXPECT_EQ(OllamaCodeEmbedder::truncate(std::nullopt, 3), "");
  EXPECT_EQ(OllamaCodeEmbedder::truncate("abc", 3), "abc");
  EXPECT_EQ(OllamaCodeEmbedder::truncate("abcd", 3), "abc\u2026");
  // Counted in UTF-16 units: the emoji takes two.
  EXPECT_EQ(OllamaCodeEmbedder::truncate("a\xF0\x9F\x98\x80z", 3), "a\xF0\x9F\x98\x80\u2026");
}

TEST(OllamaEmbedder, RedactsThePassword) {
  EXPECT_EQ(OllamaCodeEmbedder::redactPassword("http://u:secret@h:1/p"), "http://u:***@h:1/p");
  EXPECT_EQ(OllamaCodeEmbedder::redactPassword("http://u@h:1"), "http://u@h:1");
  EXPECT_EQ(OllamaCodeEmbedder::redactPassword("http://h:1/a@b"), "http://h:1/a@b");
  EXPECT_EQ(OllamaCodeEmbedder::redactPassword("https://u:p:q@h"), "https://u:***@h");
}

std::string components(int n) {
  std::string out = "0";
  for (int i = 1; i < n; ++i) out += ",0";
  return out;
}

struct ParseCase {
  std::string name;
  std::string body;
  std::size_t expected;
  std::string message;  // empty: the rows parse
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseEmbeddings : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEmbeddings, Messages) {
  const auto& c = GetParam();
  if (c.message.empty()) {
    EXPECT_NO_THROW(OllamaCodeEmbedder::parseEmbeddings(c.body, c.expected));
  } else {
    EXPECT_EQ(messageOf([&] { OllamaCodeEmbedder::parseEmbeddings(c.body, c.expected); }), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ParseEmbeddings,
    ::testing::Values(
        ParseCase{"EmptyObject", "{}", 2, "Ollama response missing 'embeddings' field: {}"},
        ParseCase{"EmptyDocument", "", 1, "Ollama response missing 'embeddings' field: "},
        ParseCase{"NotAList", "{\"embeddings\":3}", 1,
                  "Ollama response missing 'embeddings' field: {\"embeddings\":3}"},
        ParseCase{"ThreeRowsForTwo", "{\"embeddings\":[[1],[2],[3]]}", 2, "Ollama returned 3 embeddings, expected 2"},
        ParseCase{"CountBeforeRows", "{\"embeddings\":[[],5,[3]]}", 2, "Ollama returned 3 embeddings, expected 2"},
        ParseCase{"EmptyRow", "{\"embeddings\":[[1],[]]}", 2, "Ollama returned a non-array/empty embedding: []"},
        ParseCase{"NullRow", "{\"embeddings\":[null]}", 1, "Ollama returned a non-array/empty embedding: null"},
        ParseCase{"RaggedRowsAccepted", "{\"embeddings\":[[1,2],[3]]}", 2, ""},
        ParseCase{"PastSinglePrecision", "{\"embeddings\":[[1e39,-1e39]]}", 1,
                  "Ollama returned an embedding value that is no finite 32-bit float (row 0, component 0)"},
        ParseCase{"NotANumber", "{\"embeddings\":[[1], [1, .nan]]}", 2,
                  "Ollama returned an embedding value that is no finite 32-bit float (row 1, component 1)"},
        ParseCase{"LargestFloat", "{\"embeddings\":[[3.4028234e38]]}", 1, ""},
        ParseCase{"MostComponents", "{\"embeddings\":[[" + components(65536) + "]]}", 1, ""},
        ParseCase{"TooManyComponents", "{\"embeddings\":[[" + components(65537) + "]]}", 1,
                  "Ollama returned a list of more than 65536 items"},
        ParseCase{"TooManyElsewhere", "{\"other\":[" + components(70000) + "],\"embeddings\":[[1]]}", 1,
                  "Ollama returned a list of more than 65536 items"}),
    [](const auto& info) { return info.param.name; });

TEST(OllamaEmbedder, ParsesRowsToFloats) {
  auto rows = OllamaCodeEmbedder::parseEmbeddings("{\"embeddings\":[[1,2],[3]],\"model\":\"x\"}", 2);
  EXPECT_EQ(rows, (std::vector<std::vector<float>>{{1.0f, 2.0f}, {3.0f}}));
  rows = OllamaCodeEmbedder::parseEmbeddings("{\"embeddings\":[[0.1, -2.5e-3, 16777217]]}", 1);
  EXPECT_EQ(rows, (std::vector<std::vector<float>>{{0.1f, -2.5e-3f, 16777216.0f}}));
  // The 301-character body is shown as its first 300 and an ellipsis.
  std::string body = "{\"other\":\"" + std::string(301 - 12, 'x') + "\"}";
  ASSERT_EQ(body.size(), 301u);
  EXPECT_EQ(messageOf([&] { OllamaCodeEmbedder::parseEmbeddings(body, 1); }),
            "Ollama response missing 'embeddings' field: " + body.substr(0, 300) + "\u2026");
}

TEST(OllamaEmbedder, SendsOneRequestPerBatch) {
  StubServer server({{200, "{\"embeddings\":[[1,2],[3]]}"}});
  OllamaCodeEmbedder embedder(server.url() + "///", "nomic");
  auto rows = embedder.embed(batch({event("k", "x = \"\xC3\xA9\""), event("k", "y")}));
  EXPECT_EQ(rows, (std::vector<std::vector<float>>{{1.0f, 2.0f}, {3.0f}}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/embed");
  EXPECT_THAT(requests[0].headers, HasSubstr("Content-Type: application/json\r\n"));
  EXPECT_THAT(requests[0].headers, ::testing::Not(HasSubstr("Expect:")));
  EXPECT_EQ(requests[0].body, "{\"model\":\"nomic\",\"input\":[\"x = \\\"\xC3\xA9\\\"\",\"y\"]}");
  // An empty batch sends nothing.
  EXPECT_TRUE(embedder.embed(std::vector<CodeEvent>{}).empty());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(OllamaEmbedder, BlankSettingsSendTheDefaultModel) {
  StubServer server({{200, "{\"embeddings\":[[1]]}"}});
  OllamaCodeEmbedder embedder(server.url(), " ");
  embedder.embed(batch({event("k", "x")}));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].body, "{\"model\":\"mxbai-embed-large\",\"input\":[\"x\"]}");
}

TEST(OllamaEmbedder, StatusAndReplyFailures) {
  StubServer server({{201, std::string(301, 'b')},
                     {307, "moved", "Location: http://127.0.0.1:1/api/embed\r\n"},
                     {200, "{\"embeddings\":[[1],[2],[3]]}"},
                     {200, "{\"embeddings\":[[1],[]]}"}});
  OllamaCodeEmbedder embedder(server.url(), "m");
  std::vector<CodeEvent> two{event("k", "a"), event("k", "b")};
  EXPECT_EQ(messageOf([&] { embedder.embed(two); }),
            "Ollama /api/embed HTTP 201 for model 'm': " + std::string(300, 'b') + "\u2026");
  EXPECT_EQ(messageOf([&] { embedder.embed(two); }), "Ollama /api/embed HTTP 307 for model 'm': moved");
  EXPECT_EQ(messageOf([&] { embedder.embed(two); }), "Ollama returned 3 embeddings, expected 2");
  EXPECT_EQ(messageOf([&] { embedder.embed(two); }), "Ollama returned a non-array/empty embedding: []");
  EXPECT_EQ(server.requests().size(), 4u);  // the redirect was not followed
}

TEST(OllamaEmbedder, TransportFailuresAreWrapped) {
  const int port = StubServer::deadPort();
  OllamaCodeEmbedder embedder("http://user:hunter2@127.0.0.1:" + std::to_string(port) + "/", "m1");
  std::string message = messageOf([&] { embedder.embed(batch({event("k", "a")})); });
  EXPECT_THAT(message, HasSubstr("Ollama /api/embed failed (is Ollama running at http://user:***@127.0.0.1:" +
                                 std::to_string(port) + " with model 'm1'?): "));
  EXPECT_THAT(message, ::testing::Not(HasSubstr("hunter2")));

  StubServer cut({{200, "{\"embeddings\":[[1,2,3,4,5,6,7,8]]}", "", true}});
  OllamaCodeEmbedder cutEmbedder(cut.url(), "m");
  EXPECT_THAT(messageOf([&] { cutEmbedder.embed(batch({event("k", "a")})); }),
              HasSubstr("Ollama /api/embed failed (is Ollama running at " + cut.url() + " with model 'm'?): "));
}

// A server that takes the request and never answers costs one timeout in a run: every
// later batch, of any embedder for that address, fails at once without a request.
TEST(OllamaEmbedder, SilentServerIsAskedOnce) {
  int port = 0;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  ASSERT_EQ(::listen(listener, 16), 0);  // never accepted: the kernel takes the request, nobody answers
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  OllamaCodeEmbedder first(url, "m", 300);
  EXPECT_THAT(messageOf([&] { first.embed(batch({event("k", "a")})); }),
              ::testing::AllOf(HasSubstr("Ollama /api/embed failed (is Ollama running at " + url + " with model 'm'?): "),
                               ::testing::EndsWith("; it is asked nothing more in this run")));
  OllamaCodeEmbedder second(url, "m", 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(messageOf([&] { second.embed(batch({event("k", "b")})); }),
            "Ollama /api/embed not asked: the server at " + url + " did not answer in time earlier in this run");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  ::close(listener);
}

TEST(OllamaEmbedder, EnvironmentProxyIsIgnored) {
  StubServer server({{200, "{\"embeddings\":[[5]]}"}});
  const std::string dead = "http://127.0.0.1:" + std::to_string(StubServer::deadPort());
  ::setenv("http_proxy", dead.c_str(), 1);
  ::setenv("HTTP_PROXY", dead.c_str(), 1);
  ::setenv("ALL_PROXY", dead.c_str(), 1);
  OllamaCodeEmbedder embedder(server.url(), "m");
  auto rows = embedder.embed(batch({event("k", "a")}));
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  ::unsetenv("ALL_PROXY");
  EXPECT_EQ(rows, (std::vector<std::vector<float>>{{5.0f}}));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(OllamaEmbedder, AddressesOtherThanHttpFailUnsent) {
  for (std::string url : {"ftp://127.0.0.1:1", "file:///etc", "127.0.0.1:11434", "http://[bad"}) {
    OllamaCodeEmbedder embedder(url, "m");
    std::string message = messageOf([&] { embedder.embed(batch({event("k", "a")})); });
    EXPECT_THAT(message, HasSubstr("not an http or https address")) << url;
  }
}

TEST(OllamaEmbedder, OversizedReplyFails) {
  std::string body = "{\"embeddings\":[[1]],\"pad\":\"" + std::string(OllamaCodeEmbedder::kReplyLimit, 'p') + "\"}";
  StubServer server({{200, body}});
  OllamaCodeEmbedder embedder(server.url(), "m");
  EXPECT_EQ(messageOf([&] { embedder.embed(batch({event("k", "a")})); }), "Ollama reply exceeds 67108864 characters");
}

}  // namespace
}  // namespace tolvane::check::embedders
