#pragma once
// smtp_sink.py on the loopback address, storing what it receives in a
// folder (or refusing every message), stopped when the object goes away.
#include <string>

#include "support/LoopbackProcess.h"

namespace kextest {

class SmtpSink {
 public:
  explicit SmtpSink(const std::string& folder, bool reject = false)
      : process_("output/smtp_sink.py", {folder, reject ? "reject" : "accept"}) {}

  int port() const { return process_.port(); }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port()); }

 private:
  LoopbackProcess process_;
};

}  // namespace kextest
