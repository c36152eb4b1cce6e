#pragma once
// One of the loopback test servers of loopback_server.py (http, https or
// ftp, serving a folder), stopped when the object goes away.
#include <string>

#include "support/LoopbackProcess.h"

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

}  // namespace kextest
