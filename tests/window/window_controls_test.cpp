// Every control of the main window pressed as a player presses it: a mouse click on the widget
// the player sees, never a call of its handler. Each row brings a fresh launcher to where the
// player finds the control, presses it, answers the dialogs it opens and checks what it must do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "build_settings.h"
#include "foundation/locations.h"
#include "foundation/settings.h"
#include "foundation/site.h"
#include "platform/paths.h"
#include "support/env_guard.h"
#include "support/modal_driver.h"
#include "support/release_fixture.h"
#include "support/test_paths.h"
#include "support/window_timings.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const std::string kNotInstalled = "L'application n'est pas installée.";
const std::string kUpToDate = "L'application est à jour : 1.0";

// A launcher in French against a release of the stand-in game served over HTTPS, with every web
// page it opens recorded instead of handed to a browser.
struct Launcher {
    Launcher() {
        env.set("LC_ALL", "fr_FR.UTF-8");
        env.set("APPDATA", path_to_utf8(site.where.roaming()));
        env.set("XDG_CONFIG_HOME", path_to_utf8(site.where.root.path() / "config"));
        env.set("HOME", path_to_utf8(site.where.root.path() / "home"));
        site.server.add_stall_before_response("/stalled/data.pak", 1500ms);
        game = test::read_file(test::binary_dir() / "stand_in_game" / "Kestrune.exe");
        release("1.0");
        window = std::make_unique<KestruneLauncher>(test::window_without_network());
        window->open_link = [this](const std::string& address) { opened.push_back(address); };
        window->show();
    }
    ~Launcher() {
        // Workers hold the state, not the window; a run that failed meanwhile shows its error box,
        // which a timer closes: timers fire in the box's own loop too, where the wait is held.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
        closer.start(50);
        test::wait_until([&] { return !window->state()->run_in_progress(); }, 15000);
    }

    void release(const std::string& version, Json extra_files = Json::array()) {
        Json files = Json::array({site.entry("Kestrune.exe", game)});
        for (auto& file : extra_files) files.push_back(file);
        site.set_manifest({{"version", version}, {"launch", "Kestrune.exe"}, {"files", files}});
    }
    std::string status() const { return window->panel().status_label->text().toStdString(); }
    std::string button() const { return window->panel().start_button->text().toStdString(); }
    QPushButton* main_button() const { return window->panel().start_button; }
    QPushButton* link(const QString& text) const {
        for (auto* button : window->top_links->findChildren<QPushButton*>())
            if (button->text() == text) return button;
        ADD_FAILURE() << "no link " << text.toStdString();
        return nullptr;
    }
    // Pressed as a player does: only what is on screen can be clicked.
    void press(QWidget* control) {
        ASSERT_TRUE(control && control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton);
    }
    void press(QWidget* control, std::vector<std::string> answers) {
        test::answer_dialogs(std::move(answers), &seen);
        press(control);
    }
    bool wait_for_status(const std::string& text) {
        return test::wait_until([&] { return status() == text; }, 15000);
    }
    // The status check that start-up runs, and its row with the main button enabled.
    void check(const std::string& expected) {
        window->start_check_thread();
        ASSERT_TRUE(wait_for_status(expected)) << status();
        ASSERT_TRUE(test::wait_until([&] { return main_button()->isEnabled(); }));
    }
    void install() {
        check(kNotInstalled);
        press(main_button(), {"continue_button"});
        ASSERT_TRUE(wait_for_status(kUpToDate)) << status();
        ASSERT_TRUE(test::wait_until([&] { return main_button()->isEnabled(); }));
    }

    test::EnvGuard env;
    test::ReleaseSite site;
    std::string game;
    std::unique_ptr<KestruneLauncher> window;
    std::vector<std::string> opened;
    std::vector<test::SeenDialog> seen;
};

struct Row {
    const char* name;
    std::function<void(Launcher&)> reach;  // where the player finds the control
    std::function<QWidget*(Launcher&)> control;
    std::vector<std::string> answers;  // the dialogs the press opens, answered in turn
    std::function<void(Launcher&)> expect;
};

