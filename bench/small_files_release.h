// A file-by-file release of 1,000 files of 16 KiB served over HTTPS from loopback, for the
// install-small-files and install-latency benchmarks: the files, the server (keep-alive, as a web
// site), the manifest, the curl command lines that fetch the same addresses, and a side that runs
// install_or_update into a fresh game folder.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check_and_install_timing.h"
#include "platform/paths.h"
#include "foundation/settings.h"
#include "support/https_server.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "update/install_run.h"

namespace kestrune::bench {

class SmallFilesRelease {
public:
    static constexpr int file_count = 1000;
    static constexpr std::size_t file_size = 16 * 1024;

    // `latency`: each response waits that long before its first byte, as over a real link.
    explicit SmallFilesRelease(std::chrono::milliseconds latency = {}) : files_(random_files()) {
        // The test server closes every connection after one request so tests can stop it at once;
        // a web site keeps them open, and both sides here are meant to reuse theirs. Without
        // TCP_NODELAY, httplib's separate header and body writes meet the client's delayed ACK and
        // every response waits 40 ms, which would measure the server rather than either client.
        server_.routes().set_keep_alive_max_count(100 * file_count);
        server_.routes().set_keep_alive_timeout(2);
        server_.routes().set_tcp_nodelay(true);
        server_.routes().Get(R"(/files/(.+))", [this, latency](const httplib::Request& req, httplib::Response& res) {
            if (latency.count() > 0) std::this_thread::sleep_for(latency);
            const auto found = files_.find(req.matches[1].str());
            if (found == files_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second, "application/octet-stream");
        });
        server_.start();
        server_.use_as_site();

        auto entries = nlohmann::ordered_json::array();
        for (const auto& [name, content] : files_)
            entries.push_back(
                {{"path", name}, {"url", server_.url("/files/" + name)}, {"sha256", test::sha256_hex(content)}});
        manifest_ = std::make_shared<const nlohmann::ordered_json>(
            nlohmann::ordered_json{{"version", "1.0"}, {"launch", files_.begin()->first}, {"files", entries}});
    }

    // curl fetching every address into `folder` (`extra` goes before the addresses), one process.
    Side curl_side(const std::string& name, const std::filesystem::path& folder,
                   const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> curl = {"curl", "-s", "--cacert", server_.ca_file()};
        curl.insert(curl.end(), extra.begin(), extra.end());
        for (const auto& [file, content] : files_) {
            curl.push_back("-o");
            curl.push_back(path_to_utf8(folder / file));
            curl.push_back(server_.url("/files/" + file));
        }
        return {name,
                [folder] {
                    std::filesystem::remove_all(folder);
                    std::filesystem::create_directories(folder);
                },
                [curl] { run_quietly(curl); }, [this, folder] { expect_files(folder); }};
    }

    // install_or_update on a worker thread, from fresh launcher folders: an empty game folder, no
    // version record. The manifest is known from the status check, so only the files are fetched.
    Side install_side() {
        return {"install_or_update",
                [this] {
                    where_.reset();
                    where_ = std::make_unique<test::TempLocations>();
                    panel_ = std::make_unique<test::RecordingReporter>();
                    state_ = std::make_unique<LauncherState>("en");
                    state_->set_remote_data(manifest_);
                },
                [this] { on_worker_thread([&] { install_or_update(*state_, *panel_, {}); }); },
                [this] {
                    if (!panel_->only("error:").empty() || !state_->is_installed())
                        throw std::runtime_error("the install run failed: " + panel_->last("error:"));
                    expect_files(get_game_dir());
                }};
    }

private:
    static std::map<std::string, std::string> random_files() {
        std::mt19937_64 random(20261216);
        std::map<std::string, std::string> files;
        for (int index = 0; index < file_count; ++index) {
            std::string content(file_size, '\0');
            for (char& byte : content) byte = static_cast<char>(random());
            char name[32];
            std::snprintf(name, sizeof name, "file%04d.bin", index);
            files.emplace(name, std::move(content));
        }
        return files;
    }

    // Throws unless `folder` holds every file with its content.
    void expect_files(const std::filesystem::path& folder) const {
        for (const auto& [name, content] : files_)
            if (test::read_file(folder / name) != content)
                throw std::runtime_error("wrong content in " + path_to_utf8(folder / name));
    }

    const std::map<std::string, std::string> files_;
    test::HttpsServer server_;
    std::shared_ptr<const nlohmann::ordered_json> manifest_;
    std::unique_ptr<test::TempLocations> where_;
    std::unique_ptr<test::RecordingReporter> panel_;
    std::unique_ptr<LauncherState> state_;
};

}  // namespace kestrune::bench
