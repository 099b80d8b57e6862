/*
 * Handles paths purely as text, apart from asking for the working directory. normalizedAbsolute
 * makes the path absolute first, so that leading ".." segments have directories to fold against.
 */
#include "check/platform/Paths.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tolvane::platform {

std::string normalizeLexically(std::string_view path) {
  bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  // The <= admits one last, possibly empty, part at the end of the text, which also ends the loop
  // for an empty path.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      // A ".." that was kept is not popped by the next one: "a/../../b" gives "../b", while
      // "/a/../../b" gives "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  return out;
}

std::string toAbsolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string cwd;
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE) buffer.resize(buffer.size() * 2);
  cwd = buffer.data();
  if (path.empty()) return cwd;
  if (cwd.empty() || cwd.back() != '/') cwd.push_back('/');
  return cwd + std::string(path);
}

std::string normalizedAbsolute(std::string_view path) { return normalizeLexically(toAbsolute(path)); }

}  // namespace tolvane::platform
