/*
 * Maps a language and a rule-file name to a location, and reads the bytes behind it. A rule source
 * is called with a language and returns a function that takes a name; both steps settle on one
 * relative path, which is then looked up in the compiled resources, below one URL, or below
 * several URLs in order. File locations open nothing until they are read, so a missing file shows
 * up at the read and not when the location is made. The merged form skips a URL that has no usable
 * file and fails when none has one. Its warnings go through a set shared by the whole process.
 */
#include "check/rules/RuleSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/rules/ComponentRegistry.h"
#include "check/rules/Resources.h"

namespace tolvane::check::rules {

namespace {

// Holds a view of the resource bytes, so those bytes must outlive the location; each read hands
// out a copy.
class BuiltinLocation : public Location {
 public:
  BuiltinLocation(std::string relativePath, std::string_view data)
      : text_("builtin:/" + relativePath), data_(data) {}
  const std::string& text() const override { return text_; }
  std::string read() const override { return std::string(data_); }

 private:
  std::string text_;
  std::string_view data_;
};

// Outcome of trying to read one file: its bytes, or why not.
struct FileRead {
  // MISSING is kept apart from FAILED because the merged source passes over a missing file quietly
  // but warns about one that could not be read.
  enum Status { OK, MISSING, FAILED } status = OK;
  std::string bytes;
  std::string failureKind;
  std::string failureMessage;
};

// Reports problems through the status and does not throw for them. After a failure in the middle
// of reading, bytes may hold a part of the file, so the status has to be checked first.
FileRead readFile(const std::string& path) {
  FileRead result;
  auto fail = [&](FileRead::Status status, const char* kind, int error) {
    result.status = status;
    result.failureKind = kind;
    result.failureMessage = path + " (" + std::strerror(error) + ")";
    return result;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The error number is saved at once, since later library calls may change errno.
    int error = errno;
    // A path that runs through something that is no directory (ENOTDIR) counts as missing, just
    // like an absent file; a refused permission, for instance, is a failure.
    return fail(error == ENOENT || error == ENOTDIR ? FileRead::MISSING : FileRead::FAILED, "FileNotFoundException",
                error);
  }
  struct stat info {};
  // Opening a directory for reading can succeed, so it has to be turned away here to get a clear
  // message.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail(FileRead::FAILED, "FileNotFoundException", EISDIR);
  }
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data came, so the same read is tried again.
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return fail(FileRead::FAILED, "IOException", error);
    }
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape that is cut short or has no two hex digits stays as written: a%20b becomes a, space,
// b, while 100% is unchanged. A plus sign is not turned into a space.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound lets an escape stand at the very end of the text: for %41 with i at 0, position 2
    // is still inside the 3 characters.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Keeps the URL text as given for messages and for the source name, next to the decoded path that
// is really opened.
class FileLocation : public Location {
 public:
  FileLocation(std::string text, std::string host, std::string path)
      : text_(std::move(text)), host_(std::move(host)), path_(std::move(path)) {}
  const std::string& text() const override { return text_; }

  std::string read() const override {
    FileRead file = tryRead();
    if (file.status != FileRead::OK) throw platform::ioFailure(file.failureKind, file.failureMessage);
    return file.bytes;
  }

  FileRead tryRead() const {
    // A foreign host is a failure and not a missing file, so the merged source warns about it.
    if (!host_.empty() && host_ != "localhost") {
      FileRead remote;
      remote.status = FileRead::FAILED;
      remote.failureKind = "IOException";
      remote.failureMessage = "cannot open a file on the host " + host_ + ": " + text_;
      return remote;
    }
    return readFile(path_);
  }

  const std::string& path() const { return path_; }

