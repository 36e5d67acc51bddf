// A release published by a real HTTPS server on loopback, and a fresh set of launcher folders,
// for tests of the status check and the install run.
#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/settings.h"
#include "support/https_server.h"
#include "support/rate_capped_body.h"
#include "support/temp_dir.h"

namespace kestrune::test {

inline std::string sha256_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// One answer for /launcher/version.json.minisig: a status, its body, and how long the server waits first.
struct SignatureAnswer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

// Serves /launcher/version.json (set_manifest) and /files/<name> (publish); counts requests.
class ReleaseSite {
    // Declared before the server so that they outlive it: its handlers use them until it has stopped.
    std::mutex mutex_;
    nlohmann::ordered_json manifest_ = nlohmann::ordered_json::object();
    std::map<std::string, std::string> files_;
    std::map<std::string, int> file_requests_;
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::map<std::string, std::shared_ptr<std::atomic<std::uint64_t>>> rates_;
    std::map<std::string, int> cuts_;  // answers still to cut, by name
    std::set<std::string> ignore_ranges_;
    std::set<std::string> corrupt_ranges_;
    std::map<std::string, std::size_t> bytes_sent_;
    std::map<std::string, int> whole_requests_;
    int manifest_requests_ = 0;
    std::optional<std::string> manifest_text_;
    std::string manifest_type_ = "application/json";
    std::vector<SignatureAnswer> signatures_;
    std::vector<std::string> cache_control_;

