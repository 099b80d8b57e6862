/*
 * Parses small TypeScript sources and checks the helpers that read, climb and walk the resulting
 * syntax trees. A parse is held together with its source because nodes carry byte offsets, and the
 * text is cut from the source by these. Several tests compare a fast path with a plain one on the
 * same nodes: texts gathered in one pass against texts built per node, and a climb against
 * repeated parent lookups. Broken sources are included, since the parser still returns a tree with
 * error or missing nodes for them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check/extractors/TreeSitterUtils.h"
#include "check/extractors/TsNodeFinder.h"
#include "check/extractors/TypeScriptLanguage.h"

namespace tolvane::check::extractors {
namespace {

namespace TSU = TreeSitterUtils;

// One TypeScript parse, kept with its source.
class Parsed {
 public:
  // The tree does not depend on the parser once parsing is done, so the parser is deleted here.
  // The parse reads source_, as the parameter has been moved from.
  explicit Parsed(std::string source) : source_(std::move(source)) {
    TSParser* parser = ts_parser_new();
    languageSet_ = ts_parser_set_language(parser, tree_sitter_typescript());
    // The null argument means there is no earlier tree to reuse. The length is passed in bytes, so
    // the text needs no terminator.
    tree_ = ts_parser_parse_string(parser, nullptr, source_.data(), static_cast<std::uint32_t>(source_.size()));
    ts_parser_delete(parser);
  }
  ~Parsed() { ts_tree_delete(tree_); }
  // The tree is owned through a raw pointer, and a copy would delete it a second time.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  bool languageSet() const { return languageSet_; }
  // Nodes point into the tree, so none may be used after this object is gone.
  TSNode root() const { return ts_tree_root_node(tree_); }
  const std::string& source() const { return source_; }

  // The first node in pre-order that passes the test.
  TSNode first(const std::function<bool(TSNode)>& test) const {
    std::vector<TSNode> stack{root()};
    while (!stack.empty()) {
      TSNode n = stack.back();
      stack.pop_back();
      if (test(n)) return n;
      // Children are pushed last to first so that the leftmost is popped next, which gives
      // pre-order. Counting from the child count down to 1 and using i - 1 keeps the unsigned
      // index from wrapping.
      for (std::uint32_t i = ts_node_child_count(n); i > 0; --i) stack.push_back(ts_node_child(n, i - 1));
    }
    // A zeroed node is tree-sitter's null node. Callers test for it before they rely on the
    // result.
    return TSNode{};
  }
  // Anonymous tokens match as well as named nodes, as both have a type name.
  TSNode first(const std::string& type) const {
    return first([&](TSNode n) { return type == ts_node_type(n); });
  }
  // Lists the tree in pre-order, with anonymous tokens, comments and error nodes included, so that
  // the comparisons below cover more than named nodes.
  std::vector<TSNode> all() const {
    std::vector<TSNode> out, stack{root()};
    while (!stack.empty()) {
      TSNode n = stack.back();
      stack.pop_back();
      out.push_back(n);
      for (std::uint32_t i = ts_node_child_count(n); i > 0; --i) stack.push_back(ts_node_child(n, i - 1));
    }
    return out;
  }
  std::string text(TSNode n) const { return TSU::text(source_, n); }

 private:
  std::string source_;
  TSTree* tree_ = nullptr;
  bool languageSet_ = false;
};

// Type names make a failed comparison readable, which raw nodes would not.
std::vector<std::string> types(const std::vector<TSNode>& nodes) {
  std::vector<std::string> out;
  for (TSNode n : nodes) out.emplace_back(ts_node_type(n));
  return out;
}

TEST(TreeSitterTest, TypeScriptGrammarParsesWithByteColumns) {
  Parsed p("const s: string = \"é\";\nlet n = s.length;\n");
  ASSERT_TRUE(p.languageSet());
  EXPECT_STREQ(ts_node_type(p.root()), "program");
  EXPECT_FALSE(ts_node_has_error(p.root()));
  TSNode annotation = p.first("type_annotation");
  ASSERT_TRUE(TSU::present(annotation));
  EXPECT_EQ(p.text(annotation), ": string");
  TSNode member = p.first("member_expression");
  EXPECT_EQ(p.text(member), "s.length");
  // Tree-sitter counts rows from zero, so the second line is row 1.
  EXPECT_EQ(ts_node_start_point(member).row, 1u);
  EXPECT_EQ(ts_node_start_point(member).column, 8u);
  // The string literal holds é: its end column counts the two bytes. (The anonymous
  // keyword of the annotation has the type name "string" as well.)
  TSNode str = p.first([](TSNode n) { return ts_node_is_named(n) && std::string(ts_node_type(n)) == "string"; });
  // The opening quote is at column 18, é takes 19 and 20, and the closing quote is at 21, so the
  // exclusive end is 22. Counting characters would give 21.
  EXPECT_EQ(ts_node_end_point(str).column, 22u);
}

TEST(TreeSitterTest, CanonicalTextDropsBlanksBetweenTokens) {
  for (const char* source : {"x = new Foo ( a , b );", "x = new Foo(a,b);", "x = new  Foo (\ta,\n b\n);"}) {
    Parsed p(source);
    TSNode created = p.first("new_expression");
    ASSERT_TRUE(TSU::present(created)) << source;
    // The blank between new and Foo goes too. The result serves to compare code and is not source
    // that could be parsed again.
    EXPECT_EQ(TSU::canonicalText(p.source(), created), "newFoo(a,b)") << source;
  }
  Parsed p("f( /* note */ a );");
  // Extras are children like any other.
  EXPECT_EQ(TSU::canonicalText(p.source(), p.first("call_expression")), "f(/* note */a)");
  // A node without children has no blanks between tokens to drop, so both texts agree.
  TSNode leaf = p.first("identifier");
  EXPECT_EQ(TSU::canonicalText(p.source(), leaf), p.text(leaf));

  // The parser fills in the absent closing parenthesis as a node of zero width, which has a place
  // in the tree but no text.
  Parsed broken("if (x { y }");
  TSNode missing = broken.first([](TSNode n) { return ts_node_is_missing(n); });
  ASSERT_TRUE(TSU::present(missing));
  EXPECT_EQ(TSU::text(broken.source(), missing), "");
  EXPECT_EQ(TSU::canonicalText(broken.source(), missing), "");
}

