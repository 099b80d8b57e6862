#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/embedders/CodeEmbedder.h"
#include "check/platform/Text.h"

namespace tolvane::check::embedders {

// Asks an Ollama embedding server for the vectors of one file's events in one POST to
// <base>/api/embed. The requests go straight to the address given: no proxy from the
// environment (it would receive the source text), no redirects, http and https only,
// certificates verified.
class OllamaCodeEmbedder : public CodeEmbedder {
 public:
  static constexpr const char* kDefaultUrl = "http://localhost:11434";
  static constexpr const char* kDefaultModel = "mxbai-embed-large";
  // The most a reply may hold, in code points.
  static constexpr std::size_t kReplyLimit = std::size_t{1} << 26;
  // The most components a vector may have: far above any embedding model's, far below
  // what a reply under its limit can hold.
  static constexpr std::size_t kMaxComponents = 65536;
  static constexpr long kRequestTimeoutMs = 120000;

  // A blank address or model takes the default; the address loses its trailing "/".
  // A server that lets a request time out is asked nothing more by any embedder of the
  // process: its later batches fail at once, unsent.
  OllamaCodeEmbedder(const platform::Text& baseUrl, const platform::Text& model,
                     long requestTimeoutMs = kRequestTimeoutMs);
  ~OllamaCodeEmbedder() override;
  OllamaCodeEmbedder(const OllamaCodeEmbedder&) = delete;
  OllamaCodeEmbedder& operator=(const OllamaCodeEmbedder&) = delete;

  std::vector<std::vector<float>> embed(const std::vector<CodeEvent>& events) override;
  std::vector<float> embed(const CodeEvent& event) override;

  std::string buildRequestBody(const std::vector<CodeEvent>& events) const;
  static std::vector<std::vector<float>> parseEmbeddings(const std::string& body, std::size_t expected);
  // The first n UTF-16 units and "…" when the text is longer; absent gives "".
  static std::string truncate(const platform::Text& text, std::size_t n);

  const std::string& baseUrl() const { return baseUrl_; }
  const std::string& model() const { return model_; }

  // The address with the password of its user part, if any, shown as "***".
  static std::string redactPassword(const std::string& url);

 private:
  struct Reply {
    long status = 0;
    std::string body;
  };
  Reply post(const std::string& url, const std::string& body);

  std::string baseUrl_;
  std::string model_;
  void* handle_ = nullptr;  // the CURL easy handle, one per embedder
};

}  // namespace tolvane::check::embedders
