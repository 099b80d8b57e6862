// How a driver value flows inside a file (constructions, annotations, references, aliases,
// call sites, returns) and across modules (cross-file root seeds).
#include <gtest/gtest.h>

#include "TsTestSupport.h"

namespace tolvane::check::extractors::typescript::testing {
namespace {

// The name decides what a test searches for: the constructed or annotated class "S" in some tests,
// the variable "client" in others. The type string stays the same, and the null last argument
// means the seed carries no definition. AliasClosures passes a real declarator there because it
// has to tell two variables of one name apart.
Identifier seedNamed(const Source& file, const std::string& name) {
  return Identifier(file.key, "mongodb.MongoClient", name, nullptr);
}

TEST(TsFlow, ConstructedBindings) {
  // The two expected lists run in parallel: bound[i] is the name given to the expression in
  // definitions[i]. One declaration can therefore appear twice, as in await new S(uri).connect(),
  // which binds client once for the constructor and once for the whole connect call.
  struct Case {
    const char* code;
    std::vector<std::string> bound;
    std::vector<std::string> definitions;
  };
  // A construction counts when its value reaches the name directly, through await, or through
  // connect. Going on to db('a') or then(f) yields another value and binds nothing, as does a
  // destructuring pattern. A construction inside an arrow function body is credited to the
  // variable holding the function, hence handler. Qualified pkg.S, parenthesised (S) and static
  // calls other than connect give no binding.
  for (const Case& c : std::vector<Case>{
           {"const client = new S(uri);", {"client"}, {"newS(uri)"}},
           {"const client = await S.connect(uri);", {"client"}, {"S.connect(uri)"}},
           {"const client = await new S(uri).connect();", {"client", "client"}, {"newS(uri)", "newS(uri).connect()"}},
           {"const x = new S(uri).db('a');", {}, {}},
           {"const p = S.connect(uri).then(f);", {}, {}},
           {"this.client = new S(uri);", {"this.client"}, {"newS(uri)"}},
           {"const { a } = new S(uri);", {}, {}},
           {"const handler = () => { new S(uri); };", {"handler"}, {"newS(uri)"}},
           {"const a = new pkg.S(uri); const b = new (S)(uri); const d = S.close(); const e = S.db();", {}, {}},
       }) {
    SCOPED_TRACE(c.code);
    Source file = parse(c.code);
    // Keep this as a reference: the last check of the loop compares addresses, and a copy would
    // have an address of its own.
    const auto& bound = TS::boundObjectsMemoized(file.root(), file.utf8(), file.key, seedNamed(file, "S"), "T");
    EXPECT_EQ(names(bound), c.bound);
    std::vector<std::string> definitions;
    // getText joins the tokens without the whitespace between them, which is why the table expects
    // newS(uri) for new S(uri).
    for (const Identifier& binding : bound) definitions.push_back(binding.definition()->getText());
    EXPECT_EQ(definitions, c.definitions);
    // The seed is built afresh for this call, so the cached result has to be found by the values
    // passed in and not by the identity of the Identifier object.
    EXPECT_EQ(&TS::boundObjectsMemoized(file.root(), file.utf8(), file.key, seedNamed(file, "S"), "T"), &bound);
  }
}

TEST(TsFlow, AnnotatedBindings) {
  Source file = parse(
      "let a: S;\nlet b: Promise<S> = f();\nlet c: pkg.S;\nlet d: S[];\nlet e: S | null;\nlet g: Readonly<S>;\n"
      "let h: Promise<S, X>;\nfunction k(p: S) {}\nclass K { q: S; }\n");
  // A plain S and a Promise with S as its sole argument are accepted. Qualified, array, union and
  // other generic forms are not, and Promise<S, X> fails on its second argument. The parameter p
  // and the class field q are left out although their annotation is a plain S.
  EXPECT_EQ(names(TS::annotatedBindings(file.root(), file.utf8(), file.key, seedNamed(file, "S"), "T")),
            (std::vector<std::string>{"a", "b"}));
}

TEST(TsFlow, ReferencesOfABinding) {
  // Parentheses, "as any" and "!" around client are looked through, while "satisfies" is not, so
  // .x on that line gives no usage. The statement client().x gives two: the member access x, and
  // the call client() with no member.
  Source file = parse(
      "client.db('a');\nfoo(client.db);\nawait client.db('b');\n(client as any)!.close();\n(client satisfies X).x;\n"
      "client.topology;\nclient().x;\n");
  std::vector<std::string> seen;
  for (const TsUsage& usage : TS::references(file.root(), file.utf8(), seedNamed(file, "client"))) {
    // A usage node is the whole call when the member is called, as in client.db('a'), and just the
    // access when it is not, as in foo(client.db).
    seen.push_back(file.text(usage.node) + " -> " + usage.memberName.value_or("(no member)"));
  }
  // Walk order: shallower member accesses first; then the calls of the name itself.
  EXPECT_EQ(seen, (std::vector<std::string>{"client.topology -> topology", "client().x -> x", "client.db('a') -> db",
                                            "(client as any)!.close() -> close", "client.db -> db",
                                            "client.db('b') -> db", "client() -> (no member)"}));
  // A seed without a name matches nothing, rather than matching any identifier in the file.
  EXPECT_TRUE(TS::references(file.root(), file.utf8(), Identifier(file.key, "T", std::nullopt, nullptr)).empty());
}

TEST(TsFlow, QualifiedAccessThroughAPackageAlias) {
  Source file = parse(
      "new mongo.MongoClient(url);\nmongo.MongoClient(x);\nmongo.MongoClient.connect(url);\n(mongo).MongoClient;\n"
      "mongo.Db;\n");
  std::vector<std::string> seen;
  for (const TsUsage& usage :
       TS::qualifiedAccessMemoized(file.root(), file.utf8(), file.key, "mongodb.MongoClient", "MongoClient", "mongo")) {
    // memberName is dereferenced without a fallback here, since a qualified access is expected to
    // carry the class name. For mongo.MongoClient.connect(url) the usage is the inner
    // mongo.MongoClient, not the connect call. The parenthesised (mongo) and the other member Db
    // are not reported.
    seen.push_back(file.text(usage.node) + " -> " + *usage.memberName);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"new mongo.MongoClient(url) -> MongoClient",
                                            "mongo.MongoClient(x) -> MongoClient",
                                            "mongo.MongoClient -> MongoClient"}));
}

