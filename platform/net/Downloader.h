#pragma once
// Fetching one web resource (http, https or ftp) into a local file through
// libcurl, synchronously. The target is replaced only by a complete,
// successful transfer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kex {

constexpr long kDownloadConnectTimeoutSeconds = 30;
constexpr long kDownloadTotalTimeoutSeconds = 300;
constexpr int64_t kMaxDownloadBytes = int64_t(256) << 20;  // 256 MiB
constexpr long kMaxDownloadRedirects = 5;
// A transfer slower than this many bytes a second for this many seconds has
// stalled and ends, long before the total time-out.
constexpr long kDownloadStallBytesPerSecond = 1;
constexpr long kDownloadStallSeconds = 30;

struct DownloadLimits {
  long connectTimeoutSeconds = kDownloadConnectTimeoutSeconds;
  long totalTimeoutSeconds = kDownloadTotalTimeoutSeconds;
  int64_t maxBytes = kMaxDownloadBytes;
  long maxRedirects = kMaxDownloadRedirects;
  long stallBytesPerSecond = kDownloadStallBytesPerSecond;
  long stallSeconds = kDownloadStallSeconds;
};

enum class DownloadStatus {
  Ok,
  Busy,          // another transfer of this downloader is still running
  NotAllowed,    // not an http, https or ftp address (also after a redirect)
  Failed,        // connection, name lookup, protocol or certificate failure
  ServerError,   // the server answered with an error status
  TooLarge,
  TimedOut,
  Stalled,       // the server stopped sending (or never began)
  Cancelled,
  CannotWrite,   // the target folder cannot take the file
};

struct DownloadResult {
  DownloadStatus status = DownloadStatus::Failed;
  long responseCode = 0;  // the last status the server sent, 0 when none
  int64_t bytes = 0;      // bytes written to the target
  std::string error;      // for the user; never holds a user name or password
  bool ok() const { return status == DownloadStatus::Ok; }
};

// Where a running transfer stands.
struct DownloadState {
  std::string address;   // without user name and password
  int64_t received = 0;  // bytes so far
  int64_t total = 0;     // the size the server announced; 0 when unknown
  bool running = true;   // false once, when the transfer has ended
};

// Called when a transfer begins, every few hundredths of a second while it
// runs (also while nothing arrives) and once when it has ended: a window
// keeps itself alive here and may Cancel. Must not throw.
using DownloadProgress = std::function<void(const DownloadState&)>;

// How often a running transfer reports, in milliseconds.
constexpr int kDownloadReportMs = 50;

class Downloader {
 public:
  explicit Downloader(DownloadLimits limits = {});

  // Copies the resource at `url` into `target`. While a transfer runs a
  // second call answers Busy at once and touches nothing.
  DownloadResult Download(const std::string& url, const std::string& target);

  bool Busy() const { return busy_; }
  // Asks the running transfer to stop; it ends as Cancelled at its next
  // report, at once when called from the progress function.
  void Cancel() { cancel_ = true; }
  void SetProgress(DownloadProgress progress) { progress_ = std::move(progress); }
  const DownloadLimits& Limits() const { return limits_; }
  // For the transfers that follow; refused (false) while one runs, which
  // reads its limits to the end.
  bool SetLimits(const DownloadLimits& limits) {
    if (busy_) return false;
    limits_ = limits;
    return true;
  }

 private:
  DownloadLimits limits_;
  DownloadProgress progress_;
  DownloadState state_;
  bool busy_ = false;
  std::atomic<bool> cancel_{false};
};

// `url` without the user name and password it may carry
// ("ftp://user:pw@host/x" gives "ftp://host/x"), for texts and logs.
std::string RedactAddress(std::string_view url);

// True when `url` begins with http://, https:// or ftp:// (any case).
bool IsDownloadableAddress(std::string_view url);

}  // namespace kex
