/*
 * Opens libcurl at run time and fills a table of its functions, once for the process. Curl runs
 * Open under a once_flag and keeps the outcome, so a failed opening is not tried again and later
 * callers get the same reason. CurlLoaded reads a flag and does not start the loading.
 */
#include "platform/net/CurlLibrary.h"

#include <atomic>
#include <mutex>

#include "platform/net/SharedLibrary.h"

namespace kex {
namespace {

struct Opened {
  CurlLibrary api{};
  bool ok = false;
  std::string why;
};

// Atomic, because one thread may ask CurlLoaded while another is inside Open.
std::atomic<bool> loaded{false};

Opened Open() {
  Opened o;
  SharedLibrary library(KEX_CURL_SONAME);
  CurlLibrary& a = o.api;
  decltype(&::curl_global_init) global_init = nullptr;
  // The single & looks up each name even after one has failed; && would stop at the first failure.
  const bool all = library.Find("curl_global_init", global_init) & library.Find("curl_easy_init", a.easy_init) &
                   library.Find("curl_easy_cleanup", a.easy_cleanup) &
                   library.Find("curl_easy_setopt", a.easy_setopt) &
                   library.Find("curl_easy_getinfo", a.easy_getinfo) &
                   library.Find("curl_easy_perform", a.easy_perform) &
                   library.Find("curl_easy_strerror", a.easy_strerror) &
                   library.Find("curl_slist_append", a.slist_append) &
                   library.Find("curl_slist_free_all", a.slist_free_all) &
                   library.Find("curl_multi_init", a.multi_init) &
                   library.Find("curl_multi_add_handle", a.multi_add_handle) &
                   library.Find("curl_multi_remove_handle", a.multi_remove_handle) &
                   library.Find("curl_multi_perform", a.multi_perform) &
                   library.Find("curl_multi_poll", a.multi_poll) &
                   library.Find("curl_multi_info_read", a.multi_info_read) &
                   library.Find("curl_multi_cleanup", a.multi_cleanup);
  if (!all) {
    o.why = "the transfer library: " + library.Error();
    return o;
  }
  // libcurl needs this before its handles are made, so the table is not given out unless it
  // succeeds.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    o.why = "the transfer library cannot start";
    return o;
  }
  o.ok = true;
  loaded = true;
  return o;
}

}  // namespace

const CurlLibrary* Curl(std::string* why) {
  static std::once_flag once;
  // Static, so the pointer returned below stays good after the call.
  static Opened opened;
  std::call_once(once, [] { opened = Open(); });
  if (!opened.ok && why) *why = opened.why;
  return opened.ok ? &opened.api : nullptr;
}

bool CurlLoaded() { return loaded; }

}  // namespace kex
