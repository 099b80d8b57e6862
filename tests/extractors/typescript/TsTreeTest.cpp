// The parse cache, the walk and its buckets, the node helpers, the per-file indexes, the
// match contexts and the scope model.
#include <gtest/gtest.h>

#include "TsTestSupport.h"
#include "check/extractors/SyntheticContext.h"

namespace tolvane::check::extractors::typescript::testing {
namespace {

// Tree depth decides the order of a bucket first and source position second, so a call that stands
// early in the text can come late in the list.
TEST(TsWalk, LevelByLevelThenSourceOrder) {
  Source file = parse("outer(inner(1));\nfunction f() { return deep(deeper()); }\nlast();\n");
  const auto& calls = TS::walkBucket(file.key, file.root(), {"call_expression"});
  // Counting the program as depth 0, outer(...) and last() sit at depth 2, inner(1) and deep(...)
  // at 4 and deeper() at 6. That puts last() ahead of inner(1), although it is the last statement.
  EXPECT_EQ(texts(file, calls), (std::vector<std::string>{"outer(inner(1))", "last()", "inner(1)",
                                                          "deep(deeper())", "deeper()"}));
  // The same list, cut once per type list; the order of the list makes another entry.
  EXPECT_EQ(&TS::walkBucket(file.key, file.root(), {"call_expression"}), &calls);
  // Both lists ask for the same two types. The walk decides the order of the nodes, so the two
  // entries have equal contents at different addresses.
  const auto& a = TS::walkBucket(file.key, file.root(), {"import_statement", "call_expression"});
  const auto& b = TS::walkBucket(file.key, file.root(), {"call_expression", "import_statement"});
  EXPECT_NE(&a, &b);
  EXPECT_EQ(texts(file, a), texts(file, b));
  // The source holds a function declaration but no function expression. A type without nodes gives
  // an empty bucket, not a failure.
  EXPECT_TRUE(TS::walkBucket(file.key, file.root(), {"function_expression"}).empty());
}

// Buckets go by the type string of a node, and the grammar gives the keyword tokens object and
// string the same type strings as the literals. Code that reads these buckets has to expect type
// keywords among the values.
TEST(TsWalk, AnonymousKeywordsShareTheirTypesBucket) {
  Source file = parse("let o: object = { s: 'x' };\nlet t: string = 'y';\n");
  EXPECT_EQ(texts(file, TS::walkBucket(file.key, file.root(), {"object"})),
            (std::vector<std::string>{"{ s: 'x' }", "object"}));
  // 'y' hangs directly under its declarator and comes first. 'x' and the keyword string are both
  // two levels deeper, so source order puts 'x' before the keyword.
  EXPECT_EQ(texts(file, TS::walkBucket(file.key, file.root(), {"string"})),
            (std::vector<std::string>{"'y'", "'x'", "string"}));
}

// Covers the identity of the cached parse and a tree tens of thousands of levels deep, where one
// call frame per level could exhaust the stack.
TEST(TsWalk, ParsedOnceAndDeepNestingStands) {
  Source file = parse("a();\n");
  EXPECT_EQ(TS::parseCached(file.key), file.file);
  const int depth = 20000;
  std::string deep = "const d = " + std::string(depth, '[') + std::string(depth, '(');
  for (int i = 0; i < depth; ++i) deep += "f(";
  // The closers mirror the openers from the inside out: the first run of parentheses ends the
  // calls, the second ends the plain parentheses, and the brackets come last.
  deep += "1" + std::string(depth, ')') + std::string(depth, ')') + std::string(depth, ']') + ";\n";
  Source nested = parse(deep);
  EXPECT_EQ(TS::walkBucket(nested.key, nested.root(), {"call_expression"}).size(), static_cast<std::size_t>(depth));
  TSNode innermost = nested.find("number");
  // The climb from the innermost number passes each nested level before it reaches the top-level
  // declaration of d.
  EXPECT_EQ(TS::tsResolveScope(nested.key, nested.utf8(), innermost, "d"), "program");
  EXPECT_EQ(TS::firstAncestorOfType(innermost, "variable_declarator").id,
            nested.find("variable_declarator").id);
}

// The parent index against the runtime's own parent walk, on every node of sources with
// hidden rule nodes, anonymous tokens and error recovery: a node's parent is the node whose
// child it is.
TEST(TsNodes, ParentsAgreeWithTheRuntimeOnEveryNode) {
  // The three sources cover in turn class syntax with type arguments and a template string, an
  // array hole with spread and generator syntax, and text that doesn't parse.
  for (const std::string& text :
       {std::string("import { a as b } from 'm';\nclass C<T> extends D { private x: T[] = []; m(y?: number) { return (y ?? 1) + `t${y}`; } }\n"),
        std::string("const o = { k: [1, , 3], ...p, async *g() { yield* q; } };\nif (a) b(); else { for (const z of w) z.f?.(); }\n"),
        std::string("let = ;\nfunction (x { return x +; }\n)) }\n")}) {
    Source file = parse(text);
    // The root is the one node without an entry in the index, and asking for its parent gives a
    // null node.
    EXPECT_TRUE(ts_node_is_null(TS::parentOf(file.root())));
    std::size_t checked = 0;
    std::vector<TSNode> stack{file.root()};
    while (!stack.empty()) {
      TSNode node = stack.back();
      stack.pop_back();
      for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
        TSNode child = ts_node_child(node, i);
        TSNode parent = TS::parentOf(child);
        ASSERT_FALSE(ts_node_is_null(parent)) << file.text(child);
        // The runtime's climb loses its way at a zero-width node (a missing token).
        if (ts_node_end_byte(child) > ts_node_start_byte(child)) {
          EXPECT_TRUE(ts_node_eq(parent, ts_node_parent(child))) << file.text(child);
        }
        // This check needs no climb by the runtime, so it also covers the zero-width nodes that
        // the condition above leaves out.
        EXPECT_TRUE(ts_node_eq(parent, node)) << file.text(child);
        stack.push_back(child);
        ++checked;
      }
    }
    // The loop visits each node below the root once, so equal numbers mean that the index holds
    // one entry per such node and nothing besides.
    EXPECT_EQ(checked, file.file->parents.size());
    int notANode = 0;
    // An address that belongs to no node of the tree gives a null node as well, so a lookup needs
    // no check beforehand.
    EXPECT_TRUE(ts_node_is_null(file.file->parents.of(&notANode)));
  }
}

TEST(TsNodes, StringValues) {
  Source file = parse("x('ab', \"\", 'a\\nb', `t`, y);\n");
  TSNode literal = file.find("string", "'ab'");
  // The whole literal, its opening quote and its inner fragment give the same value, so a caller
  // may pass whichever of the three it came upon.
  for (TSNode node : {literal, ts_node_child(literal, 0), file.find("string_fragment", "ab")}) {
    EXPECT_EQ(TS::stringLiteralValue(file.utf8(), node), "ab");
  }
  // An empty literal has the value "", which callers must keep apart from the nullopt of a node
  // that is no string literal.
  EXPECT_EQ(TS::stringLiteralValue(file.utf8(), file.find("string", "\"\"")), "");
  // The doubled backslash puts an escape sequence into the TypeScript source. The value ends where
  // that escape begins, which leaves only a.
  EXPECT_EQ(TS::stringLiteralValue(file.utf8(), file.find("string", "'a\\nb'")), "a");
  EXPECT_EQ(TS::stringLiteralValue(file.utf8(), file.find("template_string")), std::nullopt);
  EXPECT_EQ(TS::stringLiteralValue(file.utf8(), file.find("identifier", "y")), std::nullopt);
}

TEST(TsNodes, AncestorsChildrenPositionsAndCallees) {
  Source file = parse("(client.db)();\nconst v = (await (client as any)!);\nclient satisfies X;\nclient.db()\n");
  // The search starts at the parent, so a node that has the wanted type itself is not its own
  // answer. The same holds for the call below.
  EXPECT_TRUE(ts_node_is_null(TS::firstAncestorOfType(file.root(), "program")));
  TSNode call = file.find("call_expression", "client.db()");
  EXPECT_TRUE(ts_node_is_null(TS::firstAncestorOfType(call, "call_expression")));
  EXPECT_EQ(ts_node_type(TS::firstAncestorOfType(call, "expression_statement")), std::string("expression_statement"));
  // The context of a call that is a whole statement without a semicolon finds the call.
  TSNode found = TS::findNodeByPosition(file.root(), TreeSitterUtils::syntheticContext(file.utf8(), call));
  EXPECT_EQ(ts_node_type(found), std::string("call_expression"));
  EXPECT_TRUE(ts_node_is_null(TS::findNodeByPosition(file.root(), nullptr)));
  // Without a context there is no position, and a dash stands in for it. With one, lines count
  // from 1 and columns from 0, so the call at the start of the fourth line gives 4:0.
  EXPECT_EQ(TS::positionOf(Identifier(file.key, "T", "x", nullptr)), "-");
  EXPECT_EQ(TS::positionOf(Identifier(file.key, "T", "x", TreeSitterUtils::syntheticContext(file.utf8(), call))), "4:0");

  // Index 1 is the access in the last statement, a direct callee. Index 0 is the one in the first
  // statement, where the callee is the parenthesized expression around it, and isCalleeOf doesn't
  // look through parentheses.
  EXPECT_TRUE(TS::isCalleeOf(file.find("member_expression", "client.db", 1), call));
  EXPECT_FALSE(TS::isCalleeOf(file.find("member_expression", "client.db", 0), file.find("call_expression", "(client.db)()")));
  EXPECT_EQ(file.text(TS::unwrapAwaitAndCasts(file.find("parenthesized_expression", "(await (client as any)!)"))),
            "client");
  // A satisfies expression is not among the wrappers that get removed, so the same node comes
  // back.
  TSNode satisfies = file.find("satisfies_expression");
  EXPECT_EQ(TS::unwrapAwaitAndCasts(satisfies).id, satisfies.id);
  EXPECT_TRUE(ts_node_is_null(TS::unwrapAwaitAndCasts(TSNode{})));
  EXPECT_TRUE(ts_node_is_null(TS::lastNamedChildOfType(file.find("arguments", "()"), "identifier")));
}

TEST(TsNodes, FindAllTextIsBreadthFirstOverNamedNodes) {
  Source file = parse("f({ client: client.db(client) });\n");
  TSNode statement = file.find("expression_statement");
  // The property key is the shallowest of the three matches and comes first. The receiver and the
  // argument follow one level below each other's parents, at equal depth.
  std::vector<TSNode> hits = TS::findAllText(statement, file.utf8(), std::string("client")).toVector();
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(ts_node_type(hits[0]), std::string("property_identifier"));
  // An absent text matches nothing, which differs from a search that matches every node.
  EXPECT_TRUE(TS::findAllText(statement, file.utf8(), std::nullopt).toVector().empty());
  TSNode name = file.find("identifier", "f");
  // The start node belongs to the search: the identifier f has no children and is still found.
  EXPECT_EQ(TS::findAllText(name, file.utf8(), std::string("f")).next()->id, name.id);
}

TEST(TsIndexes, ReceiversOfMemberAccesses) {
  Source file = parse(
      "(await client.connect()).db;\nclient.connect().db;\ndb.collection('x').find();\nnew Pool().query;\n"
      "client.db;\n(client as any)!.close;\n");
  // The key is what remains of the receiver once await, parentheses, casts, non-null marks, new
  // and call arguments are gone. So db.collection('x').find is listed under db.collection.
  const auto& index = TS::memberIndex(file.key, file.root(), file.utf8());
  // A receiver without an entry reads as an empty list, so a missing key shows up as a plain
  // mismatch in the comparisons below.
  auto listed = [&](const char* receiver) {
    auto found = index.find(receiver);
    return found == index.end() ? std::vector<std::string>{} : texts(file, found->second);
  };
  EXPECT_EQ(listed("client.connect"),
            (std::vector<std::string>{"(await client.connect()).db", "client.connect().db"}));
  EXPECT_EQ(listed("db.collection"), (std::vector<std::string>{"db.collection('x').find"}));
  EXPECT_EQ(listed("Pool"), (std::vector<std::string>{"new Pool().query"}));
  // Walk order: the shallow accesses of lines 5 and 6 before the connect calls nested deeper.
  EXPECT_EQ(listed("client"), (std::vector<std::string>{"client.db", "(client as any)!.close", "client.connect",
                                                        "client.connect"}));
  Source none = parse("let a = 1;\n");
  EXPECT_TRUE(TS::memberIndex(none.key, none.root(), none.utf8()).empty());
}

TEST(TsIndexes, NamesBoundToObjectLiterals) {
  Source file = parse(
      "const x = make({ a: 1 });\nconst { p } = { a: 2 };\nobj.field = { a: 3 };\ny = { a: 4 };\nf({ a: 5 });\n");
  const auto& objects = TS::walkBucket(file.key, file.root(), {"object"});
  const auto& names = TS::objectBoundNames(file.key, file.root(), file.utf8());
  // The names run parallel to the object bucket: names[i] belongs to objects[i]. The loop below
  // indexes both with one counter, so unequal sizes have to stop the test here.
  ASSERT_EQ(names.size(), objects.size());
  std::map<std::string, Text> byText;
  for (std::size_t i = 0; i < objects.size(); ++i) byText[file.text(objects[i])] = names[i];
  // The name reaches through the call to make, since the call is the value of the declarator. The
  // object passed to f below is an argument too, but no declaration or assignment encloses it.
  EXPECT_EQ(byText["{ a: 1 }"], "x");
  // Neither a destructuring pattern nor a member such as obj.field is a plain name, so the second
  // and third objects stay unnamed.
  EXPECT_EQ(byText["{ a: 2 }"], std::nullopt);
  EXPECT_EQ(byText["{ a: 3 }"], std::nullopt);
  EXPECT_EQ(byText["{ a: 4 }"], "y");
  EXPECT_EQ(byText["{ a: 5 }"], std::nullopt);
}

TEST(TsIndexes, CanonicalAndRawContexts) {
  Source file = parse("x = new Foo( 'a b' );\n");
  TSNode construction = file.find("new_expression");
  Node canonical = TS::syntheticContextMemoized(file.utf8(), file.key, construction);
  Node raw = TS::rawContextMemoized(file.utf8(), file.key, construction);
  // The canonical text joins the tokens without the blanks between them but keeps the blank inside
  // the string literal. The raw text is the source as written.
  EXPECT_EQ(canonical->getText(), "newFoo('a b')");
  EXPECT_EQ(raw->getText(), "new Foo( 'a b' )");
  EXPECT_EQ(canonical->getStart()->getLine(), 1u);
  EXPECT_EQ(canonical->getStart()->getCharPositionInLine(), 4u);
  // The closing parenthesis stands in column 19. The stop position is the column just after it,
  // 20.
  EXPECT_EQ(canonical->getStop()->getCharPositionInLine(), 20u);
  EXPECT_EQ(TS::syntheticContextMemoized(file.utf8(), file.key, construction), canonical);
}

TEST(TsScopes, ResolutionAndShadowing) {
  Source file = parse(
      "let db = 1;\n"
      "function f(db) {\n"
      "  if (x) { let inner = 1; }\n"
      "  use(inner);\n"
      "  const g = (db) => db;\n"
      "  return () => db;\n"
      "}\n"
      "function h() {\n"
      "  try {} catch (err) { use(err); }\n"
      "  for (const item of list) use(item);\n"
      "  const { a, b: c } = x;\n"
      "  class K { m() { const local = 1; } }\n"
      "  function nested() {}\n"
      "}\n"
      "const arrow = ({ a, b: c, ...rest }, [x, y = 1]) => a;\n"
      "use(db);\n");
  const std::string& key = file.key;
  // The index counts identifier nodes of that name in pre-order, declarations included. For db, 0
  // is the top-level variable, 1 the parameter of f, 2 and 3 the arrow's parameter and body, 4 the
  // returned db and 5 the final use.
  auto scopeOf = [&](const char* name, int index) {
    return TS::tsResolveScope(key, file.utf8(), file.find("identifier", name, index), name);
  };
  TSNode f = file.find("function_declaration");
  EXPECT_EQ(scopeOf("inner", 1), TS::tsScopeKey(f)) << "blocks own no scope";
  EXPECT_EQ(scopeOf("db", 4), TS::tsScopeKey(f)) << "a nested arrow sees the outer parameter";
  EXPECT_EQ(scopeOf("db", 3), TS::tsScopeKey(file.find("arrow_function", "(db) => db")));
  EXPECT_EQ(scopeOf("db", 5), "program");
  // A catch parameter counts as a binding of the enclosing function h, since the catch block has
  // no scope of its own.
  EXPECT_EQ(scopeOf("err", 1), TS::tsScopeKey(file.find("function_declaration", "", 1)));
  EXPECT_EQ(scopeOf("item", 1), "program") << "a for-of variable is no declarator";
  const auto& h = TS::tsScopeBindings(key, file.utf8(), file.find("function_declaration", "", 1));
  // In b: c the key b binds nothing and c does. The loop variable item is missing, and local
  // belongs to the method m, not to h.
  EXPECT_EQ(h, (std::set<std::string>{"K", "a", "c", "err", "nested"}));
  // Parameters bind through object, array, rest and default patterns alike: y counts, its default
  // value 1 doesn't.
  const auto& arrow = TS::tsScopeBindings(key, file.utf8(), file.find("arrow_function", "", 2));
  EXPECT_EQ(arrow, (std::set<std::string>{"a", "c", "rest", "x", "y"}));
  TSNode method = file.find("method_definition");
  EXPECT_EQ(TS::tsScopeBindings(key, file.utf8(), method), (std::set<std::string>{"local"}));
  const std::string arrowKey = TS::tsScopeKey(file.find("arrow_function", "", 2));
  EXPECT_EQ(arrowKey.rfind("arrow_function@", 0), 0u);
  EXPECT_EQ(TS::tsRootName("this.db"), "this");
  EXPECT_EQ(TS::tsRootName("a.b.c"), "a");
  EXPECT_EQ(TS::tsRootName(""), "");
  Identifier self(key, "T", "this.client", TreeSitterUtils::syntheticContext(file.utf8(), f));
  // A name rooted at this has no lexical scope to start from, so the result is nullopt and not the
  // program scope.
  EXPECT_EQ(TS::tsSeedScope(file.root(), file.utf8(), self), std::nullopt);
  // Only the root db of db.x is resolved, from the place of the context. That place is the
  // returned db inside f, so the scope is that of the parameter.
  Identifier member(key, "T", "db.x", TreeSitterUtils::syntheticContext(file.utf8(), file.find("identifier", "db", 4)));
  EXPECT_EQ(TS::tsSeedScope(file.root(), file.utf8(), member), TS::tsScopeKey(f));
}

}  // namespace
}  // namespace tolvane::check::extractors::typescript::testing
