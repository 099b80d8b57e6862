#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::testing {

// A small HTTP server on 127.0.0.1 at a free port that answers every request with the
// next canned reply (the last one repeats) and records what it was sent. One request
// per connection. It stops when destroyed, and by itself after ten idle seconds.
class StubServer {
 public:
  struct Reply {
    Reply() = default;
    Reply(int status, std::string body, std::string headers = "", bool cutOff = false)
        : status(status), body(std::move(body)), headers(std::move(headers)), cutOff(cutOff) {}

    int status = 200;
    std::string body;
    std::string headers;  // extra header lines, each ending in "\r\n"
    bool cutOff = false;  // announce the whole body, send half of it, close
  };
  struct Request {
    std::string method;
    std::string path;
    std::string headers;  // the header lines as received
    std::string body;
  };

  explicit StubServer(std::vector<Reply> replies);
  ~StubServer();
  StubServer(const StubServer&) = delete;
  StubServer& operator=(const StubServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests() const;

  // A port on 127.0.0.1 where nothing listens (bound, then released).
  static int deadPort();

 private:
  void serve();
  void answer(int connection);

  std::vector<Reply> replies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  std::vector<Request> requests_;
  std::size_t answered_ = 0;
  std::thread thread_;
};

}  // namespace tolvane::testing
