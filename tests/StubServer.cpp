/*
 * Serves canned HTTP replies over a loopback socket from one background thread. The constructor
 * binds and listens before starting the thread, which accepts one connection at a time, reads a
 * request, records it, replies and closes. The lock guards the recorded requests and the reply
 * counter, which that thread changes while a test may be reading the requests.
 */
#include "StubServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace tolvane::testing {

namespace {

// 64 << 20 is 67108864 bytes; reading stops once this much has been received.
constexpr std::size_t kMaxRequest = std::size_t{64} << 20;

int boundSocket(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

bool sendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 307:
      return "Temporary Redirect";
    default:
      return "Status";
  }
}

}  // namespace

StubServer::StubServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
  listener_ = boundSocket(port_);
  ::listen(listener_, 16);
  thread_ = std::thread([this] { serve(); });
}

StubServer::~StubServer() {
  // The flag comes before the join, or the join would wait for the idle limit. The listener is
  // closed after it, because the thread still polls it until then.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

int StubServer::deadPort() {
  int port = 0;
  int fd = boundSocket(port);
  ::close(fd);
  return port;
}

std::vector<StubServer::Request> StubServer::requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void StubServer::serve() {
  auto idleSince = std::chrono::steady_clock::now();
  while (!stopping_ && std::chrono::steady_clock::now() - idleSince < std::chrono::seconds(10)) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long an idle server takes to notice stopping_.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
    idleSince = std::chrono::steady_clock::now();
  }
}

void StubServer::answer(int connection) {
  std::string received;
  std::size_t headerEnd = std::string::npos;
  std::size_t bodyLength = 0;
  char buffer[65536];
  while (received.size() < kMaxRequest) {
    pollfd waiting{connection, POLLIN, 0};
    if (::poll(&waiting, 1, 5000) <= 0) return;
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    received.append(buffer, static_cast<std::size_t>(n));
    if (headerEnd == std::string::npos) {
      // Searches from the start each time, since the blank line may be split across two reads.
      headerEnd = received.find("\r\n\r\n");
      if (headerEnd == std::string::npos) continue;
      std::string lower = received.substr(0, headerEnd);
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Header names are case-insensitive, hence the lowered copy. The 17 skipped below is the
      // length of the searched text, CR LF included; stoul passes over the space after it. Without
      // the header the body length stays 0.
      std::size_t at = lower.find("\r\ncontent-length:");
      if (at != std::string::npos) bodyLength = std::stoul(lower.substr(at + 17));
    }
    if (received.size() >= headerEnd + 4 + bodyLength) break;
  }
  if (headerEnd == std::string::npos) return;
  Request request;
  std::size_t firstLineEnd = received.find("\r\n");
  std::string firstLine = received.substr(0, firstLineEnd);
  std::size_t space = firstLine.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path takes 6 - 3 - 1 = 2 characters,
  // "/a".
  std::size_t secondSpace = firstLine.find(' ', space + 1);
  request.method = firstLine.substr(0, space);
  request.path = firstLine.substr(space + 1, secondSpace - space - 1);
  request.headers = received.substr(firstLineEnd + 2, headerEnd - firstLineEnd - 2);
  request.body = received.substr(headerEnd + 4, bodyLength);
  Reply reply;
  {
    // Recorded before the reply is sent, so a client that has its answer will find its request in
    // requests().
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(request);
    // With two replies, successive requests get indexes 0, 1, 1 and so on. An empty list gives
    // status 200 with an empty body.
    reply = replies_.empty() ? Reply{} : replies_[std::min(answered_, replies_.size() - 1)];
    ++answered_;
  }
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n" +
                     "Content-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
                     "\r\nConnection: close\r\n" + reply.headers + "\r\n";
  std::string body = reply.cutOff ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
  sendAll(connection, head + body);
}

}  // namespace tolvane::testing
