/*
 * Hands each calling thread its own multi and easy handle, after libcurl's global set-up, which
 * must precede both.
 */
#include "transfer/curl_session.h"

#include <new>

namespace kestrune {

namespace {

struct GlobalInit {
    GlobalInit() { curl_library().global_init(CURL_GLOBAL_DEFAULT); }
};

class ThreadSession {
public:
    ThreadSession() : multi_(curl_library().multi_init()), easy_(curl_library().easy_init()) {
        if (!multi_ || !easy_) throw std::bad_alloc();
    }
    ~ThreadSession() {
        curl_library().easy_cleanup(easy_);
        curl_library().multi_cleanup(multi_);
    }
    ThreadSession(const ThreadSession&) = delete;
    ThreadSession& operator=(const ThreadSession&) = delete;

    CurlSession get() const { return {multi_, easy_}; }

private:
    CURLM* multi_;
    CURL* easy_;
};

}  // namespace

// A function-local static is initialized once even when several threads arrive together; the
// others wait for it.
void curl_global_setup() { static const GlobalInit init; }

CurlSession thread_curl_session() {
    curl_global_setup();
    thread_local const ThreadSession session;
    const CurlSession result = session.get();
    // Resetting clears the previous request's options but keeps live connections and the TLS
    // session cache.
    curl_library().easy_reset(result.easy);
    return result;
}

}  // namespace kestrune