TEST(TreeSitterTest, TextReplacesIllFormedBytes) {
  // The byte 0xff cannot occur in UTF-8. The literal is split after it because the following b is
  // a hex digit and would be read as part of the escape.
  Parsed p("s = \"a\xff" "b\";");
  TSNode str = p.first("string");
  ASSERT_TRUE(ts_node_is_named(str));
  // The bad byte becomes U+FFFD, three bytes in UTF-8, so the text can be longer than the node's
  // byte range.
  EXPECT_EQ(p.text(str), "\"a\xef\xbf\xbd" "b\"");
}

TEST(TreeSitterTest, SyntheticContextCountsBytes) {
  // On the first line é takes bytes 0 and 1, so the arguments start at column 2 and end at 5.
  // Lines are counted from 1 here, unlike the rows of tree-sitter.
  Parsed p("\xc3\xa9(x)\nfoo(\n  y)\n");
  TSNode args = p.first("arguments");
  auto context = TSU::syntheticContext(p.source(), args);
  EXPECT_EQ(context->text(), "(x)");
  EXPECT_EQ(context->getStart()->getLine(), 1u);
  EXPECT_EQ(context->getStart()->getCharPositionInLine(), 2u);
  EXPECT_EQ(context->getStop()->getLine(), 1u);
  EXPECT_EQ(context->getStop()->getCharPositionInLine(), 5u);  // the line's length in bytes

  // The first call starts at byte 0, so asking for a later start picks foo.
  TSNode call = p.first([&](TSNode n) { return std::string(ts_node_type(n)) == "call_expression" && ts_node_start_byte(n) > 0; });
  auto multi = TSU::syntheticContext(p.source(), call);
  EXPECT_EQ(multi->text(), "foo(y)");
  EXPECT_EQ(multi->getStart()->getLine(), 2u);
  EXPECT_EQ(multi->getStart()->getCharPositionInLine(), 0u);
  EXPECT_EQ(multi->getStop()->getLine(), 3u);
  // The stop position comes from the source, where the last line has two blanks before "y)". It
  // does not follow from the shortened text "foo(y)".
  EXPECT_EQ(multi->getStop()->getCharPositionInLine(), 4u);
}

