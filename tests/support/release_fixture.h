// A release published by a real HTTPS server on loopback, and a fresh set of launcher folders,
// for tests of the status check and the install run.
#pragma once

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/settings.h"
#include "support/https_server.h"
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

// Serves /launcher/version.json (set_manifest) and /files/<name> (publish); counts requests.
class ReleaseSite {
    // Declared before the server so that they outlive it: its handlers use them until it has stopped.
    std::mutex mutex_;
    nlohmann::ordered_json manifest_ = nlohmann::ordered_json::object();
    std::map<std::string, std::string> files_;
    std::map<std::string, int> file_requests_;
    int manifest_requests_ = 0;

public:
    ReleaseSite() {
        server.routes().Get("/launcher/version.json", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++manifest_requests_;
            res.set_content(manifest_.dump(), "application/json");
        });
        server.routes().Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            const auto found = files_.find(req.matches[1].str());
            ++file_requests_[req.matches[1].str()];
            if (found == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second, "application/octet-stream");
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
