/*
 * Fetches one http, https or ftp address into a file. Download opens a temporary file beside the
 * target and lets Run drive a libcurl transfer, whose callbacks OnHeader and OnData fill a shared
 * Transfer record. It then turns curl's code and that record into a DownloadResult. Only a
 * successful transfer is renamed to the target's name; otherwise the temporary file is removed.
 * One Downloader runs one download at a time, and the progress function is called from within
 * Download.
 */
#include "platform/net/Downloader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/ProcessFiles.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/SafeFiles.h"

namespace kex {
namespace {
constexpr const char* kAllowedProtocols = "http,https,ftp";
constexpr const char* kUserAgent = "kex/0.1";

// What the two callbacks learn during a transfer, read by Download afterwards to choose the
// message. curl holds a plain pointer to it, so it must outlive the transfer. The reasons for an
// abort are kept here because a callback can tell curl to stop but not why.
struct Transfer {
  int fd = -1;
  // Body bytes stored in the file, held against `cap`; `arrived` counts header bytes as well.
  int64_t written = 0;
  int64_t cap = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  int writeErrno = 0;
  // Of the last answer an http server began: whether its header block
  // ended, and where it sends the client on.
  bool headersEnded = false;
  std::string location;
  // What came of the server, headers included, and when it last came.
  int64_t arrived = 0;
  std::optional<std::chrono::steady_clock::time_point> lastArrival;
  // An empty piece is no sign of life, so it leaves lastArrival alone, on which the wording of a
  // stall rests.
  void Arrived(size_t n) {
    arrived += static_cast<int64_t>(n);
    if (n > 0) lastArrival = std::chrono::steady_clock::now();
  }
};

// Setting bit 0x20 lowers ASCII letters and leaves ':' and '/' as they are, so "Location:" matches
// "location:". `start` may be in either case.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i)
    if ((text[i] | 0x20) != (start[i] | 0x20)) return false;
  return true;
}

// curl hands over one complete header line at a time, without a closing null. A status line begins
// a new answer and clears what the one before left, so after a redirect the record describes the
// last answer. Returning n tells curl to go on.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->Arrived(n);
  std::string_view line(data, n);
  if (StartsWithNoCase(line, "HTTP/")) {
    t->headersEnded = false;
    t->location.clear();
  } else if (line == "\r\n" || line == "\n") {
    // The blank line ends the header block. An answer that breaks off before it leaves this false,
    // and Download reports that even when curl's code is CURLE_OK.
    t->headersEnded = true;
  } else if (StartsWithNoCase(line, "location:")) {
    // 9 is the length of "location:"; blanks around the value and the line end are cut off too.
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    t->location = line;
  }
  return n;
}

// Whether `location` names a scheme of its own that is not one we fetch;
// a relative one stays on the server.
bool LeadsElsewhere(const std::string& location) {
  const size_t colon = location.find(':');
  // Without a colon, or with nothing before it, there is no scheme: "/a/b" stays on the server.
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = location[i];
    const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    // A colon after a character no scheme may hold belongs to a path: "/a:b" is relative, while
    // "mailto:x" gets through the loop and leads elsewhere.
    if (!schemeChar) return false;
  }
  return !IsDownloadableAddress(location);
}

// Returning less than was given makes curl end the transfer with a write error, so the flags set
// before each return of 0 carry the real reason to Download.
size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->Arrived(n);
  // The cap holds for what arrives, whatever the server announced.
  if (t->written + static_cast<int64_t>(n) > t->cap) {
    // With a cap of 100 and 90 written, a piece of 10 is still stored, while one of 11 is refused
    // whole.
    t->tooLarge = true;
    return 0;
  }
  if (!WriteAll(t->fd, data, n)) {
    t->writeFailed = true;
    // Kept at once, because later calls may change errno before the message is made.
    t->writeErrno = errno;
    return 0;
  }
  t->written += static_cast<int64_t>(n);
  return n;
}

// The "user:password@" part of an address, or empty.
std::string UserInfo(std::string_view url) {
  size_t scheme = url.find("://");
  size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
  size_t at = authority.rfind('@');
  return at == std::string_view::npos ? std::string() : std::string(authority.substr(0, at + 1));
}