TEST(TsFlow, LeafCandidatesReceiversAndBoundVariables) {
  Source file = parse(
      "f({ a: { b: 'inner' } }, 'direct', `template`, new K({ c: 'deep' }));\n"
      "const { a, b } = g(x = MongoClient.connect(u));\n"
      "const one = MongoClient.connect(a).connect(b);\n");
  // The string 'inner' inside nested object literals and the template string are not candidates. A
  // new expression is taken as one leaf, so the 'deep' inside its argument is not listed
  // separately.
  EXPECT_EQ(texts(file, TS::extraLeafCandidates(file.key, file.root())),
            (std::vector<std::string>{"'direct'", "new K({ c: 'deep' })"}));
  struct Case {
    const char* type;
    const char* text;
    Text receiver;
  };
  // A member call gives its object's name, a construction its class, and a bare identifier itself.
  // In the chained connect the receiver of the outer call is another call, which has no name, so
  // the result is empty.
  for (const Case& c : std::vector<Case>{{"call_expression", "MongoClient.connect(u)", "MongoClient"},
                                         {"new_expression", "new K({ c: 'deep' })", "K"},
                                         {"call_expression", "MongoClient.connect(a).connect(b)", std::nullopt},
                                         {"identifier", "x", "x"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TS::receiverName(file.find(c.type, c.text), file.utf8()), c.receiver);
  }
  EXPECT_EQ(TS::variableBoundTo(file.find("call_expression", "MongoClient.connect(u)"), file.utf8()), std::nullopt)
      << "a destructuring declarator wins over the assignment inside it";
  // The search is by node type, and in the pattern { a, b } the name has a different type, so the
  // first identifier "a" is the argument of connect(a). From there the lookup climbs through both
  // connect calls to the declarator of one.
  EXPECT_EQ(TS::variableBoundTo(file.find("identifier", "a", 0), file.utf8()), "one");
}

TEST(TsFlow, AliasSites) {
  Source file = parse(
      "const c1 = client;\nconst c2 = await client.connect();\nconst c3 = client.db();\nthis.db = client;\n"
      "a[0] = client;\nconst { d } = client;\nlet db1: Db;\nlet db2: Promise<Db> = f();\nlet db3: mongodb.Db;\n"
      "function f(p) {}\nf(client);\nfunction outer() { function f(q) {} f(client); }\n"
      "class Repo { constructor(r) {} }\nnew Repo(client);\nRepo(client);\nclass Bare {}\nnew Bare(client);\n"
      "const g = (s) => s;\ng(client);\nfunction h({ a }, t) {}\nh(x, /* c */ client);\n"
      "p.then(u => u);\np.then();\nclient.connect(url, (err, v) => v);\nclient.connect(url, 1);\n");
  // Arguments pair with parameters by position, ignoring comments: client is the second argument
  // of h, so it reaches t. Calls resolve by scope, so f(client) inside outer reaches q and the
  // top-level one reaches p. Constructor parameters need new, hence a single r. The db() result,
  // the element a[0], the pattern { d } and the constructorless Bare add no site.
  const AliasSites& sites = TS::aliasSitesOf(file.key, file.root(), file.utf8());
  std::vector<std::string> targets;
  for (const auto& site : sites.byValue.at("client")) targets.push_back(site->target);
  // The order follows depth in the tree, not source order: q belongs to the call nested inside
  // outer and comes last, although that call is written before those of Repo, g and h.
  EXPECT_EQ(targets, (std::vector<std::string>{"c1", "c2", "this.db", "p", "r", "s", "t", "v", "q"}));
  std::vector<std::string> viaThen;
  for (const auto& site : sites.byValue.at("p")) viaThen.push_back(site->target);
  // A then callback is filed under the promise's own name, p, with the callback parameter as
  // target. The call p.then() without a callback adds nothing.
  EXPECT_EQ(viaThen, std::vector<std::string>{"u"});
  std::vector<std::string> annotated;
  for (const auto& site : sites.byAnnotation.at("Db")) annotated.push_back(site->target);
  EXPECT_EQ(annotated, (std::vector<std::string>{"db1", "db2"}));
  // A single bucket shows that the qualified mongodb.Db of db3 is not filed under any key.
  EXPECT_EQ(sites.byAnnotation.size(), 1u);
}

TEST(TsFlow, ResultCallbackParameter) {
  Source file = parse("client.withSession(1, async session => session, (other) => 0);\nclient.withSession(async () => 0);\n");
  auto slot = TS::resultCallbackParam(file.find("call_expression", "", 0), file.utf8());
  // This has to be a fatal check, because the next line dereferences the slot. The non-function
  // argument 1 is passed over, and the first callback wins over the later (other) => 0.
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->name, "session");
  EXPECT_FALSE(TS::resultCallbackParam(file.find("identifier", "session", 1), file.utf8()));
}

