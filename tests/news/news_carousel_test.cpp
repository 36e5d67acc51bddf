// The news panel on the offscreen platform: its widgets, the carousel's timers, fetches from a
// real HTTPS server, pictures loaded off the UI thread, the cross-fade and the debounced rebuild
// after size changes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFrame>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "news/core/news_feed.h"
#include "news/core/promo_picture.h"
#include "news/panel/news_carousel.h"
#include "support/https_server.h"
#include "update/launcher_state.h"
#include "widgets/background_job.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// How long a fade may take to end: a bound against a hang, not a timing. Under ThreadSanitizer
// blending one frame takes longer than a step, so a fade lasts seconds.
constexpr int fade_end_bound_ms = 10000;

std::string png(QSize size, QRgb colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

QImage shown(const NewsCarousel& carousel) {
    return carousel.widgets().promo_image_label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every background job ended and its result, if still wanted, applied on the UI thread.
void settle(const NewsCarousel& carousel) {
    background_pool().waitForDone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !carousel.picture_loading(); }, 5000));
    QCoreApplication::processEvents();
}

// A window with the right panel of the home page, and the carousel built inside it.
struct Panel {
    explicit Panel(NewsTimings timings = quiet(), const std::string& language = "fr")
        : state(std::make_shared<LauncherState>(language)) {
        window.resize(1280, 980);
        right_card = new QFrame(&window);
        right_card->setGeometry(458, 190, 798, 730);
        carousel = new NewsCarousel(&window, state, timings);
        carousel->open_link = [this](const std::string& address) { opened.push_back(address); };
        carousel->build_news_column(right_card);
        window.show();
    }
    // Short time-outs, fade and debounce; rotation and refresh out of the way of the test.
    static NewsTimings quiet() {
        NewsTimings t;
        t.rotation = 60s;
        t.refresh = 60s;
        t.news_timeout = 2s;
        t.picture_timeout = 2s;
        t.fade_step = 5ms;
        t.resize_debounce = 30ms;
        return t;
    }
    QWidget window;
    QFrame* right_card;
    std::shared_ptr<LauncherState> state;
    NewsCarousel* carousel;
    std::vector<std::string> opened;
};

Json cards_with_pictures(int count, const std::string& prefix = "/c") {
    Json cards = Json::array();
    for (int i = 0; i < count; ++i) {
        cards.push_back({{"title", "Card " + std::to_string(i)}, {"image", prefix + std::to_string(i) + ".png"}});
    }
    return cards;
}

// Serves the news list and one picture per card, each in its own colour.
struct NewsSite {
    explicit NewsSite(const Json& cards, int status = 200) {
        server.routes().Get("/api/get_message_launcher.php", [cards, status](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content(cards.dump(), "application/json");
        });
        for (int i = 0; i < 6; ++i) {
            const std::string body = png({80 + 10 * i, 40}, qRgb(40 * i, 200 - 30 * i, 90));
            server.routes().Get("/c" + std::to_string(i) + ".png", [body](const httplib::Request&, httplib::Response& r) {
                r.set_content(body, "image/png");
            });
        }
        server.start();
        server.use_as_site();
    }
    test::HttpsServer server;
};

TEST(NewsPanel, BuildsItsAreasWithTheLoadingTexts) {
    Panel panel;
    const NewsWidgets& w = panel.carousel->widgets();
    EXPECT_EQ(w.promo_card->geometry(), QRect(24, 24, 750, 682));
    EXPECT_EQ(w.image_container->geometry(), QRect(15, 15, 720, 420));
    EXPECT_EQ(w.title_container->geometry(), QRect(23, 445, 704, 70));
    EXPECT_EQ(w.text_container->geometry(), QRect(23, 523, 704, 90));
    EXPECT_EQ(w.button_container->geometry(), QRect(23, 627, 704, 36));  // what is left of the card
    EXPECT_EQ(w.promo_title_label->text(), "Chargement des actualités...");
    EXPECT_EQ(w.promo_text_label->text(), "Les dernières nouveautés de Kestrune arrivent.");
    EXPECT_EQ(w.promo_button->text(), "Lire l'article");
    EXPECT_EQ(w.news_dots_label->text(), "");
    EXPECT_EQ(w.promo_title_label->font().pointSize(), 22);
    EXPECT_TRUE(w.promo_title_label->font().bold());

    panel.carousel->open_current_news();  // before any list: the site
    EXPECT_EQ(panel.opened, std::vector<std::string>{site().base_url});
}

