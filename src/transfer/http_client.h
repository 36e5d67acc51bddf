// HTTPS GET over libcurl: http and https only (also across redirects), certificates always verified.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// How a download whose connection drops goes on by itself, from where it stopped: after a pause of
// `first_pause`, doubled for each try in a row that brought no new bytes, until `tries` such tries.
struct DropRetries {
    int tries = 4;
    std::chrono::milliseconds first_pause{1000};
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
    DropRetries drop_retries{};  // for the downloads of files (download.h, parallel_downloads.h)
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    long status = 0;
    std::string body;          // as received, content encoding (gzip, deflate) undone
    std::string content_type;  // the Content-Type header of the final response
};

// Asks for the body from byte `from` on, only while it is still the body that `if_range` names (a
// strong ETag or a Last-Modified date, as the first answer gave it): a changed body comes whole,
// with status 200. Uncompressed, as ranges count the bytes as stored. `from` 0: the whole body.
struct ResumeFrom {
    std::uint64_t from = 0;
    std::string if_range;
};

// The final response's status and the headers that say whether and how its body can be resumed.
struct ResponseHead {
    long status = 0;
    long long body_length = -1;  // Content-Length; -1 when none
    std::string content_range;
    std::string etag;
    std::string last_modified;
    std::string content_encoding;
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

// The connection broke under a transfer the site had begun to answer: reset, closed before the end
// of the body, or closed without an answer. Worth trying again from where it stopped.
class ConnectionDropped : public HttpError {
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

// The same for a download that may be resumed: asks for `resume`, and gives `on_headers` what the
// answer says about its body.
void http_get_streamed(const std::string& url, const HttpOptions& options, const ResumeFrom& resume,
                       const std::function<void(const ResponseHead& head)>& on_headers,
                       const std::function<void(const char* data, std::size_t size)>& sink);

// The body decoded as UTF-8 text: converted from the character set the Content-Type names, if any
// (UTF-8, US-ASCII, Latin-1, UTF-16; another throws HttpError). Written in response_text.cpp.
std::string body_as_utf8(const HttpResponse& response);
// Whether the body is UTF-8 as it stands (no character set named, UTF-8 or US-ASCII): a large body
// can then be read where it lies, without body_as_utf8's copy.
bool body_is_utf8(const HttpResponse& response);

}  // namespace kestrune
