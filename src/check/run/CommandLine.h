#pragma once

#include <string>
#include <vector>

namespace tolvane::check::run {

class Main;

// The version line of `--version`: "tolvane-check " and the build's version.
struct TolvaneVersionProvider {
  static std::string getVersion();
};

// Parses the arguments (launch settings already taken out) into the command's fields
// and runs it. Help and version print on standard output and give 0; a rejected
// command line prints the parser's message and the usage on standard error and gives 2.
int runCommandLine(Main& command, const std::vector<std::string>& args);

// The usage help text, as --help prints it.
std::string usageHelp();

}  // namespace tolvane::check::run
