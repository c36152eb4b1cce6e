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

 private:
  std::string mode_;
  LoopbackProcess process_;
};

}  // namespace kextest