TEST(NewsPanel, ShowsCardsRotatesWithAFadeAndOpensLinks) {
    NewsSite web(Json::array());
    NewsTimings timings = Panel::quiet();
    timings.fade_step = 100ms;  // slow enough to see frame 0 after the picture arrives
    Panel panel(timings);
    Json cards = cards_with_pictures(3);
    cards[0]["text"] = "<b>plain</b>";
    cards[0]["button_text"] = "Tom & Jerry";
    cards[1]["lien"] = "https://example.test/news/1";
    testing::internal::CaptureStdout();
    panel.carousel->set_news_cards(cards);
    settle(*panel.carousel);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "CARD LAUNCHER: " + cards[0].dump() + "\nIMAGE URL REÇUE: /c0.png\n");

    NewsCarousel& c = *panel.carousel;
    const NewsWidgets& w = c.widgets();
    EXPECT_EQ(w.promo_title_label->text(), "Card 0");
    EXPECT_EQ(w.promo_text_label->text(), "<b>plain</b>");
    EXPECT_EQ(w.promo_text_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.promo_button->text(), "Tom && Jerry");  // shows "Tom & Jerry"
    EXPECT_EQ(c.get_news_dots(), "\u25CF  \u25CB  \u25CB");
    EXPECT_EQ(w.news_dots_label->text().toStdString(), c.get_news_dots());
    ASSERT_TRUE(c.current_promo_image());
    EXPECT_EQ(c.current_promo_image()->size(), QSize(720, 420));
    EXPECT_EQ(shown(c), *c.current_promo_image());
    EXPECT_TRUE(c.rotation_scheduled());
    EXPECT_TRUE(c.refresh_scheduled());
    EXPECT_FALSE(c.fade_running());

    const QImage first = *c.current_promo_image();
    testing::internal::CaptureStdout();
    c.next_news_card();
    settle(c);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.news_index(), 1u);
    EXPECT_EQ(c.get_news_dots(), "\u25CB  \u25CF  \u25CB");
    EXPECT_TRUE(c.fade_running());
    EXPECT_EQ(shown(c), first);  // frame 0 is the old picture
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.fade_running(); }, fade_end_bound_ms));
    EXPECT_EQ(shown(c), *c.current_promo_image());

    c.open_current_news();
    EXPECT_EQ(panel.opened, std::vector<std::string>{"https://example.test/news/1"});
}

TEST(NewsPanel, OddElementsAndValuesKeepTheCarouselTurning) {
    NewsSite web(Json::array());
    Panel panel;
    Json cards = Json::parse(R"([1, null, "text", [1, 2], {"title": 5, "text": {"a": 1}, "image": 7, "url": 3}])");
    for (int i = 0; i < 995; ++i) cards.push_back({{"title", "More"}});
    NewsCarousel& c = *panel.carousel;
    testing::internal::CaptureStdout();
    c.set_news_cards(cards);
    for (int i = 0; i < 5; ++i) c.next_news_card();
    settle(c);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ERREUR IMAGE PROMO LAUNCHER: The picture address is not text: 7"), std::string::npos);
    EXPECT_EQ(c.news_index(), 5u);
    EXPECT_EQ(c.widgets().promo_title_label->text(), "More");
    EXPECT_TRUE(c.rotation_scheduled());
    EXPECT_EQ(QString::fromStdString(c.get_news_dots()).count(QChar(0x25CB)), 999);
    c.set_news_cards(cards);
    c.next_news_card();
    c.next_news_card();
    c.next_news_card();
    c.next_news_card();  // the object with values of the wrong types
    EXPECT_EQ(c.widgets().promo_title_label->text(), "Bienvenue sur Kestrune");
    c.open_current_news();
    EXPECT_EQ(panel.opened.back(), site().base_url);
}

