// The HTTPS client against a real server on loopback: schemes, redirects, certificates, time-outs,
// content encodings and character sets.
#include "transfer/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/https_server.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::ServerKind;
using ::testing::HasSubstr;

// The handler runs after this function has returned, so `[=]` is essential: it copies the strings
// behind the reference parameters, where a capture by reference would be left dangling.
void reply(httplib::Server& routes, const std::string& path, const std::string& body,
           const std::string& type = "text/plain", int status = 200) {
    routes.Get(path, [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type);
    });
}

// Only `HttpError` is turned into text; an exception of another type escapes and fails the test.
// The text for success contains none of the fragments the tests look for, so a request that
// wrongly succeeds cannot pass as an error.
std::string error_of(const std::string& url, const HttpOptions& options = {}) {
    try {
        http_get(url, {}, options);
    } catch (const HttpError& error) {
        return error.what();
    }
    return "no error";
}

class HttpClientTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each one gets its own server. The routes
    // are all registered before the server starts to answer.
    void SetUp() override {
        reply(server.routes(), "/hello", "hello", "text/plain; charset=utf-8");
        reply(server.routes(), "/404", "missing", "text/plain", 404);
        reply(server.routes(), "/500", "broken", "text/plain", 500);
        server.routes().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("q") + "|" + req.get_param_value("lang"), "text/plain");
        });
        server.add_gzip("/gzip", std::string(5000, 'z'), "application/octet-stream");
        server.add_redirect_chain("/chain", 3, "/hello");
        // The end of this chain is its own start, so no answer ever comes and only the client can
        // end it.
        server.add_redirect_chain("/loop", 2, "/loop");
        // On Linux this file exists, so a client that followed the redirect would succeed and
        // `error_of` would return "no error".
        server.add_redirect("/to-file", "file:///etc/passwd");
        server.add_redirect("/to-ftp", "ftp://127.0.0.1/x");
        server.add_cut_off("/cut", std::string(100000, 'c'), 40000);
        server.add_stall_before_response("/silent", 5s);
        server.add_stall_mid_body("/stall", 5s);
        server.start();
        server.use_as_site();
    }

    HttpsServer server;
};

