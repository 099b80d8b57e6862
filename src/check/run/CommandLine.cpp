/*
 * Turns an argument list into the fields of a Main and runs it, or prints help, the version or a
 * usage error instead. declare binds the options to fields by reference, so the parser writes
 * straight into the command object, which has to outlive the CLI::App. Numbers take a detour
 * through addConverted, whose failures end in the same branch as the parser's own rejections.
 * runCommandLine first splits options given an empty value, then hands the list over in reverse,
 * and reaches call() only when parsing raised nothing. usageHelp makes the same declarations over
 * a throwaway command to obtain the text.
 */
#include "check/run/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>

#include "check/platform/Console.h"
#include "check/platform/JavaNumbers.h"
#include "check/run/Main.h"

namespace tolvane::check::run {

namespace {

// Strips the whole run of trailing newlines, not just one: "usage\n\n" becomes "usage". Callers
// can then rely on the exact ending, and empty text passes through unchanged.
std::string withoutFinalNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The label becomes the placeholder beside the option in the help, so "optionEmbed" shows as
// <optionEmbed>. When the option is absent the field is not written, which is how the defaults in
// Main survive parsing.
void addText(CLI::App& app, const std::string& name, std::string& field, const std::string& label,
             const std::string& help) {
  app.add_option(name, field, help)->type_name("<" + label + ">");
}

// An option whose value must convert to the field's kind; a value that does not is a
// rejected command line.
template <class T, class Parse>
void addConverted(CLI::App& app, const std::string& name, T& field, const std::string& label,
                  const std::string& help, Parse parse, const char* kind) {
  // The callback runs during app.parse, long after this function has returned. It therefore holds
  // name, parse and kind by value and only the destination field by reference; kind has to point
  // at text that lives that long, such as a string literal.
  app.add_option_function<std::string>(
         name,
         [&field, name, parse, kind](const std::string& value) {
           auto parsed = parse(value);
           // Throwing before the assignment leaves the field at its previous value.
           // ConversionError derives from CLI::ParseError, so runCommandLine prints this message
           // with the usage and returns 2.
           if (!parsed) {
             throw CLI::ConversionError("Invalid value for option '" + name + "': '" + value + "' is not " + kind);
           }
           field = *parsed;
         },
         help)
      ->type_name("<" + label + ">");
}

// A bad value is reported with the option's name and the value as typed: "--cortex-alpha abc"
// gives "Invalid value for option '--cortex-alpha': 'abc' is not a decimal number".
void addDecimal(CLI::App& app, const std::string& name, double& field, const std::string& label,
                const std::string& help) {
  addConverted(app, name, field, label, help, [](const std::string& v) { return platform::parseDouble(v); },
               "a decimal number");
}

void addWholeNumber(CLI::App& app, const std::string& name, std::int32_t& field, const std::string& label,
                    const std::string& help) {
  addConverted(app, name, field, label, help, [](const std::string& v) { return platform::parseInt(v); },
               "a 32-bit integer");
}

// Declares the command over the command object's fields, in declaration order.
void declare(CLI::App& app, Main& c) {
  // An empty call removes the help flag that CLI::App creates by itself. The help flag is declared
  // again near the end, so that it is listed after the command's own options rather than before
  // them.
  app.set_help_flag();
  // The sense is inverted on use: call() passes the negation of this field to setDefaultRuleState,
  // so giving the flag turns the default state off.
  app.add_flag("-d,--default-disable-rules", c.optionDefaultDisableRules, "");
  app.add_flag("--vsa", c.optionVsa,
               "enable the approximate VSA heuristic pass (surprises/unsupported flags). Off by default; the exact "
               "rules remain authoritative regardless.");
  addText(app, "--excluded-directories", c.optionExcludedDirectories, "optionExcludedDirectories",
          "additional directory names to skip during the scan (comma-separated), on top of the built-in "
          "vendor/build list (node_modules, vendor, __pycache__, .venv, venv, build, dist, target, bin, obj). "
          "Matches any path segment; leading/trailing slashes are ignored.");
  addText(app, "--excluded-extensions", c.optionExcludedExtensions, "optionExcludedExtensions",
          "additional file extensions to skip during the scan (e.g. '.min.js,.map'). Case-insensitive suffix "
          "match; a leading dot is optional. Applied on top of the built-in vendor-directory exclusions.");
  app.add_flag("--emit-events", c.optionEmitEvents,
               "emit the source-ordered all-statement event stream (temporal Cortex pass) as one JSON line per event "
               "on stdout. Off by default; the exact rules and exit code are unaffected regardless.");
  addText(app, "--embed", c.optionEmbed, "optionEmbed",
          "event embedder: 'structural' (offline deterministic default) or 'ollama' (local Ollama embedding model, "
          "opt-in). Only used with --emit-events.");
  addText(app, "--embed-model", c.optionEmbedModel, "optionEmbedModel",
          "Ollama model for --embed ollama (default mxbai-embed-large, 1024-d)");
  addText(app, "--embed-url", c.optionEmbedUrl, "optionEmbedUrl",
          "Ollama base URL for --embed ollama (default http://localhost:11434)");
  // call() tests this switch separately from --emit-events. With both given, the event lines are
  // written first and the Cortex pass runs after them.
  app.add_flag("--cortex", c.optionCortex,
               "run the temporal Cortex pass: accumulate a field over the event stream and emit per-event novelty / "
               "similarity-to-context / surprise. Uses the --embed selection (structural default). Off by default; "
               "never part of the exit code.");
  // The defaults named in the help texts are plain prose, not read from Main. Changing an
  // initialiser there, such as the 0.8 of optionCortexAlpha, means changing the sentence here as
  // well.
  addDecimal(app, "--cortex-alpha", c.optionCortexAlpha, "optionCortexAlpha",
             "(advanced) Cortex EMA retention of the prior field (0..1); higher = longer memory (default 0.8)");
  addDecimal(app, "--cortex-surprise", c.optionCortexSurprise, "optionCortexSurprise",
             "(advanced) Cortex surprise threshold: a statement with similarity-to-context below this is a surprise "
             "(default 0.3). Used when the field has no covariance block; a covariance block replaces this with the "
             "Mahalanobis z-gate (--cortex-mahalanobis).");
  // An empty value differs from leaving the option out, which keeps the default file name.
  // "--cortex-field=" reaches the field as an empty string because runCommandLine splits it first.
  addText(app, "--cortex-field", c.optionCortexField, "optionCortexField",
          "path to the Cortex field (default tolvane.cortex-field.yaml). With --cortex, the field is LOADED to seed "
          "the pass if the file exists (read-only — detection resumes from prior context); a missing file "
          "cold-starts from zero. Pass an empty string to force a fresh zero-field episode. Never part of the exit "
          "code.");
  // call() does not test this flag or --cortex-policy. The Cortex pass is started by --cortex
  // alone, so these two start nothing by themselves.
  app.add_flag("--save-cortex-field", c.optionSaveCortexField,
               "with --cortex, write the final field back to --cortex-field after the run — the only way the store "
               "is created/updated. Off by default: a plain --cortex run only detects and never writes. Never part "
               "of the exit code.");
  app.add_flag("--cortex-policy", c.optionCortexPolicy,
               "with --cortex, enable field-as-policy: classify each statement against the reject set (UNSUPPORTED "
               "verdicts trained via --cortex-train). A statement near a reject exemplar is a policy violation -> "
               "HEURISTIC (cortex-policy) on stdout (NOT the exit code). Off by default: a plain --cortex run is "
               "byte-identical to v3.3 (context-only, no policy output). Never part of the exit code.");
  addDecimal(app, "--cortex-reject", c.optionCortexReject, "optionCortexReject",
             "(advanced) with --cortex --cortex-policy, the threshold above which a statement is a policy violation "
             "(default 0.8): the max-cosine to the reject set, or the POVM score p when the field carries a "
             "povmBeta. Only meaningful with --cortex-policy.");
  addText(app, "--cortex-operators", c.optionCortexOperators, "optionCortexOperators",
          "with --cortex / --cortex-train, whether the field's trained covariance/POVM operators are active. auto "
          "(default): a field carrying a covariance block / povmBeta uses those operators automatically — the "
          "trained field is self-describing, no extra flags needed at detect. off: force the v3.4 "
          "cosine/max-cosine behaviour even against a field that has operator blocks — the A/B escape to compare "
          "operators vs cosine, or to fall back if the operators misfire on unseen data. Never part of the exit "
          "code.");
  addDecimal(app, "--cortex-mahalanobis", c.optionCortexMahalanobis, "optionCortexMahalanobis",
             "(advanced) with --cortex and a covariance block, the z-score threshold above which a statement's "
             "Mahalanobis distance is a surprise (default 2.0 — ~2 standard deviations off the trained normal "
             "distribution).");
  addWholeNumber(app, "--cortex-rank", c.optionCortexRank, "optionCortexRank",
                 "(advanced) with --cortex-train and operators auto, the PCA rank (number of principal axes kept for "
                 "the 'normal' manifold, default 16).");
  addDecimal(app, "--cortex-temperature", c.optionCortexTemperature, "optionCortexTemperature",
             "(advanced) with --cortex and a povmBeta, the temperature for the POVM score (default 0.1 — sharp; "
             "lower = sharper decision).");
  // A non-empty field is itself the switch: call() runs the training whenever a patch is named,
  // with or without --cortex. In a combined run the detection pass comes first, so it works before
  // this run's patch is applied.
  addText(app, "--cortex-train", c.optionCortexTrain, "optionCortexTrain",
          "train the field as a policy from a verdict patch: load the field named by --cortex-field, apply the "
          "patch (supported verdicts are absorbed into the context field, unsupported verdicts are appended to the "
          "reject set) and save. The judging happens elsewhere (a human, or a language model while rules are "
          "written, produces the patch); this command only takes the patch in, offline. Always saves; can be "
          "combined with --cortex in one run. Never part of the exit code.");
  addDecimal(app, "--heuristic-threshold", c.optionHeuristicThreshold, "optionHeuristicThreshold",
             "min similarity to an unsupported exemplar to flag a usage (default 0.6)");
  addDecimal(app, "--heuristic-margin", c.optionHeuristicMargin, "optionHeuristicMargin",
             "required margin between nearest unsupported and nearest supported (default 0.1)");
  addDecimal(app, "--surprise-threshold", c.optionSurpriseThreshold, "optionSurpriseThreshold",
             "similarity below which a usage is a surprise/escalation candidate (default 0.35)");
  app.add_flag("--learn", c.optionLearn,
               "interactive human-judge mode: surface the calls the system is least sure about (surprises + "
               "heuristic-unsupported, excluding exact-rule flags and already-labelled locations) for [u]nsupported "
               "/ [s]upported / [k]ip / [q]uit triage, and append the verdicts to the label store so the classifier "
               "generalises and the uncertain set converges. Off by default; reads stdin and never touches the exact "
               "pass or exit code.");
  addText(app, "--labels", c.optionLabels, "optionLabels",
          "path to the human-judge label store, read by --vsa (accrued labels become exemplars) and written by "
          "--learn. Default: tolvane.labels.json. Absent by default — no file is created or read unless --vsa or "
          "--learn is used.");
  app.add_flag("--prd", c.optionPrd,
               "load the bundled PRD codebook (MongoDB API compatibility matrix authored from the MongoDB API "
               "compatibility PRD) as VSA exemplars for --vsa / --learn. P0 calls become supported exemplars "
               "(legitimate CRUD stops routing to surprise); P1/P2/will-not calls become unsupported exemplars (e.g. "
               "change-stream watch, sessions/transactions, Decimal128). Call-level only. Off by default; never part "
               "of the exit code.");
  // A name without dashes makes this a positional argument that collects any number of values.
  // call() chooses the rule source by their count: none selects the built-in rules, one a single
  // source, and two or more a merged source.
  app.add_option("rulesUrls", c.rulesUrls, "")->type_name("<rulesUrls>");
  app.set_help_flag("-h,--help", "Show this help message and exit.");
  // The version text is computed here, at declaration, and not when the flag is met. Every run and
  // every usageHelp call therefore looks up the version resource once.
  app.set_version_flag("-V,--version", TolvaneVersionProvider::getVersion(), "Print version information and exit.");
}

}  // namespace

// Without a version resource versionString() gives "development", and the line reads
// "tolvane-check development".
std::string TolvaneVersionProvider::getVersion() { return "tolvane-check " + Main::versionString(); }

std::string usageHelp() {
  // declare needs real fields to bind to, although nothing is parsed here. The object is declared
  // before app so that it is destroyed after it and the bound references stay valid.
  Main unused;
  CLI::App app("validates code compatibility with Tolvane", "tolvane-check");
  declare(app, unused);
  // However many newlines the formatter leaves at the end, the result has exactly one.
  return withoutFinalNewline(app.help()) + "\n";
}

// The list must not begin with the program name: the parser would take it for a positional
// argument and store it in rulesUrls.
int runCommandLine(Main& command, const std::vector<std::string>& args) {
  CLI::App app("validates code compatibility with Tolvane", "tolvane-check");
  declare(app, command);
  // "--name=" gives the option an empty value; the parser would otherwise take the next
  // argument instead.
  std::vector<std::string> split;
  for (const auto& arg : args) {
    std::size_t equals = arg.find('=');
    // Only an argument whose first '=' is also its last character qualifies. "--labels=" does,
    // while "--labels=a" and "--labels=a=" stay whole and are left to the parser.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos && equals + 1 == arg.size()) {
      const CLI::Option* option = app.get_option_no_throw(arg.substr(0, equals));
      // The name must belong to a declared option with a non-zero type size. An unknown name goes
      // through as typed, so the parser's error shows what the user wrote.
      if (option && option->get_type_size() != 0) {
        split.push_back(arg.substr(0, equals));
        // The empty string has to follow its option name directly, because the parser takes the
        // next element as the value: "--labels=" becomes "--labels" and "".
        split.emplace_back();
        continue;
      }
    }
    split.push_back(arg);
  }
  // The vector overload of CLI::App::parse consumes arguments from the back, so it expects them
  // last to first. Passing them in natural order would pair values with the wrong options.
  std::vector<std::string> reversed(split.rbegin(), split.rend());
  try {
    // Help and version requests arrive as exceptions that also derive from ParseError. Their
    // handlers must stay ahead of the general one, or "--help" would be reported as a rejected
    // command line with code 2.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    platform::printOut(withoutFinalNewline(app.help()));
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    platform::printOut(withoutFinalNewline(app.help()));
    return 0;
  } catch (const CLI::CallForVersion& e) {
    // The exception carries the version text given to set_version_flag as its message.
    platform::printOut(e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    // The specific message comes first and the full usage after it, both on standard error, so
    // standard output holds nothing for a rejected command line.
    platform::printErr(e.what());
    platform::printErr(withoutFinalNewline(app.help()));
    return 2;
  }
  // The scan runs outside the try block, so nothing it raises can be mistaken for a parse error.
  // Its return value is the exit code.
  return command.call();
}

}  // namespace tolvane::check::run
