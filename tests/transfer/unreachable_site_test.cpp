// Which failures mean that the site could not be reached at all (the launcher then offers an
// installed game without an error box) and which mean that it answered, but wrongly.
#include <gtest/gtest.h>

#include "support/https_server.h"
#include "support/resetting_listener.h"
#include "transfer/http_client.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// "unreachable", "answered wrongly", or "no error"; with the error's text after a colon.
std::string failure_kind(const std::string& url) {
    try {
        http_get(url, {}, HttpOptions{2s, 500ms});
    } catch (const SiteUnreachable& error) {
        return std::string("unreachable: ") + error.what();
    } catch (const HttpError& error) {
        return std::string("answered wrongly: ") + error.what();
    }
    return "no error";
}

TEST(UnreachableSite, IsToldFromASiteThatAnswersWrongly) {
    test::HttpsServer site;
    site.routes().Get("/500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    site.add_stall_before_response("/silent", 5s);
    site.start();
    site.use_as_site();
    const std::string refused = test::unreachable_address("/launcher/version.json");
    test::ResettingListener resetting;
    test::HttpsServer untrusted(test::ServerKind::self_signed);
    untrusted.start();

    const struct {
        const char* name;
        std::string url;
        const char* kind;
    } cases[] = {
        {"connection refused", refused, "unreachable"},
        {"name not resolved", "https://kestrune-launcher-test.invalid/launcher/version.json", "unreachable"},
        {"reset during the handshake", resetting.url("/launcher/version.json"), "unreachable"},
        {"no answer within the time-out", site.url("/silent"), "unreachable"},
        {"status 500", site.url("/500"), "answered wrongly"},
        {"a certificate nobody vouches for", untrusted.url("/x"), "answered wrongly"},
    };
    for (const auto& c : cases) {
        const std::string kind = failure_kind(c.url);
        EXPECT_EQ(kind.substr(0, kind.find(':')), c.kind) << c.name << ": " << kind;
    }
}

}  // namespace
}  // namespace kestrune
