// Every download of the launcher (manifest, game files, news, news pictures) refuses a server whose
// certificate the trusted CA does not vouch for, or vouches for under another name, or no longer,
// and never lets an https address lead it to plain http.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <atomic>

#include "news/core/news_feed.h"
#include "news/core/promo_images.h"
#include "news/core/promo_picture.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "transfer/download.h"
#include "update/manifest.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using test::ServerKind;
using Json = nlohmann::ordered_json;

// Encodes a solid 40 by 20 picture as PNG in memory. The buffer writes straight into bytes, and
// the result becomes a std::string for the route's set_content.
std::string png_bytes() {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(qRgb(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A site serving a manifest, a game file, the news and a picture, under the certificate of `kind`,
// trusted through the test CA as the launcher's own site would be.
struct Site {
    // Routes go in before the server runs. use_as_site() comes last, because the address it
    // installs contains the port that start() binds.
    explicit Site(ServerKind kind) : server(kind) {
        auto& routes = server.routes();
        routes.Get("/launcher/version.json", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"version": "1.0.0", "files": []})", "application/json");
        });
        routes.Get("/files/Kestrune.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("game", "application/octet-stream");
        });
        routes.Get("/api/get_message_launcher.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"([{"title": "Served news"}])", "application/json");
        });
        routes.Get("/news/a.png", [picture = png_bytes()](const httplib::Request&, httplib::Response& response) {
            response.set_content(picture, "image/png");
        });
        server.start();
        server.use_as_site();
    }
    // Its destructor stops the server and puts the previous site() back, so each pass of the loop
    // below starts from the original site.
    test::HttpsServer server;
};

TEST(UntrustedServer, EveryDownloadRefusesACertificateTheCaDoesNotVouchFor) {
    // The trusted row is the control: the same requests succeed there, so a failure in the other
    // rows comes from the certificate and not from a broken route.
    const struct Case {
        const char* name;
        ServerKind kind;
        bool accepted;
    } cases[] = {
        {"trusted (the fixture serves)", ServerKind::trusted, true},
        {"self-signed", ServerKind::self_signed, false},
        {"wrong host", ServerKind::wrong_host, false},
        {"expired", ServerKind::expired, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site(c.kind);
        const HttpOptions quick{2s, 2s};

        if (c.accepted) {
            // No address is passed here or to load_news below; both reach the server through the
            // site that the Site constructor installed.
            EXPECT_EQ(get_remote_version(quick)["version"], "1.0.0");
        } else {
            EXPECT_ANY_THROW(get_remote_version(quick));
        }

        test::TempDir temp;
        // The game folder does not exist yet, so the accepted case also needs download_file to
        // create it.
        const auto destination = temp.path() / "game" / "Kestrune.exe";
        if (c.accepted) {
            download_file(site.server.url("/files/Kestrune.exe"), destination, quick);
            EXPECT_TRUE(std::filesystem::exists(destination));
        } else {
            EXPECT_ANY_THROW(download_file(site.server.url("/files/Kestrune.exe"), destination, quick));
            // Throwing is not enough: a refused download must not leave a file under the final
            // name either.
            EXPECT_FALSE(std::filesystem::exists(destination));
        }

        const Json served = Json::array({Json{{"title", "Served news"}}});
        // load_news does not throw on a refusal but returns other cards, so equality with the
        // served card is expected just for the trusted row.
        EXPECT_EQ(load_news("en", 2s) == served, c.accepted);

        PromoImages images(2s);
        testing::internal::CaptureStdout();
        const QImage picture = images.load(site.server.url("/news/a.png"), [] { return QSize(700, 420); });
        testing::internal::GetCapturedStdout();
        // load hands back a picture even after a refusal. The plain picture is built at the size
        // of the returned one, so the comparison depends on the content alone.
        EXPECT_EQ(picture == plain_picture(picture.size()), !c.accepted);
        EXPECT_EQ(images.news_images().size(), c.accepted ? 1u : 0u);
    }
}

TEST(UntrustedServer, NewsAndPicturesNeverFollowHttpsToHttp) {
    // Both serve the same news and picture; only the https site may deliver them.
    std::atomic<int> plain_requests{0};
    test::HttpsServer plain(ServerKind::plain_http);
    // The pattern matches any path, so whatever GET request arrives here is counted. The counter
    // is atomic because handlers run off the test's thread.
    plain.routes().Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& response) {
        ++plain_requests;
        response.set_content(R"([{"title": "Swapped news"}])", "application/json");
    });
    plain.start();
    test::HttpsServer site;
    site.routes().Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        response.status = 302;
        // request.path carries no query, so the redirect drops ?lang=en; that is why the message
        // expected below has it in the first address but not in the second.
        response.set_header("Location", plain.url(request.path));
    });
    site.start();
    site.use_as_site();

    try {
        fetch_news_cards("en", 2s);
        ADD_FAILURE() << "the news were fetched";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("Refused the redirect from " +
                                                     site.url("/api/get_message_launcher.php?lang=en") + " to " +
                                                     plain.url("/api/get_message_launcher.php")));
    }
    // The refusal that fetch_news_cards throws is turned into the default card by load_news.
    EXPECT_EQ(load_news("en", 2s), Json::array({default_news_card("en")}));

    PromoImages images(2s);
    testing::internal::CaptureStdout();
    const QImage picture = images.load(site.url("/news/a.png"), [] { return QSize(700, 420); });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(picture, plain_picture(picture.size()));
    EXPECT_THAT(printed, testing::HasSubstr("Refused the redirect from " + site.url("/news/a")));
    EXPECT_THAT(printed, testing::HasSubstr(" to " + plain.url("/news/a")));
    // Covers the whole test: neither the two news calls nor the picture may have sent the plain
    // server a request, even one whose answer was then thrown away.
    EXPECT_EQ(plain_requests, 0);
}

}  // namespace
}  // namespace kestrune
