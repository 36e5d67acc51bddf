// The article button of the news panel, clicked as a player clicks it: it opens the shown card's
// address, or the site before the first list and for a card without one.
#include <gtest/gtest.h>

#include <QFrame>
#include <QTest>

#include "foundation/site.h"
#include "news/panel/news_carousel.h"
#include "support/https_server.h"
#include "update/launcher_state.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;

TEST(ArticleButton, OpensTheShownCardsAddressOrTheSite) {
    test::HttpsServer web;  // the site; the cards have no pictures, so nothing is fetched from it
    web.start();
    web.use_as_site();
    struct Case {
        const char* name;
        Json cards;  // null: before the first list
        std::string opens;
    };
    const Case cases[] = {
        {"before the first list", nullptr, site().base_url},
        {"url",
         Json::array({{{"title", "A"}, {"url", "https://example.test/a"}, {"lien", "https://example.test/lien"}}}),
         "https://example.test/a"},
        {"only lien", Json::array({{{"title", "B"}, {"lien", "https://example.test/b"}}}), "https://example.test/b"},
        {"neither", Json::array({{{"title", "C"}}}), site().base_url},
        {"the second card, shown",
         Json::array({{{"title", "D"}, {"url", "https://example.test/d"}},
                      {{"title", "E"}, {"lien", "https://example.test/e"}}}),
         "https://example.test/e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(1280, 980);
        auto* right_card = new QFrame(&window);
        right_card->setGeometry(458, 190, 798, 730);
        NewsCarousel carousel(&window, std::make_shared<LauncherState>("fr"));
        std::vector<std::string> opened;
        carousel.open_link = [&](const std::string& address) { opened.push_back(address); };
        carousel.build_news_column(right_card);
        window.show();
        testing::internal::CaptureStdout();
        if (!c.cards.is_null()) carousel.set_news_cards(c.cards);
        if (c.cards.size() > 1) carousel.next_news_card();
        testing::internal::GetCapturedStdout();

        QPushButton* button = carousel.widgets().promo_button;
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(opened, std::vector<std::string>{c.opens});
    }
}

}  // namespace
}  // namespace kestrune