TEST(TsFlow, AliasClosures) {
  Source cycle = parse("let a = seed;\nlet b = a;\nb = a;\na = b;\n");
  Identifier seed(cycle.key, "T", std::string("a"),
                  TreeSitterUtils::syntheticContext(cycle.utf8(), cycle.find("variable_declarator", "a = seed")));
  // Each alias site is reported once, so b appears twice, for its declaration and its
  // reassignment. The seed's own name then comes back through a = b, and the walk must stop there
  // instead of going round the cycle again.
  EXPECT_EQ(names(TS::aliasesMemoized(cycle.root(), cycle.utf8(), cycle.key, seed)),
            (std::vector<std::string>{"b", "b", "a"}));
  Source scoped = parse(
      "function one() { const db = make(); const x = db; }\nfunction two() { const db = make(); const y = db; }\n");
  // Both seeds agree in file, type and name and differ just in the declarator used as context.
  // That context must limit the search to one function and also keep the two cached results apart;
  // otherwise the second call would return x.
  auto closure = [&](int index) {
    TSNode declarator = scoped.find("variable_declarator", "db = make()", index);
    Identifier db(scoped.key, "Db", std::string("db"), TreeSitterUtils::syntheticContext(scoped.utf8(), declarator));
    return names(TS::aliasesMemoized(scoped.root(), scoped.utf8(), scoped.key, db));
  };
  EXPECT_EQ(closure(0), std::vector<std::string>{"x"});
  EXPECT_EQ(closure(1), std::vector<std::string>{"y"});
  EXPECT_TRUE(TS::aliasesMemoized(scoped.root(), scoped.utf8(), scoped.key, Identifier(scoped.key, "T", std::nullopt, nullptr)).empty());
}

