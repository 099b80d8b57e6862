/*
 * Sends the texts of a batch of events to an embedding server and returns one vector per event, in
 * the same order. embed() checks the address, then whether that server has already timed out in
 * this process, and only then builds the body, posts it and parses the reply. post() throws a
 * TransportFailure when the exchange breaks down, which embed() rewraps, while a bad status or
 * reply fails directly. The curl handle is kept between requests, so one embedder serves one
 * request at a time; the list of silent servers is shared by all embedders and locked.
 */
#include "check/embedders/OllamaCodeEmbedder.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "check/embedders/Curl.h"
#include "check/embedders/Json.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"
#include "check/rules/YamlTree.h"

namespace tolvane::check::embedders {

using rules::YamlTree;

namespace {

constexpr long kConnectTimeoutMs = 5000;

// The servers (by base address) that let a request of this process time out.
struct SilentServers {
  // Held only around a lookup or an insertion, never during a request, so a request already under
  // way is not stopped when its server is added.
  std::mutex lock;
  std::set<std::string> addresses;
};
SilentServers& silentServers() {
  static SilentServers servers;
  return servers;
}

CURL* handleOf(void* handle) { return static_cast<CURL*>(handle); }

// A failure of the exchange itself, as opposed to what the server said.
class TransportFailure : public std::exception {
 public:
  TransportFailure(std::string message, bool timedOut) : message_(std::move(message)), timedOut_(timedOut) {}
  const char* what() const noexcept override { return message_.c_str(); }
  bool timedOut() const { return timedOut_; }

 private:
  std::string message_;
  // Tells embed() whether to list the server as silent: a timeout does, a refused connection does
  // not.
  bool timedOut_;
};

struct Receiver {
  std::string body;
  std::size_t codePoints = 0;
  bool overLimit = false;
};

// libcurl calls this for each chunk, with the Receiver that post() set as user; returning anything
// but the chunk's size aborts the transfer.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Continuation bytes (10xxxxxx) are left out, so a character counts once even when split
    // between chunks: the bytes C3 A9 add 1.
    if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) ++receiver->codePoints;
  }
  // Tested before the append, so the body never grows past the limit.
  if (receiver->codePoints > OllamaCodeEmbedder::kReplyLimit) {
    receiver->overLimit = true;
    return 0;  // ends the transfer
  }
  receiver->body.append(data, bytes);
  return bytes;
}

std::string rowText(const YamlTree& row) { return row.text(); }

}  // namespace

OllamaCodeEmbedder::OllamaCodeEmbedder(const platform::Text& baseUrl, const platform::Text& model,
                                       long requestTimeoutMs) {
  if (!baseUrl || platform::strip(*baseUrl).empty()) {
    baseUrl_ = kDefaultUrl;
  } else {
    // Every trailing slash goes, since embed() appends "/api/embed"; the result is also the key in
    // the list of silent servers.
    baseUrl_ = *baseUrl;
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
  }
  model_ = !model || platform::strip(*model).empty() ? std::string(kDefaultModel) : *model;
  const Curl& http = embedders::curl();
  CURL* curl = http.easy_init();
  if (!curl) throw platform::illegalState("could not create an HTTP client");
  handle_ = curl;
  // These options stay on the handle for its whole life; post() sets those that change per
  // request. NOSIGNAL keeps libcurl from using signals for timeouts, which would affect the whole
  // process.
  http.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  http.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  http.easy_setopt(curl, CURLOPT_TIMEOUT_MS, requestTimeoutMs);
  http.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  http.easy_setopt(curl, CURLOPT_PROXY, "");
  http.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  http.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  http.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  http.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  http.easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
}

OllamaCodeEmbedder::~OllamaCodeEmbedder() {
  if (handle_) embedders::curl().easy_cleanup(handleOf(handle_));
}

// Only the part before the first '/', '?' or '#' is searched, so an '@' in the path does not
// count. The last '@' ends the user part: "u:pw@host" has its colon at 1 and its '@' at 4 and
// becomes "u:***@host".
std::string OllamaCodeEmbedder::redactPassword(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  const std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string::npos) return url;
  const std::size_t colon = authority.find(':');
  // A colon after the '@' belongs to the port, as in "u@host:80", and leaves nothing to hide.
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, start + colon + 1) + "***" + url.substr(start + at);
}

std::string OllamaCodeEmbedder::truncate(const platform::Text& text, std::size_t n) {
  if (!text) return "";
  std::u16string units = platform::toUtf16(*text);
  if (units.size() <= n) return *text;
  return platform::toUtf8(std::u16string_view(units).substr(0, n)) + "\u2026";
}

std::string OllamaCodeEmbedder::buildRequestBody(const std::vector<CodeEvent>& events) const {
  std::string body = "{\"model\":" + Json::quote(model_) + ",\"input\":[";
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) body += ',';
    // An event without text still sends "", as the reply must hold one row per event; leaving it
    // out would shift the later vectors.
    body += Json::quote(events[i].text.value_or(""));
  }
  return body + "]}";
}

