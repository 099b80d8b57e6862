// Module paths, import sites, import bindings, module exports, member paths of exports and
// the imported bindings of the project's own modules.
#include <gtest/gtest.h>

#include "TsTestSupport.h"
#include "check/run/Main.h"

namespace tolvane::check::extractors::typescript::testing {
namespace {

// Paths are compared as plain text, so one module must have one spelling. Dot segments are folded
// ("src/./lib/../db.ts" gives "src/db") and a single trailing ".ts" is dropped: "src/db.ts.ts"
// keeps its first ending, while ".d" and ".tsx" stay. A leading ".." that has nothing left to
// cancel is kept, and an absolute path stays absolute.
TEST(TsModules, CanonicalModulePaths) {
  for (auto [path, module] : std::vector<std::pair<const char*, const char*>>{
           {"src/db.ts", "src/db"},
           {"./src/db.ts", "src/db"},
           {"src/./lib/../db.ts", "src/db"},
           {"src/db.d.ts", "src/db.d"},
           {"src/db.ts.ts", "src/db.ts"},
           {"src/db.tsx", "src/db.tsx"},
           {"../x.ts", "../x"},
           {"/opt/app/db.ts", "/opt/app/db"}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(TS::canonicalModulePath(path), module);
  }
}

// An import text that starts with "./" or "../" is joined to the importing file's directory and
// then brought to the canonical form; a package name passes through unchanged.
TEST(TsModules, NormalizedImports) {
  struct Case {
    const char* file;
    const char* module;
    const char* path;
  };
  // From src/app.ts, "../lib/db" climbs out of src and gives "lib/db"; from src/a/b.ts,
  // "../../../x" climbs one level past the start and keeps "../x". A lone "." or ".." is returned
  // as written and not joined to the directory. Only ".ts" is dropped, so "./db.js" gives
  // "src/db.js" and does not meet the module path of src/db.ts.
  for (const Case& c : std::vector<Case>{{"src/app.ts", "mongodb", "mongodb"},
                                         {"src/app.ts", "@nestjs/mongoose", "@nestjs/mongoose"},
                                         {"src/app.ts", "mongodb/lib/x", "mongodb/lib/x"},
                                         {"src/app.ts", "./db", "src/db"},
                                         {"./src/app.ts", "./db.ts", "src/db"},
                                         {"src/app.ts", "./db.js", "src/db.js"},
                                         {"src/app.ts", "../lib/db", "lib/db"},
                                         {"src/app.ts", ".", "."},
                                         {"src/app.ts", "..", ".."},
                                         {"src/app.ts", "/opt/db.ts", "/opt/db"},
                                         {"src/app.ts", "", ""},
                                         {"app.ts", "./db", "db"},
                                         {"src/a/b.ts", "../../../x", "../x"},
                                         {"src/app.ts", "./db", "src/db"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.module);
    EXPECT_EQ(TS::normalizeImport(c.file, std::string(c.module)), std::string(c.path));
  }
  // A missing module text stays missing, which differs from an empty text, for which the table
  // above expects an empty result.
  EXPECT_EQ(TS::normalizeImport("src/app.ts", std::nullopt), std::nullopt);
  // A module text holding a NUL is normalised as text like any other.
  EXPECT_EQ(TS::normalizeImport("src/app.ts", std::string("./a\0b", 5)), std::string("src/a\0b", 7));
}

// Static imports come first and require calls after them. The import-equals form, the re-export,
// module.require and a require whose argument list holds a comment add no site, and the dynamic
// import adds no second "mongodb".
TEST(TsModules, ImportSitesInBucketOrder) {
  Source app = parse(
      "import { MongoClient } from 'mongodb';\n"
      "import './setup';\n"
      "import m = require('mongoose');\n"
      "const y = await import('mongodb');\n"
      "export { x } from './reexport';\n"
      "function load() { const db = require('./db.ts'); module.require('./other'); require(/* c */ './c'); }\n",
      "modules/src/app.ts");
  // Relative imports resolve against the file's key, which lies under the scratch directory, so
  // the expected paths must start there too.
  const std::string dir = scratchDir() + "/modules/src/";
  EXPECT_EQ(TS::importSitesOf(app.key, app.root(), app.utf8()),
            (std::vector<std::string>{"mongodb", TS::canonicalModulePath(dir + "setup"),
                                      TS::canonicalModulePath(dir + "db")}));
  // Comparing addresses, not contents, shows that the list is made once for a file and that later
  // callers get a reference to the same one.
  EXPECT_EQ(&TS::importSitesOf(app.key, app.root(), app.utf8()), &TS::importSitesOf(app.key, app.root(), app.utf8()));
  ASSERT_NE(TS::compiledPackage("mongodb"), nullptr);
  // The package text is a pattern that must cover the whole module text: "mongodb" occurs in
  // "mongodb/lib" but does not match it.
  EXPECT_FALSE(TS::compiledPackage("mongodb")->matches("mongodb/lib"));
  // An unclosed group cannot be compiled, and the answer is a null pointer instead of an
  // exception, so a caller has to test the pointer before matching.
  EXPECT_EQ(TS::compiledPackage("src/("), nullptr);
}

// One way of importing, with the local names it should bind. Seeds are names that stand for the
// rule's type itself; aliases are names that stand for the package, through which the type is
// still to be reached. Both lists are compared in order.
struct FormCase {
  const char* name;
  const char* code;
  const char* type;
  std::vector<std::string> seeds;
  std::vector<std::string> aliases;
};

// Each row is parsed as its own file, and its bindings are asked for under one type. The same
// syntax may give a seed, an alias or nothing, depending on whether the package and the simple
// type both fit.
TEST(TsModules, ImportBindingForms) {
  const std::string T = "mongodb.MongoClient";
  // A named import seeds its local name, so "MongoClient as MC" gives MC, while default, namespace
  // and plain require names become aliases. With "*" as the simple type every named import is a
  // seed. Defaults, rest elements and array patterns bind nothing, and a nested pattern is kept as
  // its source text, "{ a }". In "nearest declarator" Y comes last because its require call sits
  // one level deeper, inside the arguments of f. For a type without a dot, the default import
  // gives no alias.
  for (const FormCase& c : std::vector<FormCase>{
           {"default", "import X from 'mongodb';", "mongodb.MongoClient", {}, {"X"}},
           {"namespace", "import * as X from 'mongodb';", "mongodb.MongoClient", {}, {"X"}},
           {"default and namespace", "import X, * as Y from 'mongodb';", "mongodb.MongoClient", {}, {"X", "Y"}},
           {"named", "import { MongoClient } from 'mongodb';", "mongodb.MongoClient", {"MongoClient"}, {}},
           {"renamed", "import { MongoClient as MC } from 'mongodb';", "mongodb.MongoClient", {"MC"}, {}},
           {"every name", "import { A, B } from 'mongodb';", "mongodb.*", {"A", "B"}, {}},
           {"default and named", "import X, { MongoClient } from 'mongodb';", "mongodb.MongoClient", {"MongoClient"}, {"X"}},
           {"type only", "import type { MongoClient } from 'mongodb'; import { type MongoClient as T2 } from 'mongodb';",
            "mongodb.MongoClient", {"MongoClient", "T2"}, {}},
           {"type default", "import type X from 'mongodb';", "mongodb.MongoClient", {}, {"X"}},
           {"side effect", "import 'mongodb';", "mongodb.MongoClient", {}, {}},
           {"import equals", "import X = require('mongodb');", "mongodb.MongoClient", {}, {}},
           {"require", "const X = require('mongodb'); let Y = require('mongodb'); var Z = require('mongodb');",
            "mongodb.MongoClient", {}, {"X", "Y", "Z"}},
           {"destructured", "const { MongoClient } = require('mongodb');", "mongodb.MongoClient", {"MongoClient"}, {}},
           {"destructured renamed", "const { MongoClient: U } = require('mongodb');", "mongodb.MongoClient", {"U"}, {}},
           {"not bound", "const { MongoClient = d } = require('mongodb'); const { ...r } = require('mongodb'); const [X] = require('mongodb');",
            "mongodb.MongoClient", {}, {}},
           {"nearest declarator", "const X = require('mongodb').MongoClient; const Y = f(require('mongodb')); const Z = () => require('mongodb');",
            "mongodb.MongoClient", {}, {"X", "Z", "Y"}},
           {"no declarator", "require('mongodb');", "mongodb.MongoClient", {}, {}},
           {"dynamic and re-export", "import('mongodb'); export { MongoClient } from 'mongodb';", "mongodb.MongoClient", {}, {}},
           {"sub-path and case", "import { MongoClient } from 'mongodb/lib/x'; import { MongoClient as B } from 'MongoDB';",
            "mongodb.MongoClient", {}, {}},
           {"scoped package", "import { SchemaFactory } from '@nestjs/mongoose';", "@nestjs/mongoose.SchemaFactory",
            {"SchemaFactory"}, {}},
           {"type without a dot", "import X, { MongoCollection } from 'MongoCollection';", "MongoCollection",
            {"MongoCollection"}, {}},
           {"order", "function f() { const { MongoClient: U } = require('mongodb'); }\nimport { MongoClient } from 'mongodb';",
            "mongodb.MongoClient", {"MongoClient", "U"}, {}},
           {"nested pattern", "const { MongoClient: { a } } = require('mongodb');", "mongodb.MongoClient", {"{ a }"}, {}},
       }) {
    SCOPED_TRACE(c.name);
    Source file = parse(c.code);
    // The package and the simple name have to come from the same type text that is passed along
    // with them: "mongodb.MongoClient" splits into "mongodb" and "MongoClient".
    TS::TypeSplit split = TS::splitType(c.type);
    const ImportBindings& bindings =
        TS::importBindingsMemoized(file.root(), file.utf8(), file.key, c.type, split.simpleType, split.packageText);
    EXPECT_EQ(names(bindings.seeds), c.seeds);
    EXPECT_EQ(bindings.packageAliases, c.aliases);
    // The same file and type must give back the very same object, so the reference taken above
    // remains usable after further calls.
    EXPECT_EQ(&TS::importBindingsMemoized(file.root(), file.utf8(), file.key, c.type, split.simpleType,
                                          split.packageText),
              &bindings);
  }
}

// A seed's definition is the import statement, not the specifier that names it, so a finding can
// point at the full import.
TEST(TsModules, SeedDefinitionIsTheWholeStatement) {
  Source file = parse("import { MongoClient as MC } from 'mongodb';\n");
  const ImportBindings& bindings =
      TS::importBindingsMemoized(file.root(), file.utf8(), file.key, "mongodb.MongoClient", "MongoClient", "mongodb");
  // This must stop the test when it fails, since the next lines read element 0.
  ASSERT_EQ(bindings.seeds.size(), 1u);
  EXPECT_EQ(bindings.seeds[0].type(), "mongodb.MongoClient");
  // The text of a context joins the tokens without white space, hence "MongoClientasMC"; the
  // closing semicolon belongs to the statement.
  EXPECT_EQ(bindings.seeds[0].definition()->getText(), "import{MongoClientasMC}from'mongodb';");
}

// A rule derived from an export names its type by module path, so importers in different
// directories must arrive at the same path: './db' from src and '../src/db.ts' from test both lead
// to src/db.
TEST(TsModules, DerivedRulesImportByModulePath) {
  Source db = parse("export function getDb() {}\n", "paths/src/db.ts");
  Source app = parse("import { getDb } from './db';\n", "paths/src/app.ts");
  Source test = parse("import { getDb } from '../src/db.ts';\n", "paths/test/x.ts");
  // The ".*" ending makes the simple type "*", which turns every name imported from that module
  // into a seed; getDb therefore needs no mention in the type.
  const std::string type = TS::canonicalModulePath(db.key) + ".*";
  TS::TypeSplit split = TS::splitType(type);
  for (const Source* file : {&app, &test}) {
    EXPECT_EQ(names(TS::importBindingsMemoized(file->root(), file->utf8(), file->key, type, split.simpleType,
                                               split.packageText)
                        .seeds),
              std::vector<std::string>{"getDb"});
  }
}

// The path tells under which name a value leaves its module, and it has three outcomes that must
// be kept apart: a name or dotted path, an empty text when the value is the whole export, and no
// value when it is not exported by that route.
TEST(TsModules, MemberPathsOfExports) {
  struct Case {
    const char* code;
    const char* occurrence;  // the identifier text looked up, its first occurrence of the type
    // The grammar gives the name in `{ client }` a node type of its own,
    // shorthand_property_identifier, so the text alone would not be enough to look it up.
    const char* type;
    std::optional<std::string> path;
  };
  // A renamed export gives the outer name (c), a quoted key keeps its quotes, and
  // "module.exports.a.b" gives "a.b". A plain `x = client` gives the empty path, just as
  // `module.exports = client` does. Other receivers such as cache and exportsLike give none, nor
  // does a bracket access. A value returned from an arrow function takes the name of the exported
  // constant, while one returned from a function declaration gets no path.
  for (const Case& c : std::vector<Case>{
           {"module.exports = { client };", "client", "shorthand_property_identifier", "client"},
           {"module.exports = { c: client };", "client", "identifier", "c"},
           {"module.exports = { 'c': client };", "client", "identifier", "'c'"},
           {"export const db = client.db('app');", "client", "identifier", "db"},
           {"export { client as c };", "client", "identifier", "c"},
           {"export { client };", "client", "identifier", "client"},
           {"module.exports = client;", "client", "identifier", ""},
           {"exports.db = client;", "client", "identifier", "db"},
           {"module.exports.db = client;", "client", "identifier", "db"},
           {"module.exports.a.b = client;", "client", "identifier", "a.b"},
           {"x = client;", "client", "identifier", ""},
           {"cache.client = client;", "client", "identifier", std::nullopt},
           {"exportsLike.client = client;", "client", "identifier", std::nullopt},
           {"exports['db'] = client;", "client", "identifier", std::nullopt},
           {"export function getClient() { return client; }", "client", "identifier", std::nullopt},
           {"export const getClient = () => { return client; };", "client", "identifier", "getClient"},
       }) {
    SCOPED_TRACE(c.code);
    Source file = parse(c.code);
    EXPECT_EQ(TS::assignmentPath(file.find(c.type, c.occurrence), file.utf8()), c.path);
  }
}

// An exported value becomes a rule that looks for its uses in importing files. The first part
// checks the rule's fields, the rest how the bridge runs such rules and avoids doing so twice.
TEST(TsModules, DerivedRulesOfAnExport) {
  // The leading "./" shows the two uses of the file: the rule's types are built from the canonical
  // "src/db", while its source file keeps the path as given.
  Identifier db("./src/db.ts", "Db", std::string("db"), nullptr);
  struct Case {
    const char* name;
    std::optional<std::string> path;
    Text type;
    const char* ruleType;
    const char* member;
    const char* storeAs;
  };
  // With a known type the rule matches "src/db.*" and stores under that type. Without one it
  // matches the bare "src/db" and stores under the path and member joined by a dot, "src/db.db";
  // for a whole-module export the member is empty, which leaves "src/db." with its dot.
  for (const Case& c : std::vector<Case>{{"typed", "db", "Db", "src/db.*", "db", "Db"},
                                         {"untyped", "db", std::nullopt, "src/db", "db", "src/db.db"},
                                         {"whole module", "", "Db", "src/db.*", "", "Db"},
                                         {"whole module untyped", "", std::nullopt, "src/db", "", "src/db."}}) {
    SCOPED_TRACE(c.name);
    std::vector<TolvaneCheck> rules = TS::derivedRules(db, c.path, c.type);
    ASSERT_EQ(rules.size(), 1u);
    // Starting from default fields and comparing whole sets also catches a field that derivedRules
    // sets without being listed here.
    TolvaneCheck::Fields expected;
    expected.objectType = std::string(c.ruleType);
    expected.objectMember = std::string(c.member);
    expected.storeAsType = std::string(c.storeAs);
    expected.sourceFile = std::string("./src/db.ts");
    expected.enabled = true;
    expected.ruleNumber = -1;
    expected.verdict = violations::Verdict::UNSUPPORTED;
    EXPECT_EQ(rules[0].fields(), expected);
  }
  // No path means the value is not exported and yields no rule, unlike the empty path above, which
  // yields one for the whole module.
  EXPECT_TRUE(TS::derivedRules(db, std::nullopt, "Db").empty());

  // The bridge marks the file, name and type before it looks for exports: once per store.
  Source file = parse("const db = client.db('a');\nexport default db;\n");
  Identifier local(file.key, "Db", std::string("db"), nullptr);
  auto store = std::make_shared<CaptureStore>();
  // There is no file manager here, so the call has no files to search. Its only trace is the mark
  // in the store.
  EXPECT_TRUE(TS::tsProcessExports(file.root(), file.utf8(), local, nullptr, store, "Db").toVector().empty());
  EXPECT_TRUE(store->contains("__ts_processExports__:" + file.key + ":db:Db"));
  // The mark is an entry with an empty list: its presence carries the meaning, and it adds no
  // match.
  EXPECT_TRUE(store->get("__ts_processExports__:" + file.key + ":db:Db")->empty());
  // A missing type is written as "null" in the mark, so an untyped asking does not count as the
  // typed one made before it.
  EXPECT_TRUE(TS::tsProcessExports(file.root(), file.utf8(), local, nullptr, store, std::nullopt).toVector().empty());
  EXPECT_TRUE(store->contains("__ts_processExports__:" + file.key + ":db:null"));

  // An export that reaches an importer: the first asking stores the importer's use, a second
  // one with the same file, name and stored type runs nothing more; another stored type does.
  Source exporter = parse("export const db = client.db('a');\n", "bridge/src/db.ts");
  const std::string importer = writeFile("bridge/src/app.ts", "import { db } from './db';\ndb.collection('x');\n");
  Identifier exported(exporter.key, "Db", std::string("db"), nullptr);
  // The importer has to be among the listed files for its use to be found.
  auto both = std::make_shared<ListedFiles>(std::vector<std::string>{exporter.key, importer});
  auto bridged = std::make_shared<CaptureStore>();
  // The derived rules include no pack: the rule source is never read.
  run::Main::setServer([](const std::string&) { return rules::FileFunction(); });
  auto run = [&](const Text& stored) {
    return TS::tsProcessExports(exporter.root(), exporter.utf8(), exported, both, bridged, stored).toVector();
  };
  // The returned usages are dropped; what matters is what the run leaves in the store under "Db".
  run(std::string("Db"));
  auto stored = bridged->get("Db");
  ASSERT_TRUE(stored);
  // The count is copied as a number before the next run, so growth of the stored list would show
  // up in the later comparison.
  const std::size_t once = stored->size();
  ASSERT_GT(once, 0u);
  // The match belongs to app.ts, where db.collection('x') is, and not to the file that exports db.
  EXPECT_EQ(*(*stored)[0].match.sourceFile(), importer);
  EXPECT_TRUE(run(std::string("Db")).empty());
  EXPECT_EQ(bridged->get("Db")->size(), once);
  // The new type gives a new mark, so the search runs again and finds as many uses as the first,
  // now stored under "Other".
  run(std::string("Other"));
  ASSERT_TRUE(bridged->get("Other"));
  EXPECT_EQ(bridged->get("Other")->size(), once);
}

// Finding the sites and taking the exported node out of a site are separate steps, and a site may
// have no node to give.
TEST(TsModules, ExportSitesAndExportedNodes) {
  // Ten statements look like exports and nine count as sites. The clauses, the star export and the
  // bracket assignment hand on no node. A declaration comes whole, with both its declarators, a
  // default export gives just its expression, and an assignment gives the full assignment, even
  // inside function g.
  Source file = parse(
      "export const b = v, c = w;\nexport function f() {}\nexport default b;\nexport { b as x };\nexport * from './m';\n"
      "module.exports = b;\nmodule.id = b;\nexports['x'] = b;\nfunction g() { module.exports.y = b; }\nexport { };\n");
  std::vector<std::string> exported;
  for (TSNode site : TS::findExports(file.key, file.root(), file.utf8())) {
    for (TSNode node : TS::getExported(site)) exported.push_back(file.text(node));
  }
  EXPECT_EQ(TS::findExports(file.key, file.root(), file.utf8()).size(), 9u);
  EXPECT_EQ(exported, (std::vector<std::string>{"const b = v, c = w;", "function f() {}", "b", "module.exports = b",
                                                "module.id = b", "module.exports.y = b"}));
  // The left side has to be `exports` itself or a member chain that starts at `exports` or
  // `module`. Any member of module will do, so module.id is accepted; bare `module`, and `exports`
  // reached through another object, are not.
  for (auto [text, accepted] : std::vector<std::pair<const char*, bool>>{{"exports", true},
                                                                         {"module.exports", true},
                                                                         {"module.exports.a.b", true},
                                                                         {"module.id", true},
                                                                         {"module", false},
                                                                         {"a.exports", false},
                                                                         {"this.exports", false}}) {
    SCOPED_TRACE(text);
    Source left = parse(std::string(text) + " = 1;\n");
    // tree-sitter takes the field name with its length in bytes, here 4 for "left".
    TSNode target = ts_node_child_by_field_name(left.find("assignment_expression"), "left", 4);
    EXPECT_EQ(TS::isModuleExportsReceiver(target, left.utf8()), accepted);
  }
}

// This goes the other way from the member path: it starts at a binding and gathers the names under
// which its module exports it.
TEST(TsModules, ExportNamesOfABinding) {
  struct Case {
    const char* code;
    const char* binding;
    std::vector<std::string> names;
  };
  // One binding may leave under several names, listed in source order. A default export is
  // followed through `await` and `as`, and "*" stands for the whole module. Chained assignments,
  // assignments inside a function and module.id give no name, although findExports takes the last
  // two as sites. For module.exports.a.b the answer is "b", where assignmentPath gives "a.b".
  for (const Case& c : std::vector<Case>{
           {"const b = 1;\nexport { b as x, b as y };\n", "b", {"x", "y"}},
           {"export const b = 1;\nexport { b };\n", "b", {"b"}},
           {"const b = 1;\nexport default await b;\n", "b", {"default"}},
           {"const b = 1;\nexport default b as T;\n", "b", {"default"}},
           {"export default function b() {}\n", "b", {}},
           {"const b = 1;\nmodule.exports = { 'b': b, c: b, b };\n", "b", {"'b'", "c", "b"}},
           {"const b = 1;\nmodule.exports.a.b = b;\n", "b", {"b"}},
           {"const b = 1;\nexports = b;\n", "b", {"*"}},
           {"const b = 1;\nmodule.exports = exports = b;\n", "b", {}},
           {"const b = 1;\nfunction f() { module.exports = b; }\n", "b", {}},
           {"const b = 1;\nmodule.id = b;\n", "b", {}},
       }) {
    SCOPED_TRACE(c.code);
    Source file = parse(c.code);
    // The context ties the binding to its first occurrence in the text, which lets it be told from
    // another binding of the same name.
    Identifier binding(file.key, "T", std::string(c.binding),
                       TreeSitterUtils::syntheticContext(file.utf8(), file.find("identifier", c.binding)));
    EXPECT_EQ(TS::exportNamesOf(file.key, file.root(), file.utf8(), binding), c.names);
  }
  Source inner = parse("function f() { const b = 1; }\nconst b = 2;\nexport { b };\n");
  // The first `b` in the text is the one inside f, while the export clause refers to the outer
  // one. Matching by name alone would wrongly report "b" here.
  Identifier shadow(inner.key, "T", std::string("b"),
                    TreeSitterUtils::syntheticContext(inner.utf8(), inner.find("identifier", "b")));
  EXPECT_TRUE(TS::exportNamesOf(inner.key, inner.root(), inner.utf8(), shadow).empty());
  // This name stands for the whole module and gives "*" without a context and without any such
  // assignment in the file.
  Identifier whole(inner.key, "T", std::string("module.exports"), nullptr);
  EXPECT_EQ(TS::exportNamesOf(inner.key, inner.root(), inner.utf8(), whole), std::vector<std::string>{"*"});
}

// Only imports with a relative path that name a module of the project are kept, each with its
// local name, its module, the exported name and the node that binds it.
TEST(TsModules, ImportedBindingsOfProjectModules) {
  // Left out are the package import, the bare '.', the side-effect import, the import-equals form,
  // defaults and rest elements in a pattern, a template string as path, a require with two
  // arguments and a member taken from a require. `{ default as z }` counts as a default import,
  // and a require inside a function is still collected.
  Source file = parse(
      "import { a } from 'mongodb';\nimport x from '.';\nimport d, { a as b } from './db';\n"
      "import * as ns from './lib';\nimport { default as z } from './db.ts';\nimport './side';\n"
      "import q = require('./q');\nconst r = require('./r');\nconst { a: k, e } = require('./r');\n"
      "const { g = 1, ...rest } = require('./r');\nconst t = require(`./t`);\nconst two = require('./r', y);\n"
      "const w = require('./r').w;\nfunction f() { const inner = require('./inner'); }\nconst b = require('./late');\n",
      "imported/src/app.ts");
  std::vector<std::string> seen;
  for (const ImportedBinding& binding : TS::importedBindingsOf(file.key, file.root(), file.utf8())) {
    // The 10 characters cut after the scratch directory are "/imported/", which leaves "src/db"
    // and the like. A binding without an exported name holds the whole module and is shown as
    // "<all>".
    seen.push_back(binding.localName + "=" + TS::canonicalModulePath(binding.module).substr(scratchDir().size() + 10) +
                   ":" + binding.exported.value_or("<all>") + "@" + ts_node_type(binding.at));
  }
  // Insertion order; b is bound again later and keeps its place with the later binding.
  EXPECT_EQ(seen, (std::vector<std::string>{"d=src/db:default@import_statement", "b=src/late:<all>@variable_declarator",
                                            "ns=src/lib:<all>@import_statement", "z=src/db:default@import_statement",
                                            "r=src/r:<all>@variable_declarator", "k=src/r:a@variable_declarator",
                                            "e=src/r:e@variable_declarator",
                                            "inner=src/inner:<all>@variable_declarator"}));
}

// Only a name bound to the whole module holds its value: not a default, named or destructured
// import, nor an import of another module.
TEST(TsModules, WholeModuleValueWhereTheModuleIsImportedWhole) {
  Source file = parse(
      "const a = require('./lib');\nimport * as ns from './lib';\nconst { b } = require('./lib');\n"
      "import d, { e } from './lib';\nimport q = require('./lib');\nconst other = require('./other');\n",
      "whole/src/app.ts");
  // The module is named by its resolved path, built from the importing file's own directory, since
  // './lib' means nothing outside that file.
  const std::string module = TS::canonicalModulePath(file.key.substr(0, file.key.rfind('/')) + "/lib");
  std::vector<std::string> seen;
  for (const IdentifierUsageInfo& usage : TS::moduleValueUsages(file.key, file.root(), file.utf8(), module, "T")) {
    // The marker for an absent member name keeps it apart from an empty one. The results below end
    // in ":", so the name is present and empty, as for a whole-module export.
    seen.push_back(*usage.identifier()->identifier() + "@" + usage.context()->getText() + ":" +
                   usage.memberName().value_or("<absent>"));
  }
  // The namespace import comes before the require although it is written after it. Its context is
  // the import statement, while for `a` it is the require call and not the declarator.
  EXPECT_EQ(seen, (std::vector<std::string>{"ns@import*asnsfrom'./lib';:", "a@require('./lib'):"}));
}

}  // namespace
}  // namespace tolvane::check::extractors::typescript::testing