 private:
  std::string text_;
  std::string host_;
  std::string path_;
};

std::shared_ptr<const FileLocation> parseFileLocation(const std::string& text) {
  std::size_t colon = text.find(':');
  // The scheme has to start with a letter, and the colon test in front guards the look at the
  // first character of an empty text.
  bool schemed = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]));
  for (std::size_t i = 1; schemed && i < colon; ++i) {
    char c = text[i];
    schemed = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  }
  if (!schemed) throw platform::Failure("MalformedURLException", "no protocol: " + text);
  std::string scheme = platform::toLowerRoot(text.substr(0, colon));
  if (scheme != "file") throw platform::Failure("MalformedURLException", "unknown protocol: " + scheme);
  std::string rest = text.substr(colon + 1);
  std::string host;
  if (rest.rfind("//", 0) == 0) {
    std::size_t slash = rest.find('/', 2);
    host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  return std::make_shared<FileLocation>(text, host, percentDecoded(rest));
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Warnings of the merged source, each once for the whole run.
bool firstWarning(const std::string& key) {
  static std::mutex lock;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> guard(lock);
  return warned.insert(key).second;
}

class MergedLocation : public Location {
 public:
  // The name lists the URLs in order, each followed by a bar, and then the relative path; it also
  // becomes the source name of the merged rules.
  MergedLocation(std::shared_ptr<const std::vector<std::string>> urls, std::string relativePath)
      : urls_(std::move(urls)), relativePath_(std::move(relativePath)) {
    text_ = "tolvane-merged:";
    for (const auto& url : *urls_) text_ += url + "|";
    text_ += relativePath_;
  }
  const std::string& text() const override { return text_; }

  // Parts are joined in URL order, so when two of them hold a rule with the same id, the load
  // keeps the one from the later URL.
  std::string read() const override {
    std::string content;
    // Tracked apart from the content, because an empty file that exists still counts as found.
    bool any = false;
    for (const auto& url : *urls_) {
      auto part = readUnder(url);
      if (!part) continue;
      // The line break before the marker keeps it on a line of its own when the earlier part does
      // not end in one.
      if (any) content += "\n---\n";
      content += *part;
      any = true;
    }
    if (!any) {
      std::string list = "[";
      for (std::size_t i = 0; i < urls_->size(); ++i) list += (i ? ", " : "") + (*urls_)[i];
      list += "]";
      throw platform::ioFailure("FileNotFoundException",
                                "rule file '" + relativePath_ + "' not found under any rules URL: " + list);
    }
    return content;
  }

 private:
  // The file under one URL. A missing file is normal (a URL overrides some files only);
  // a URL that cannot be used or a file that cannot be read would silently lose rules,
  // so those are told once.
  std::optional<std::string> readUnder(const std::string& url) const {
    // The base is parsed as well as the file, so that a missing file can be told from a missing
    // directory.
    std::shared_ptr<const FileLocation> base;
    std::shared_ptr<const FileLocation> file;
    try {
      base = parseFileLocation(url);
      file = parseFileLocation(url + "/" + relativePath_);
    } catch (...) {
      // Both warnings about a URL use the same key, so a URL is reported once even if the reasons
      // differ.
      if (firstWarning("url\n" + url)) {
        platform::printErr("rules URL " + url + " cannot be used — it is skipped (" +
                           platform::describeCause(std::current_exception()) + ")");
      }
      return std::nullopt;
    }
    FileRead read = file->tryRead();
    if (read.status == FileRead::OK) return read.bytes;
    // A missing file below a directory that exists gives no warning.
    if (read.status == FileRead::MISSING && base->path().size() > 0 && !isDirectory(base->path())) {
      if (firstWarning("url\n" + url)) {
        platform::printErr("rules URL " + url + " cannot be used — it is skipped (no directory " + base->path() + ")");
      }
    } else if (read.status == FileRead::FAILED && firstWarning("file\n" + file->text())) {
      platform::printErr("cannot read rule file " + file->text() + " — it is skipped (" + read.failureKind + ": " +
                         read.failureMessage + ")");
    }
    return std::nullopt;
  }

  std::shared_ptr<const std::vector<std::string>> urls_;
  std::string relativePath_;
  std::string text_;
};

}  // namespace

// Returns null for an unknown resource, which the rule load reports as a file that was not found.
LocationPtr builtinLocation(const std::string& relativePath) {
  auto data = resources::findResource(relativePath);
  if (!data) return nullptr;
  return std::make_shared<BuiltinLocation>(relativePath, *data);
}

LocationPtr parseLocation(const std::string& text) { return parseFileLocation(text); }

// Just the part before the first slash is compared, in lower case. A name without a slash, or one
// that starts with a slash, is not cross-language.
bool isCrossLanguageInclude(const std::string& name) {
  std::size_t slash = name.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  return ComponentRegistry::getRegisteredLanguages().count(platform::toLowerRoot(name.substr(0, slash))) != 0;
}

// For the language java, the name java gives java.yaml and mongodb/sdk gives
// java/mongodb/sdk.yaml. With javascript registered, javascript/mongodb/sdk gives
// javascript/mongodb/sdk.yaml, free of the java directory. The name keeps its letter case in the
// path.
std::string relativeRulePath(const std::string& language, const std::string& name) {
  if (isCrossLanguageInclude(name)) return name + ".yaml";
  if (name == language) return language + ".yaml";
  return language + "/" + name + ".yaml";
}

RuleSource builtinRuleSource() {
  return [](const std::string& language) -> FileFunction {
    // The language is captured by copy, since the returned function may outlive the call that made
    // it.
    return [language](const std::string& name) { return builtinLocation(relativeRulePath(language, name)); };
  };
}

// A URL that does not parse throws when a file name is looked up, not when the source is made.
RuleSource singleRuleSource(std::string url) {
  return [url](const std::string& language) -> FileFunction {
    return [url, language](const std::string& name) -> LocationPtr {
      return parseLocation(url + "/" + relativeRulePath(language, name));
    };
  };
}

RuleSource mergedRuleSource(std::vector<std::string> urls) {
  // One shared, constant list serves every location made from this source, so the URLs are not
  // copied for each file.
  auto kept = std::make_shared<const std::vector<std::string>>(std::move(urls));
  return [kept](const std::string& language) -> FileFunction {
    return [kept, language](const std::string& name) -> LocationPtr {
      return std::make_shared<MergedLocation>(kept, relativeRulePath(language, name));
    };
  };
}

}  // namespace tolvane::check::rules