std::vector<std::vector<float>> OllamaCodeEmbedder::parseEmbeddings(const std::string& body, std::size_t expected) {
  // No list of the reply, a row above all, may hold more than a vector may have: a list
  // of millions of numbers would take gigabytes before it could be refused.
  YamlTree document;
  try {
    // The outer list has a row per event, so a batch of 70000 raises the bound from 65536 to
    // 70000.
    document = YamlTree::parse(body, YamlTree::kDocumentLimit, std::max(kMaxComponents, expected));
  } catch (const platform::Failure& failure) {
    if (failure.kind() != YamlTree::kItemLimitKind) throw;
    throw platform::illegalState("Ollama returned a list of more than " +
                                 std::to_string(std::max(kMaxComponents, expected)) + " items");
  }
  const YamlTree& rows = document.get("embeddings");
  if (!document.isMapping() || !rows.isSequence()) {
    throw platform::illegalState("Ollama response missing 'embeddings' field: " + truncate(body, 300));
  }
  // Rows are matched to events by position alone, so a differing count cannot be used.
  if (rows.items().size() != expected) {
    throw platform::illegalState("Ollama returned " + std::to_string(rows.items().size()) + " embeddings, expected " +
                                 std::to_string(expected));
  }
  std::vector<std::vector<float>> out;
  out.reserve(expected);
  for (const auto& row : rows.items()) {
    if (!row.isSequence() || row.items().empty()) {
      throw platform::illegalState("Ollama returned a non-array/empty embedding: " + rowText(row));
    }
    std::vector<float> vector;
    vector.reserve(row.items().size());
    for (const auto& item : row.items()) {
      if (!item.isNumber()) {
        throw platform::illegalState("Ollama returned a non-numeric embedding value: " + item.text());
      }
      const float value = item.asFloat();
      // 1e39 is a number, but no 32-bit float: it would print as Infinity, which is no JSON.
      if (!std::isfinite(value)) {
        // Both lists hold what is finished so far, so their sizes are the zero-based position of
        // this value.
        throw platform::illegalState("Ollama returned an embedding value that is no finite 32-bit float (row " +
                                     std::to_string(out.size()) + ", component " + std::to_string(vector.size()) +
                                     ")");
      }
      vector.push_back(value);
    }
    out.push_back(std::move(vector));
  }
  return out;
}

OllamaCodeEmbedder::Reply OllamaCodeEmbedder::post(const std::string& url, const std::string& body) {
  const Curl& http = embedders::curl();
  CURL* curl = handleOf(handle_);
  Receiver receiver;
  char detail[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  headers = http.slist_append(headers, "Content-Type: application/json");
  // A header name without a value removes the header: libcurl would otherwise send Expect:
  // 100-continue with larger bodies and wait for the answer.
  headers = http.slist_append(headers, "Expect:");
  http.easy_setopt(curl, CURLOPT_URL, url.c_str());
  http.easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps the pointer and copies nothing, so body has to live until easy_perform returns.
  http.easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  http.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  http.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  http.easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
  http.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  const CURLcode code = http.easy_perform(curl);
  // The handle outlives this call, but the header list and detail do not, so both are detached
  // before they go.
  http.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  http.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  http.slist_free_all(headers);
  // Comes before the code check, as the aborted transfer also shows up there as a write error.
  if (receiver.overLimit) {
    throw platform::illegalState("Ollama reply exceeds " + std::to_string(kReplyLimit) + " characters");
  }
  if (code != CURLE_OK) {
    std::string message = detail[0] ? std::string(detail) : std::string(http.easy_strerror(code));
    throw TransportFailure(message, code == CURLE_OPERATION_TIMEDOUT);
  }
  Reply reply;
  http.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = platform::decodeUtf8Lenient(receiver.body).text;
  return reply;
}

std::vector<std::vector<float>> OllamaCodeEmbedder::embed(const std::vector<CodeEvent>& events) {
  if (events.empty()) return {};
  const std::string url = baseUrl_ + "/api/embed";
  // The address is checked before anything is sent; a bad one fails unwrapped.
  const Curl& http = embedders::curl();
  CURLU* parsed = http.url();
  CURLUcode parseCode = http.url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  bool usable = parseCode == CURLUE_OK && http.url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
  // The text is copied before free() releases libcurl's string; scheme is still null if the
  // address did not parse.
  std::string schemeText = scheme ? platform::toLowerRoot(scheme) : "";
  http.free(scheme);
  http.url_cleanup(parsed);
  if (!usable || (schemeText != "http" && schemeText != "https")) {
    throw platform::illegalArgument("not an http or https address: " + redactPassword(url));
  }
  {
    // One timeout costs two minutes; a server that lets one pass is not waited for again.
    SilentServers& silent = silentServers();
    std::lock_guard<std::mutex> guard(silent.lock);
    if (silent.addresses.count(baseUrl_)) {
      throw platform::Failure("RuntimeException", "Ollama /api/embed not asked: the server at " +
                                                      redactPassword(baseUrl_) +
                                                      " did not answer in time earlier in this run");
    }
  }
  const std::string body = buildRequestBody(events);
  Reply reply;
  try {
    reply = post(url, body);
  } catch (const TransportFailure& failure) {
    std::string notice;
    // Running out of the connect time counts as a timeout too. Other failures leave the server
    // unlisted, so the next batch tries again.
    if (failure.timedOut()) {
      SilentServers& silent = silentServers();
      std::lock_guard<std::mutex> guard(silent.lock);
      silent.addresses.insert(baseUrl_);
      notice = "; it is asked nothing more in this run";
    }
    throw platform::Failure("RuntimeException",
                            "Ollama /api/embed failed (is Ollama running at " + redactPassword(baseUrl_) +
                                " with model '" + model_ + "'?): " + failure.what() + notice,
                            std::make_exception_ptr(platform::ioFailure("IOException", std::string(failure.what()))));
  }
  if (reply.status != 200) {
    throw platform::illegalState("Ollama /api/embed HTTP " + std::to_string(reply.status) + " for model '" + model_ +
                                 "': " + truncate(reply.body, 300));
  }
  return parseEmbeddings(reply.body, events.size());
}

std::vector<float> OllamaCodeEmbedder::embed(const CodeEvent& event) {
  // front() is there: parseEmbeddings returns exactly one row for one event or throws.
  return embed(std::vector<CodeEvent>{event}).front();
}

}  // namespace tolvane::check::embedders
