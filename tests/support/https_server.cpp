#include "support/https_server.h"

#include <stdexcept>

namespace kestrune::test {

namespace {

// SSLServer derives from Server, so callers handle both kinds through one pointer. A certificate
// or key that does not load shows up in is_valid(), not as an exception from the constructor,
// hence the check.
std::unique_ptr<httplib::Server> make_server(ServerKind kind) {
    if (kind == ServerKind::plain_http) return std::make_unique<httplib::Server>();
    const CertificateFiles files = test_certificate(kind);
    auto server = std::make_unique<httplib::SSLServer>(files.certificate.string().c_str(), files.key.string().c_str());
    if (!server->is_valid()) throw std::runtime_error("test HTTPS server: certificate not accepted");
    return server;
}

std::string gzip(const std::string& body) {
    std::string compressed;
    httplib::detail::gzip_compressor compressor;
    // The whole body goes in as the last block, so compressed ends up as a complete gzip stream
    // whose size can be declared.
    const bool ok = compressor.compress(body.data(), body.size(), /*last=*/true, [&](const char* data, size_t size) {
        compressed.append(data, size);
        return true;
    });
    if (!ok) throw std::runtime_error("test HTTPS server: gzip failed");
    return compressed;
}

// Serves `body` with a declared length; httplib compresses only its own in-memory bodies, so an
// already encoded body goes out untouched.
void send_exactly(httplib::Response& res, const std::string& body, const std::string& content_type) {
    res.set_content_provider(body.size(), content_type,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // The provider runs after the route's handler has returned, so it
                                 // holds its own copy of body.
                                 return sink.write(body.data() + offset, length);
                             });
}

}  // namespace

HttpsServer::HttpsServer(ServerKind kind) : kind_(kind), server_(make_server(kind)) {
    // httplib's stop() waits for idle keep-alive connections to time out, and a client that keeps
    // its connection open would make each test wait. One request per connection ("Connection:
    // close") keeps stopping immediate and never races a client reusing a closing connection.
    server_->set_keep_alive_max_count(1);
}

HttpsServer::~HttpsServer() {
    {
        // The flag changes under the mutex, so a handler between testing it and going to sleep
        // cannot miss the wake-up. Waking comes before stop() and join(), which would otherwise
        // last as long as the stall.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    // Not joinable when start() was not called or could not bind.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
    if (previous_site_) set_site(*previous_site_);
}

void HttpsServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test HTTPS server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing until the loop runs, so the destructor could not end it before that.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string HttpsServer::url(const std::string& path) const {
    const char* scheme = kind_ == ServerKind::plain_http ? "http" : "https";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpsServer::ca_file() const { return kind_ == ServerKind::plain_http ? "" : test_ca_file().string(); }

void HttpsServer::use_as_site() {
    // Saves the site on the first call alone, so a second call does not make this server's own
    // address the one restored.
    if (!previous_site_) previous_site_ = site();
    set_site({url(""), ca_file()});
}

void HttpsServer::sleep_unless_stopped(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // The flag is tested before waiting too, so a handler that gets here after shutdown began
    // returns at once.
    stopping_changed_.wait_for(lock, duration, [this] { return stopping_; });
}

void HttpsServer::add_gzip(const std::string& path, const std::string& body, const std::string& content_type) {
    const std::string compressed = gzip(body);
    server_->Get(path, [body, compressed, content_type](const httplib::Request& req, httplib::Response& res) {
        // A missing header reads as empty text and gets the plain body; a list such as "gzip,
        // deflate" matches.
        if (req.get_header_value("Accept-Encoding").find("gzip") == std::string::npos) {
            send_exactly(res, body, content_type);
            return;
        }
        res.set_header("Content-Encoding", "gzip");
        send_exactly(res, compressed, content_type);
    });
}

void HttpsServer::add_cut_off(const std::string& path, const std::string& body, std::size_t sent) {
    server_->Get(path, [body, sent](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Returning false makes httplib drop the connection mid-body.
                                     if (offset >= sent) return false;
                                     // With a 10-byte body and sent = 4, the first call writes
                                     // min(10, 4) = 4 bytes and the next, at offset 4, ends the
                                     // connection. The check above also keeps sent - offset from
                                     // wrapping below zero.
                                     return sink.write(body.data() + offset, std::min(length, sent - offset));
                                 });
    });
}

