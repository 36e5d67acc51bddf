// HTTPS GET over libcurl: http and https only (also across redirects), certificates always verified.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {

class TransferBudget;

// The slowest a transfer may go: fewer than `bytes_per_second` on average over `window` ends it.
struct SpeedFloor {
    long bytes_per_second = 0;
    std::chrono::seconds window{0};
};

struct HttpOptions {
    std::chrono::milliseconds connect_timeout{15000};  // setting up the connection
    std::chrono::milliseconds read_timeout{15000};     // each wait for data; the whole transfer has no limit
    // For range requests (ParallelDownloads::add_range), whose bytes can be fetched whole instead:
    // an answer trickling a byte just inside each read time-out would otherwise hold its connection
    // and the chunk update waiting on it for as long as the server likes.
    SpeedFloor range_speed_floor{1024, std::chrono::seconds(30)};
    // Sends "Cache-Control: no-cache", so that caches on the way ask the site again.
    bool no_cache = false;
    // The speed cap the body's bytes draw from, shared with other transfers; none when empty.
    std::shared_ptr<TransferBudget> budget{};
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    long status = 0;
    std::string body;          // as received, content encoding (gzip, deflate) undone
    std::string content_type;  // the Content-Type header of the final response
};

// Any failure of a request: transport, time-out, refused scheme, TLS, or a status of 400 or more.
// what() is a sentence a player can read, naming the address or the status.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The site answered with a status of 400 or more, which status() gives.
class HttpStatusError : public HttpError {
public:
    HttpStatusError(long status, const std::string& message) : HttpError(message), status_(status) {}
    long status() const { return status_; }

private:
    long status_;
};

// The site could not be reached at all: the name did not resolve, the connection was refused or
// reset, or nothing came within a time-out. Being offline, as opposed to a site that answers wrongly.
class SiteUnreachable : public HttpError {
public:
    using HttpError::HttpError;
};

// The most http_get keeps of a body, after content decoding: 64 MiB.
constexpr std::size_t max_body_bytes = 64u << 20;

// GET `url` with `query` appended (percent-encoded), the body held in memory and refused past
// max_body_bytes. Redirects are followed, but never from https to http. A final status of
// 400 or more throws HttpStatusError naming the status. Reuses one connection per host on the calling
// thread across calls.
HttpResponse http_get(const std::string& url, const QueryParams& query = {}, const HttpOptions& options = {});

// Streams the body of a GET to `sink` chunk by chunk; `on_headers` runs once the final response's
// status is known and before the first chunk (throw from it to abort). Same rules as http_get,
// without its size limit: the sink decides where the body goes.
void http_get_streamed(const std::string& url, const HttpOptions& options,
                       const std::function<void(long status)>& on_headers,
                       const std::function<void(const char* data, std::size_t size)>& sink);
// The same, `on_headers` also given the body's length as the response announced it, -1 when it
// named none (a body sent in pieces).
void http_get_streamed(const std::string& url, const HttpOptions& options,
                       const std::function<void(long status, long long body_length)>& on_headers,
                       const std::function<void(const char* data, std::size_t size)>& sink);

// The body decoded as UTF-8 text: converted from the character set the Content-Type names, if any
// (UTF-8, US-ASCII, Latin-1, UTF-16; another throws HttpError). Written in response_text.cpp.
std::string body_as_utf8(const HttpResponse& response);
// Whether the body is UTF-8 as it stands (no character set named, UTF-8 or US-ASCII): a large body
// can then be read where it lies, without body_as_utf8's copy.
bool body_is_utf8(const HttpResponse& response);

}  // namespace kestrune