// Six cards, a rotation four times faster than the refresh: cards one to four show, the fifth
// only until the refreshed list arrives, the sixth never; every arrival starts at the first card.
TEST(NewsPanel, SixCardsAndTheRefresh) {
    Json cards = cards_with_pictures(6);
    NewsSite web(cards);
    NewsTimings timings = Panel::quiet();
    // Wide margins, so that a loaded machine still sees the refresh before a sixth rotation.
    timings.rotation = 400ms;
    timings.refresh = 1600ms;
    Panel panel(timings);
    testing::internal::CaptureStdout();
    panel.carousel->start_news_thread();
    // Each card shown, in order, as the carousel's index moves (a refresh brings it back to 0).
    std::vector<int> sequence;
    const bool enough = QTest::qWaitFor(
        [&] {
            if (!panel.carousel->news_cards().empty()) {
                const int index = static_cast<int>(panel.carousel->news_index());
                if (sequence.empty() || sequence.back() != index) sequence.push_back(index);
            }
            return sequence.size() >= 9;
        },
        20000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(enough) << sequence.size() << " cards shown";
    EXPECT_EQ(std::vector<int>(sequence.begin(), sequence.begin() + 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(std::count(sequence.begin(), sequence.end(), 5), 0);
    EXPECT_GE(std::count(sequence.begin(), sequence.end(), 0), 2);  // the refresh went back to the first card
    for (std::size_t i = 1; i < sequence.size(); ++i) EXPECT_TRUE(sequence[i] == 0 || sequence[i] == sequence[i - 1] + 1);
}

TEST(NewsPanel, FailedFetchShowsTheDefaultCardInTheCurrentLanguage) {
    for (const std::string language : {"fr", "en"}) {
        SCOPED_TRACE(language);
        NewsSite web(Json::array({{{"title", "x"}}}), 500);
        Panel panel(Panel::quiet(), language);
        testing::internal::CaptureStdout();
        panel.carousel->start_news_thread();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.carousel->news_cards().size() == 1; }, 5000));
        settle(*panel.carousel);
        testing::internal::GetCapturedStdout();
        NewsCarousel& c = *panel.carousel;
        EXPECT_EQ(c.news_cards()[0], default_news_card(language));
        EXPECT_EQ(c.widgets().promo_title_label->text().toStdString(), language == "fr" ? "Bienvenue sur Kestrune" : "Welcome to Kestrune");
        EXPECT_EQ(c.widgets().news_dots_label->text(), "");
        EXPECT_FALSE(c.rotation_scheduled());
        EXPECT_TRUE(c.refresh_scheduled());
        EXPECT_TRUE(c.current_promo_image() && *c.current_promo_image() == plain_picture({720, 420}));
        c.open_current_news();
        EXPECT_EQ(panel.opened.back(), default_news_card(language)["url"].get<std::string>());
        c.forget_cards();  // as a language change does: nothing fires any more
        EXPECT_FALSE(c.refresh_scheduled());
        EXPECT_TRUE(c.news_cards().empty());
    }
}

TEST(NewsPanel, SizeChangesRebuildThePictureOnceAfterTheyStop) {
    NewsSite web(Json::array());
    Panel panel;
    NewsCarousel& c = *panel.carousel;
    panel.right_card->resize(898, 730);  // no cards: nothing happens
    QTest::qWait(100);
    EXPECT_TRUE(c.images().news_images().empty());
    EXPECT_TRUE(c.promo_photo().isNull());

    testing::internal::CaptureStdout();
    c.set_news_cards(cards_with_pictures(2));
    for (int width : {900, 910, 920}) panel.right_card->resize(width, 730);  // a burst
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return c.current_promo_image() && c.current_promo_image()->width() == 920 - 48 - 2 - 28; }, 5000));
    QTest::qWait(100);
    settle(c);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> keys;
    for (const auto& entry : c.images().news_images()) keys.push_back(entry.first.substr(entry.first.find('|')));
    EXPECT_EQ(keys, (std::vector<std::string>{"|820x420", "|842x420"}));  // nothing for 900 and 910
    EXPECT_EQ(shown(c), *c.current_promo_image());
}

TEST(NewsPanel, FadeScalesTheNewPictureAndStopsWhenAnotherIsShown) {
    Panel panel;
    NewsCarousel& c = *panel.carousel;
    QImage old_picture(720, 420, QImage::Format_RGB32), small(360, 210, QImage::Format_RGB32), other(720, 420, QImage::Format_RGB32);
    old_picture.fill(qRgb(0, 0, 0));
    small.fill(qRgb(240, 120, 60));
    other.fill(qRgb(1, 2, 3));
    c.fade_between_images(old_picture, small);
    EXPECT_EQ(shown(c), old_picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.fade_running(); }, fade_end_bound_ms));
    EXPECT_EQ(shown(c).size(), QSize(720, 420));  // the last frame is the new picture at the old size
    EXPECT_EQ(shown(c).pixel(360, 210), qRgb(240, 120, 60));

    c.fade_between_images(old_picture, small);
    c.update_promo_image(other);
    EXPECT_FALSE(c.fade_running());
    QTest::qWait(100);
    EXPECT_EQ(shown(c), other);

    c.fade_between_images(std::nullopt, small);  // nothing to fade from: shown at once
    EXPECT_EQ(shown(c), small);
}