void on_home_page(Launcher& l) {
    EXPECT_TRUE(l.window->left_card->isVisible());
    EXPECT_TRUE(l.window->right_card->isVisible());
    EXPECT_FALSE(l.window->settings_page->isVisible());
}

Row opens(const char* name, const char* text, std::function<std::string()> address) {
    return {name,
            [](Launcher&) {},
            [text](Launcher& l) { return l.link(QString::fromUtf8(text)); },
            {},
            [address](Launcher& l) {
                EXPECT_EQ(l.opened, std::vector<std::string>{address()});
                on_home_page(l);
            }};
}

TEST(WindowControls, EachControlDoesWhatThePlayerPressedItFor) {
    const std::vector<Row> rows = {
        // The links bar.
        {"home",
         [](Launcher& l) { l.press(l.link("\u2699\uFE0F")); },
         [](Launcher& l) { return l.link("Accueil"); },
         {},
         [](Launcher& l) {
             on_home_page(l);
             EXPECT_TRUE(l.opened.empty());
         }},
        opens("website", "Site officiel", [] { return std::string(build::SITE_BASE_URL); }),
        opens("discord", "Discord", [] { return std::string("https://discord.gg/kestrune-fr"); }),
        opens("instagram", "Instagram", [] { return std::string(build::INSTAGRAM_URL); }),
        opens("facebook", "Facebook", [] { return std::string(build::FACEBOOK_URL); }),
        {"settings",
         [](Launcher&) {},
         [](Launcher& l) { return l.link("\u2699\uFE0F"); },
         {},
         [](Launcher& l) {
             EXPECT_FALSE(l.window->left_card->isVisible());
             EXPECT_FALSE(l.window->right_card->isVisible());
             EXPECT_TRUE(l.window->settings_page->isVisible());
             EXPECT_EQ(l.window->settings_page->geometry(), QRect(24, 190, 1232, 730));
         }},

        // The article button, before the first list and on a card.
        {"article before the first list",
         [](Launcher&) {},
         [](Launcher& l) { return l.window->news().widgets().promo_button.data(); },
         {},
         [](Launcher& l) { EXPECT_EQ(l.opened, std::vector<std::string>{site().base_url}); }},
        {"article of a card",
         [](Launcher& l) {
             testing::internal::CaptureStdout();
             l.window->news().set_news_cards(
                 Json::array({{{"title", "Patch"}, {"url", "https://example.test/patch"}}}));
             testing::internal::GetCapturedStdout();
         },
         [](Launcher& l) { return l.window->news().widgets().promo_button.data(); },
         {},
         [](Launcher& l) { EXPECT_EQ(l.opened, std::vector<std::string>{"https://example.test/patch"}); }},

        // The main button in each of its rows.
        {"main button, not installed",
         [](Launcher& l) { l.check(kNotInstalled); },
         [](Launcher& l) { return l.main_button(); },
         {"continue_button"},
         [](Launcher& l) {
             ASSERT_EQ(l.seen.size(), 1u);
             EXPECT_EQ(l.seen[0].title, "Installation de Kestrune");
             EXPECT_FALSE(l.main_button()->isEnabled());  // the run has started
             ASSERT_TRUE(l.wait_for_status(kUpToDate)) << l.status();
             EXPECT_TRUE(std::filesystem::exists(get_game_dir() / "Kestrune.exe"));
         }},
        {"main button, update",
         [](Launcher& l) {
             l.install();
             l.release("1.1", Json::array({l.site.entry("data.pak", "new data")}));
             l.check("Mise à jour disponible : 1.1");
         },
         [](Launcher& l) { return l.main_button(); },
         {},
         [](Launcher& l) {
             EXPECT_EQ(l.seen.size(), 1u);  // only the install's dialog: an update asks nothing
             ASSERT_TRUE(l.wait_for_status("L'application est à jour : 1.1")) << l.status();
             EXPECT_EQ(test::read_file(get_game_dir() / "data.pak"), "new data");
         }},
        {"main button, up to date",
         [](Launcher& l) { l.install(); },
         [](Launcher& l) { return l.main_button(); },
         {},
         [](Launcher& l) {
             ASSERT_TRUE(test::wait_until(
                 [&] { return std::filesystem::exists(get_game_dir() / "launch_report.json"); }, 15000));
             EXPECT_TRUE(test::wait_until([&] { return !l.window->isVisible(); }));  // closed after the start
         }},
        {"main button, check failed",
         [](Launcher& l) {
             // Nothing answers where the site should be: the fetch fails and no manifest is held.
             set_site({"https://127.0.0.1:1", l.site.server.ca_file()});
             test::answer_dialogs({"close"}, &l.seen);  // the check's error box
             l.check("Impossible de vérifier les mises à jour.");
             l.site.server.use_as_site();
         },
         [](Launcher& l) { return l.main_button(); },
         {},
         [](Launcher& l) {
             ASSERT_TRUE(l.wait_for_status(kNotInstalled)) << l.status();  // a new check
             EXPECT_EQ(l.site.manifest_requests(), 1);
             EXPECT_EQ(l.seen.size(), 1u);
         }},
        {"main button, run failed",
         [](Launcher& l) {
             l.release("1.0",
                       Json::array({{{"path", "a.pak"}, {"url", l.site.server.url("/files/none")}, {"sha256", "00"}}}));
             l.check(kNotInstalled);
             l.press(l.main_button(), {"continue_button", "close"});
             ASSERT_TRUE(l.wait_for_status("Erreur pendant la mise à jour.")) << l.status();
             ASSERT_TRUE(test::wait_until([&] { return l.seen.size() == 2u && l.main_button()->isEnabled(); }));
         },
         [](Launcher& l) { return l.main_button(); },
         {"continue_button", "close"},
         [](Launcher& l) {
             // Nothing was installed: the folder is asked again and the run tried again.
             ASSERT_TRUE(test::wait_until([&] { return l.seen.size() == 4u; })) << l.seen.size();
             EXPECT_EQ(l.seen[2].title, "Installation de Kestrune");
             EXPECT_EQ(l.seen[3].title, "Erreur");
             EXPECT_EQ(l.site.manifest_requests(), 1);  // the runs use the manifest the check fetched
         }},
        {"main button, folder changed",
         [](Launcher& l) {
             l.check(kNotInstalled);
             const auto chosen = l.site.where.root.path() / "elsewhere";
             l.window->choose_folder = [chosen](QWidget*, const std::string&) {
                 return std::optional(path_to_utf8(chosen));
             };
             l.press(l.link("\u2699\uFE0F"));
             l.press(l.window->settings_page->choose_dir_button, {"confirm_button", "cancel_button"});
             l.press(l.link("Accueil"));
             ASSERT_EQ(l.status(), "Dossier d'installation modifié. Vérification nécessaire.");
             ASSERT_EQ(l.button(), "Vérifier");
         },
         [](Launcher& l) { return l.main_button(); },
         {},
         [](Launcher& l) {
             ASSERT_TRUE(l.wait_for_status(kNotInstalled)) << l.status();  // a new check of the new folder
             EXPECT_EQ(l.site.manifest_requests(), 2);
             EXPECT_EQ(l.seen.size(), 2u);
         }},
        {"main button, during a run",
         [](Launcher& l) {
             // The run waits on a download that answers late.
             l.release("1.0", Json::array({{{"path", "data.pak"},
                                            {"url", l.site.server.url("/stalled/data.pak")},
                                            {"sha256", test::sha256_hex("x")}}}));
             l.check(kNotInstalled);
             l.press(l.main_button(), {"continue_button"});
             ASSERT_TRUE(test::wait_until([&] { return l.window->state()->run_in_progress(); }));
         },
         [](Launcher& l) { return l.main_button(); },
         {},
         [](Launcher& l) {
             QTest::qWait(200);
             EXPECT_EQ(l.seen.size(), 1u);  // no dialog: the button takes no click while the run works
             EXPECT_FALSE(l.main_button()->isEnabled());
             EXPECT_EQ(l.site.manifest_requests(), 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Launcher launcher;
        ASSERT_TRUE(test::wait_until([&] { return launcher.window->isVisible(); }));
        row.reach(launcher);
        if (testing::Test::HasFatalFailure()) return;
        launcher.opened.clear();
        launcher.press(row.control(launcher), row.answers);
        row.expect(launcher);
    }
}

}  // namespace
}  // namespace kestrune
