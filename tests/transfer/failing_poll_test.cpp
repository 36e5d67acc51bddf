// A wait for the network that itself fails ends the request with an error at once; it never turns
// the wait loop into a busy loop that lasts until the read time-out. The failure is a real one: once
// the server holds the request, the process's soft limit of open files drops to 1, below the number
// of descriptors curl polls (the connection and its wake-up pair), so Linux's poll(2) answers EINVAL
// from then on. Each case runs in a child process of its own, so the limit never reaches the
// other tests.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/https_server.h"
#include "support/temp_dir.h"
#include "transfer/curl_library.h"
#include "transfer/http_client.h"
#include "transfer/parallel_downloads.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough that a loop spinning until it ends is told apart from one that stops at the failure.
constexpr auto read_timeout = 20s;

// One request to `url`; `folder` is there for what it writes.
using Request =
    std::function<void(const std::string& url, const HttpOptions& options, const std::filesystem::path& folder)>;

// Runs in the child: serves one request that is held without an answer, lowers the limit as soon as
// the server has it, and exits 0 only when `request` fails with curl's poll error within a quarter
// of the read time-out. What it saw goes to standard error, which the parent shows on failure.
[[noreturn]] void request_through_failing_poll(const Request& request) {
    rlimit usual{};
    getrlimit(RLIMIT_NOFILE, &usual);
    test::HttpsServer server;
    server.routes().Get("/held", [usual](const httplib::Request&, httplib::Response&) {
        // Connected, encrypted and sent: the client needs no new descriptor, only its poll.
        rlimit lowered = usual;
        lowered.rlim_cur = 1;
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) std::perror("setrlimit");
        std::this_thread::sleep_for(2 * read_timeout);  // the child exits long before
    });
    server.start();
    server.use_as_site();
    const std::string url = server.url("/held");
    const std::string poll_error = curl_library().multi_strerror(CURLM_UNRECOVERABLE_POLL);

    HttpOptions options;
    options.read_timeout = read_timeout;
    std::string error = "no error";
    std::chrono::milliseconds took{};
    {
        const test::TempDir folder;
        const auto started = Clock::now();
        try {
            request(url, options, folder.path());
        } catch (const std::exception& caught) {
            error = caught.what();
        }
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        setrlimit(RLIMIT_NOFILE, &usual);  // so the folder can be removed
    }
    const bool named = error == "Request to " + url + " failed: " + poll_error;
    const bool soon = took < read_timeout / 4;
    std::fprintf(stderr, "ended after %lld ms with: %s\n", static_cast<long long>(took.count()), error.c_str());
    std::fflush(stderr);
    std::_Exit(named && soon ? 0 : 1);  // no clean-up: the server's handler still holds the request
}

TEST(FailingPoll, EndsTheRequestWithCurlsErrorInsteadOfSpinning) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens descriptors of its own to check memory (UndefinedBehaviorSanitizer's
    // type check opens a pipe), which the lowered limit refuses: it then reports sound objects as invalid.
    GTEST_SKIP() << "the lowered limit of open files leaves the sanitizers' runtime unable to check memory";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh, without our threads
    const struct {
        const char* name;
        Request request;
    } cases[] = {
        {"http_get", [](const std::string& url, const HttpOptions& options,
                        const std::filesystem::path&) { http_get(url, {}, options); }},
        {"http_get_streamed",
         [](const std::string& url, const HttpOptions& options, const std::filesystem::path&) {
             http_get_streamed(
                 url, options, [](long) {}, [](const char*, std::size_t) {});
         }},
        {"ParallelDownloads",
         [](const std::string& url, const HttpOptions& options, const std::filesystem::path& folder) {
             ParallelDownloads downloads(ParallelDownloads::default_connections, options);
             downloads.add(0, {url, folder / "file", std::string(64, '0')});
             downloads.wait(0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(request_through_failing_poll(c.request), testing::ExitedWithCode(0), "ended after");
    }
}

}  // namespace
}  // namespace kestrune
