// Every request of the launcher names it, also after a redirect and when a body is streamed, so a
// studio can tell launcher traffic apart in its server's log.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <vector>

#include "build_settings.h"
#include "support/https_server.h"
#include "transfer/http_client.h"

namespace kestrune {
namespace {

TEST(UserAgent, EveryRequestNamesTheLauncherItsVersionAndPlatform) {
    test::HttpsServer server;
    std::mutex mutex;
    std::vector<std::string> seen;  // "path agent" for each request the server received
    server.routes().set_logger([&](const httplib::Request& req, const httplib::Response&) {
        std::lock_guard lock(mutex);
        seen.push_back(req.path + " " + req.get_header_value("User-Agent"));
    });
    server.routes().Get("/manifest", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.add_redirect("/moved", "/manifest");
    server.start();
    server.use_as_site();

    http_get(server.url("/moved"));
    http_get_streamed(
        server.url("/manifest"), {}, [](long) {}, [](const char*, std::size_t) {});

    const std::string agent = build::USER_AGENT;
    EXPECT_TRUE(std::regex_match(agent, std::regex(R"(KestruneLauncher/\d+\.\d+\.\d+ \((Linux|Windows)\))"))) << agent;
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"/moved " + agent, "/manifest " + agent, "/manifest " + agent}));
}

}  // namespace
}  // namespace kestrune
