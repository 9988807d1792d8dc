// Pages for the engine's on-screen tests, served on 127.0.0.1 from a thread of their own.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::webkit::testing {

class PageServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "text/html; charset=utf-8";
  };

  // On a free port, or on `port` (false from Listening() when it is taken).
  explicit PageServer(int port = 0);
  ~PageServer();
  bool Listening() const;

  // Serves `path` ("/login") from now on.
  void Add(const std::string& path, Response response);
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  // Every request so far, as path and query ("/seen?r=1"), oldest first.
  std::vector<std::string> Requests() const;
  // When a request for `request` (path and query) arrived at `notBefore` or later; nothing
  // while none has.
  std::optional<std::chrono::steady_clock::time_point> Arrival(const std::string& request,
                                                               std::chrono::steady_clock::time_point notBefore) const;
  // A loopback port nothing listens on.
  static int ClosedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::webkit::testing
