/*
 * Runs a Python HTTPS server as a child process and works with it through two files in a scratch
 * directory: script_ carries the replies in, and log_ brings the received requests back as one
 * JSON object per line. The constructor makes or borrows a certificate, spawns the server and
 * blocks until its first output line gives the port. The destructor ends the child. After start-up
 * the files carry the exchange, so script(), requests() and forget_requests() need no connection
 * to the server.
 */
#include "standin.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

extern char** environ;

namespace signin_test {

namespace {

// Gives the exit code, or -1 both when the program cannot be spawned and when a signal ended it.
// The argv pointers point into args, so the strings must stay unchanged until the spawn returns.
int run_and_wait(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<std::string> SeenRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return std::nullopt;
}

Standin::Standin(const Standin* cert_of) {
  cert_ = cert_of ? cert_of->cert_ : dir_ / "cert.pem";
  key_ = cert_of ? cert_of->key_ : dir_ / "key.pem";
  script_ = dir_ / "script.json";
  log_ = dir_ / "requests.jsonl";
  vtest::write_file(script_, "{}");
  vtest::write_file(log_, "");
  int rc = cert_of
               ? 0
               : run_and_wait({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-keyout", key_, "-out", cert_, "-days", "2", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
  if (rc != 0) {
    ADD_FAILURE() << "openssl could not make the test certificate";
    return;
  }

  int out[2];
  if (pipe(out) != 0) std::abort();
  std::string server = std::string(VOREL_SOURCE_DIR) + "/tests/unit/signin_lib/standin_server.py";
  std::vector<std::string> args = {"python3", server, cert_, key_, script_, log_};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // End of file arrives only once every write end is closed, so with this one open a child that
  // died silently would leave fgets waiting forever.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    // A failed spawn may leave pid_ unspecified; -1 keeps the destructor from signalling it.
    pid_ = -1;
    ADD_FAILURE() << "python3 could not be started";
    return;
  }
  FILE* f = fdopen(out[0], "r");
  char line[64] = {};
  if (!fgets(line, sizeof line, f)) ADD_FAILURE() << "stand-in printed no port";
  fclose(f);
  port_ = std::atoi(line);
}

Standin::~Standin() {
  // The guard matters because kill() with -1 would signal every process this user may signal. The
  // wait then reaps the child, so no zombie stays behind.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
}

void Standin::script(const nlohmann::json& replies) {
  // The new script is written beside the old one and renamed over it, so a reader finds either the
  // old text or the new, never half of one.
  std::string tmp = script_ + ".new";
  vtest::write_file(tmp, replies.dump());
  std::rename(tmp.c_str(), script_.c_str());
}

std::vector<SeenRequest> Standin::requests() const {
  std::vector<SeenRequest> out;
  std::istringstream lines(vtest::read_file(log_));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line);
    SeenRequest r;
    r.method = j["method"];
    r.path = j["path"];
    r.body = j["body"];
    for (const auto& h : j["headers"]) r.headers.emplace_back(h[0], h[1]);
    out.push_back(std::move(r));
  }
  return out;
}

void Standin::forget_requests() { vtest::write_file(log_, ""); }

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket
// never listens.
int closed_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

}  // namespace signin_test