TEST(TsFlow, ReturningFunctions) {
  Source file = parse(
      "function a() { return client; }\nfunction b() { return a(); }\nfunction c() { return b().db('x'); }\n"
      "function twice() { if (x) return client; return client; }\n"
      "const getClient = () => { return client; };\nconst getDb = () => client.db('app');\n"
      "function setup() { const f = () => client; }\nfunction outer() { const g = () => { return client; }; }\n"
      "class K { m() { return client; } }\nfunction other() { return holder.client; }\n"
      "function cast() { return client as any; }\n");
  Identifier client(file.key, "MongoClient", std::string("client"), nullptr);
  std::vector<std::string> seen;
  // A function that returns client itself keeps the seed's type. One that returns it through a
  // call, a member access or a cast gets the last argument, "Db". An arrow function declared
  // inside another function is reported under the outer name, as with setup and outer, while the
  // class method m and the concise getDb are not reported.
  for (const Identifier& function : TS::tsProcessReturnsMemoized(file.root(), file.utf8(), client, "Db")) {
    seen.push_back(*function.identifier() + ":" + function.type().value_or("null"));
  }
  // Each function once, followed by those that return it; the bucket lists shallow returns first.
  EXPECT_EQ(seen, (std::vector<std::string>{"a:MongoClient", "b:Db", "c:Db", "twice:MongoClient", "other:Db", "cast:Db",
                                            "getClient:MongoClient", "setup:MongoClient", "outer:MongoClient"}));
  EXPECT_TRUE(TS::tsProcessReturns(file.root(), file.utf8(), Identifier(file.key, "T", std::nullopt, nullptr), "Db").empty());
}

// Nested arrow functions bound to one name give a binding per level; the functions that
// return that name are found once, after the first of them.
TEST(TsFlow, ReturningFunctionsThroughNestedArrows) {
  Source file = parse(
      "const f = (x) => (y) => (z) => client;\nfunction g() { return f(1)(2)(3); }\n"
      "function h() { return client; }\nconst k = () => { return g(); };\nconst m = () => () => h();\n");
  Identifier client(file.key, "MongoClient", std::string("client"), nullptr);
  std::vector<std::string> seen;
  for (const Identifier& function : TS::tsProcessReturnsMemoized(file.root(), file.utf8(), client, "Db")) {
    // The start column tells the two bindings of f apart: 10 is the arrow taking x, 17 the one
    // taking y. The innermost arrow, taking z at column 24, has no entry of its own.
    seen.push_back(*function.identifier() + ":" + function.type().value_or("null") + "@" +
                   std::to_string(function.definition()->getStart()->getCharPositionInLine()));
  }
  // Shallow returns first; the second binding named f finds nothing the first did not.
  EXPECT_EQ(seen, (std::vector<std::string>{"h:MongoClient@0", "m:Db@10", "f:Db@10", "g:Db@0", "k:Db@10",
                                            "f:MongoClient@17"}));
}

