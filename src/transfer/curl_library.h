// libcurl's functions, taken from the library when the first request needs them rather than by the
// dynamic loader at start-up: libcurl and what it pulls in (TLS, Kerberos, LDAP, SSH, ...) cost the
// launcher's start more than its window does, and no request runs before the window shows.
#pragma once

#include <curl/curl.h>

namespace kestrune {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;  // variadic: pass `long` options as long (1L)
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_escape) easy_escape;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_strerror) multi_strerror;
};

// The table, loaded by whichever thread asks first. Throws std::runtime_error naming the library
// and the reason when it cannot be loaded; the next call tries again.
const CurlLibrary& curl_library();

}  // namespace kestrune
