#pragma once
// libcurl, opened the first time a transfer is made: a run that neither
// downloads nor mails does not load it, nor the many libraries it needs, at
// start-up.
#include <curl/curl.h>

#include <string>

namespace kex {

struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
};

// The library, opened and set up (curl_global_init) once for the process;
// nullptr when it cannot be, with the reason in `why`.
const CurlLibrary* Curl(std::string* why = nullptr);

// Whether the library has been opened in this process.
bool CurlLoaded();

}  // namespace kex