    // What a range request of `size` bytes is answered with.
    static std::size_t answered_length(const httplib::Request& req, std::size_t size) {
        if (req.ranges.size() != 1) return size;
        const auto [first, last] = req.ranges[0];
        if (first < 0) return std::min<std::size_t>(static_cast<std::size_t>(last), size);
        const std::size_t end = last < 0 ? size : std::min<std::size_t>(static_cast<std::size_t>(last) + 1, size);
        return end > static_cast<std::size_t>(first) ? end - static_cast<std::size_t>(first) : 0;
    }

public:
    ReleaseSite() {
        server.routes().Get("/launcher/version.json", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++manifest_requests_;
            cache_control_.push_back(req.get_header_value("Cache-Control"));
            res.set_content(manifest_text_ ? *manifest_text_ : manifest_.dump(), manifest_type_);
        });
        server.routes().Get("/launcher/version.json.minisig", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            cache_control_.push_back(req.get_header_value("Cache-Control"));
            if (signatures_.empty()) {
                res.status = 404;
                return;
            }
            const SignatureAnswer answer = signatures_.front();
            if (signatures_.size() > 1) signatures_.erase(signatures_.begin());
            lock.unlock();
            std::this_thread::sleep_for(answer.delay);
            res.status = answer.status;
            res.set_content(answer.body, "text/plain");
        });
        server.routes().Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            const std::string name = req.matches[1].str();
            const auto found = files_.find(name);
            ++file_requests_[name];
            if (found == files_.end()) {
                res.status = 404;
                return;
            }
            std::string content = found->second;
            const auto delay = delays_.count(name) ? delays_[name] : std::chrono::milliseconds(0);
            const auto cuts = cuts_.find(name);
            const bool cut = cuts != cuts_.end() && cuts->second-- > 0;
            const bool whole = ignore_ranges_.count(name) > 0;
            if (corrupt_ranges_.count(name) && !req.ranges.empty())
                for (char& byte : content) byte = static_cast<char>(~byte);
            bytes_sent_[name] += whole ? content.size() : answered_length(req, content.size());
            if (req.ranges.empty()) ++whole_requests_[name];
            const auto rate = rates_.count(name) ? rates_[name] : nullptr;
            lock.unlock();
            std::this_thread::sleep_for(delay);
            if (whole) {
                send_whole_without_length(res, content);
                return;
            }
            if (rate && req.ranges.empty()) {
                send_at_rate(res, std::make_shared<const std::string>(std::move(content)), rate);
                return;
            }
            if (!cut) {
                res.set_content(content, "application/octet-stream");
                return;
            }
            // The full length announced, half of the body sent, then the connection dropped.
            res.set_content_provider(content.size(), "application/octet-stream",
                                     [content](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const std::size_t half = content.size() / 2;
                                         if (offset >= half) return false;
                                         return sink.write(content.data() + offset, std::min(length, half - offset));
                                     });
        });
        server.start();
        server.use_as_site();
    }

    // Puts `content` at /files/<name> and gives its address.
    std::string publish(const std::string& name, const std::string& content) {
        std::lock_guard lock(mutex_);
        files_[name] = content;
        return server.url("/files/" + name);
    }
    // A manifest entry for `path` whose file is published with `content`.
    nlohmann::ordered_json entry(const std::string& path, const std::string& content) {
        return {{"path", path}, {"url", publish(path, content)}, {"sha256", sha256_hex(content)}};
    }
    void set_manifest(const nlohmann::ordered_json& manifest) {
        std::lock_guard lock(mutex_);
        manifest_ = manifest;
        manifest_text_.reset();
    }
    // The manifest as exactly these bytes.
    void set_manifest_text(const std::string& text) {
        std::lock_guard lock(mutex_);
        manifest_text_ = text;
    }
    // What /launcher/version.json.minisig answers, one after the other, the last one from then on;
    // none: 404.
    void set_signatures(const std::vector<std::string>& signatures) {
        std::vector<SignatureAnswer> answers;
        for (const auto& signature : signatures) answers.push_back({200, signature});
        set_signature_answers(std::move(answers));
    }
    void set_signature_answers(std::vector<SignatureAnswer> answers) {
        std::lock_guard lock(mutex_);
        signatures_ = std::move(answers);
    }
    // The Content-Type of the manifest's answers ("application/json" until changed).
    void set_manifest_type(std::string type) {
        std::lock_guard lock(mutex_);
        manifest_type_ = std::move(type);
    }
    // The Cache-Control header of each request for the manifest or its signature, in order.
    std::vector<std::string> cache_control() {
        std::lock_guard lock(mutex_);
        return cache_control_;
    }
    // Points site() where nothing listens any more, keeping this site's CA: the site as a player
    // without a network meets it. use_as_site() brings it back.
    void go_offline() { set_site({unreachable_address(""), server.ca_file()}); }
    // Every request for a file below /files/.
    int all_file_requests() {
        std::lock_guard lock(mutex_);
        int total = 0;
        for (const auto& [name, count] : file_requests_) total += count;
        return total;
    }
    // Each answer for /files/<name> waits `delay` before its first byte.
    void delay(const std::string& name, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delays_[name] = delay;
    }
    // Answers for /files/<name> (whole, not ranges) go out at `bytes_per_second`.
    void cap_rate(const std::string& name, std::uint64_t bytes_per_second) {
        std::lock_guard lock(mutex_);
        rates_[name] = std::make_shared<std::atomic<std::uint64_t>>(bytes_per_second);
    }
    // The next `answers` answers for /files/<name> stop half-way through the body and drop the connection.
    void cut_next(const std::string& name, int answers = 1) {
        std::lock_guard lock(mutex_);
        cuts_[name] = answers;
    }
    // Answers for /files/<name> send the whole file with status 200, also when asked for a range.
    void ignore_ranges(const std::string& name) {
        std::lock_guard lock(mutex_);
        ignore_ranges_.insert(name);
    }
    // Answers to range requests for /files/<name> carry other bytes than the file's.
    void corrupt_ranges(const std::string& name) {
        std::lock_guard lock(mutex_);
        corrupt_ranges_.insert(name);
    }
    // The body bytes sent for /files/<name> so far.
    std::size_t bytes_sent(const std::string& name) {
        std::lock_guard lock(mutex_);
        return bytes_sent_[name];
    }
    // The requests for /files/<name> that asked for the whole file.
    int whole_requests(const std::string& name) {
        std::lock_guard lock(mutex_);
        return whole_requests_[name];
    }
    int manifest_requests() {
        std::lock_guard lock(mutex_);
        return manifest_requests_;
    }
    int file_requests(const std::string& name) {
        std::lock_guard lock(mutex_);
        return file_requests_[name];
    }

    TempLocations where;
    HttpsServer server;
};

}  // namespace kestrune::test