TEST(NewsPanel, FailedFadeFrameShowsTheNewPicture) {
    NewsTimings timings = Panel::quiet();
    timings.fade_steps = 1000;  // more steps than a blend supports: the first frame fails
    Panel panel(timings);
    QImage a(720, 420, QImage::Format_RGB32), b(720, 420, QImage::Format_RGB32);
    a.fill(qRgb(0, 0, 0));
    b.fill(qRgb(9, 9, 9));
    testing::internal::CaptureStdout();
    panel.carousel->fade_between_images(a, b);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind("ERREUR FADE PROMO LAUNCHER: ", 0), 0u) << output;
    EXPECT_EQ(shown(*panel.carousel), b);
    EXPECT_FALSE(panel.carousel->fade_running());
}

TEST(NewsPanel, RebuildDropsThePicturesButKeepsTheCache) {
    NewsSite web(Json::array());
    Panel panel;
    NewsCarousel& c = *panel.carousel;
    testing::internal::CaptureStdout();
    c.set_news_cards(cards_with_pictures(2));
    c.forget_cards();
    c.drop_images();
    EXPECT_FALSE(c.current_promo_image());
    EXPECT_TRUE(c.promo_photo().isNull());
    delete c.widgets().promo_card;  // what a rebuild does to the old widgets
    c.build_news_column(panel.right_card);
    c.set_news_cards(cards_with_pictures(2));
    settle(c);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(c.fade_running());
    EXPECT_EQ(c.images().news_images().size(), 1u);
    EXPECT_EQ(shown(c), *c.current_promo_image());
}

// A picture host: "/slowN.png" answers after `delay`, "/fastN.png" at once; the news list
// answers at once with [{"title": LANG}], except in French, where it waits `delay` first.
struct SlowPictureSite {
    explicit SlowPictureSite(std::chrono::milliseconds delay) {
        server.routes().Get("/api/get_message_launcher.php",
                            [this, delay](const httplib::Request& request, httplib::Response& r) {
                                const std::string language = request.get_param_value("lang");
                                if (language == "fr") {
                                    ++french_requests;
                                    std::this_thread::sleep_for(delay);
                                }
                                r.set_content(Json::array({{{"title", language}}}).dump(), "application/json");
                            });
        for (int i = 0; i < 3; ++i) {
            const std::string body = picture(i);
            server.routes().Get("/slow" + std::to_string(i) + ".png",
                                [body, delay](const httplib::Request&, httplib::Response& r) {
                                    std::this_thread::sleep_for(delay);
                                    r.set_content(body, "image/png");
                                });
            server.routes().Get(
                "/fast" + std::to_string(i) + ".png",
                [body](const httplib::Request&, httplib::Response& r) { r.set_content(body, "image/png"); });
        }
        server.start();
        server.use_as_site();
    }
    static std::string picture(int i) { return png({100 + 20 * i, 50}, qRgb(60 * i, 250 - 60 * i, 30)); }
    std::atomic<int> french_requests{0};
    test::HttpsServer server;
};

Json card(const std::string& title, const std::string& image) { return {{"title", title}, {"image", image}}; }

TEST(NewsPanel, PictureLoadsWhileTheWindowAnswers) {
    SlowPictureSite web(1500ms);
    Panel panel;
    NewsCarousel& c = *panel.carousel;
    testing::internal::CaptureStdout();
    c.set_news_cards(Json::array({card("Slow", "/slow0.png"), card("Next", "/fast1.png")}));
    // The card's texts at once; the picture and the timers that count from it come later.
    EXPECT_EQ(c.widgets().promo_title_label->text(), "Slow");
    EXPECT_FALSE(c.current_promo_image());
    EXPECT_FALSE(c.rotation_scheduled());
    bool answered_while_loading = false;
    QTimer::singleShot(0, &panel.window, [&] { answered_while_loading = c.picture_loading(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.current_promo_image().has_value(); }, 10000));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(answered_while_loading);
    EXPECT_EQ(*c.current_promo_image(), compose_promo_picture(decode_picture(SlowPictureSite::picture(0)), {720, 420}));
    EXPECT_EQ(shown(c), *c.current_promo_image());
    EXPECT_TRUE(c.rotation_scheduled());
    EXPECT_TRUE(c.refresh_scheduled());
}