void HttpsServer::add_stall_before_response(const std::string& path, std::chrono::milliseconds stall) {
    server_->Get(path, [this, stall](const httplib::Request&, httplib::Response& res) {
        sleep_unless_stopped(stall);
        res.set_content("late", "text/plain");
    });
}

void HttpsServer::add_stall_mid_body(const std::string& path, std::chrono::milliseconds stall,
                                     const std::string& first) {
    server_->Get(path, [this, stall, first](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [this, stall, first](size_t, httplib::DataSink& sink) {
                                             if (!first.empty()) sink.write(first.data(), first.size());
                                             sleep_unless_stopped(stall);
                                             return false;  // the body never completes
                                         });
    });
}

void HttpsServer::add_redirect(const std::string& path, const std::string& location) {
    server_->Get(path, [location](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", location);
    });
}

void HttpsServer::add_redirect_chain(const std::string& path, int hops, const std::string& target) {
    for (int hop = 0; hop < hops; ++hop) {
        const std::string from = hop == 0 ? path : path + "/" + std::to_string(hop);
        // With path /a and 3 hops the routes are /a to /a/1, /a/1 to /a/2 and /a/2 to target. Zero
        // hops register nothing.
        add_redirect(from, hop + 1 == hops ? target : path + "/" + std::to_string(hop + 1));
    }
}

void ServedFile::set(std::string body, std::string etag, std::string last_modified) {
    std::lock_guard lock(mutex_);
    body_ = std::make_shared<const std::string>(std::move(body));
    etag_ = std::move(etag);
    last_modified_ = std::move(last_modified);
}

void ServedFile::set_faults(const FileFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

std::uint64_t ServedFile::bytes_sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<std::string> ServedFile::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ServedFile::clear_counts() {
    std::lock_guard lock(mutex_);
    sent_ = 0;
    requests_.clear();
}

void ServedFile::answer(const httplib::Request& req, httplib::Response& res) {
    // httplib would cut the body to the Range itself; this file answers ranges as it is told to.
    const_cast<httplib::Request&>(req).ranges.clear();
    std::lock_guard lock(mutex_);
    const std::string range = req.get_header_value("Range"), if_range = req.get_header_value("If-Range");
    requests_.push_back(range + "|" + if_range);
    const auto body = body_;
    if (faults_.status != 0) {
        res.status = faults_.status;
        return;
    }
    std::uint64_t first = 0;
    const bool same_body = !if_range.empty() && (if_range == etag_ || if_range == last_modified_);
    if (range.starts_with("bytes=") && range.ends_with("-") && same_body && !faults_.ignore_ranges) {
        first = std::stoull(range.substr(6, range.size() - 7));
        if (first >= body->size()) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
            return;
        }
        const std::uint64_t from = faults_.range_first.value_or(first);
        const long long total = faults_.range_total.value_or(static_cast<long long>(body->size()));
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body->size() - 1) + "/" +
                                            std::to_string(total));
        first = from;
    } else {
        res.status = 200;
    }
    if (!etag_.empty()) res.set_header("ETag", etag_);
    if (!last_modified_.empty()) res.set_header("Last-Modified", last_modified_);
    std::size_t cut = std::string::npos;
    if (faults_.cuts != 0) {
        cut = faults_.cut_after;
        if (faults_.cuts > 0) --faults_.cuts;
    }
    res.set_content_provider(body->size() - first, "application/octet-stream",
                             [this, body, first, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;  // httplib drops the connection
                                 length = std::min(length, cut - offset);
                                 if (!sink.write(body->data() + first + offset, length)) return false;
                                 std::lock_guard lock(mutex_);
                                 sent_ += length;
                                 return true;
                             });
}

std::shared_ptr<ServedFile> HttpsServer::add_served_file(const std::string& path, std::string body) {
    auto file = std::make_shared<ServedFile>();
    file->set(std::move(body), "\"v1\"", "Tue, 05 Jan 2027 06:00:00 GMT");
    server_->Get(path, [file](const httplib::Request& req, httplib::Response& res) { file->answer(req, res); });
    return file;
}

// The server must start to get a real port for the address. The text is built before gone is
// destroyed on return, which closes the listener.
std::string unreachable_address(const std::string& path) {
    HttpsServer gone;
    gone.start();
    return gone.url(path);
}

}  // namespace kestrune::test