// The texts read from one pass over the leaves are canonicalText's, for every node: nested
// code, comments, strings, templates, missing and erroneous nodes, multibyte text.
TEST(TreeSitterTest, CanonicalTextsOfATreeAreCanonicalTextOfEveryNode) {
  const std::vector<std::string> sources = {
      "import { MongoClient } from 'mongodb';\nconst c = new MongoClient( 'u' ); // note\n"
      "export const f = (a) => b => c.db('x').collection(`t${a}`).find({ a: 1, /* k */ b: [1, 2] });\n",
      "class A { m(x: number): string { return x > 1 ? 'a' : \"b\"; } }\nlet \xc3\xa9 = { k: { j: { i: 1 } } };\n",
      "function broken( { return [1, 2; }\nconst x = new A(new A(new A()));\n",
      "",
      "x",
  };
  for (const std::string& source : sources) {
    Parsed p(source);
    // The pass over the tree is made once per source, and the same object then answers for each
    // node and for the context below.
    auto texts = std::make_shared<const TSU::CanonicalTexts>(p.source(), p.root());
    for (TSNode node : p.all()) {
      EXPECT_EQ(texts->of(node), TSU::canonicalText(p.source(), node)) << ts_node_type(node) << " in " << source;
    }
    TSNode first = p.root();
    // A context that reads from the shared texts must report the same text and positions as one
    // built for a single node. The empty source checks this for a root without content.
    TSU::NodeContext context(texts, first);
    auto made = TSU::syntheticContext(p.source(), first);
    EXPECT_EQ(context.getText(), made->getText());
    EXPECT_EQ(context.getStart()->getLine(), made->getStart()->getLine());
    EXPECT_EQ(context.getStop()->getCharPositionInLine(), made->getStop()->getCharPositionInLine());
  }
}

TEST(TreeSitterTest, FindParentClimbsFromTheParent) {
  Parsed p("function f() { return g(h(x)); }");
  // The root has no parent, so its own matching type finds nothing.
  EXPECT_FALSE(TSU::findParent(p.root(), {TSU::isType("program")}));

  TSNode x = p.first([&](TSNode n) { return p.text(n) == "x"; });
  auto call = TSU::findParent(x, {TSU::isType("call_expression")});
  ASSERT_TRUE(call);
  EXPECT_EQ(p.text(*call), "h(x)");
  // Tests are tried per ancestor, nearest ancestor first.
  auto either = TSU::findParent(x, {TSU::isType("function_declaration"), TSU::isType("arguments")});
  ASSERT_TRUE(either);
  EXPECT_EQ(p.text(*either), "(x)");

  // The node's own type does not count.
  TSNode outer = p.first("call_expression");
  EXPECT_EQ(p.text(outer), "g(h(x))");
  EXPECT_FALSE(TSU::findParent(outer, {TSU::isType("call_expression")}));
  // A null node has nothing to climb from and gives no result.
  EXPECT_FALSE(TSU::findParent(TSNode{}, {TSU::isType("program")}));
}

// The one-descent climb must see exactly the ancestors that ts_node_parent reports,
// zero-width and error nodes included.
TEST(TreeSitterTest, FindParentSeesWhatNodeParentSees) {
  for (const char* source : {"class A<T> extends B { m(a: T, ...r: T[]): void { if (a) { return; } } }",
                             "if (x { y }", "let a = [1, 2", "f(a, b", "x = `a${b + `c${d}`}e`;\n// done\n",
                             "const o = { a, b: [1, {c}], ...d } as const satisfies X;", "@d class C { @e p = 1; }"}) {
    Parsed p(source);
    for (TSNode node : p.all()) {
      std::vector<TSNode> expected;
      // Collects the reference chain one parent at a time, nearest first and the root last.
      for (TSNode up = ts_node_parent(node); !ts_node_is_null(up); up = ts_node_parent(up)) expected.push_back(up);
      std::vector<TSNode> seen;
      // The test refuses each ancestor, so the climb goes on to the root and records what it
      // passes.
      TSU::findParent(node, {[&](TSNode n) {
                        seen.push_back(n);
                        return false;
                      }});
      // This has to be an ASSERT: it stops the test when the lengths differ, and the loop below
      // indexes both lists.
      ASSERT_EQ(types(seen), types(expected)) << source << " at node " << ts_node_type(node) << " "
                                              << ts_node_start_byte(node);
      for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(ts_node_eq(seen[i], expected[i]));
    }
  }
}

TEST(TreeSitterTest, FlattenIsBreadthFirstOverNamedNodes) {
  EXPECT_FALSE(TSU::flatten<std::string>(TSNode{}, [](TSNode) { return platform::Seq<std::string>::single("x"); })
                   .next());

  Parsed p("a(b, c); d;");
  int calls = 0;
  // Both statements return nothing, yet their children are still visited: an empty result does not
  // cut off a subtree.
  auto seq = TSU::flatten<std::string>(p.root(), [&](TSNode n) {
    ++calls;
    std::string type = ts_node_type(n);
    if (type == "arguments") return platform::Seq<std::string>::of({"args", "again"});
    if (type == "expression_statement") return platform::Seq<std::string>::empty();
    return platform::Seq<std::string>::single(type + ":" + p.text(n));
  });
  // The sequence is lazy: no node is visited until a value is asked for, so the tree has to live
  // until the sequence has been read.
  EXPECT_EQ(calls, 0);
  // Visiting level by level puts the identifier d before a, which comes earlier in the source but
  // lies one level deeper. The two values for the arguments stay together before b and c.
  EXPECT_EQ(seq.toVector(), (std::vector<std::string>{"program:a(b, c); d;", "call_expression:a(b, c)",
                                                      "identifier:d", "identifier:a", "args", "again",
                                                      "identifier:b", "identifier:c"}));
}

