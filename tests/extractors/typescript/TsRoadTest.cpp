// The entry's text tests, the type split, the argument-type filter, and the grammar the
// extractor's node and field names come from.
#include <gtest/gtest.h>

#include <algorithm>

#include "TsTestSupport.h"
#include "check/extractors/SyntheticContext.h"
#include "check/extractors/TypeScriptLanguage.h"
#include "check/platform/Failure.h"

namespace tolvane::check::extractors::typescript::testing {
namespace {

// Every node type and field the extractor reads exists in the pinned grammar.
TEST(TsGrammar, NodeTypesAndFieldsExist) {
  const TSLanguage* language = tree_sitter_typescript();
  // Node types are looked up by text, so a misspelt or renamed one would still compile and simply
  // match nothing. This list turns such a mistake into a failing test when the grammar changes.
  for (const char* type :
       {"program", "object", "member_expression", "new_expression", "import_statement", "call_expression",
        "return_statement", "arrow_function", "export_statement", "assignment_expression", "string",
        "variable_declarator", "function_declaration", "class_declaration", "string_fragment", "await_expression",
        "parenthesized_expression", "non_null_expression", "as_expression", "identifier", "import_clause",
        "namespace_import", "named_imports", "import_specifier", "object_pattern",
        "shorthand_property_identifier_pattern", "pair_pattern", "generic_type", "type_identifier",
        "function_expression", "generator_function_declaration", "generator_function", "method_definition",
        "assignment_pattern", "object_assignment_pattern", "array_pattern", "rest_pattern", "catch_clause",
        "statement_block", "shorthand_property_identifier", "pair", "export_specifier", "export_clause",
        "expression_statement", "lexical_declaration", "variable_declaration", "comment", "type_annotation",
        "arguments", "formal_parameters", "required_parameter"}) {
    SCOPED_TRACE(type);
    // The lookup returns 0 for an unknown name. The last argument asks for named nodes, which
    // excludes keywords and punctuation.
    EXPECT_NE(ts_language_symbol_for_name(language, type, static_cast<std::uint32_t>(std::strlen(type)), true), 0);
  }
  // "function" is a keyword only; the scope set keeps it all the same.
  EXPECT_EQ(ts_language_symbol_for_name(language, "function", 8, true), 0);
  // Asked for as an unnamed token, the same word is found, so the 0 above is due to its kind and
  // not to a wrong spelling.
  EXPECT_NE(ts_language_symbol_for_name(language, "function", 8, false), 0);
  for (const char* name : {"object", "property", "function", "constructor", "arguments", "name", "left", "right",
                           "value", "source", "alias", "key", "parameter", "parameters", "pattern", "body", "type",
                           "type_arguments", "declaration"}) {
    SCOPED_TRACE(name);
    // Field ids start at 1, so 0 means that the grammar has no field of this name.
    EXPECT_NE(ts_language_field_id_for_name(language, name, static_cast<std::uint32_t>(std::strlen(name))), 0);
  }
}

// A pattern that is literal can be looked for as plain text before a file is parsed; any other has
// to be treated as a regular expression.
TEST(TsRoad, LiteralOnlyPatterns) {
  struct Case {
    const char* pattern;
    bool literal;
  };
  // A "$" is accepted when it leads a name, as in "$facet", but not alone or at the end, where it
  // would be an anchor. Colons, quotes and white space are accepted. The test goes by characters
  // and leans towards refusing: "read-only" is turned down although its hyphen would match itself.
  for (const Case& c : std::vector<Case>{{"unique:true", true},
                                         {"$facet", true},
                                         {"$near:", true},
                                         {"level:'snapshot'", true},
                                         {"'level':'snapshot'", true},
                                         {"new Code", true},
                                         {"a\tb", true},
                                         {"$", false},
                                         {"$facet$", false},
                                         {"read-only", false},
                                         {"db.collection", false},
                                         {".*\\$count.*", false},
                                         {"(a)", false},
                                         {"", false}}) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(TS::isLiteralSemanticsOnly(std::string(c.pattern)), c.literal);
  }
  // A rule without a pattern has no text to look for, so it is not literal.
  EXPECT_FALSE(TS::isLiteralSemanticsOnly(std::nullopt));
}

TEST(TsRoad, TextViews) {
  // Vertical tab, form feed and carriage return go as well as blanks, tabs and newlines.
  EXPECT_EQ(TS::withoutWhitespace("{ unique :\ttrue,\n\v\f\r x }"), "{unique:true,x}");
  // Dropping comments drops white space too, and a line comment ends at its newline, so "next"
  // joins directly to the brace.
  EXPECT_EQ(TS::withoutComments("{ unique: /* yes */ true } // done\nnext"), "{unique:true}next");
  // Two slashes in a string start a line comment for this view.
  EXPECT_EQ(TS::withoutComments("connect('mongodb://host/db', { w: 1 });\nz"), "connect('mongodb:z");
  EXPECT_EQ(TS::withoutComments("/* a ** b */x/***/y"), "xy");
  // Non-breaking spaces are not white space here.
  EXPECT_EQ(TS::withoutWhitespace("a\u00a0b"), "a\u00a0b");
}

// The split decides which package a file must import and which name to look for there; the root
// test then tells types that start from an import from those that rest on other matches.
TEST(TsRoad, TypeSplitAndRootTypes) {
  struct Case {
    const char* type;
    const char* packageText;
    const char* simpleType;
    bool root;
  };
  // A type without a dot fills both parts with itself, and so does "mongodb.", where nothing
  // follows the dot. Empty parts between dots are skipped, so "a..b" gives a and b. Object
  // literals, chain types, a scoped package and derived module paths are not root types, nor is a
  // type with an empty package text.
  for (const Case& c : std::vector<Case>{
           {"mongodb.MongoClient", "mongodb", "MongoClient", true},
           {"MongoCollection", "MongoCollection", "MongoCollection", true},
           {"a..b", "a", "b", true},
           {"mongodb.", "mongodb", "mongodb", true},
           {".x", "", "x", false},
           {"object", "object", "object", false},
           {"chain#mongodb_MongoClient$db", "chain#mongodb_MongoClient$db", "chain#mongodb_MongoClient$db", false},
           {"@nestjs/mongoose.SchemaFactory", "@nestjs/mongoose", "SchemaFactory", false},
           // A derived rule's module path keeps its dots.
           {"src/reports.service.*", "src/reports.service", "*", false},
           {"src/db.*", "src/db", "*", false},
       }) {
    SCOPED_TRACE(c.type);
    TS::TypeSplit split = TS::splitType(c.type);
    EXPECT_EQ(split.packageText, c.packageText);
    EXPECT_EQ(split.simpleType, c.simpleType);
    EXPECT_EQ(TS::isRootType(c.type, split.packageText), c.root);
  }
  // A type made of dots alone has no part to use as package or name, and this is reported as a
  // failure instead of an empty split.
  EXPECT_THROW(TS::splitType("..."), platform::Failure);
}

// Passing null leaves the argument type unset, which is different from setting it to a type that
// has no matches.
TolvaneCheck ruleWithArgumentType(const char* type) {
  TolvaneCheck::Fields fields;
  fields.objectType = "MongoCollection";
  fields.objectMember = "aggregate";
  if (type) fields.matchArgumentType = std::string(type);
  return TolvaneCheck(fields);
}

// The identifier and the usage share one context, so a match can be found by position as well as
// by name. A missing name stands for an object that is not bound to a variable.
IdentifierUsageInfo storedAt(const Source& source, TSNode node, const Text& name) {
  Node context = TreeSitterUtils::syntheticContext(source.utf8(), node);
  return IdentifierUsageInfo(source.key, Identifier(source.key, "object", name, context), name, context);
}

// The filter accepts a call when one of its arguments is a match already stored under the wanted
// type. It can be recognised in two ways: by its position within an argument, or by the name of a
// variable passed directly.
TEST(TsArgumentType, StoredMatchesAtTheArguments) {
  Source file = parse(
      "const pipeline = [{ $facet: {} }];\n"
      "coll.aggregate([{ $facet: {} }]);\n"
      "coll.aggregate(pipeline);\n"
      "coll.aggregate([pipeline]);\n"
      "coll.aggregate;\n");
  Source other = parse("const pipeline = 1;\n");
  // Both literals have the same text, so the occurrence number picks them apart: 0 is the one in
  // the declaration, 1 the one inside the first call.
  TSNode nested = file.find("object", "{ $facet: {} }", 1);
  TSNode declared = file.find("object", "{ $facet: {} }", 0);
  TSNode direct = file.find("call_expression", "coll.aggregate([{ $facet: {} }])");
  TSNode byName = file.find("call_expression", "coll.aggregate(pipeline)");
  TSNode inArray = file.find("call_expression", "coll.aggregate([pipeline])");
  Identifier binding(file.key, "MongoCollection", "coll", nullptr);
  auto usage = [&](TSNode node) { return TsUsage{node, binding, "aggregate"}; };

  auto store = std::make_shared<CaptureStore>();
  // A rule that sets no argument type lets the call through; one that does needs a stored match,
  // and nothing is stored yet.
  EXPECT_TRUE(TS::matchesArgumentType(usage(direct), ruleWithArgumentType(nullptr), store));
  EXPECT_FALSE(TS::matchesArgumentType(usage(direct), ruleWithArgumentType("MongoFacetPipeline"), store));

  store->getOrCreate("MongoFacetPipeline")->push_back(CheckMatch{ruleWithArgumentType(nullptr), storedAt(file, nested, std::nullopt)});
  const TolvaneCheck rule = ruleWithArgumentType("MongoFacetPipeline");
  EXPECT_TRUE(TS::matchesArgumentType(usage(direct), rule, store)) << "an object inside an array argument";
  // The stored literal lies in the other call, and no match carries the name pipeline so far.
  EXPECT_FALSE(TS::matchesArgumentType(usage(byName), rule, store));

  // The object bound to pipeline, stored under that name, passes a call on the name in its file.
  store->getOrCreate("MongoFacetPipeline")->push_back(CheckMatch{ruleWithArgumentType(nullptr), storedAt(file, declared, "pipeline")});
  EXPECT_TRUE(TS::matchesArgumentType(usage(byName), rule, store));
  // A name has to be the argument itself, whereas the literal above passed from within an array
  // because its position was compared.
  EXPECT_FALSE(TS::matchesArgumentType(usage(inArray), rule, store)) << "direct arguments only";
  // The three calls hold the first three occurrences of this member expression, so number 3 is the
  // bare `coll.aggregate;` on the last line.
  EXPECT_FALSE(TS::matchesArgumentType(usage(file.find("member_expression", "coll.aggregate", 3)), rule, store))
      << "no argument list";

  // A stored name of another file does not count, nor does another file's match at the same
  // position as an argument.
  auto elsewhere = std::make_shared<CaptureStore>();
  TSNode otherName = other.find("identifier", "pipeline");
  elsewhere->getOrCreate("T")->push_back(CheckMatch{ruleWithArgumentType(nullptr), storedAt(other, otherName, "pipeline")});
  EXPECT_FALSE(TS::matchesArgumentType(usage(byName), ruleWithArgumentType("T"), elsewhere));
  Node sameSpot = std::make_shared<SyntheticContext>("x", 2, 15, 2, 31);
  elsewhere->getOrCreate("U")->push_back(
      CheckMatch{ruleWithArgumentType(nullptr), IdentifierUsageInfo(other.key, std::nullopt, std::nullopt, sameSpot)});
  EXPECT_FALSE(TS::matchesArgumentType(usage(direct), ruleWithArgumentType("U"), elsewhere));
  // Here the position is the same and only the file differs from the case before, which shows that
  // the file key decides.
  elsewhere->getOrCreate("V")->push_back(
      CheckMatch{ruleWithArgumentType(nullptr), IdentifierUsageInfo(file.key, std::nullopt, std::nullopt, sameSpot)});
  EXPECT_TRUE(TS::matchesArgumentType(usage(direct), ruleWithArgumentType("V"), elsewhere));
}

TEST(TsArgumentType, SameRangeCountsRowsFromOne) {
  Source file = parse("x\n");
  TSNode identifier = file.find("identifier", "x");
  EXPECT_TRUE(TS::sameRange(identifier, std::make_shared<SyntheticContext>("x", 1, 0, 1, 1)));
  EXPECT_FALSE(TS::sameRange(identifier, std::make_shared<SyntheticContext>("x", 0, 0, 0, 1)));
  // A usage without a context has no position and equals no node.
  EXPECT_FALSE(TS::sameRange(identifier, nullptr));
}

// Null arguments leave their fields unset, so a test states only what it restricts. An empty text
// would be a set value instead.
TolvaneCheck rule(const char* type, const char* member, const char* pattern = nullptr, const char* fileGate = nullptr) {
  TolvaneCheck::Fields fields;
  fields.objectType = std::string(type);
  if (member) fields.objectMember = std::string(member);
  if (pattern) fields.pattern = std::string(pattern);
  if (fileGate) fields.fileGate = std::string(fileGate);
  return TolvaneCheck(fields);
}

// Each usage is written as file name, member and text, with "-" for a missing member. The store is
// shared with the caller, so runs that pass the same one build on each other's matches and marks.
std::vector<std::string> found(TS& extractor, const std::vector<std::string>& files, const TolvaneCheck& check,
                               StorePtr store) {
  std::vector<std::string> out;
  for (const IdentifierUsageInfo& usage :
       extractor.getUsages(std::make_shared<ListedFiles>(files), check, store).toVector()) {
    const std::string& file = *usage.sourceFile();
    out.push_back(file.substr(file.rfind('/') + 1) + ":" + usage.memberName().value_or("-") + ":" +
                  usage.context()->getText());
  }
  return out;
}

// Which files the road reads and parses, and the text tests that spare a parse.
TEST(TsRoad, FilesReadAndParsedOnlyWhereTheTestsLetThem) {
  TS extractor;
  // The call `c.Db` is there to show that member names are compared with their case.
  const std::string uses = writeFile("road/src/uses.ts",
                                     "import { MongoClient } from 'mongodb';\nconst c = new MongoClient(u);\n"
                                     "c.db('a');\nc.Db('b');\n");
  const std::string plain = writeFile("road/src/plain.ts", "const c = 1;\nc.db('x');\n");
  const std::string spaced = writeFile("road/src/spaced.ts", "export const o = { unique :\n true };\n");
  const std::string split = writeFile("road/src/split.ts", "export const o = { unique: /* yes */ true };\n");
  auto store = std::make_shared<CaptureStore>();
  // plain.ts calls c.db too, but it never mentions the package, so its text alone rules it out.
  EXPECT_EQ(found(extractor, {uses, plain}, rule("mongodb.MongoClient", "db"), store),
            std::vector<std::string>{"uses.ts:db:c.db('a')"});
  EXPECT_FALSE(TS::parsedBefore(plain)) << "no package text, no parse";
  ASSERT_TRUE(TS::parsedBefore(uses));
  // The mark records that the seeds of this type have been collected into the store.
  EXPECT_TRUE(store->contains("__crossfile_root_seeds__:typescript:done:mongodb.MongoClient"));
  // The same rule now asks for the text "mongoose", which uses.ts does not contain, so the gate
  // drops the file despite its match.
  EXPECT_TRUE(found(extractor, {uses}, rule("mongodb.MongoClient", "db", nullptr, "mongoose"), store).empty());

  // The literal test passes through the whitespace-free view, then the comment-free one; the
  // canonical text of the commented literal keeps its comment, so the rule's test drops it.
  EXPECT_EQ(found(extractor, {spaced, split}, rule("object", nullptr, "unique:true"), store),
            std::vector<std::string>{"spaced.ts:o:{unique:true}"});
  // The missing result is therefore not due to the text test: the file was let through and parsed,
  // and the literal was refused afterwards.
  EXPECT_TRUE(TS::parsedBefore(split));

  // Warm: only files that hold a stored match are parsed; no file gate applies.
  const std::string warm = writeFile("road/src/warm.ts", "const coll = db.collection('x');\ncoll.find();\n");
  const std::string cold = writeFile("road/src/cold.ts", "coll.find();\n");
  // The test parses warm.ts itself to build the stored match, so only the parse state of cold.ts
  // can say anything about the extractor.
  Source stored{warm, TS::parseCached(warm)};
  Node context = TreeSitterUtils::syntheticContext(stored.utf8(), stored.find("call_expression", "db.collection('x')"));
  // This stands in for an earlier rule whose result, db.collection('x') in warm.ts, was stored as
  // MongoCollection. The next rule starts from it and follows the variable coll to its uses.
  store->getOrCreate("MongoCollection")
      ->push_back(CheckMatch{rule("chain#x", "collection"),
                             IdentifierUsageInfo(warm, Identifier(warm, "MongoCollection", "db", context),
                                                 "collection", context)});
  // Neither file holds the gate text, yet warm.ts is found. cold.ts has the same call but no
  // stored match to start from.
  EXPECT_EQ(found(extractor, {cold, warm}, rule("MongoCollection", "find", nullptr, "never-there"), store),
            std::vector<std::string>{"warm.ts:find:coll.find()"});
  EXPECT_FALSE(TS::parsedBefore(cold));
}

// A file's tree goes when the usages read from it are done; the usages keep their texts and
// positions, and a later rule parses the file again, quietly, to the same nodes.
TEST(TsRoad, TreesGoWithTheirStepAndComeBackTheSame) {
  TS extractor;
  const std::string uses = writeFile("again/src/uses.ts",
                                     "import { MongoClient } from 'mongodb';\nconst c = new MongoClient(u);\n"
                                     "c.db('a')\n  .collection('b');\n");
  // This file is never written, so each run meets an unreadable file next to a good one and has to
  // carry on.
  const std::string gone = scratchDir() + "/again/src/gone.ts";
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{gone, uses});
  ::testing::internal::CaptureStderr();
  // Draining the result completes the step, and only after that may the tree be gone.
  std::vector<IdentifierUsageInfo> first =
      extractor.getUsages(manager, rule("mongodb.MongoClient", "db"), std::make_shared<CaptureStore>()).toVector();
  ASSERT_EQ(first.size(), 1u);
  // The live node can be reached only through the concrete context type, hence the cast.
  auto* context = dynamic_cast<const TreeSitterUtils::NodeContext*>(first.front().context().get());
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(ts_node_is_null(context->liveNode())) << "the tree is let go with its step";
  EXPECT_EQ(first.front().context()->getText(), "c.db('a')");
  // The stop position is the column after the last character: the call takes columns 0 to 8, so it
  // is 9.
  EXPECT_EQ(first.front().context()->getStop()->getCharPositionInLine(), 9u);

