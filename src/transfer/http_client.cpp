#include "transfer/http_client.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>

#include "build_settings.h"
#include "foundation/site.h"
#include "foundation/text.h"
#include "platform/paths.h"
#include "transfer/curl_library.h"
#include "transfer/curl_session.h"
#include "transfer/http_transfer.h"
#include "transfer/transfer_budget.h"

namespace kestrune {

namespace {

using Clock = std::chrono::steady_clock;

// Enough for any real site's chain of redirects, few enough to end a loop quickly.
constexpr long max_redirects = 10;

// The CA file's bytes, read once: every transfer needs them, and the file does not change while the
// launcher runs (a test that points the process at another site names another file).
std::shared_ptr<const std::string> ca_bundle(const std::string& file) {
    static std::mutex mutex;
    static std::string cached_file;
    static std::shared_ptr<const std::string> cached;
    std::lock_guard lock(mutex);
    if (cached && cached_file == file) return cached;
    std::ifstream in(path_from_utf8(file), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || bytes.empty()) throw HttpError("Cannot read the certificate file " + file);
    cached = std::make_shared<const std::string>(std::move(bytes));
    cached_file = file;
    return cached;
}

std::string with_query(const std::string& url, const QueryParams& query) {
    if (query.empty()) return url;
    const CurlLibrary& curl = curl_library();
    std::string result = url;
    for (const auto& [name, value] : query) {
        std::unique_ptr<char, decltype(curl.free)> encoded_name(
            curl.easy_escape(nullptr, name.data(), static_cast<int>(name.size())), curl.free);
        std::unique_ptr<char, decltype(curl.free)> encoded_value(
            curl.easy_escape(nullptr, value.data(), static_cast<int>(value.size())), curl.free);
        result += result.find('?') == std::string::npos ? '?' : '&';
        result += encoded_name.get();
        result += '=';
        result += encoded_value.get();
    }
    return result;
}

std::string status_message(long status, const std::string& url) {
    return "HTTP error " + std::to_string(status) + " for " + url;
}

std::string seconds_text(std::chrono::milliseconds duration) {
    const auto millis = duration.count();
    if (millis % 1000 == 0) return std::to_string(millis / 1000) + " s";
    return std::to_string(millis) + " ms";
}

size_t on_body(char* data, size_t, size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_activity = Clock::now();
    if (transfer->failure) return CURL_WRITEFUNC_ERROR;  // set while it was paused
    try {
        transfer->settle_status();
        if (size > 0 && transfer->budget && !transfer->budget->take(size)) {
            transfer->paused = true;  // curl keeps this piece and hands it over again on resuming
            transfer->paused_since = Clock::now();
            return CURL_WRITEFUNC_PAUSE;
        }
        if (size > 0) (*transfer->sink)(data, size);
        return size;
    } catch (...) {
        transfer->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

size_t on_header(char* line, size_t, size_t size, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_activity = Clock::now();
    const std::string_view header(line, size);
    if (starts_with_ignoring_case(header, "location:")) transfer->location = trim(header.substr(9));
    if (starts_with_ignoring_case(header, "content-range:")) transfer->content_range = trim(header.substr(14));
    if (starts_with_ignoring_case(header, "etag:")) transfer->etag = trim(header.substr(5));
    if (starts_with_ignoring_case(header, "last-modified:")) transfer->last_modified = trim(header.substr(14));
    if (starts_with_ignoring_case(header, "content-encoding:")) transfer->content_encoding = trim(header.substr(17));
    const bool end_of_headers = (size == 2 && line[0] == '\r') || (size == 1 && line[0] == '\n');
    if (const std::size_t colon = header.find(':'); transfer->response_headers && colon != std::string_view::npos)
        transfer->response_headers->emplace_back(to_lower_ascii(trim(header.substr(0, colon))),
                                                 trim(header.substr(colon + 1)));
    if (end_of_headers) {
        long status = 0;
        curl_library().easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        const bool redirect = status >= 300 && status < 400;
        // A request that starts secure stays secure: a plain-text hop could swap the manifest and
        // the digests it carries together. curl refuses the hop too (set_options); this names it.
        if (redirect && starts_with_ignoring_case(transfer->url, "https://") &&
            starts_with_ignoring_case(transfer->location, "http://")) {
            char* from = nullptr;
            curl_library().easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &from);
            transfer->failure = std::make_exception_ptr(
                HttpError("Refused the redirect from " + std::string(from ? from : transfer->url) + " to " +
                          transfer->location + ": a secure address must not lead to a plain http one"));
            return 0;  // ends the transfer
        }
        transfer->location.clear();
        if (redirect) {
            transfer->content_range.clear();
            transfer->etag.clear();
            transfer->last_modified.clear();
            transfer->content_encoding.clear();
        }
        if (transfer->response_headers && (status < 200 || redirect)) transfer->response_headers->clear();
        // A redirect that curl follows may need a new connection: the connect time-out governs again.
        if (redirect) transfer->connected = false;
    }
    return size;
}

// Runs each time a connection is ready for a request (also after a redirect): the wait for data
// starts there, so the connect time-out and the read time-out never add up to one limit.
int on_connection_ready(void* user, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->connected = true;
    transfer->last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

}  // namespace

void Transfer::settle_status() {
    if (headers_seen) return;
    headers_seen = true;
    long status = 0;
    curl_library().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) throw HttpStatusError(status, status_message(status, url));
    curl_off_t length = -1;
    if (curl_library().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        body_length = length;
    (*on_headers)(status);
}

ResponseHead Transfer::head() const {
    long status = 0;
    curl_library().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return {status, body_length, content_range, etag, last_modified, content_encoding};
}

// Counts from the last byte (or connection set-up) so a slow but steady transfer never ends,
// while any single wait longer than the time-out does.
bool waited_too_long(const Transfer& transfer) {
    return transfer.connected && !transfer.paused && Clock::now() - transfer.last_activity >= transfer.read_timeout;
}

int poll_wait_ms(const Transfer& transfer) {
    std::int64_t wait = longest_poll_wait_ms;
    if (transfer.paused) {
        wait = std::min<std::int64_t>(wait, transfer.budget->wait().count());
    } else if (transfer.connected) {
        const auto left = transfer.read_timeout - (Clock::now() - transfer.last_activity);
        wait = std::min<std::int64_t>(wait, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
    }
    return static_cast<int>(std::max<std::int64_t>(wait, 0));
}

namespace {

// One list for the whole process: curl only reads it, during each transfer that asks for it.
curl_slist* no_cache_header() {
    static curl_slist* const header = curl_library().slist_append(nullptr, "Cache-Control: no-cache");
    if (!header) throw HttpError("Out of memory for a request header");
    return header;
}

}  // namespace

void set_options(Transfer& transfer, const HttpOptions& options, char* error_buffer) {
    const CurlLibrary& curl = curl_library();
    CURL* easy = transfer.easy;
    transfer.budget = options.budget.get();
    curl.easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl.easy_setopt(easy, CURLOPT_USERAGENT, build::USER_AGENT);
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     starts_with_ignoring_case(transfer.url, "https://") ? "https" : "http,https");
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(easy, CURLOPT_MAXREDIRS, max_redirects);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca_file = site().ca_file;
    if (ca_file.empty()) {
        // Windows: the system's certificate store, as Windows programs are expected to use; the
        // option means nothing where OpenSSL has a store of its own.
        curl.easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    } else {
        // Handed over as bytes: curl would open the file by a name in the ANSI code page on Windows,
        // which cannot spell every folder a player's profile lies in. curl copies the bytes.
        const auto bundle = ca_bundle(ca_file);
        curl_blob blob{const_cast<char*>(bundle->data()), bundle->size(), CURL_BLOB_COPY};
        curl.easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    if (transfer.resume.from > 0) {
        const std::string range = std::to_string(transfer.resume.from) + "-";
        curl.easy_setopt(easy, CURLOPT_RANGE, range.c_str());  // curl copies it
        curl_slist* headers = curl.slist_append(nullptr, ("If-Range: " + transfer.resume.if_range).c_str());
        if (headers && options.no_cache) headers = curl.slist_append(headers, "Cache-Control: no-cache");
        if (!headers) throw HttpError("Out of memory for a request header");
        transfer.request_headers.reset(headers);
        curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // A range counts in the bytes as stored: a compressed answer's ranges would be of other bytes.
        curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
    } else {
        if (options.no_cache) curl.easy_setopt(easy, CURLOPT_HTTPHEADER, no_cache_header());
        curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can undo
    }
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);         // worker threads: no SIGALRM for DNS time-outs
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl.easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connection_ready);
    curl.easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
}

std::exception_ptr multi_failure(const Transfer& transfer, CURLMcode code) {
    return std::make_exception_ptr(
        HttpError("Request to " + transfer.url + " failed: " + curl_library().multi_strerror(code)));
}

namespace {

// Whether the connection was reset or dropped under the transfer (curl keeps the socket's error).
bool connection_reset(CURL* easy) {
    long os_error = 0;
    if (curl_library().easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error) != CURLE_OK) return false;
#ifdef _WIN32
    return os_error == WSAECONNRESET || os_error == WSAECONNABORTED;
#else
    return os_error == ECONNRESET || os_error == ECONNABORTED || os_error == EPIPE;
#endif
}

// Whether no answer came from the site at all. A TLS failure is not that: the peer answered, and
// what it answered (a certificate for another name, an interception) is worth showing, unless the
// connection was simply reset or closed during the handshake.
bool unreachable(CURL* easy, CURLcode result, std::string_view error_text) {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            return true;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return connection_reset(easy);
        case CURLE_SSL_CONNECT_ERROR:
            // OpenSSL's SSL_ERROR_SYSCALL: the handshake's connection failed under it. curl keeps the
            // socket's error with it on Linux, not always on Windows, but names the OpenSSL error.
            return connection_reset(easy) || error_text.find("SSL_ERROR_SYSCALL") != std::string_view::npos;
        default:
            return false;
    }
}

}  // namespace