// Removes every trace of the user name and password from a text that curl made.
std::string Scrub(std::string text, const std::string& userInfo) {
  if (userInfo.empty()) return text;
  std::string bare = userInfo.substr(0, userInfo.size() - 1);
  // The form with the @ goes first; after the bare one, a stray @ would be left in the text.
  for (const std::string& secret : {userInfo, bare}) {
    for (size_t p; !secret.empty() && (p = text.find(secret)) != std::string::npos;)
      text.replace(p, secret.size(), "");
  }
  size_t colon = bare.find(':');
  if (colon != std::string::npos) {
    std::string password = bare.substr(colon + 1);
    for (size_t p; !password.empty() && (p = text.find(password)) != std::string::npos;)
      text.replace(p, password.size(), "***");
  }
  return text;
}

bool IsHttp(const char* scheme) {
  // Download starts with a null scheme and curl may leave it so; that counts as not http.
  if (!scheme) return false;
  std::string s(scheme);
  for (char& c : s) c = static_cast<char>(c | 0x20);
  return s == "http" || s == "https";
}

// Failure results are built here, so the address is put into the message only after RedactAddress
// has taken the user name and password out.
DownloadResult Outcome(DownloadStatus status, const std::string& url, const std::string& why) {
  DownloadResult r;
  r.status = status;
  r.error = "Cannot download " + RedactAddress(url) + ": " + why;
  return r;
}