  // A fresh store holds no marks or matches from the first run, so the rule has to do its work
  // again.
  const std::vector<std::string> again =
      found(extractor, {gone, uses}, rule("mongodb.MongoClient", "db"), std::make_shared<CaptureStore>());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(again, std::vector<std::string>{"uses.ts:db:c.db('a')"});
  // Two runs met the missing file and wrote a single line between them; parsing uses.ts again adds
  // none.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  Source parsed{uses, TS::parseCached(uses)};
  // The saved position is looked up in a newly parsed tree. This works only while the file's text
  // is unchanged, since nothing but lines and columns links the two.
  TSNode at = TS::findNodeByPosition(parsed.root(), first.front().context());
  EXPECT_EQ(parsed.text(at), "c.db('a')");
  EXPECT_TRUE(TS::sameRange(at, first.front().context()));
}

// Rules on object literals read a file's literals, keys and bound names from facts made once,
// also once its tree is gone: nested literals count once, at the innermost that holds the text.
TEST(TsRoad, ObjectRulesReadFactsThatOutliveTheTree) {
  TS extractor;
  // The literal `{ a: … }` contains the text only through its child and is not listed, whereas the
  // outermost one has a $facet key of its own and is.
  const std::string file = writeFile("facts/src/q.ts",
                                     "const q = { $facet: { a: { $facet: 1 } } };\n"
                                     "const o = { x: db.aggregate([{ $facet: {} }]) };\n");
  auto store = std::make_shared<CaptureStore>();
  // The bound name comes from the enclosing declaration, also for inner literals: `{ $facet: 1 }`
  // counts as q, and the one deep inside the aggregate call as o.
  const std::vector<std::string> facet = {"q.ts:q:{$facet:{a:{$facet:1}}}", "q.ts:q:{$facet:1}", "q.ts:o:{$facet:{}}"};
  EXPECT_EQ(found(extractor, {file}, rule("object", nullptr, ".*\\$facet.*"), store), facet);
  EXPECT_EQ(found(extractor, {file}, rule("object", nullptr, ".*\\$facet.*"), store), facet) << "again";
  // For object rules the member is compared with the bound name, so "q" keeps the first two and
  // drops the literal under o.
  EXPECT_EQ(found(extractor, {file}, rule("object", "q", ".*\\$facet.*"), store),
            (std::vector<std::string>{facet[0], facet[1]}));
  TolvaneCheck argumentType = rule("object", nullptr, ".*\\$facet.*");
  TolvaneCheck::Fields fields = argumentType.fields();
  fields.matchArgumentType = std::string("Facet");
  EXPECT_TRUE(found(extractor, {file}, TolvaneCheck(fields), store).empty()) << "a literal takes no arguments";
}

// A missing file has to behave like an empty one at each stage, from reading to parsing to
// walking, so that one bad path does not stop a run.
TEST(TsRoad, UnreadableFileWarnsOnceAndReadsEmpty) {
  const std::string missing = scratchDir() + "/missing/gone.ts";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(TS::contents(missing), "");
  EXPECT_EQ(TS::parseCached(missing)->utf8, "");
  // Even the empty tree has a root that can be walked; it just holds no calls.
  EXPECT_TRUE(TS::walkBucket(missing, TS::parseCached(missing)->root(), {"call_expression"}).empty());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 tests for a prefix. The reason in the brackets is left
  // open because it may differ between systems.
  EXPECT_EQ(err.rfind("cannot read " + missing + " — the file is skipped (", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace tolvane::check::extractors::typescript::testing
