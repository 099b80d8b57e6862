#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TinyLexer.h"
#include "TinyParser.h"
#include "check/extractors/ParseAhead.h"
#include "check/extractors/ParserUtils.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"

namespace {

using namespace tolvane::check::extractors;
using tolvane::platform::Seq;
using tolvane::test::tiny::TinyLexer;
using tolvane::test::tiny::TinyParser;

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("tolvane-pu-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).string();
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

ParserFunction tinyParser(tolvane::platform::Text warnAs = std::nullopt) {
  return [warnAs](std::unique_ptr<tolvane::check::antlr::Utf16CharStream> input) {
    return ParserUtils::runGrammar<TinyLexer, TinyParser>(std::move(input), warnAs,
                                                          [](TinyParser& p) { return p.file(); });
  };
}

// Every rule and pass may read a file again: the first read warns, later reads of the same
// file, however spelled, read the same text in silence.
TEST(Reading, MalformedBytesWarnOncePerNormalizedPath) {
  TempDir dir;
  std::string path = dir.write("bad.txt", "a\xFF" "b");
  std::string text;
  std::string err = captured([&] { text = ParserUtils::readLenient(path); });
  EXPECT_EQ(text, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(err, "malformed UTF-8 replaced in " + path +
                     " \xE2\x80\x94 the file is scanned with U+FFFD for the invalid byte(s)\n");
  EXPECT_EQ(captured([&] { text = ParserUtils::readLenient(path); }), "");
  EXPECT_EQ(text, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(captured([&] { ParserUtils::readOrWarn((dir.path() / "." / "bad.txt").string()); }), "");
  std::string other = dir.write("other.txt", "\xC0");
  EXPECT_NE(captured([&] { ParserUtils::readLenient(other); }), "");
}

// A leading byte-order mark is no part of a source text; one anywhere else is kept.
TEST(Reading, LeadingByteOrderMarkIsDropped) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"leading", "\xEF\xBB\xBFx", "x"},
      {"alone", "\xEF\xBB\xBF", ""},
      {"twice", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"inside", "x\xEF\xBB\xBFy", "x\xEF\xBB\xBFy"},
      {"before a malformed byte", "\xEF\xBB\xBF\xFFx", "\xEF\xBF\xBDx"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    std::string path = dir.write(std::string(c.name) + ".txt", c.bytes);
    std::string text;
    captured([&] { text = ParserUtils::readLenient(path); });
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(ParserUtils::readQuietly(path), c.text) << c.name;
  }
}

// A UTF-16 byte-order mark says how the file is encoded, as it does for a build file.
TEST(Reading, Utf16MarkDecodesTheFile) {
  TempDir dir;
  const std::string little("\xFF\xFEx\0=\0\xE9\0", 8), big("\xFE\xFF\0x\0=\0\xE9", 8);
  for (const std::string* bytes : {&little, &big}) {
    std::string path = dir.write(bytes == &little ? "little.py" : "big.py", *bytes);
    std::string text;
    EXPECT_EQ(captured([&] { text = ParserUtils::readLenient(path); }), "");
    EXPECT_EQ(text, "x=\xC3\xA9");
    EXPECT_EQ(ParserUtils::readQuietly(path), "x=\xC3\xA9");
  }
  std::string broken = dir.write("broken.py", std::string("\xFF\xFEx\0\x00\xDC", 6));
  std::string text;
  EXPECT_EQ(captured([&] { text = ParserUtils::readLenient(broken); }),
            "malformed UTF-16 replaced in " + broken +
                " \xE2\x80\x94 the file is scanned with U+FFFD for the invalid byte(s)\n");
  EXPECT_EQ(text, "x\xEF\xBF\xBD");
}

TEST(Reading, UnreadableFileWarnsOncePerNormalizedPath) {
  TempDir dir;
  std::string missing = (dir.path() / "missing.java").string();
  EXPECT_THROW(ParserUtils::readLenient(missing), tolvane::platform::Failure);
  std::string text = "x";
  std::string err = captured([&] { text = ParserUtils::readOrWarn(missing); });
  EXPECT_EQ(text, "");
  EXPECT_EQ(err, "cannot read " + missing + " \xE2\x80\x94 the file is skipped (NoSuchFileException)\n");
  std::string spelledOtherwise = (dir.path() / "." / "missing.java").string();
  EXPECT_EQ(captured([&] { ParserUtils::readOrWarn(spelledOtherwise); }), "");
  EXPECT_EQ(captured([&] { ParserUtils::readOrWarn(missing); }), "");
  // A directory is unreadable too.
  EXPECT_NE(captured([&] { ParserUtils::readOrWarn(dir.path().string()); }), "");
}

// A named pipe with no writer, a device that never ends and a socket: each fails at
// once with the ordinary warning instead of blocking or reading forever.
TEST(Reading, FilesThatAreNotRegularFailWithoutBlocking) {
  TempDir dir;
  std::string pipe = (dir.path() / "Pipe.java").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string zero = (dir.path() / "Zero.java").string();
  fs::create_symlink("/dev/zero", zero);
  std::string socket = (dir.path() / "Socket.java").string();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const std::string& path : {pipe, zero, socket}) {
    std::string text = "x";
    EXPECT_EQ(captured([&] { text = ParserUtils::readOrWarn(path); }),
              "cannot read " + path + " \xE2\x80\x94 the file is skipped (IOException)\n");
    EXPECT_EQ(text, "");
    EXPECT_EQ(ParserUtils::readQuietly(path), std::nullopt);
  }
  close(fd);
}

TEST(Parsing, InputAlwaysEndsWithLineFeed) {
  struct Case {
    tolvane::platform::Text text;
    std::string seen;
  };
  const std::vector<Case> cases = {
      {"x\n", "x\n"}, {"x", "x\n"}, {"x\r", "x\r\n"}, {"x\r\n", "x\r\n"}, {"", "\n"}, {std::nullopt, "\n"}};
  for (const auto& c : cases) {
    std::string seen;
    ParserUtils::parse(c.text, [&](std::unique_ptr<tolvane::check::antlr::Utf16CharStream> input) {
      seen = input->toString();
      return Node();
    });
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(Parsing, SyntaxErrorsBecomeWarningLinesAndTheTreeStillComes) {
  Node tree;
  std::string err = captured([&] { tree = ParserUtils::parse("f(a)\n\n  g(,)\n", tinyParser("src/x.t")); });
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(err.rfind("[PARSE WARNING] src/x.t:3:4 ", 0), 0u) << err;
  // Without the listener the runtime's own reporting stays.
  std::string quiet = captured([&] { ParserUtils::parse("f(a)\n", tinyParser()); });
  EXPECT_EQ(quiet, "");
}

// A parse of a file's text names the file in its warnings, with or without a path of the
// parser function's own, on both roads.
TEST(Parsing, TheFilesPathNamesItsWarnings) {
  for (bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference road" : "scan road");
    ParserUtils::setReferenceParsing(reference);
    std::string err = captured([&] { ParserUtils::parse("f(a)\n\n  g(,)\n", tinyParser(), "./src/y.t"); });
    EXPECT_EQ(err.rfind("[PARSE WARNING] ./src/y.t:3:4 ", 0), 0u) << err;
    err = captured([&] { ParserUtils::parse("f(a)\n\n  g(,)\n", tinyParser("src/x.t"), "./src/y.t"); });
    EXPECT_EQ(err.rfind("[PARSE WARNING] src/x.t:3:4 ", 0), 0u) << err;
  }
  ParserUtils::setReferenceParsing(false);
}

// A file of junk warns once or more per byte: a parse shows its first warnings and then
// how many it did not, on both roads. Control characters print escaped.
TEST(Parsing, WarningsOfOneParseAreCappedAndEscaped) {
  std::string junk;
  for (int i = 0; i < 30; ++i) junk += "#";
  for (bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference road" : "scan road");
    ParserUtils::setReferenceParsing(reference);
    std::string err = captured([&] { ParserUtils::parse("f(a)\n" + junk + "\n", tinyParser(), "./j.t"); });
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; at < err.size(); at = next + 1) {
      next = err.find('\n', at);
      lines.push_back(err.substr(at, next - at));
    }
    ASSERT_EQ(lines.size(), 21u) << err;
    EXPECT_EQ(lines[0], "[PARSE WARNING] ./j.t:2:0 token recognition error at: '#'");
    EXPECT_EQ(lines[19], "[PARSE WARNING] ./j.t:2:19 token recognition error at: '#'");
    EXPECT_EQ(lines[20], "[PARSE WARNING] ./j.t: 10 more syntax warnings not shown");
    // The next parse of the same path shows its own first warnings again.
    err = captured([&] { ParserUtils::parse(std::string("f(a)\n\0\x01\x1B\x7F\n", 10), tinyParser(), "./j.t"); });
    EXPECT_EQ(err,
              "[PARSE WARNING] ./j.t:2:0 token recognition error at: '\\u0000'\n"
              "[PARSE WARNING] ./j.t:2:1 token recognition error at: '\\u0001'\n"
              "[PARSE WARNING] ./j.t:2:2 token recognition error at: '\\u001B'\n"
              "[PARSE WARNING] ./j.t:2:3 token recognition error at: '\\u007F'\n");
  }
  ParserUtils::setReferenceParsing(false);
  EXPECT_EQ(escapeControls("a\tb \xC2\x85 \xC3\xA9"), "a\\u0009b \\u0085 \xC3\xA9");
}

// A text of no file prints the runtime's console lines, on both roads; a parse on a thread
// whose lines are held (a parse-ahead worker) holds them too, so they print in scan order.
TEST(Parsing, ConsoleLinesAreHeldWithTheThreadsOtherLines) {
  for (bool reference : {false, true}) {
    SCOPED_TRACE(reference ? "reference road" : "scan road");
    ParserUtils::setReferenceParsing(reference);
    std::string direct = captured([&] { ParserUtils::parse("f(a)\n\n  g(,)\n", tinyParser()); });
    EXPECT_EQ(direct.rfind("line 3:4 ", 0), 0u) << direct;
    std::vector<tolvane::platform::ConsoleLine> held;
    std::string leaked = captured([&] {
      tolvane::platform::HeldConsole console(held);
      ParserUtils::parse("f(a)\n\n  g(,)\n", tinyParser());
    });
    EXPECT_EQ(leaked, "");
    ASSERT_FALSE(held.empty());
    EXPECT_TRUE(held[0].toErr);
    EXPECT_EQ(held[0].text + "\n", direct.substr(0, direct.find('\n') + 1));
  }
  ParserUtils::setReferenceParsing(false);
}

TEST(Parsing, AfterCacheResetTheSameTextParsesAlike) {
  Node first = ParserUtils::parse("f(g(a), b)", tinyParser());
  Node second = ParserUtils::parse("f(g(a), b)", tinyParser());
  EXPECT_EQ(ParserUtils::text(first), ParserUtils::text(second));
  EXPECT_EQ(first->toStringTree(), second->toStringTree());
}

Seq<std::string> textOf(const Node& n) { return Seq<std::string>::single(ParserUtils::text(n)); }

TEST(TreeWalk, FlattenIsBreadthFirstOverRuleNodes) {
  Node tree = ParserUtils::parse("f(g(a, b), h(c))", tinyParser());
  auto all = ParserUtils::flatten<std::string>(tree, textOf).toVector();
  std::vector<std::string> expected = {"f(g(a,b),h(c))<EOF>", "f(g(a,b),h(c))", "g(a,b)", "h(c)", "g(a,b)",
                                       "h(c)", "a", "b", "c"};
  EXPECT_EQ(all, expected);

  // A mapping that yields two elements for one node and nothing elsewhere.
  auto only = ParserUtils::flatten<std::string>(tree, [](const Node& n) {
    if (ParserUtils::text(n) == "h(c)" && dynamic_cast<TinyParser::CallContext*>(n.get())) {
      return Seq<std::string>::of({"one", "two"});
    }
    return Seq<std::string>::empty();
  });
  EXPECT_EQ(only.toVector(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(ParserUtils::flatten<std::string>(nullptr, textOf).toVector().empty());
}

TEST(TreeWalk, FindParentTestsAncestorsOnly) {
  Node tree = ParserUtils::parse("f(g(a))", tinyParser());
  auto calls = ParserUtils::flatten<Node>(tree, [](const Node& n) {
                 return dynamic_cast<TinyParser::CallContext*>(n.get()) ? Seq<Node>::single(n) : Seq<Node>::empty();
               }).toVector();
  ASSERT_EQ(calls.size(), 2u);
  auto isCall = ParserUtils::isA<TinyParser::CallContext>();
  auto isArg = ParserUtils::isA<TinyParser::ArgContext>();
  EXPECT_FALSE(ParserUtils::findParent(tree, {isCall}).has_value());
  // f's call has no call above it, although it is one itself.
  EXPECT_FALSE(ParserUtils::findParent(calls[0], {isCall}).has_value());
  auto parent = ParserUtils::findParent(calls[1], {isCall, isArg});
  ASSERT_TRUE(parent.has_value());
  EXPECT_TRUE(dynamic_cast<TinyParser::ArgContext*>(parent->get()));
}

TEST(TreeWalk, PackageNames) {
  EXPECT_EQ(ParserUtils::getPackageName({"a", "b", "C"}), "a.b");
  EXPECT_EQ(ParserUtils::getPackageName({"C"}), "C");
  EXPECT_EQ(ParserUtils::getPackageName({"a", "", "C"}), "a.");
  EXPECT_THROW(ParserUtils::getPackageName({}), tolvane::platform::Failure);
}

// The cache holds the trees used last within its weight; another tree stays the same object
// while something else holds it, and once nothing does it is parsed again without a word.
TEST(TreeCacheHold, LetsGoOfOlderTreesAndParsesAgainInSilence) {
  const std::string broken = "f(x\n";
  TreeCache cache{10};
  ParserFunction parser = tinyParser(std::string("a.t"));
  Node a;
  std::string firstParse = captured([&] { a = ParserUtils::parse(broken, parser, "a.t"); });
  EXPECT_NE(firstParse, "");
  cache.put("a.t", a, 6);
  cache.put("b.t", ParserUtils::parse("g(y)\n", tinyParser()), 6);
  auto letGo = cache.takeLetGo();
  ASSERT_EQ(letGo.size(), 1u);
  EXPECT_EQ(letGo[0].first, "a.t");
  // Handed over with its tree, for a last read.
  EXPECT_EQ(letGo[0].second.get(), a.get());
  letGo.clear();
  EXPECT_FALSE(cache.holds("a.t"));
  EXPECT_TRUE(cache.holds("b.t"));

  // Held elsewhere: the same tree, and now held again, which lets b.t go.
  EXPECT_EQ(cache.get("a.t", broken, parser).get(), a.get());
  EXPECT_EQ(cache.reparses(), 0u);
  letGo = cache.takeLetGo();
  ASSERT_EQ(letGo.size(), 1u);
  EXPECT_EQ(letGo[0].first, "b.t");

  // Held by nothing once the let-go list is taken: parsed again, its warnings not printed twice.
  const std::string before = textOf(a).next().value_or("");
  cache.put("c.t", ParserUtils::parse("h(z)\n", tinyParser()), 6);
  a.reset();
  EXPECT_NE(cache.peek("a.t"), nullptr);
  letGo = cache.takeLetGo();
  letGo.clear();
  EXPECT_EQ(cache.peek("a.t"), nullptr);
  Node again;
  EXPECT_EQ(captured([&] { again = cache.get("a.t", broken, parser); }), "");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(cache.reparses(), 1u);
  EXPECT_EQ(textOf(again).next().value_or(""), before);

  // A failed parse stays known and gives no tree.
  cache.put("d.t", Node(), 0);
  EXPECT_TRUE(cache.known("d.t"));
  EXPECT_TRUE(cache.failed("d.t"));
  EXPECT_EQ(cache.get("d.t", "", parser), nullptr);
  EXPECT_TRUE(cache.knownPaths().count("d.t"));
}

// A file asked for often keeps its tree in a weight of its own while a walk over many files
// passes through the trees used last; past that weight the one asked for least recently goes.
TEST(TreeCacheHold, FilesAskedForOftenOutlastAWalkOverTheRest) {
  ParserFunction parser = tinyParser();
  TreeCache cache{0, 10};
  auto ask = [&](const std::string& path) {
    if (!cache.known(path)) {
      cache.put(path, ParserUtils::parse("f(x)\n", parser), 6);
    } else {
      cache.get(path, "f(x)\n", parser);
    }
    cache.takeLetGo();
  };
  for (unsigned i = 0; i < TreeCache::kOftenAsked; ++i) ask("hot.t");
  ASSERT_TRUE(cache.holds("hot.t"));
  for (int i = 0; i < 5; ++i) ask("walk" + std::to_string(i) + ".t");
  EXPECT_TRUE(cache.holds("hot.t"));
  EXPECT_TRUE(cache.holds("walk4.t"));
  EXPECT_FALSE(cache.holds("walk3.t"));
  EXPECT_EQ(cache.reparses(), 0u);

  // A second file asked for often: the two weigh more than the bound, the older goes.
  for (unsigned i = 0; i < TreeCache::kOftenAsked; ++i) ask("warm.t");
  EXPECT_TRUE(cache.holds("warm.t"));
  EXPECT_FALSE(cache.holds("hot.t"));
  ask("hot.t");
  EXPECT_EQ(cache.reparses(), 1u);
  EXPECT_TRUE(cache.holds("hot.t"));
  EXPECT_FALSE(cache.holds("warm.t"));

  // Forgotten, a file starts its count again.
  cache.erase("hot.t");
  ask("hot.t");
  ask("walk0.t");
  EXPECT_FALSE(cache.holds("hot.t"));
}

TEST(PerFileExtraction, CachesTreeOnceReadAndSkipsRejectedFiles) {
  TempDir dir;
  std::string path = dir.write("a.t", "f(x)\n");
  TreeCache trees{std::size_t{1} << 20};
  TextCache texts;
  int parses = 0;
  ParserFunction counting = [&](std::unique_ptr<tolvane::check::antlr::Utf16CharStream> input) {
    ++parses;
    return tinyParser()(std::move(input));
  };
  auto calls = [](const Node& root) {
    return ParserUtils::flatten<std::string>(root, [](const Node& n) {
      return dynamic_cast<TinyParser::CallContext*>(n.get()) ? textOf(n) : Seq<std::string>::empty();
    });
  };
  auto accept = [](const std::string&) { return true; };
  auto reject = [](const std::string&) { return false; };

  EXPECT_TRUE(ParserUtils::extractIfMatches<std::string>(path, &trees, &texts, reject, counting, calls)
                  .toVector()
                  .empty());
  EXPECT_EQ(parses, 0);
  auto first = ParserUtils::extractIfMatches<std::string>(path, &trees, &texts, accept, counting, calls);
  EXPECT_EQ(parses, 1);
  EXPECT_TRUE(trees.empty());  // stored only when the sequence is read
  EXPECT_EQ(first.toVector(), std::vector<std::string>{"f(x)"});
  EXPECT_EQ(trees.size(), 1u);
  auto second = ParserUtils::extractIfMatches<std::string>(path, &trees, &texts, accept, counting, calls);
  EXPECT_EQ(second.toVector(), std::vector<std::string>{"f(x)"});
  EXPECT_EQ(parses, 1);
}

// A tree parsed ahead lets its text go and keeps it in its input alone; the scan takes
// the tree only for the text it reads itself, and otherwise parses that text.
TEST(PerFileExtraction, TreeParsedAheadIsTakenOnlyForTheTextTheScanReads) {
  ParseAhead* ahead = ParseAhead::instance();
  if (!ahead) GTEST_SKIP() << "no parse-ahead workers on this machine";
  TempDir dir;
  auto callsOf = [](const Node& root) {
    return ParserUtils::flatten<std::string>(root, [](const Node& n) {
      return dynamic_cast<TinyParser::CallContext*>(n.get()) ? Seq<std::string>::single(ParserUtils::text(n))
                                                              : Seq<std::string>::empty();
    }).toVector();
  };
  struct Case {
    const char* name;
    std::string onDisk;     // what the worker may read
    std::string scanReads;  // what the scan read
  };
  const Case cases[] = {
      {"same text", "f(x)\n", "f(x)\n"},
      {"same text without a final line feed", "f(x)", "f(x)"},
      {"text changed after the worker read it", "f(x)\n", "g(y)\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = dir.write("ahead" + std::to_string(n++) + ".t", c.onDisk);
    ahead->submit(path, tinyParser());
    Node tree = ParserUtils::parseOrTake(path, c.scanReads, tinyParser());
    std::string expected = c.scanReads.substr(0, c.scanReads.find('\n'));
    EXPECT_EQ(callsOf(tree), std::vector<std::string>{expected}) << c.name;
    EXPECT_TRUE(ParserUtils::inputReadsAs(tree, c.scanReads)) << c.name;
  }
}

// Workers stop a bounded way past the furthest file the scan has taken, and files the scan
// passes by without taking them hold back no worker.
TEST(PerFileExtraction, ParsesAheadStopPastTheScanAndFilesPassedByHoldNoWorker) {
  TempDir dir;
  std::atomic<int> parsed{0};
  ParserFunction counting = [&parsed](std::unique_ptr<tolvane::check::antlr::Utf16CharStream> input) {
    Node tree = tinyParser()(std::move(input));
    ++parsed;
    return tree;
  };
  auto parsedWithin = [&parsed](int wanted, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (parsed.load() < wanted && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return parsed.load();
  };
  ParseAhead pool(1);  // one worker: at most 16 files past the scan
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(dir.write("f" + std::to_string(i) + ".t", "f(x)\n"));
  for (const std::string& path : paths) pool.submit(path, counting);
  EXPECT_EQ(parsedWithin(16, std::chrono::seconds(20)), 16);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(parsed.load(), 16) << "the worker ran past its bound";
  // The scan reaches the last file, passing the first sixteen by: the worker goes on.
  EXPECT_TRUE(pool.take(paths.back()).has_value());
  EXPECT_EQ(parsedWithin(40, std::chrono::seconds(20)), 40);
  pool.stop();
}

// Parses queued with a size past the bound on bytes parsed at once run one at a time on the
// workers, and the scan, taking files as it reaches them, parses the ones no worker started
// without waiting on the bound.
TEST(PerFileExtraction, BoundedParsesPastTheBoundRunOneAtATime) {
  TempDir dir;
  std::atomic<int> running{0}, most{0}, parsed{0};
  ParserFunction watched = [&](std::unique_ptr<tolvane::check::antlr::Utf16CharStream> input) {
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Node tree = tinyParser()(std::move(input));
    --running;
    ++parsed;
    return tree;
  };
  constexpr std::size_t kHuge = std::size_t{1} << 30;
  ParseAhead pool(6);
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) paths.push_back(dir.write("f" + std::to_string(i) + ".t", "f(x)\n"));
  for (const std::string& path : paths) pool.submit(path, watched, kHuge);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (parsed.load() < 8 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(parsed.load(), 8);
  EXPECT_EQ(most.load(), 1);
  for (const std::string& path : paths) EXPECT_TRUE(pool.take(path).has_value()) << path;

  std::vector<std::string> more;
  for (int i = 0; i < 8; ++i) more.push_back(dir.write("g" + std::to_string(i) + ".t", "g(y)\n"));
  for (const std::string& path : more) pool.submit(path, watched, kHuge);
  for (const std::string& path : more) EXPECT_TRUE(pool.take(path).has_value()) << path;
  EXPECT_EQ(parsed.load(), 16);
  pool.stop();
}

TEST(PerFileExtraction, FailureEndsOnlyThatFileWithOneWarning) {
  TempDir dir;
  std::string bad = dir.write("bad.t", "f(x)\n");
  std::string good = dir.write("good.t", "g(y)\n");
  auto accept = [](const std::string&) { return true; };
  std::function<Seq<int>(const Node&)> failing = [](const Node&) {
    return Seq<int>([]() -> std::optional<int> { throw tolvane::platform::illegalState("broken"); });
  };
  std::function<Seq<int>(const Node&)> fine = [](const Node&) { return Seq<int>::of({1, 2}); };
  std::vector<int> got;
  std::string err = captured([&] {
    auto all = ParserUtils::extractIfMatches<int>(bad, nullptr, nullptr, accept, tinyParser(), failing)
                   .concat(ParserUtils::extractIfMatches<int>(good, nullptr, nullptr, accept, tinyParser(), fine));
    got = all.toVector();
  });
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  EXPECT_EQ(err, "extraction failed in " + bad +
                     " \xE2\x80\x94 the file's remaining usages are skipped (IllegalStateException: broken)\n");

}

// A parse that fails outright, the depth guard included, or a text test that fails, ends
// that file with one warning; the file is not parsed again, and memory exhaustion still
// ends the scan.
TEST(PerFileExtraction, TextTestAndParseFailuresEndOnlyThatFile) {
  TempDir dir;
  std::string deep = dir.write("deep.t", "f(x)\n");
  std::string good = dir.write("good.t", "g(y)\n");
  TreeCache trees{std::size_t{1} << 20};
  TextCache texts;
  auto accept = [](const std::string&) { return true; };
  int parses = 0;
  ParserFunction tooDeep = [&parses](std::unique_ptr<tolvane::check::antlr::Utf16CharStream>) -> Node {
    ++parses;
    throw tolvane::platform::Failure(tolvane::platform::kStackOverflow, "nesting deeper than 4000 rules");
  };
  std::function<Seq<int>(const Node&)> fine = [](const Node&) { return Seq<int>::of({1, 2}); };
  std::vector<int> got;
  std::string err = captured([&] {
    for (int rule = 0; rule < 2; ++rule) {
      auto all = ParserUtils::extractIfMatches<int>(deep, &trees, &texts, accept, tooDeep, fine)
                     .concat(ParserUtils::extractIfMatches<int>(good, &trees, &texts, accept, tinyParser(), fine));
      for (int value : all.toVector()) got.push_back(value);
    }
  });
  EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(parses, 1);
  EXPECT_EQ(err, "extraction failed in " + deep +
                     " \xE2\x80\x94 the file's remaining usages are skipped (StackOverflowError: nesting deeper "
                     "than 4000 rules)\n");

  std::function<bool(const std::string&)> brokenTest = [](const std::string&) -> bool {
    throw tolvane::platform::illegalArgument("no test");
  };
  err = captured([&] {
    EXPECT_TRUE(
        ParserUtils::extractIfMatches<int>(good, nullptr, nullptr, brokenTest, tinyParser(), fine).toVector().empty());
  });
  EXPECT_EQ(err, "extraction failed in " + good +
                     " \xE2\x80\x94 the file's remaining usages are skipped (IllegalArgumentException: no test)\n");

  ParserFunction outOfMemory = [](std::unique_ptr<tolvane::check::antlr::Utf16CharStream>) -> Node {
    throw std::bad_alloc();
  };
  EXPECT_THROW(ParserUtils::extractIfMatches<int>(good, nullptr, nullptr, accept, outOfMemory, fine), std::bad_alloc);
  auto exhausted = ParserUtils::containedPerFile(
      Seq<int>([]() -> std::optional<int> { throw std::bad_alloc(); }), "f");
  EXPECT_THROW(exhausted.next(), std::bad_alloc);
}

}  // namespace// The parser bases move every token label a grammar declares onto slim tokens
// (tokenLabels); a label added to a grammar must join its base's list.
TEST(SlimTokens, EveryGrammarsTokenLabelsAreMoved) {
  struct Case {
    std::string header;
    std::vector<std::string> labels;  // in the order the header declares them
  };
  const std::string generated = std::string(TOLVANE_BINARY_DIR) + "/src/check/antlr/";
  for (const Case& c : std::vector<Case>{
           {"java/generated/JavaParser.h", {"enumConstantName", "bop", "bop", "prefix", "postfix", "bop", "bop"}},
           {"go/generated/GoParser.h", {"unary_op", "mul_op", "add_op", "rel_op"}},
           {"python/generated/Python3Parser.h", {}},
           {"javascript/generated/JavaScriptParser.h", {}}}) {
    std::ifstream in(generated + c.header);
    ASSERT_TRUE(in) << c.header;
    std::vector<std::string> labels;
    const std::string field = "antlr4::Token *";
    for (std::string line; std::getline(in, line);) {
      std::size_t at = line.find(field);
      if (at == std::string::npos || line.find('(') != std::string::npos) continue;
      std::size_t begin = at + field.size(), end = begin;
      while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
      labels.push_back(line.substr(begin, end - begin));
    }
    EXPECT_EQ(labels, c.labels) << c.header;
  }
}


