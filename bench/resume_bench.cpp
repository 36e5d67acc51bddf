// A 1 GiB download cut at half, as when the player closes the launcher, and run again: the bytes
// the loopback HTTPS server sends the second run (it serves ranges with ETag and If-Range, as
// nginx does), against the bytes the first run had not kept. Once for a file of a file-by-file
// release (ParallelDownloads) and once for a release's archive (download_resumable); the closing
// figure is the larger.
//     bench_resume WORK_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/https_server.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "transfer/parallel_downloads.h"
#include "transfer/resumable_download.h"
#include "transfer/resume_record.h"

namespace {

namespace fs = std::filesystem;
using kestrune::HttpOptions;

using Fetch = std::function<bool(const std::string& url, const fs::path& destination, const std::string& sha256,
                                 const HttpOptions& options)>;

// The second run's bytes over the bytes missing after the first.
double resumed_share(const char* name, const Fetch& fetch, kestrune::test::HttpsServer& server,
                     kestrune::test::ServedFile& file, const std::string& sha256, std::uint64_t size,
                     const fs::path& destination) {
    fs::remove(destination);
    kestrune::forget_partial_download(destination);
    HttpOptions first_run = kestrune::download_http_options();
    first_run.drop_retries.tries = 0;  // the launcher is gone: nothing goes on in the same run
    file.set_faults({.cut_after = size / 2, .cuts = 1});
    try {
        fetch(server.url("/game.pak"), destination, sha256, first_run);
    } catch (const kestrune::HttpError&) {
    }
    const std::uint64_t kept = fs::file_size(kestrune::temporary_download_path(destination));
    file.set_faults({});
    file.clear_counts();
    if (!fetch(server.url("/game.pak"), destination, sha256, kestrune::download_http_options()))
        throw std::runtime_error(std::string(name) + ": the resumed file does not match its digest");
    const double share = static_cast<double>(file.bytes_sent()) / static_cast<double>(size - kept);
    std::printf("%s: %llu of %llu bytes kept, the next run fetched %llu for the %llu missing (%.4f x)\n", name,
                static_cast<unsigned long long>(kept), static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(file.bytes_sent()), static_cast<unsigned long long>(size - kept),
                share);
    return share;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_DIR\n", argv[0]);
        return 2;
    }
    try {
        const fs::path work = argv[1];
        constexpr std::uint64_t size = 1ull << 30;
        const std::string body = kestrune::test::random_bytes(size, 20270105);
        const std::string sha256 = kestrune::test::sha256_hex(body);
        kestrune::test::HttpsServer server;
        const auto file = server.add_served_file("/game.pak", body);
        server.start();
        server.use_as_site();

        const Fetch whole_file = [](const std::string& url, const fs::path& destination, const std::string& digest,
                                    const HttpOptions& options) {
            kestrune::ParallelDownloads downloads(kestrune::ParallelDownloads::default_connections, options);
            downloads.add(0, {url, destination, digest});
            return downloads.wait(0);
        };
        const Fetch archive = [](const std::string& url, const fs::path& destination, const std::string& digest,
                                 const HttpOptions& options) {
            return kestrune::download_resumable(url, destination, digest, options);
        };
        const double file_share =
            resumed_share("file of a release", whole_file, server, *file, sha256, size, work / "game" / "game.pak");
        const double archive_share =
            resumed_share("archive", archive, server, *file, sha256, size, work / "_downloads" / "game.pak");
        std::printf("resume: %.2f x the missing half (goal <= 1.02)\n", std::max(file_share, archive_share));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "resume: %s\n", error.what());
        return 1;
    }
}
