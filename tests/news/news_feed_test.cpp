// The news request against a real HTTPS server on loopback: what counts as a list, and the
// default news card for everything else.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "news/core/news_feed.h"
#include "support/https_server.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
// Each test makes a loopback HTTPS server the current site and then calls load_news, which gets
// only a language and a time-out, so the server's address reaches it through shared site state.
// What comes back is compared with the served JSON or with a one-element array holding
// default_news_card. A server must therefore be installed as the site before load_news runs, and
// the last test, which sets the site by hand, puts the former one back.
constexpr const char* kNewsPath = "/api/get_message_launcher.php";

struct Reply {
    int status;
    std::string body;
    // Rows that give only status and body are sent as JSON; the HTML row names its own type.
    std::string type = "application/json";
};

// Serves one reply on the news path and records the language asked for.
struct NewsServer {
    explicit NewsServer(const Reply& reply) {
        // The reply is captured by value because callers pass temporaries that are gone before the
        // request arrives. Capturing this means the object must not be copied or moved once built.
        server.routes().Get(kNewsPath, [this, reply](const httplib::Request& request, httplib::Response& response) {
            // A missing parameter reads as an empty string, so a request without lang fails the
            // tests' language check.
            language = request.get_param_value("lang");
            response.status = reply.status;
            response.set_content(reply.body, reply.type);
        });
        server.start();
        server.use_as_site();
    }
    test::HttpsServer server;
    std::string language;
};

std::string many_cards(int count) {
    Json cards = Json::array();
    // The double braces make an object with one member, not a two-element array: the first element
    // is {"title": "Card 0"}.
    for (int i = 0; i < count; ++i) cards.push_back({{"title", "Card " + std::to_string(i)}});
    return cards.dump();
}

TEST(NewsFeed, AListIsTakenWholeAndInOrder) {
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"two cards", R"([{"title": "B", "z": 1, "a": 2}, {"title": "A"}])"},
        {"elements that are not cards", R"([1, null, "x", [2], {"title": "ok"}])"},
        {"a thousand cards", many_cards(1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewsServer news({200, c.body});
        const Json cards = load_news("en", 2s);
        // Comparing text makes order count: a type that sorts its members would write a, title, z
        // where the first case has title, z, a.
        EXPECT_EQ(cards.dump(), Json::parse(c.body).dump());  // member order kept too
        EXPECT_EQ(news.language, "en");
    }
}

// The status 500 row carries a valid list, so the status alone must rule it out, while "[]" is
// refused despite its status 200.
TEST(NewsFeed, EverythingElseGivesTheDefaultCard) {
    struct Case {
        const char* name;
        Reply reply;
    } cases[] = {
        {"empty array", {200, "[]"}},
        {"object", {200, R"({"title": "not a list"})"}},
        {"string", {200, R"("news")"}},
        {"number", {200, "42"}},
        {"HTML page with 200", {200, "<!doctype html><html><body>News</body></html>", "text/html"}},
        {"status 500 with a list", {500, R"([{"title": "x"}])"}},
        {"status 404", {404, "[]"}},
        {"empty body", {200, ""}},
        {"truncated JSON", {200, R"([{"title": "x")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewsServer news(c.reply);
        EXPECT_EQ(load_news("fr", 2s), Json::array({default_news_card("fr")}));
        // Shows that the request reached the server, so the default card came from judging the
        // reply and not from a failed connection.
        EXPECT_EQ(news.language, "fr");
    }
}

TEST(NewsFeed, NothingWithinTheTimeoutGivesTheDefaultCard) {
    test::HttpsServer server;
    server.add_stall_before_response(kNewsPath, 10s);
    server.start();
    server.use_as_site();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(load_news("en", 300ms), Json::array({default_news_card("en")}));
    // The bound sits between the 300 ms time-out and the 10 s stall, with slack for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // the time-out cut the wait, not the server
}

TEST(NewsFeed, NoServerGivesTheDefaultCard) {
    std::string address;
    {
        // Leaving this block destroys the server, so the address saved from it has nothing
        // listening behind it.
        test::HttpsServer gone;
        gone.start();
        address = gone.url("");
    }
    const Site previous = site();
    set_site({address, previous.ca_file});
    EXPECT_EQ(load_news("en", 1s), Json::array({default_news_card("en")}));
    // The check above is an EXPECT, so a mismatch still gets here and later tests find the former
    // site.
    set_site(previous);
}

}  // namespace
}  // namespace kestrune
