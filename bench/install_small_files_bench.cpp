// The install run of a file-by-file release of 1,000 files of 16 KiB into an empty game folder,
// against one curl process fetching the same 1,000 addresses from the same loopback HTTPS server
// (all addresses on one command line, so curl keeps its connection).
//
//     bench_install_small_files [ROUNDS]
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check_and_install_timing.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "support/https_server.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "update/install_run.h"

namespace {

constexpr int file_count = 1000;
constexpr std::size_t file_size = 16 * 1024;

std::map<std::string, std::string> random_files() {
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
void expect_files(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, content] : files)
        if (kestrune::test::read_file(folder / name) != content)
            throw std::runtime_error("wrong content in " + kestrune::path_to_utf8(folder / name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: bench_install_small_files [ROUNDS]\n";
        return 2;
    }
    try {
        const int rounds = argc == 2 ? std::atoi(argv[1]) : 5;
        const auto files = random_files();

        kestrune::test::HttpsServer server;
        // The test server closes every connection after one request so tests can stop it at once;
        // a web site keeps them open, and both sides here are meant to reuse theirs. Without
        // TCP_NODELAY, httplib's separate header and body writes meet the client's delayed ACK and
        // every response waits 40 ms, which would measure the server rather than either client.
        server.routes().set_keep_alive_max_count(100 * file_count);
        server.routes().set_keep_alive_timeout(2);
        server.routes().set_tcp_nodelay(true);
        server.routes().Get(R"(/files/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
            const auto found = files.find(req.matches[1].str());
            if (found == files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second, "application/octet-stream");
        });
        server.start();
        server.use_as_site();

        auto entries = nlohmann::ordered_json::array();
        for (const auto& [name, content] : files)
            entries.push_back({{"path", name}, {"url", server.url("/files/" + name)}, {"sha256", kestrune::test::sha256_hex(content)}});
        const auto manifest = std::make_shared<const nlohmann::ordered_json>(
            nlohmann::ordered_json{{"version", "1.0"}, {"launch", files.begin()->first}, {"files", entries}});

        kestrune::test::TempDir scratch;
        const auto curl_folder = scratch / "curl";
        std::vector<std::string> curl = {"curl", "-s", "--cacert", server.ca_file()};
        for (const auto& [name, content] : files) {
            curl.push_back("-o");
            curl.push_back(kestrune::path_to_utf8(curl_folder / name));
            curl.push_back(server.url("/files/" + name));
        }

        std::unique_ptr<kestrune::test::TempLocations> where;
        std::unique_ptr<kestrune::test::RecordingReporter> panel;
        std::unique_ptr<kestrune::LauncherState> state;
        kestrune::bench::compare_rounds(
            "install-small-files", 1.5, rounds,
            {"curl",
             [&] {
                 std::filesystem::remove_all(curl_folder);
                 std::filesystem::create_directories(curl_folder);
             },
             [&] { kestrune::bench::run_quietly(curl); }, [&] { expect_files(curl_folder, files); }},
            {"install_or_update",
             [&] {
                 // Fresh launcher folders: an empty game folder, no version record. The manifest is
                 // known from the status check, so both sides fetch the same 1,000 addresses.
                 where.reset();
                 where = std::make_unique<kestrune::test::TempLocations>();
                 panel = std::make_unique<kestrune::test::RecordingReporter>();
                 state = std::make_unique<kestrune::LauncherState>("en");
                 state->set_remote_data(manifest);
             },
             [&] {
                 kestrune::bench::on_worker_thread([&] { kestrune::install_or_update(*state, *panel, {}); });
             },
             [&] {
                 if (!panel->only("error:").empty() || !state->is_installed())
                     throw std::runtime_error("the install run failed: " + panel->last("error:"));
                 expect_files(kestrune::get_game_dir(), files);
             }});
    } catch (const std::exception& error) {
        std::cerr << "install-small-files: " << error.what() << "\n";
        return 1;
    }
}
