/*
 * Maps a web address to a fixed file name in the cache folder and downloads only when that file is
 * missing or a refresh is asked for.
 */
#include "document/DownloadCache.h"

#include <sys/stat.h>

#include "common/Fields.h"
#include "platform/net/SafeFiles.h"
#include "platform/net/Sha256.h"

namespace kex {

std::string CacheFileName(std::string_view address) {
  const std::string redacted = RedactAddress(address);
  std::string last = LastField(redacted, "/");
  // A long name keeps its end, where the extension is.
  constexpr size_t room = kMaxSafeNameBytes - kCacheHashDigits - 1;
  if (last.size() > room) last.erase(0, last.size() - room);
  last = SafeFileNameComponent(last);
  if (last.empty()) return {};
  // Hashes the whole redacted address, not the shortened name, so long names cut to the same end
  // stay apart, while a changed login finds the same copy.
  return Sha256Hex(redacted).substr(0, kCacheHashDigits) + "-" + last;
}

std::string DownloadStatusText(std::string_view address) { return "Opening " + RedactAddress(address); }

bool FetchIntoCache(Downloader& downloader, const std::string& cacheFolder,
                    const std::string& address, bool refresh, CacheFetch& out) {
  out = CacheFetch();
  const std::string name = CacheFileName(address);
  if (name.empty()) {
    out.download.status = DownloadStatus::NotAllowed;
    out.download.error = "Cannot download " + RedactAddress(address) + ": the address names no file";
    return false;
  }
  out.path = cacheFolder + "/" + name;
  struct stat st;
  // A cache hit returns true with `downloaded` still false; anything but a regular file goes on to
  // the download.
  if (!refresh && ::stat(out.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  // Takes the address with its login; only names and messages use the redacted form.
  out.download = downloader.Download(address, out.path);
  out.downloaded = out.download.ok();
  return out.downloaded;
}

}  // namespace kex
