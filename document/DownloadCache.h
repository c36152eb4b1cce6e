#pragma once
// Copies of web resources (reports, pictures, includes) in the work folder's
// "Cache" folder, one file per address.
#include <string>
#include <string_view>

#include "platform/net/Downloader.h"

namespace kex {

constexpr size_t kCacheHashDigits = 16;

// The cache file name for `address`: 16 hexadecimal digits of the SHA-256 of
// the address (without user name and password), "-", and the address's last
// "/"-field made safe, so the extension still tells the kind and two reports
// of the same name from different places never share a copy. Empty when
// that last field is empty, "." or "..".
std::string CacheFileName(std::string_view address);

// "Opening " and the address without its login: the status text of a download.
std::string DownloadStatusText(std::string_view address);

struct CacheFetch {
  std::string path;         // the cache copy; empty when the address names no file
  bool downloaded = false;  // a fresh copy was fetched by this call
  DownloadResult download;  // what the download did, when one ran
};

// Names the cache copy of `address` in `cacheFolder` and downloads it there
// when `refresh` is set or no copy exists yet. False when the address names
// no file or the download failed; a copy from an earlier fetch then stays,
// and `path` still names it for a caller that may fall back on it.
bool FetchIntoCache(Downloader& downloader, const std::string& cacheFolder,
                    const std::string& address, bool refresh, CacheFetch& out);

}  // namespace kex