// The first card's picture is still loading when the carousel moves on: it goes into the cache
// and never over the card that is shown, whether that card's picture is cached or downloads.
TEST(NewsPanel, PictureOfACardNoLongerShownIsCachedNotShown) {
    SlowPictureSite web(1200ms);
    for (const bool next_cached : {false, true}) {
        SCOPED_TRACE(next_cached ? "next picture cached" : "next picture downloads");
        Panel panel;
        NewsCarousel& c = *panel.carousel;
        testing::internal::CaptureStdout();
        if (next_cached) {
            c.set_news_cards(Json::array({card("Next", "/fast1.png")}));
            settle(c);
        }
        c.set_news_cards(Json::array({card("Slow", "/slow0.png"), card("Next", "/fast1.png")}));
        ASSERT_TRUE(c.picture_loading());
        c.next_news_card();
        const QImage next = compose_promo_picture(decode_picture(SlowPictureSite::picture(1)), {720, 420});
        std::vector<QRgb> shown_colours;  // the middle pixel of every picture put on screen
        const bool ended = QTest::qWaitFor(
            [&] {
                const QRgb colour = c.promo_photo().isNull() ? 0 : shown(c).pixel(360, 210);
                if (colour != 0 && (shown_colours.empty() || shown_colours.back() != colour))
                    shown_colours.push_back(colour);
                return background_pool().activeThreadCount() == 0 && !c.picture_loading() && !c.fade_running();
            },
            10000);
        settle(c);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        EXPECT_EQ(c.widgets().promo_title_label->text(), "Next");
        EXPECT_EQ(*c.current_promo_image(), next);
        EXPECT_EQ(shown(c), next);
        const QRgb slow_colour = qRgb(0, 250, 30);
        EXPECT_EQ(std::count(shown_colours.begin(), shown_colours.end(), slow_colour), 0);
        EXPECT_EQ(c.images().news_images().count(web.server.url("/slow0.png") + "|720x420"), 1u);
    }
}

// The image area grows while the first picture loads. The refresh after the size change may
// start before that picture arrives or after it; either way only the new size is ever shown.
TEST(NewsPanel, ResizeWhileAPictureLoadsEndsWithThePictureAtTheNewSize) {
    SlowPictureSite web(1000ms);
    for (const auto debounce : {30ms, 1500ms}) {
        SCOPED_TRACE(debounce == 30ms ? "refresh before the picture arrives" : "picture arrives before the refresh");
        NewsTimings timings = Panel::quiet();
        timings.resize_debounce = debounce;
        Panel panel(timings);
        NewsCarousel& c = *panel.carousel;
        testing::internal::CaptureStdout();
        c.set_news_cards(Json::array({card("Slow", "/slow0.png")}));
        panel.right_card->resize(898, 730);  // the image area becomes 820 wide while the 720 one loads
        std::vector<QSize> shown_sizes;
        const bool ended = QTest::qWaitFor(
            [&] {
                if (!c.promo_photo().isNull() && (shown_sizes.empty() || shown_sizes.back() != c.promo_photo().size()))
                    shown_sizes.push_back(c.promo_photo().size());
                return c.current_promo_image() && !c.picture_loading() && background_pool().activeThreadCount() == 0;
            },
            10000);
        settle(c);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        EXPECT_EQ(shown_sizes, std::vector<QSize>{QSize(820, 420)});
        EXPECT_EQ(shown(c), compose_promo_picture(decode_picture(SlowPictureSite::picture(0)), {820, 420}));
        const auto cache = c.images().news_images();
        EXPECT_EQ(cache.count(web.server.url("/slow0.png") + "|720x420"), 1u);  // loaded, cached, never shown
        EXPECT_EQ(cache.count(web.server.url("/slow0.png") + "|820x420"), 1u);
    }
}

// A language change forgets the cards: a fetch in the old language that ends after it is not
// applied, neither before the new fetch starts nor after it.
TEST(NewsPanel, FetchStartedBeforeALanguageChangeIsNotApplied) {
    SlowPictureSite web(800ms);  // the French list comes 800 ms late
    Panel panel(Panel::quiet(), "fr");
    NewsCarousel& c = *panel.carousel;
    testing::internal::CaptureStdout();
    c.start_news_thread();
    ASSERT_TRUE(QTest::qWaitFor([&] { return web.french_requests == 1; }, 5000));
    panel.state->set_current_language("en");
    c.forget_cards();
    background_pool().waitForDone();  // the French fetch has ended
    QTest::qWait(50);
    EXPECT_TRUE(c.news_cards().empty());
    c.start_news_thread();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.news_cards().empty(); }, 5000));
    settle(c);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.news_cards(), Json::array({{{"title", "en"}}}));
    EXPECT_EQ(c.widgets().promo_title_label->text(), "en");
}

}  // namespace
}  // namespace kestrune
