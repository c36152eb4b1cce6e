#pragma once
// One of the loopback test servers of loopback_server.py (http, https or
// ftp, serving a folder), stopped when the object goes away.
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "support/LoopbackProcess.h"
#include "support/TestSupport.h"

namespace kextest {

class LoopbackServer {
 public:
  LoopbackServer(const std::string& mode, const std::string& root)
      : mode_(mode), process_("net/loopback_server.py", {mode, root}) {}

  int port() const { return process_.port(); }
  std::string base() const { return mode_ + "://127.0.0.1:" + std::to_string(port()); }
  std::string url(const std::string& path) const { return base() + path; }
  // Where the http server answers with `answer` as it stands, no HTTP around
  // it, a byte every `gap` seconds when given; each "{pad}" in it is `pad`
  // letters long.
  std::string rawUrl(const std::string& answer, const std::string& gap = "", int pad = 0) const {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : answer) hex += {digits[c >> 4], digits[c & 15]};
    return url("/raw/" + hex + (gap.empty() ? "" : "/" + gap) + "/r.kex" +
               (pad ? "?pad=" + std::to_string(pad) : ""));
  }

 private:
  std::string mode_;
  LoopbackProcess process_;
};

// Every proxy variable a transfer library reads, and those that let a host
// past it.
inline constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                                                  "FTP_PROXY",  "all_proxy",   "ALL_PROXY"};
inline constexpr const char* kNoProxyVariables[] = {"no_proxy", "NO_PROXY"};

// A proxy that writes each request it gets ("GET http://host/x.kex", or
// "CONNECT host:443") into a log and fetches nothing: it answers every GET
// with a report of its own that prints "FROM THE PROXY".
class LoopbackProxy {
 public:
  explicit LoopbackProxy(const std::string& log) : log_(log), process_("net/loopback_server.py", {"proxy", log}) {}

  int port() const { return process_.port(); }
  // The requests so far, one a line.
  std::string Requests() const { return ReadFile(log_); }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port()); }
  // Every proxy variable pointing here, and none that would let a host past
  // it: for a program started.
  std::map<std::string, std::optional<std::string>> Environment() const {
    std::map<std::string, std::optional<std::string>> env;
    for (const char* name : kProxyVariables) env[name] = Address();
    for (const char* name : kNoProxyVariables) env[name] = std::nullopt;
    return env;
  }
  // The same for this process while the object lives.
  struct InThisProcess {
    explicit InThisProcess(const LoopbackProxy& proxy) {
      for (const char* name : kProxyVariables) guards.push_back(std::make_unique<EnvGuard>(name, proxy.Address()));
      for (const char* name : kNoProxyVariables) guards.push_back(std::make_unique<EnvGuard>(name, std::nullopt));
    }
    std::vector<std::unique_ptr<EnvGuard>> guards;
  };

 private:
  std::string log_;
  LoopbackProcess process_;
};

}  // namespace kextest