TEST(TreeSitterTest, NodeFinderOrdersByDepthThenPosition) {
  Parsed p("foo(bar(1)); baz(2);\nfunction f() { q(3); }\n");
  // A type asked for twice still reports each node once.
  auto found = TsNodeFinder::byTypesWithAncestors(p.root(), {"call_expression", "call_expression"});
  std::vector<std::string> texts;
  for (const auto& hit : found) texts.push_back(p.text(hit.node));
  // The calls to foo and baz lie two levels below the root, those to bar and q four. Within a
  // level the source position decides.
  EXPECT_EQ(texts, (std::vector<std::string>{"foo(bar(1))", "baz(2)", "bar(1)", "q(3)"}));
  ASSERT_EQ(found.size(), 4u);
  // Ancestors run from the direct parent up to the root and leave out the node itself.
  EXPECT_EQ(types(found[2].ancestors),
            (std::vector<std::string>{"arguments", "call_expression", "expression_statement", "program"}));
  EXPECT_TRUE(ts_node_eq(found[2].ancestors.back(), p.root()));

  auto root = TsNodeFinder::byTypesWithAncestors(p.root(), {"program", "number"});
  // One program node and three numbers. The root has depth zero, so it comes first.
  ASSERT_EQ(root.size(), 4u);
  EXPECT_TRUE(ts_node_eq(root[0].node, p.root()));
  EXPECT_TRUE(root[0].ancestors.empty());

  // Nested nodes that start at the same byte: the outer one first.
  Parsed chain("a.b.c;");
  auto members = TsNodeFinder::byTypesWithAncestors(chain.root(), {"member_expression"});
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(chain.text(members[0].node), "a.b.c");
  EXPECT_EQ(chain.text(members[1].node), "a.b");

  // Anonymous tokens are found by their type.
  EXPECT_EQ(TsNodeFinder::byTypesWithAncestors(p.root(), {"("}).size(), 5u);  // four calls, one parameter list
  EXPECT_TRUE(TsNodeFinder::byTypesWithAncestors(p.root(), {"no_such_type"}).empty());
  EXPECT_TRUE(TsNodeFinder::byTypesWithAncestors(p.root(), {}).empty());
  EXPECT_TRUE(TsNodeFinder::byTypesWithAncestors(TSNode{}, {"program"}).empty());

  // A walk rooted below the tree's root stops there.
  TSNode fn = p.first("function_declaration");
  auto inner = TsNodeFinder::byTypesWithAncestors(fn, {"number", "function_declaration"});
  ASSERT_EQ(inner.size(), 2u);
  // The function has a parent in the full tree, but as the start of the walk it is reported
  // without ancestors.
  EXPECT_TRUE(inner[0].ancestors.empty());
  EXPECT_TRUE(ts_node_eq(inner[1].ancestors.back(), fn));
}

TEST(TreeSitterTest, DeeplyNestedSourceIsWalkedWithoutRecursion) {
  // One stack frame per level could exhaust the call stack at this depth, so the finder, the text,
  // the climb and the walk are each run on it.
  const int depth = 20000;
  std::string source = "x = " + std::string(depth, '[') + "1" + std::string(depth, ']') + ";";
  Parsed p(source);
  auto numbers = TsNodeFinder::byTypesWithAncestors(p.root(), {"number"});
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_GT(numbers[0].ancestors.size(), static_cast<std::size_t>(depth));
  // Compared as a flag: a failure must not print the whole text.
  EXPECT_TRUE(TSU::canonicalText(p.source(), p.root()) == "x=" + source.substr(4));
  auto array = TSU::findParent(numbers[0].node, {TSU::isType("array")});
  ASSERT_TRUE(array);
  // The climb stops at the innermost of the nested arrays.
  EXPECT_EQ(p.text(*array), "[1]");
  std::size_t named = 0;
  auto all = TSU::flatten<int>(p.root(), [](TSNode) { return platform::Seq<int>::single(1); });
  while (all.next()) ++named;
  EXPECT_GT(named, static_cast<std::size_t>(depth));
}

}  // namespace
}  // namespace tolvane::check::extractors