TEST(TsFlow, CrossFileRootSeeds) {
  // Later checks pick files by index, 1 for named.ts and 8 for plain.ts, so new entries belong at
  // the end. In db.ts, client is passed to use in second position and then, through ns, in first
  // position, which seeds c and a in use.ts.
  std::vector<std::string> files = {
      writeFile("seeds/src/db.ts",
                "import { MongoClient } from 'mongodb';\nimport { use } from './use';\nimport * as ns from './use';\n"
                "export const client = new MongoClient(u);\nexport { client as primary };\nuse(1, /* c */ client, 2);\n"
                "ns.use(client);\n"),
      writeFile("seeds/src/named.ts", "import { client } from './db';\n"),
      writeFile("seeds/src/space.ts", "import * as db from './db';\n"),
      writeFile("seeds/src/dflt.ts",
                "import { MongoClient } from 'mongodb';\nconst client = new MongoClient(u);\nexport default client;\n"),
      writeFile("seeds/src/dfltuser.ts", "import c from './dflt';\nimport * as whole from './dflt';\n"),
      writeFile("seeds/src/whole.ts",
                "import { MongoClient } from 'mongodb';\nconst client = new MongoClient(u);\nmodule.exports = client;\n"),
      writeFile("seeds/src/wholeuser.ts", "const db = require('./whole');\n"),
      writeFile("seeds/src/use.ts", "export function use(a, c) { return c.db('x'); }\n"),
      writeFile("seeds/src/plain.ts", "const nothing = 1;\n"),
  };
  auto manager = std::make_shared<ListedFiles>(files);
  auto store = std::make_shared<CaptureStore>();
  TS::ensureCrossFileRootSeeds(manager, "mongodb.MongoClient", "mongodb", "MongoClient", store);
  std::vector<std::string> seeds;
  // The seeds of all files share one list, stored under a key ending in the type name. Each match
  // names the file that receives the client and the local name it has there, not the place where
  // it was constructed.
  for (const CheckMatch& match : *store->get("__crossfile_root_seeds__:typescript:mongodb.MongoClient")) {
    const std::string& file = *match.match.sourceFile();
    // If a path had no slash, rfind would return npos, and adding 1 wraps to 0, so the whole
    // string would be kept.
    seeds.push_back(file.substr(file.rfind('/') + 1) + ":" + *match.match.memberName());
  }
  // The first export name met names the namespace seed (insertion order of the name set).
  // whole.ts hands the client over twice: as client, and as its alias module.exports.
  EXPECT_EQ(seeds, (std::vector<std::string>{"named.ts:client", "space.ts:db.client", "use.ts:c", "use.ts:a",
                                             "dfltuser.ts:c", "wholeuser.ts:db", "wholeuser.ts:db"}));
  EXPECT_TRUE(store->contains("__crossfile_root_seeds__:typescript:done:mongodb.MongoClient"));
  EXPECT_EQ(names(TS::crossFileRootSeeds(files[1], "mongodb.MongoClient", store)), std::vector<std::string>{"client"});
  EXPECT_TRUE(TS::crossFileRootSeeds(files[8], "mongodb.MongoClient", store).empty());
  // A second run on the same store adds nothing.
  TS::ensureCrossFileRootSeeds(manager, "mongodb.MongoClient", "mongodb", "MongoClient", store);
  // The count stays at 7, with both wholeuser.ts entries included; a second run that appended its
  // results would make it 14.
  EXPECT_EQ(store->get("__crossfile_root_seeds__:typescript:mongodb.MongoClient")->size(), seeds.size());
}

}  // namespace
}  // namespace tolvane::check::extractors::typescript::testing