void throw_if_failed(const Transfer& transfer, CURLcode result, const char* error_buffer, const HttpOptions& options) {
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (result == CURLE_OPERATION_TIMEDOUT && error_buffer[0] == '\0')
        throw SiteUnreachable("No data from " + transfer.url + " for " + seconds_text(options.read_timeout));
    if (result != CURLE_OK) {
        const std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_library().easy_strerror(result);
        const std::string message = "Request to " + transfer.url + " failed: " + detail;
        if (unreachable(transfer.easy, result, detail)) throw SiteUnreachable(message);
        if (result == CURLE_PARTIAL_FILE || result == CURLE_GOT_NOTHING || result == CURLE_RECV_ERROR ||
            result == CURLE_SEND_ERROR)
            throw ConnectionDropped(message);
        throw HttpError(message);
    }
}

// Through the thread's multi handle, which lets us wake in time to enforce a read time-out below
// curl's one-second granularity.
CURLcode run_transfer(Transfer& transfer, CURLM* multi) {
    const CurlLibrary& curl = curl_library();
    curl.multi_add_handle(multi, transfer.easy);
    CURLcode result = CURLE_OK;
    bool timed_out = false;
    for (;;) {
        resume_within_budget({&transfer});
        int running = 0;
        const CURLMcode performed = curl.multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            transfer.failure = multi_failure(transfer, performed);
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl.multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.easy)
                    result = message->data.result;
            break;
        }
        if (waited_too_long(transfer)) {
            timed_out = true;
            break;
        }
        const CURLMcode polled = curl.multi_poll(multi, nullptr, 0, poll_wait_ms(transfer), nullptr);
        if (polled != CURLM_OK) {  // would return at once every time: end rather than spin
            transfer.failure = multi_failure(transfer, polled);
            break;
        }
    }
    curl.multi_remove_handle(multi, transfer.easy);
    return timed_out ? CURLE_OPERATION_TIMEDOUT : result;
}