TEST_F(HttpClientTest, ReturnsStatusBodyAndContentType) {
    const HttpResponse response = http_get(server.url("/hello"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
}

TEST_F(HttpClientTest, PercentEncodesQueryParameters) {
    // If the `&` were sent unencoded, the server would end `q` at "a b" and read a separate
    // parameter `c`, and the echo would be "a b|fr". The last letter of the value covers
    // characters outside ASCII.
    EXPECT_EQ(http_get(server.url("/echo"), {{"q", "a b&c=d/é"}, {"lang", "fr"}}).body, "a b&c=d/é|fr");
}

TEST_F(HttpClientTest, StatusOf400OrMoreIsAnErrorNamingStatusAndAddress) {
    for (const std::string code : {"404", "500"})
        EXPECT_EQ(error_of(server.url("/" + code)), "HTTP error " + code + " for " + server.url("/" + code));
}

TEST_F(HttpClientTest, UndoesGzipItAskedFor) { EXPECT_EQ(http_get(server.url("/gzip")).body, std::string(5000, 'z')); }

TEST_F(HttpClientTest, FollowsRedirectChains) { EXPECT_EQ(http_get(server.url("/chain")).body, "hello"); }

TEST_F(HttpClientTest, EndsRedirectLoops) { EXPECT_THAT(error_of(server.url("/loop")), HasSubstr("redirect")); }

TEST_F(HttpClientTest, RefusesSchemesOtherThanHttpAndHttps) {
    // The forbidden schemes are tried both as the target of a redirect and as the address itself.
    // For a redirect, the error has to name the address that was asked for.
    for (const std::string& url : {server.url("/to-file"), server.url("/to-ftp"), std::string("file:///etc/passwd"),
                                  std::string("ftp://127.0.0.1/x")}) {
        SCOPED_TRACE(url);
        EXPECT_THAT(error_of(url), HasSubstr(url));
        EXPECT_THAT(error_of(url), HasSubstr("failed"));
    }
}

TEST_F(HttpClientTest, BodyCutOffHalfWayIsAnError) {
    // Only 40000 of the 100000 bytes arrive. Without an error, the caller would take the shortened
    // body for a whole one.
    EXPECT_THAT(error_of(server.url("/cut")), HasSubstr(server.url("/cut")));
}

TEST_F(HttpClientTest, WaitForDataLongerThanTheTimeOutIsAnError) {
    const HttpOptions quick{1s, 300ms};
    // The time-out has to cover both waits: the one before the response starts and the one between
    // two parts of its body.
    for (const std::string path : {"/silent", "/stall"}) {
        SCOPED_TRACE(path);
        // The server would only give up after 5 s, and with a different error.
        EXPECT_EQ(error_of(server.url(path), quick), "No data from " + server.url(path) + " for 300 ms");
    }
}

TEST_F(HttpClientTest, StreamsChunksAfterTheStatusAndNeverFor400OrMore) {
    // Both callbacks write to one list, so the comparison also checks their order: the status
    // first, then the data.
    std::vector<std::string> events;
    const auto on_headers = [&](long status) { events.push_back("status " + std::to_string(status)); };
    const auto sink = [&](const char* data, std::size_t size) { events.emplace_back(data, size); };
    http_get_streamed(server.url("/hello"), {}, on_headers, sink);
    EXPECT_EQ(events, (std::vector<std::string>{"status 200", "hello"}));

    // Emptied so that the check below sees only the second request. Neither callback may run for
    // it, so the text of an error page never reaches a sink as if it were the file.
    events.clear();
    EXPECT_THROW(http_get_streamed(server.url("/404"), {}, on_headers, sink), HttpError);
    EXPECT_TRUE(events.empty());
}

TEST_F(HttpClientTest, ErrorThrownByTheSinkAbortsAndPropagates) {
    const auto sink = [](const char*, std::size_t) { throw std::runtime_error("disk full"); };
    // The inner handler checks the message and throws again, so that the outer macro can check the
    // type. Without the second throw, the macro would report that nothing was raised.
    EXPECT_THROW(
        {
            try {
                http_get_streamed(server.url("/hello"), {}, [](long) {}, sink);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "disk full");
                throw;
            }
        },
        std::runtime_error);
}

TEST(HttpClientCertificates, RefusesServersTheTestCaDoesNotVouchFor) {
    const std::vector<std::pair<ServerKind, std::string>> cases{{ServerKind::self_signed, "self-signed"},
                                                                {ServerKind::wrong_host, "wrong host"},
                                                                {ServerKind::expired, "expired"}};
    for (const auto& [kind, name] : cases) {
        SCOPED_TRACE(name);
        HttpsServer server(kind);
        reply(server.routes(), "/x", "secret");
        server.start();
        // Even with the test site in use, each of these servers is refused, so the cause is its
        // own certificate and not a missing setting.
        server.use_as_site();
        EXPECT_THAT(error_of(server.url("/x")), HasSubstr("failed"));
    }
}

TEST(HttpClientCertificates, SystemStoreDoesNotTrustTheTestCa) {
    HttpsServer server;
    reply(server.routes(), "/x", "secret");
    server.start();
    set_site({server.url(""), ""});
    EXPECT_THAT(error_of(server.url("/x")), HasSubstr("failed"));
    // The server and the address stay the same and only the site changes. The success that follows
    // shows that the earlier failure came from what the client trusted and not from a broken
    // server.
    server.use_as_site();
    EXPECT_EQ(http_get(server.url("/x")).body, "secret");
}

TEST(HttpClientPlain, SpeaksPlainHttpWhenTheAddressSaysSo) {
    HttpsServer server(ServerKind::plain_http);
    reply(server.routes(), "/x", "plain");
    server.start();
    EXPECT_EQ(http_get(server.url("/x")).body, "plain");
}

TEST(BodyAsUtf8, ConvertsFromTheCharsetTheContentTypeNames) {
    // In Latin-1 the last letter is the single byte E9. UTF-8 spreads its bits 11 101001 over two
    // bytes, 110 00011 and 10 101001, which are C3 A9.
    const std::string cafe_utf8 = "caf\xc3\xa9";
    struct Case {
        std::string content_type, body, expected;
    };
    // The UTF-16 bodies give their length because most contain zero bytes, or could: a string
    // built from the bare literal ends at the first one. The last expected value is split into
    // three literals because "a" is a hexadecimal digit, and written straight after \xbd it would
    // be read as part of that escape.
    const std::vector<Case> cases{
        {"application/json", cafe_utf8, cafe_utf8},
        {"application/json; charset=UTF-8", cafe_utf8, cafe_utf8},
        {"text/html; charset=ISO-8859-1", "caf\xe9", cafe_utf8},
        {"text/html; charset=\"latin1\"", "caf\xe9", cafe_utf8},
        {"text/plain;charset=utf-16le", std::string("c\0a\0f\0\xe9\0", 8), cafe_utf8},
        {"text/plain; charset=us-ascii", "cafe", "cafe"},
        // Latin-1's upper half is two bytes in UTF-8, its last character included.
        {"text/plain; charset=iso_8859-1", "\x80\xa0\xff", "\xc2\x80\xc2\xa0\xc3\xbf"},
        // Three- and four-byte characters; a byte order mark decides and goes; big-endian without one.
        {"text/plain; charset=utf-16be", std::string("\x65\xe5\xd8\x3d\xde\x00", 6), "\xe6\x97\xa5\xf0\x9f\x98\x80"},
        {"text/plain; charset=utf-16", std::string("\xff\xfe\xe5\x65", 4), "\xe6\x97\xa5"},
        {"text/plain; charset=utf-16", std::string("\x65\xe5", 2), "\xe6\x97\xa5"},
        // A lone surrogate and an odd last byte show as U+FFFD.
        {"text/plain; charset=utf-16le", std::string("\x3d\xd8\x61\x00\x62", 5),
         "\xef\xbf\xbd"
         "a"
         "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content_type);
        // In the last case the unit D83D needs a second surrogate but is followed by 0061, so it
        // is replaced and "a" is kept. The single byte 62 left over cannot form a unit and is
        // replaced as well.
        EXPECT_EQ(body_as_utf8({200, c.body, c.content_type}), c.expected);
    }
    // An unknown character set raises; the bytes are not passed on as if they were UTF-8.
    EXPECT_THROW(body_as_utf8({200, "x", "text/plain; charset=x-unknown"}), HttpError);
}

TEST(BodyAsUtf8, UsesTheServersContentTypeHeader) {
    HttpsServer server;
    // Here the character set travels through a real response header into `HttpResponse`, where the
    // test above fills in the content type by hand. The three bytes become five.
    reply(server.routes(), "/latin", "\xc9t\xe9", "text/plain; charset=iso-8859-1");
    server.start();
    server.use_as_site();
    EXPECT_EQ(body_as_utf8(http_get(server.url("/latin"))), "\xc3\x89t\xc3\xa9");
}

}  // namespace
}  // namespace kestrune