std::string Bytes(int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string Seconds(long n) { return std::to_string(n) + (n == 1 ? " second" : " seconds"); }

// A transfer the time limits ended, said as it went: late, silent from the
// start, silent since a moment, or coming too slowly to go on.
DownloadResult TimeOutOutcome(const std::string& url, const Transfer& t, const DownloadLimits& limits,
                              bool stalled, std::chrono::steady_clock::time_point ended,
                              std::chrono::steady_clock::duration elapsed) {
  using std::chrono::duration;
  const double took = duration<double>(elapsed).count();
  // Not a stall, so the limit on the whole transfer ended it.
  if (!stalled)
    return Outcome(DownloadStatus::TimedOut, url,
                   "the download took longer than the " + Seconds(limits.totalTimeoutSeconds) + " it may take (" +
                       Bytes(t.arrived) + " came)");
  // Header bytes count as arrivals too, so this means not even a status line came.
  if (!t.lastArrival)
    return Outcome(DownloadStatus::Stalled, url,
                   "the server did not answer (nothing came for " + Seconds(limits.stallSeconds) + ")");
  // Curl's clock starts a moment after ours: half a second of it is no
  // sign of a byte.
  const double silent = duration<double>(ended - *t.lastArrival).count();
  // With a limit of 30 seconds, a silence of 29.6 counts as nothing having come (30.1 reaches 30);
  // one of 29.4 does not, and is told as too slow below.
  if (silent + 0.5 >= static_cast<double>(limits.stallSeconds))
    return Outcome(DownloadStatus::Stalled, url,
                   "the server stopped sending (nothing came for " + Seconds(limits.stallSeconds) + ")");
  return Outcome(DownloadStatus::Stalled, url,
                 "the server sends too slowly to go on (less than " + Bytes(limits.stallBytesPerSecond) +
                     " a second for " + Seconds(limits.stallSeconds) + "; " + Bytes(t.arrived) + " came in " +
                     Seconds(std::lround(took)) + ")");
}

// Tells `progress` where the transfer stands.
void Report(const CurlLibrary& api, CURL* curl, bool running, const DownloadProgress& progress, DownloadState& state) {
  // The progress function is optional; without one, `state` is not brought up to date either.
  if (!progress) return;
  curl_off_t received = 0, total = -1;
  api.easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
  api.easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  state.received = received;
  // curl gives -1 for a length it does not know; the progress function sees 0 instead.
  state.total = total > 0 ? total : 0;
  state.running = running;
  progress(state);
}

// The transfer in small steps, so the progress function is called while
// nothing arrives and a stop takes effect between two steps.
CURLcode Run(const CurlLibrary& api, CURL* curl, const DownloadProgress& progress, DownloadState& state,
             const std::atomic<bool>& cancel, bool& cancelled) {
  // The multi handle is made and freed here; the easy handle stays the caller's, who still asks it
  // for details afterwards.
  CURLM* multi = api.multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  api.multi_add_handle(multi, curl);
  CURLcode code = CURLE_OK;
  auto reported = std::chrono::steady_clock::now();
  Report(api, curl, true, progress, state);
  // Starts at 1 so that the transfer is driven at least once; multi_perform then sets it to the
  // number of transfers still going, 0 at the end.
  for (int running = 1; running;) {
    if (api.multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    // Sleeps until the connection has something to do, for kDownloadReportMs at most, so a silent
    // server neither keeps the loop spinning nor holds up a report or a stop for longer.
    if (running) api.multi_poll(multi, nullptr, 0, kDownloadReportMs, nullptr);
    const auto now = std::chrono::steady_clock::now();
    // While data flows the poll returns early and often; the clock keeps the reports at least one
    // interval apart.
    if (now - reported >= std::chrono::milliseconds(kDownloadReportMs)) {
      reported = now;
      Report(api, curl, true, progress, state);
    }
    // Looked at after the step, so a stop that arrives as the last byte does still wins over a
    // finished transfer.
    if (cancel) {
      cancelled = true;
      break;
    }
  }
  if (!cancelled && code == CURLE_OK) {
    // multi_perform says only that the multi handle works; the transfer's own result waits in this
    // queue and must be read before the easy handle is removed.
    int queued = 0;
    while (CURLMsg* m = api.multi_info_read(multi, &queued))
      if (m->msg == CURLMSG_DONE && m->easy_handle == curl) code = m->data.result;
  }
  // The easy handle is taken out first, as libcurl wants before the multi handle is freed.
  api.multi_remove_handle(multi, curl);
  api.multi_cleanup(multi);
  return code;
}

}  // namespace

std::string RedactAddress(std::string_view url) {
  std::string info = UserInfo(url);
  if (info.empty()) return std::string(url);
  std::string out(url);
  size_t scheme = url.find("://");
  size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  out.erase(start, info.size());
  return out;
}

bool IsDownloadableAddress(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "ftp://"}) {
    if (url.size() < scheme.size()) continue;
    bool same = true;
    for (size_t i = 0; i < scheme.size() && same; ++i)
      same = (url[i] | 0x20) == scheme[i];
    if (same) return true;
  }
  return false;
}

Downloader::Downloader(DownloadLimits limits) : limits_(limits) {}

DownloadResult Downloader::Download(const std::string& url, const std::string& target) {
  // A progress function that calls Download again ends here, before state_ and cancel_ of the
  // running transfer are touched.
  if (busy_) return Outcome(DownloadStatus::Busy, url, "another download is still running");
  if (!IsDownloadableAddress(url))
    return Outcome(DownloadStatus::NotAllowed, url, "only http, https and ftp addresses can be downloaded");
  std::string why;
  const CurlLibrary* library = Curl(&why);
  if (!library) return Outcome(DownloadStatus::Failed, url, why);
  const CurlLibrary& api = *library;
  CURL* curl = api.easy_init();
  if (!curl) return Outcome(DownloadStatus::Failed, url, "the transfer library cannot start");

  std::string tempPath;
  Transfer t;
  // Beside the target, so that the rename at the end stays within one file system.
  t.fd = OpenTempBeside(target, tempPath);
  if (t.fd < 0) {
    // Kept before the cleanup, which may change errno.
    int e = errno;
    api.easy_cleanup(curl);
    return Outcome(DownloadStatus::CannotWrite, url, "cannot write " + target + ": " + SystemErrorText(e));
  }
  busy_ = true;
  // Clears busy_ however the function is left from here on.
  struct Idle {
    bool& busy;
    ~Idle() { busy = false; }
  } idle{busy_};
  state_ = DownloadState{RedactAddress(url)};
  // A stop asked for before this point does not end the new download.
  cancel_ = false;
  t.cap = limits_.maxBytes;

  // curl writes here during the transfer. It starts zeroed, so an empty first byte means curl
  // added nothing and easy_strerror supplies the text instead.
  char errbuf[CURL_ERROR_SIZE] = {};
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
#if LIBCURL_VERSION_NUM >= 0x075500
  // IsDownloadableAddress saw only the first address; these hold curl to the same schemes there
  // and at each redirect, which otherwise ends in CURLE_UNSUPPORTED_PROTOCOL.
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
#else
  api.easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FTP));
  api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FTP));
