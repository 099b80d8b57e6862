/*
 * Runs the tool through runTolvane and pins what its command line promises: exit code, standard
 * output and standard error for the version, the help, rejected arguments and a scan that finds
 * nothing. Each test makes its own empty directory, hands it to the runs and removes it itself.
 * Version and help text belong on standard output with exit code 0; a rejected command line puts
 * its usage on standard error and exits with 2.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Runner.h"

namespace tolvane::e2e {
namespace {

// mkdtemp overwrites the six trailing X characters in place, so it needs a writable buffer ending
// in a null, not the string's own constant data. The returned pointer points into that buffer and
// is copied into the result before the buffer goes away. The caller owns the directory and must
// remove it.
std::string emptyDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-e2e-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return ::mkdtemp(buffer.data());
}

// The text is compared whole, so a new version number has to be changed here too.
TEST(Command, Version) {
  std::string dir = emptyDirectory();
  for (const char* flag : {"--version", "-V"}) {
    RunResult r = runTolvane({flag}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "tolvane-check 4.1.25\n");
    EXPECT_EQ(r.err, "");
  }
  std::filesystem::remove_all(dir);
}

// Compares the help with a table holding the wording of each option. A help text must appear in
// one unbroken piece, so wrapping it over several lines would fail here just as a changed word
// would.
TEST(Command, HelpListsEveryOptionWithItsHelpText) {
  // The first member is the option as the help prints it, with its value placeholder. An empty
  // second member means that just the name is checked.
  const std::vector<std::pair<std::string, std::string>> options = {
      {"-d,--default-disable-rules", ""},
      {"--vsa",
       "enable the approximate VSA heuristic pass (surprises/unsupported flags). Off by default; the exact rules "
       "remain authoritative regardless."},
      {"--excluded-directories <optionExcludedDirectories>",
       "additional directory names to skip during the scan (comma-separated), on top of the built-in vendor/build "
       "list (node_modules, vendor, __pycache__, .venv, venv, build, dist, target, bin, obj). Matches any path "
       "segment; leading/trailing slashes are ignored."},
      {"--excluded-extensions <optionExcludedExtensions>",
       "additional file extensions to skip during the scan (e.g. '.min.js,.map'). Case-insensitive suffix match; a "
       "leading dot is optional. Applied on top of the built-in vendor-directory exclusions."},
      {"--emit-events",
       "emit the source-ordered all-statement event stream (temporal Cortex pass) as one JSON line per event on "
       "stdout. Off by default; the exact rules and exit code are unaffected regardless."},
      {"--embed <optionEmbed>",
       "event embedder: 'structural' (offline deterministic default) or 'ollama' (local Ollama embedding model, "
       "opt-in). Only used with --emit-events."},
      {"--embed-model <optionEmbedModel>", "Ollama model for --embed ollama (default mxbai-embed-large, 1024-d)"},
      {"--embed-url <optionEmbedUrl>", "Ollama base URL for --embed ollama (default http://localhost:11434)"},
      {"--cortex",
       "run the temporal Cortex pass: accumulate a field over the event stream and emit per-event novelty / "
       "similarity-to-context / surprise. Uses the --embed selection (structural default). Off by default; never "
       "part of the exit code."},
      {"--cortex-alpha <optionCortexAlpha>",
       "(advanced) Cortex EMA retention of the prior field (0..1); higher = longer memory (default 0.8)"},
      {"--cortex-surprise <optionCortexSurprise>",
       "(advanced) Cortex surprise threshold: a statement with similarity-to-context below this is a surprise "
       "(default 0.3). Used when the field has no covariance block; a covariance block replaces this with the "
       "Mahalanobis z-gate (--cortex-mahalanobis)."},
      {"--cortex-field <optionCortexField>",
       "path to the Cortex field (default tolvane.cortex-field.yaml). With --cortex, the field is LOADED to seed the "
       "pass if the file exists (read-only — detection resumes from prior context); a missing file cold-starts from "
       "zero. Pass an empty string to force a fresh zero-field episode. Never part of the exit code."},
      {"--save-cortex-field",
       "with --cortex, write the final field back to --cortex-field after the run — the only way the store is "
       "created/updated. Off by default: a plain --cortex run only detects and never writes. Never part of the exit "
       "code."},
      {"--cortex-policy",
       "with --cortex, enable field-as-policy: classify each statement against the reject set (UNSUPPORTED verdicts "
       "trained via --cortex-train). A statement near a reject exemplar is a policy violation -> HEURISTIC "
       "(cortex-policy) on stdout (NOT the exit code). Off by default: a plain --cortex run is byte-identical to "
       "v3.3 (context-only, no policy output). Never part of the exit code."},
      {"--cortex-reject <optionCortexReject>",
       "(advanced) with --cortex --cortex-policy, the threshold above which a statement is a policy violation "
       "(default 0.8): the max-cosine to the reject set, or the POVM score p when the field carries a povmBeta. Only "
       "meaningful with --cortex-policy."},
      {"--cortex-operators <optionCortexOperators>",
       "with --cortex / --cortex-train, whether the field's trained covariance/POVM operators are active. auto "
       "(default): a field carrying a covariance block / povmBeta uses those operators automatically — the trained "
       "field is self-describing, no extra flags needed at detect. off: force the v3.4 cosine/max-cosine behaviour "
       "even against a field that has operator blocks — the A/B escape to compare operators vs cosine, or to fall "
       "back if the operators misfire on unseen data. Never part of the exit code."},
      {"--cortex-mahalanobis <optionCortexMahalanobis>",
       "(advanced) with --cortex and a covariance block, the z-score threshold above which a statement's Mahalanobis "
       "distance is a surprise (default 2.0 — ~2 standard deviations off the trained normal distribution)."},
      {"--cortex-rank <optionCortexRank>",
       "(advanced) with --cortex-train and operators auto, the PCA rank (number of principal axes kept for the "
       "'normal' manifold, default 16)."},
      {"--cortex-temperature <optionCortexTemperature>",
       "(advanced) with --cortex and a povmBeta, the temperature for the POVM score (default 0.1 — sharp; lower = "
       "sharper decision)."},
      {"--cortex-train <optionCortexTrain>",
       "train the field as a policy from a verdict patch: load the field named by --cortex-field, apply the patch "
       "(supported verdicts are absorbed into the context field, unsupported verdicts are appended to the reject "
       "set) and save."},
      {"--heuristic-threshold <optionHeuristicThreshold>",
       "min similarity to an unsupported exemplar to flag a usage (default 0.6)"},
      {"--heuristic-margin <optionHeuristicMargin>",
       "required margin between nearest unsupported and nearest supported (default 0.1)"},
      {"--surprise-threshold <optionSurpriseThreshold>",
       "similarity below which a usage is a surprise/escalation candidate (default 0.35)"},
      {"--learn",
       "interactive human-judge mode: surface the calls the system is least sure about (surprises + "
       "heuristic-unsupported, excluding exact-rule flags and already-labelled locations) for [u]nsupported / "
       "[s]upported / [k]ip / [q]uit triage, and append the verdicts to the label store so the classifier "
       "generalises and the uncertain set converges. Off by default; reads stdin and never touches the exact pass "
       "or exit code."},
      {"--labels <optionLabels>",
       "path to the human-judge label store, read by --vsa (accrued labels become exemplars) and written by "
       "--learn. Default: tolvane.labels.json. Absent by default — no file is created or read unless --vsa or "
       "--learn is used."},
      {"--prd",
       "load the bundled PRD codebook (MongoDB API compatibility matrix authored from the MongoDB API compatibility "
       "PRD) as VSA exemplars for --vsa / --learn. P0 calls become supported exemplars (legitimate CRUD stops "
       "routing to surprise); P1/P2/will-not calls become unsupported exemplars (e.g. change-stream watch, "
       "sessions/transactions, Decimal128). Call-level only. Off by default; never part of the exit code."},
      {"rulesUrls <rulesUrls>", ""},
      {"-h,--help", "Show this help message and exit."},
      {"-V,--version", "Print version information and exit."},
  };
  std::string dir = emptyDirectory();
  RunResult r = runTolvane({"--help"}, dir);
  // Removed before the checks, because a failing ASSERT leaves the test at once and would
  // otherwise leave the directory behind.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("validates code compatibility with Tolvane"), std::string::npos);
  EXPECT_NE(r.out.find("Usage: tolvane-check [OPTIONS] [rulesUrls...]"), std::string::npos);
  // Every option, each followed by its help text; the options (not the positional) in declaration order.
  std::size_t previous = 0;
  for (const auto& [names, help] : options) {
    // The newline and two spaces tie the match to the start of an option's own line. Without them
    // a search for --cortex could stop at a mention inside another option's help text.
    std::size_t name = r.out.find("\n  " + names);
    ASSERT_NE(name, std::string::npos) << names;
    // The 3 covers the newline and the two spaces. For --vsa, with 5 characters, this is name + 8,
    // the character right after the option.
    std::size_t after = name + 3 + names.size();
    // Keeps a longer option from passing for a shorter one: at --cortex-alpha the character after
    // --cortex is a hyphen. As find stops at the first match, --cortex also has to be printed
    // before the options that begin with it.
    ASSERT_TRUE(r.out[after] == ' ' || r.out[after] == '\n') << names;
    if (!help.empty()) {
      std::size_t text = r.out.find(help, after);
      ASSERT_NE(text, std::string::npos) << names;
      // The text must start before the next option line, or it would belong to another option.
      // After the last option find returns npos, the largest std::size_t, so the comparison still
      // holds.
      EXPECT_LT(text, r.out.find("\n  -", after)) << names;
    }
    // The positional may stand anywhere in the help. Skipping it also leaves `previous` at --prd,
    // so -h,--help is required to come after --prd.
    if (names.rfind("rulesUrls", 0) != 0) {
      EXPECT_GT(name, previous) << names;
      previous = name;
    }
  }
}

// Covers an unknown option, an unknown -D argument and a value that is not a number. The absent
// count line shows that no scan result was reported.
TEST(Command, RejectedCommandLineShowsTheUsage) {
  std::string dir = emptyDirectory();
  // The first element spells out its type because the type of the whole list is deduced from it;
  // the nested braces after it then convert to the same vector type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"-Dtolvane.ruletime"}, {"--cortex-rank", "x"}}) {
    RunResult r = runTolvane(args, dir);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: tolvane-check [OPTIONS] [rulesUrls...]"), std::string::npos);
    // None of the argument lists contains this option, so finding it shows that the option list is
    // printed along with the usage line.
    EXPECT_NE(r.err.find("--cortex-alpha <optionCortexAlpha>"), std::string::npos);
    EXPECT_EQ(r.err.find("violation(s)"), std::string::npos);
  }
  // The message must also name the argument that was refused, which the usage text alone would not
  // do.
  EXPECT_NE(runTolvane({"--bogus"}, dir).err.find("--bogus"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The count line is printed even when it is zero, and on standard error, so standard output stays
// empty for a reader that consumes findings from it.
TEST(Command, EmptyDirectoryHasNoFindings) {
  std::string dir = emptyDirectory();
  RunResult r = runTolvane({}, dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "0 violation(s)\n");
}

}  // namespace
}  // namespace tolvane::e2e
