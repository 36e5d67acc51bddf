// One libcurl session per thread, kept for the thread's lifetime, so successive requests from a
// worker reuse their connections (and TLS sessions) to the same host.
#pragma once

#include "transfer/curl_library.h"

namespace kestrune {

struct CurlSession {
    CURLM* multi;  // owns the connection cache
    CURL* easy;    // reset to default options before each use
};

// libcurl's process-wide set-up, done once before the first handle is made.
void curl_global_setup();

// The calling thread's session, created on first use; its easy handle is reset and detached.
CurlSession thread_curl_session();

}  // namespace kestrune