#endif
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(curl, CURLOPT_MAXREDIRS, limits_.maxRedirects);
  // One checks that the certificate is vouched for, the other that it names this server; neither
  // does the other's work.
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connectTimeoutSeconds);
  api.easy_setopt(curl, CURLOPT_TIMEOUT, limits_.totalTimeoutSeconds);
  // These two work as a pair: a speed below the limit for that many seconds ends the transfer,
  // with the same code as the limit on the whole time.
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits_.stallBytesPerSecond);
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits_.stallSeconds);
  // An ftp server that stops answering its commands stalls the same way.
  api.easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits_.stallSeconds);
  // Ends the transfer early when the server announces too large a size; without an announcement,
  // the count in OnData does it.
  api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBytes));
  // A status of 400 or more becomes an error, so the server's error page is not taken for the
  // file.
  api.easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  api.easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  api.easy_setopt(curl, CURLOPT_HEADERDATA, &t);

  const auto started = std::chrono::steady_clock::now();
  bool cancelled = false;
  CURLcode code = Run(api, curl, progress_, state_, cancel_, cancelled);
  const auto ended = std::chrono::steady_clock::now();
  const auto elapsed = ended - started;
  // curl says only "timed out": the limit the time spent lies nearer to is
  // the one that ended it (our clock starts a moment before curl's).
  auto StalledRatherThanLate = [this](std::chrono::steady_clock::duration spent) {
    const double seconds = std::chrono::duration<double>(spent).count();
    return std::abs(seconds - static_cast<double>(limits_.stallSeconds)) <
           std::abs(seconds - static_cast<double>(limits_.totalTimeoutSeconds));
  };
  // This last report comes before the file is closed and renamed, so running = false does not yet
  // mean that the target is there.
  Report(api, curl, false, progress_, state_);
  long response = 0;
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  char* scheme = nullptr;
  // curl owns the string: it is not freed here, and is read before easy_cleanup.
  api.easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
  const bool http = IsHttp(scheme);
  const std::string userInfo = UserInfo(url);
  const std::string curlText = Scrub(errbuf[0] ? errbuf : api.easy_strerror(code), userInfo);

  // What came is named for what it is: a reply that is no answer of the
  // protocol is not a forbidden address.
  const std::string protocol = http ? "HTTP" : "FTP";
  DownloadResult r;
  // The order of the tests matters. A stop comes first because Run then leaves the code at
  // CURLE_OK, which would pass for success further down.
  if (cancelled) {
    r = Outcome(DownloadStatus::Cancelled, url, "the download was stopped");
  } else if (code == CURLE_OK && http && !t.headersEnded) {
    r = Outcome(DownloadStatus::Failed, url, "the server's answer broke off in its headers");
  } else if (code == CURLE_OK && http && (response < 200 || response > 299)) {
    // A redirect status that curl had no address to follow for ends with CURLE_OK, so the status
    // is tested here as well.
    r = Outcome(DownloadStatus::ServerError, url, "the server answered with status " + std::to_string(response));
  } else if (code == CURLE_OK) {
    r.status = DownloadStatus::Ok;
  } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    // When OnData refuses a piece, curl reports only a write error; the flag tells this from a
    // disk that could not take the data.
    r = Outcome(DownloadStatus::TooLarge, url,
                "the resource is larger than " + std::to_string(limits_.maxBytes) + " bytes");
  } else if (t.writeFailed) {
    r = Outcome(DownloadStatus::CannotWrite, url, "cannot write " + target + ": " + SystemErrorText(t.writeErrno));
  } else if (code == CURLE_HTTP_RETURNED_ERROR) {
    r = Outcome(DownloadStatus::ServerError, url, "the server answered with status " + std::to_string(response));
  } else if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
    r = Outcome(DownloadStatus::ServerError, url, "the server has no such file");
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r = TimeOutOutcome(url, t, limits_, StalledRatherThanLate(elapsed), ended, elapsed);
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL && http && response >= 300 && response <= 399 &&
             LeadsElsewhere(t.location)) {
    // The colon is there, since LeadsElsewhere is true only after finding one; at most 16
    // characters of the scheme are quoted.
    r = Outcome(DownloadStatus::NotAllowed, url,
                "it leads to an address that is not http, https or ftp (a " +
                    t.location.substr(0, std::min<size_t>(t.location.find(':'), 16)) + " address)");
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL && http) {
    // With http and no redirect leading away, this code is put down to a reply that curl could not
    // read as HTTP.
    r = Outcome(DownloadStatus::Failed, url, "the server's answer is not an HTTP answer (" + curlText + ")");
  } else if (code == CURLE_WEIRD_SERVER_REPLY) {
    r = Outcome(DownloadStatus::Failed, url, "the server's answer is not an " + protocol + " answer (" + curlText + ")");
  } else if (code == CURLE_GOT_NOTHING) {
    r = Outcome(DownloadStatus::Failed, url, "the server closed the connection without answering");
  } else if (code == CURLE_PARTIAL_FILE) {
    r = Outcome(DownloadStatus::Failed, url, "the server's answer broke off (" + curlText + ")");
  } else if (code == CURLE_RECV_ERROR) {
    r = Outcome(DownloadStatus::Failed, url, "the server's answer cannot be read (" + curlText + ")");
  } else if (code == CURLE_BAD_CONTENT_ENCODING) {
    r = Outcome(DownloadStatus::Failed, url,
                "the server's answer is not in the compression it names (" + curlText + ")");
  } else if (code == CURLE_OUT_OF_MEMORY && http && !t.headersEnded) {
    // This libcurl says so of a header line longer than it reads.
    r = Outcome(DownloadStatus::Failed, url, "the server's answer has a header too long to read");
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    // Left for transfers whose scheme is not http, since the two earlier tests of this code take
    // the others.
    r = Outcome(DownloadStatus::NotAllowed, url, "it leads to an address that is not http, https or ftp");
  } else if (code == CURLE_TOO_MANY_REDIRECTS) {
    r = Outcome(DownloadStatus::Failed, url, "the server redirects too many times");
  } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
    r = Outcome(DownloadStatus::Failed, url, "the server's certificate cannot be verified (" + curlText + ")");
  } else if (code == CURLE_LOGIN_DENIED) {
    r = Outcome(DownloadStatus::Failed, url, "the server refused the login");
  } else {
    r = Outcome(DownloadStatus::Failed, url, curlText);
  }
  r.responseCode = response;
  api.easy_cleanup(curl);

  // A failed write may show only at close, so it is checked before the rename. The file is closed
  // in any case, but an earlier failure keeps its own message.
  if (::close(t.fd) != 0 && r.ok())
    r = Outcome(DownloadStatus::CannotWrite, url, "cannot write " + target + ": " + SystemErrorText(errno));
  // The rename replaces an existing target in one step, so a reader finds the old file or the
  // complete new one.
  if (r.ok() && ::rename(tempPath.c_str(), target.c_str()) != 0)
    r = Outcome(DownloadStatus::CannotWrite, url, "cannot write " + target + ": " + SystemErrorText(errno));
  if (r.ok()) {
    r.bytes = t.written;
    // After the rename nothing is left under the temporary name to remove.
    ForgetProcessFiles(tempPath);
  } else {
    // Transfer, close and rename failures all come here, so no partial file is meant to stay
    // behind.
    RemoveProcessFile(tempPath);
  }
  return r;
}

}  // namespace kex