namespace {

// The GET behind the public calls; returns the final response's Content-Type.
std::string get(const std::string& url, const HttpOptions& options, const ResumeFrom& resume,
                const std::function<void(const ResponseHead&)>& on_headers,
                const std::function<void(const char*, std::size_t)>& sink) {
    const CurlLibrary& curl = curl_library();
    const CurlSession session = thread_curl_session();
    Transfer transfer;
    transfer.url = url;
    transfer.easy = session.easy;
    transfer.read_timeout = options.read_timeout;
    transfer.resume = resume;
    const std::function<void(long)> on_status = [&](long) { on_headers(transfer.head()); };
    transfer.on_headers = &on_status;
    transfer.sink = &sink;
    char error_buffer[CURL_ERROR_SIZE] = "";
    set_options(transfer, options, error_buffer);
    if (options.budget) options.budget->reload();  // each download starts with the cap saved now

    throw_if_failed(transfer, run_transfer(transfer, session.multi), error_buffer, options);
    transfer.settle_status();
    char* content_type = nullptr;
    curl.easy_getinfo(session.easy, CURLINFO_CONTENT_TYPE, &content_type);
    return content_type ? content_type : "";
}

}  // namespace

void http_get_streamed(const std::string& url, const HttpOptions& options,
                       const std::function<void(long status)>& on_headers,
                       const std::function<void(const char* data, std::size_t size)>& sink) {
    get(url, options, {}, [&](const ResponseHead& head) { on_headers(head.status); }, sink);
}

