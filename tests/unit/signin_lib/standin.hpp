// The local HTTPS stand-in of the platform (standin_server.py) on
// 127.0.0.1 with a fresh self-signed certificate: scripted replies per path
// and the requests it received.
#pragma once
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace signin_test {

struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first value of a header (case-insensitive), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

class Standin {
 public:
  // cert_of: serve with the certificate of that stand-in (so that a client
  // trusting one trusts both), else with a fresh one.
  explicit Standin(const Standin* cert_of = nullptr);
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string& cert_path() const { return cert_; }

  int port() const { return port_; }
  // Replaces the script: path -> {status, body, headers, head_delay, ...}.
  void script(const nlohmann::json& replies);
  std::vector<SeenRequest> requests() const;
  void forget_requests();

 private:
  vtest::ScratchDir dir_;
  std::string cert_, key_, script_, log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback port on which nothing listens.
int closed_port();

}  // namespace signin_test
