/*
 * Checks the rule packs compiled into the program against hand-kept tables, so a dropped, added,
 * reordered or malformed rule makes a test fail. The first test reads each listed pack as raw YAML
 * documents and compares its counts and ids with the table from packs(). The second loads the same
 * packs through ComponentRegistry, once per default rule state, and compares how many documents
 * survive. The two tables are linked: a document that lacks an "enabled" key is counted in the
 * first and drops out of the second when the default state is false. The default state is global
 * to Main, so the second test has to put it back.
 */
#include <gtest/gtest.h>

#include <map>

#include "check/platform/Regex.h"
#include "check/rules/ComponentRegistry.h"
#include "check/rules/Resources.h"
#include "check/rules/YamlValues.h"
#include "check/run/Main.h"

namespace tolvane::check::rules {
namespace {

using run::Main;

// The rows in packs() fill this struct by position. Four of the five counts after the path can be
// swapped without any compile error, so a change in field order here silently gives the numbers in
// every row a new meaning.
struct PackRow {
  const char* path;
  // The three kinds need not add up to documents, because one document can be both a capture and a
  // gate. In typescript.yaml 8 captures and 3 gates come from 10 documents, and in javascript.yaml
  // 1 + 12 + 4 = 17 comes from 16. Reporting means neither of the two, so it overlaps with
  // nothing.
  std::size_t documents, reporting, capture, gate, withoutEnabled;
  // Holds one id per document, in file order, so its length has to equal documents.
  std::vector<std::string> ids;
};

// Every built-in rule file: its counts and its ids in order.
const std::vector<PackRow>& packs() {
  // Built on the first call and kept until the program ends, which is what makes returning a
  // reference valid. When a rule is added to a pack, its row needs the id at the right place, the
  // new document count, and the count of its kind; withoutEnabled rises too if the rule has no
  // "enabled" key.
  static const std::vector<PackRow> rows = {
      {"java.yaml", 2, 0, 0, 2, 2,
       {
        "java-mongodb-gate", "java-spring-mongo-gate",
       }},
      {"java/mongodb/sdk.yaml", 62, 62, 0, 0, 62,
       {
        "java-vector-search-index", "java-vector-search-agg", "java-facet-search", "java-facet-agg",
        "java-bucket-stage", "java-replace-stage", "java-redact-stage", "java-out-stage", "java-merge-stage",
        "java-sample-stage", "java-union-with-stage", "java-count-stage", "java-geo-near-stage",
        "java-search-stage", "java-search-meta-projection", "java-geo-near", "java-geo-within",
        "java-geo-intersects", "java-text-search", "java-where-js", "java-capped-collection", "java-view",
        "java-map-reduce", "java-unique-index", "java-unique-index-noliteral", "java-text-index",
        "java-geo-2dsphere-index", "java-geo-2d-index", "java-collation", "java-ttl-index",
        "java-ttl-index-expire-after", "java-session-start", "java-transaction-start", "java-transaction-with",
        "java-security-create-role", "java-security-create-user", "java-decimal128", "java-timeseries-ttl",
        "java-change-stream", "java-partial-index", "java-write-concern-majority", "java-read-preference-secondary",
        "java-schema-validation", "java-kerberos-auth", "java-oidc-auth", "java-auto-encryption",
        "java-client-encryption", "java-document-facet", "java-document-out", "java-document-merge",
        "java-document-sample", "java-document-union-with", "java-document-search", "java-document-vector-search",
        "java-document-geo-near", "java-document-bucket", "java-document-replace-root", "java-document-redact",
        "java-db-change-stream", "java-client-change-stream", "java-time-series", "java-schema-validation-options",
       }},
      {"java/mongodb/spring.yaml", 40, 40, 0, 0, 40,
       {
        "java-transactional-annotation", "java-spring-merge-stage", "java-spring-sample-stage",
        "java-spring-sample-criteria", "java-spring-union-with-stage", "java-spring-count-stage",
        "java-spring-geo-near-stage", "java-spring-vector-search", "java-spring-geo-near", "java-spring-geo-within",
        "java-spring-geo-intersects", "java-spring-text-criteria", "java-spring-out-stage",
        "java-spring-bucket-stage", "java-spring-facet-stage", "java-spring-redact-stage",
        "java-spring-replace-root", "java-spring-replace-with", "java-spring-capped-collection", "java-spring-view",
        "java-spring-map-reduce", "java-spring-unique-index", "java-spring-compound-unique-index",
        "java-spring-text-index", "java-spring-geo-index", "java-spring-collation", "java-spring-query-collation",
        "java-spring-change-stream", "java-spring-ensure-unique-index", "java-spring-transaction-manager",
        "java-spring-query-text", "java-spring-query-where", "java-spring-aggregation-out",
        "java-spring-aggregation-facet", "java-spring-aggregation-search", "java-spring-aggregation-sample",
        "java-spring-aggregation-geo-near", "java-spring-aggregation-bucket",
        "java-spring-aggregation-replace-root", "java-spring-aggregation-redact",
       }},
      {"javascript.yaml", 16, 1, 12, 4, 0,
       {
        "js-collection-capture", "js-mongodb-gate", "js-test-import-aggregations-capture",
        "js-test-import-aggregations-resolution", "js-mongoose-model-capture", "js-mongoose-session-capture",
        "js-mongoose-connection-capture", "js-mongoose-connection-model-capture",
        "js-mongoose-connection-session-capture", "js-mongoose-default-connection-session-capture",
        "js-mongoose-model-session-capture", "js-mongoose-native-collection-capture",
        "js-mongoose-native-db-collection-capture", "js-mongoose-native-collection-gate",
        "js-mongoose-native-db-collection-gate", "js-mongoose-gate",
       }},
      {"javascript/mongodb/sdk.yaml", 121, 90, 31, 0, 121,
       {
        "js-change-stream", "js-db-change-stream", "js-vector-search-capture", "js-vector-search",
        "js-facet-capture", "js-facet", "js-unique-index-capture", "js-unique-index", "js-unique-indexes-array",
        "js-transaction-capture", "js-with-session-capture", "js-transaction-start", "js-transaction-commit",
        "js-with-transaction", "js-geo-near", "js-geo-near-sq", "js-geo-near-dq", "js-geo-near-sphere",
        "js-geo-near-sphere-sq", "js-geo-near-sphere-dq", "js-search-capture", "js-search",
        "js-search-meta-capture", "js-search-meta", "js-geo-near-stage-capture", "js-geo-near-stage",
        "js-bucket-capture", "js-bucket-auto-capture", "js-bucket", "js-replace-root-capture", "js-replace-root",
        "js-replace-with-capture", "js-replace-with", "js-redact-capture", "js-redact", "js-out-capture", "js-out",
        "js-merge-capture", "js-merge", "js-sample-capture", "js-sample", "js-union-with-capture", "js-union-with",
        "js-count-stage-capture", "js-count-stage", "js-text-search", "js-text-search-sq", "js-text-search-dq",
        "js-text-search-assign", "js-where-js-capture", "js-where-js", "js-where-js-literal",
        "js-where-js-literal-sq", "js-where-js-literal-dq", "js-function-js", "js-accumulator-js", "js-code-js",
        "js-geo-within", "js-geo-within-sq", "js-geo-within-dq", "js-geo-intersects", "js-collation",
        "js-geo-index-capture", "js-geo-index", "js-capped-collection-capture", "js-capped-collection",
        "js-time-series-capture", "js-time-series", "js-view-capture", "js-view", "js-client-change-stream",
        "js-map-reduce", "js-search-index", "js-search-index-list", "js-search-index-update",
        "js-search-index-drop", "js-decimal128", "js-partial-index-capture", "js-partial-index",
        "js-create-user-capture", "js-create-user", "js-create-role-capture", "js-create-role",
        "js-read-preference-secondary", "js-write-concern-majority", "js-ttl-index-capture", "js-ttl-index",
        "js-text-index-capture", "js-text-index", "js-json-schema-validator", "js-kerberos-auth", "js-oidc-auth",
        "js-auto-encryption", "js-client-encryption", "js-gridfs", "js-hashed-index-capture",
        "js-hashed-index-capture-dq", "js-hashed-index", "js-hashed-indexes-array", "js-wildcard-index",
        "js-hidden-index-capture", "js-hidden-index", "js-rename-collection", "js-coll-mod", "js-client-bulk-write",
        "js-explain-find", "js-explain-aggregate", "js-x509-auth", "js-aws-auth", "js-compressors",
        "js-read-concern-snapshot", "js-read-concern-snapshot-dq", "js-read-concern-snapshot-qk",
        "js-read-concern-snapshot-qk-dq", "js-read-concern-linearizable", "js-read-concern-linearizable-dq",
        "js-read-concern-linearizable-qk", "js-read-concern-linearizable-qk-dq", "js-read-concern-level-uri",
        "js-snapshot-session", "js-tailable-cursor",
       }},
      {"javascript/mongoose/sdk.yaml", 77, 73, 4, 0, 77,
       {
        "js-mongoose-unique-schema-field", "js-mongoose-unique-schema-index-capture",
        "js-mongoose-unique-schema-index", "js-mongoose-text-schema-index-capture", "js-mongoose-text-schema-index",
        "js-mongoose-collation", "js-mongoose-capped-collection", "js-mongoose-time-series",
        "js-mongoose-geo-index", "js-mongoose-text-index", "js-mongoose-vector-search", "js-mongoose-facet",
        "js-mongoose-search", "js-mongoose-search-meta", "js-mongoose-geo-near-stage", "js-mongoose-bucket",
        "js-mongoose-bucket-auto", "js-mongoose-replace-root", "js-mongoose-replace-with", "js-mongoose-redact",
        "js-mongoose-out", "js-mongoose-merge", "js-mongoose-sample", "js-mongoose-union-with",
        "js-mongoose-count-stage", "js-mongoose-geo-near", "js-mongoose-geo-near-sphere", "js-mongoose-geo-within",
        "js-mongoose-text-search", "js-mongoose-text-search-sq", "js-mongoose-text-search-dq",
        "js-mongoose-text-search-assign", "js-mongoose-where-js", "js-mongoose-change-stream",
        "js-mongoose-with-transaction", "js-mongoose-transaction-start", "js-mongoose-transaction-commit",
        "js-mongoose-map-reduce", "js-mongoose-view", "js-mongoose-search-index-create",
        "js-mongoose-search-index-list", "js-mongoose-json-schema-validator", "js-mongoose-kerberos-auth",
        "js-mongoose-oidc-auth", "js-mongoose-auto-encryption", "js-mongoose-client-encryption",
        "js-mongoose-gridfs", "js-mongoose-hashed-index", "js-mongoose-hashed-index-dq",
        "js-mongoose-wildcard-index", "js-mongoose-coll-mod", "js-mongoose-connection-bulk-write",
        "js-mongoose-explain", "js-mongoose-explain-aggregate", "js-mongoose-x509-auth", "js-mongoose-aws-auth",
        "js-mongoose-compressors", "js-mongoose-read-concern-snapshot", "js-mongoose-read-concern-linearizable",
        "js-mongoose-snapshot-session", "js-mongoose-tailable-cursor", "js-mongoose-decimal128",
        "js-mongoose-function-js", "js-mongoose-accumulator-js", "js-mongoose-geo-intersects",
        "js-mongoose-search-index-update", "js-mongoose-search-index-drop", "js-mongoose-rename-collection",
        "js-mongoose-create-user-capture", "js-mongoose-create-user", "js-mongoose-create-role-capture",
        "js-mongoose-create-role", "js-mongoose-partial-index", "js-mongoose-ttl-index",
        "js-mongoose-read-preference-secondary", "js-mongoose-write-concern-majority",
        "js-mongoose-read-concern-level-uri",
       }},
      {"typescript.yaml", 10, 0, 8, 3, 0,
       {
        "ts-collection-capture", "ts-mongodb-gate", "ts-mongoose-model-capture", "ts-mongoose-session-capture",
        "ts-mongoose-connection-capture", "ts-mongoose-connection-model-capture",
        "ts-mongoose-connection-session-capture", "ts-mongoose-model-session-capture", "ts-mongoose-nestjs-gate",
        "ts-mongoose-gate",
       }},
      {"python.yaml", 17, 16, 1, 0, 8,
       {
        "py-collection-capture", "py-vector-search", "py-unique-index", "py-text-index-double-quote",
        "py-text-index-single-quote", "py-ttl-index", "py-collation", "py-geo-2dsphere-index",
        "py-geo-2dsphere-index-dup", "py-json-schema-validator", "py-json-schema-validator-double",
        "py-kerberos-auth", "py-kerberos-auth-double", "py-oidc-auth", "py-oidc-auth-double", "py-auto-encryption",
        "py-client-encryption",
       }},
      {"go.yaml", 13, 13, 0, 0, 5,
       {
        "go-vector-search", "go-unique-index", "go-unique-index-noliteral", "go-text-index", "go-ttl-index",
        "go-collation", "go-geo-2dsphere-index", "go-geo-2d-index", "go-collection-validator", "go-kerberos-auth",
        "go-oidc-auth", "go-auto-encryption", "go-client-encryption",
       }},
      {"dotnet.yaml", 12, 12, 0, 0, 0,
       {
        "dotnet-vector-search", "dotnet-unique-index", "dotnet-text-index", "dotnet-geo-2dsphere-index",
        "dotnet-geo-2d-index", "dotnet-collation", "dotnet-ttl-index", "dotnet-schema-validation",
        "dotnet-kerberos-auth", "dotnet-oidc-auth", "dotnet-auto-encryption", "dotnet-client-encryption",
       }},
  };
  return rows;
}

// Works on the parsed YAML alone, before any rule object is built, so it sees keys that loading
// would interpret, such as "enabled". The row's path is attached to most failures, since one test
// body covers all packs.
TEST(BuiltinPacks, EveryFileMatchesItsTable) {
  for (const auto& row : packs()) {
    auto data = resources::findResource(row.path);
    // A missing pack ends the whole test here, not just this turn of the loop, because data is
    // dereferenced on the next line.
    ASSERT_TRUE(data) << row.path;
    auto documents = parseRuleDocuments(std::string(*data));
    EXPECT_EQ(documents.size(), row.documents) << row.path;
    std::size_t reporting = 0, capture = 0, gate = 0, withoutEnabled = 0;
    std::vector<std::string> ids;
    for (const auto& d : documents) {
      // These two keys alone decide the kind of a document. Its "type" plays no part in the
      // classification.
      bool stores = d.has("storeAsType"), includes = d.has("includeRules");
      // Each bool adds 0 or 1. A document with storeAsType and includeRules adds to capture and to
      // gate but not to reporting, which is how the sums in the table can exceed the document
      // count.
      reporting += !stores && !includes;
      capture += stores;
      gate += includes;
      // Counts the absence of the key, whatever its value is where it is present. All 16 documents
      // of javascript.yaml carry it, giving 0 here, yet only 14 of them load as enabled in the
      // test below.
      withoutEnabled += !d.has("enabled");
      // Both keys are required in each document. The check must come before the next line, which
      // reads through the pointer found for "id".
      ASSERT_TRUE(d.find("id") && d.find("type")) << row.path;
      ids.push_back(d.find("id")->text);
      // Only a reporting rule has to bring a message. Captures and gates are exempt, so one
      // without a message passes.
      if (!stores && !includes) {
        EXPECT_TRUE(d.find("message")) << row.path << " " << ids.back();
      }
      EXPECT_FALSE(d.has("verdict"));
      // The level is optional, but when given it must be spelled exactly in one of these two ways,
      // capitals included.
      if (const YamlValue* level = d.find("level")) {
        EXPECT_TRUE(level->text == "SEVERE" || level->text == "WARNING") << ids.back();
      }
      // Compiles the expression with the program's own Pattern class, so syntax that this engine
      // rejects shows up here with the rule's id and not later during a scan.
      if (const YamlValue* pattern = d.find("pattern")) {
        EXPECT_NO_THROW(platform::Pattern::compile(pattern->text)) << ids.back() << ": " << pattern->text;
      }
    }
    EXPECT_EQ(reporting, row.reporting) << row.path;
    EXPECT_EQ(capture, row.capture) << row.path;
    EXPECT_EQ(gate, row.gate) << row.path;
    EXPECT_EQ(withoutEnabled, row.withoutEnabled) << row.path;
    // Compares length, spelling and order together. Two swapped rules leave all the counts above
    // unchanged and are caught only by this line.
    EXPECT_EQ(ids, row.ids) << row.path;
  }
  // The resource ends in a newline, which belongs to the expected value. The optional on the right
  // also makes a missing resource fail the comparison instead of being dereferenced.
  EXPECT_EQ(resources::findResource("tolvane-version.txt"), std::optional<std::string_view>("4.1.25\n"));
}

// Shows what -d does to a pack: rules that say nothing about being enabled fall away and those
// that switch themselves on stay. The first number of each pair is for a run without -d, the
// second for a run with it.
TEST(BuiltinPacks, EveryFileLoadsAndDashDKeepsOnlyExplicitlyEnabledRules) {
  // Enabled documents with and without -d (internal chain rules not counted).
  const std::map<std::string, std::pair<std::size_t, std::size_t>> enabled = {
      {"java.yaml", {2, 0}},         {"java/mongodb/sdk.yaml", {62, 0}},       {"java/mongodb/spring.yaml", {40, 0}},
      {"javascript.yaml", {14, 14}}, {"javascript/mongodb/sdk.yaml", {121, 0}}, {"javascript/mongoose/sdk.yaml", {77, 0}},
      {"typescript.yaml", {10, 10}}, {"python.yaml", {16, 8}},                 {"go.yaml", {13, 8}},
      {"dotnet.yaml", {12, 12}}};
  for (bool dashD : {false, true}) {
    // The state is set before getChecks because it must already hold when the rules are loaded. It
    // is the inverse of dashD: with -d, the default for a rule without an "enabled" key is off.
    Main::setDefaultRuleState(!dashD);
    for (const auto& [path, counts] : enabled) {
      auto rules = ComponentRegistry::getChecks(builtinLocation(path)).toVector();
      std::size_t documents = 0;
      // Loading can yield more rules than there are documents, and only those with an id stand for
      // a document, so the size of the list would be the wrong number to compare.
      for (const auto& rule : rules) documents += rule.id().has_value();
      // For python.yaml, 8 of the 17 documents have no "enabled" key. Without -d 16 load, so one
      // document is off by its own setting; with -d the 8 silent ones go as well and 16 - 8 = 8
      // remain. In go.yaml 13 - 5 = 8 in the same way, while dotnet.yaml has the key everywhere
      // and stays at 12.
      EXPECT_EQ(documents, dashD ? counts.second : counts.first) << path << (dashD ? " with -d" : "");
      // Covers the rules without an id too: whatever came out of a pack must name that pack as its
      // source, with the "builtin:/" prefix before the path.
      for (const auto& rule : rules) EXPECT_EQ(*rule.sourceFile(), "builtin:/" + path);
    }
  }
  // The last turn of the loop leaves the default off. Without this reset, later tests in the same
  // process would load packs as if -d were given.
  Main::setDefaultRuleState(true);
}

}  // namespace
}  // namespace tolvane::check::rules
