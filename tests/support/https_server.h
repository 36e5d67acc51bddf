// A real HTTPS (or plain HTTP) server on 127.0.0.1 for tests: cpp-httplib on its own thread, with
// certificates made at test time, and ready-made routes for the faults downloads must survive.
//
//     kestrune::test::HttpsServer server;                  // trusted certificate
//     server.routes().Get("/launcher/version.json", [](const httplib::Request&, httplib::Response& res) {
//         res.set_content(R"({"version": "1.0"})", "application/json");
//     });
//     server.start();
//     server.use_as_site();                                // site() now points here, until destruction
//     http_get(server.url("/launcher/version.json"));
//
// Register every route before start(): httplib's handler tables are not safe to change while running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "foundation/site.h"
#include "support/test_certificates.h"

namespace kestrune::test {

// What a ServedFile does wrong, on purpose.
struct FileFaults {
    std::size_t cut_after = std::string::npos;   // each answer drops its connection after this many body bytes
    int cuts = -1;                               // how many answers are cut that way; -1: every one
    bool ignore_ranges = false;                  // always the whole body, 200
    std::optional<std::uint64_t> range_first{};  // a range answered from this byte instead of the one asked
    std::optional<long long> range_total{};      // the length a range's Content-Range names instead of the body's
    int status = 0;                              // when set, every answer is this status and no body
};

// A file served as a static file server (nginx) serves it: ETag and Last-Modified when set, and
// "Range: bytes=N-" answered with 206 and the rest of the body while If-Range names the current
// ETag or date, else the whole body. The body, its validators and the faults can change while the
// server runs; the body bytes sent and each request's Range and If-Range are recorded.
class ServedFile {
public:
    void set(std::string body, std::string etag, std::string last_modified);
    void set_faults(const FileFaults& faults);
    std::uint64_t bytes_sent() const;
    // "Range|If-Range" of each request so far, in order ("|" alone for a plain request).
    std::vector<std::string> requests() const;
    void clear_counts();

    void answer(const httplib::Request& req, httplib::Response& res);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> body_ = std::make_shared<const std::string>();
    std::string etag_, last_modified_;
    FileFaults faults_;
    std::uint64_t sent_ = 0;
    std::vector<std::string> requests_;
};

class HttpsServer {
public:
    explicit HttpsServer(ServerKind kind = ServerKind::trusted);
    ~HttpsServer();  // stops the server, wakes stalled handlers, restores site() if use_as_site() changed it
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    httplib::Server& routes() { return *server_; }
    void start();  // binds a free port on 127.0.0.1 and serves on a background thread

    int port() const { return port_; }
    std::string url(const std::string& path) const;  // "https://127.0.0.1:PORT/path" (http:// for plain_http)
    std::string ca_file() const;                     // the CA to trust; empty for plain_http
    void use_as_site();                              // set_site({url(""), ca_file()})

    // --- Fault routes (call before start()) ---

    // Serves `body` gzip-compressed (Content-Encoding: gzip) when the request accepts gzip, as is otherwise.
    void add_gzip(const std::string& path, const std::string& body, const std::string& content_type = "text/plain");
    // Declares the full length of `body` but closes the connection after `sent` bytes of it.
    void add_cut_off(const std::string& path, const std::string& body, std::size_t sent);
    // Accepts the request, then answers nothing for `stall` (cut short when the server stops).
    void add_stall_before_response(const std::string& path, std::chrono::milliseconds stall);
    // Sends status 200 and `first` as the start of a chunked body, then nothing for `stall`, then drops
    // the connection.
    void add_stall_mid_body(const std::string& path, std::chrono::milliseconds stall, const std::string& first = "x");
    // Serves `body` at `path` as a ServedFile with a strong ETag and a Last-Modified date.
    std::shared_ptr<ServedFile> add_served_file(const std::string& path, std::string body);
    // `path` redirects (302) to `location`, which may be any text: another path, an absolute address, file://...
    void add_redirect(const std::string& path, const std::string& location);
    // `hops` redirects in a row: path -> path/1 -> ... -> path/(hops-1) -> `target`. A `target` of
    // `path` makes a loop.
    void add_redirect_chain(const std::string& path, int hops, const std::string& target);

private:
    // Waits up to `duration`, returning early when the server stops.
    void sleep_unless_stopped(std::chrono::milliseconds duration);

    ServerKind kind_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::optional<Site> previous_site_;
    std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
};

// An https address on 127.0.0.1 where a server listened a moment ago and nothing listens any more:
// connections to it are refused, as for a player without a network.
std::string unreachable_address(const std::string& path);

// Answers 200 with `content` in pieces of unknown total length, which the server never cuts to a
// range: a site or cache that ignores ranges.
inline void send_whole_without_length(httplib::Response& res, const std::string& content) {
    res.status = 200;
    res.set_chunked_content_provider("application/octet-stream", [content](size_t offset, httplib::DataSink& sink) {
        if (offset < content.size())
            sink.write(content.data() + offset, content.size() - offset);
        else
            sink.done();
        return true;
    });
}

}  // namespace kestrune::test
