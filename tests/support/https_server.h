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

#include <httplib.h>

#include "foundation/site.h"
#include "support/test_certificates.h"

namespace kestrune::test {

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

}  // namespace kestrune::test