void http_get_streamed(const std::string& url, const HttpOptions& options,
                       const std::function<void(long status, long long body_length)>& on_headers,
                       const std::function<void(const char* data, std::size_t size)>& sink) {
    get(url, options, {}, [&](const ResponseHead& head) { on_headers(head.status, head.body_length); }, sink);
}

void http_get_streamed(const std::string& url, const HttpOptions& options, const ResumeFrom& resume,
                       const std::function<void(const ResponseHead& head)>& on_headers,
                       const std::function<void(const char* data, std::size_t size)>& sink) {
    get(url, options, resume, on_headers, sink);
}

HttpResponse http_get(const std::string& url, const QueryParams& query, const HttpOptions& options) {
    HttpResponse response;
    const std::string address = with_query(url, query);
    response.content_type = get(
        address, options, {},
        [&](const ResponseHead& head) {
            response.status = head.status;
            // The announced length (of the body as sent: inflating may need more) saves the copies
            // of growing a large body by steps.
            if (head.body_length > 0)
                response.body.reserve(std::min(max_body_bytes, static_cast<std::size_t>(head.body_length)));
        },
        [&](const char* data, std::size_t size) {
            // curl hands over the body already inflated: a few MB of gzip can become gigabytes.
            // Stopping here ends the transfer before memory grows past the limit.
            std::string& body = response.body;
            if (size > max_body_bytes - body.size())
                throw HttpError("The answer from " + address + " is larger than " +
                                std::to_string(max_body_bytes / 1048576) + " MiB");
            // Grown by hand so the buffer never outgrows the limit (doubling could ask for twice).
            if (body.capacity() - body.size() < size)
                body.reserve(std::min(max_body_bytes, std::max(2 * body.capacity(), body.size() + size)));
            body.append(data, size);
        });
    // A body grown by doubling can hold twice its size, and a large one (a manifest of many files)
    // is read beside everything made from it.
    response.body.shrink_to_fit();
    return response;
}

}  // namespace kestrune
