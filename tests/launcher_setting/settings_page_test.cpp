/*
 * Drives the launcher's settings page through a real launcher window, using Qt's test events and
 * image grabs, and checks texts, colours, layout and saved settings. The fixture builds a fresh
 * window for each test, with its environment, folders and desktop redirected, and the tests then
 * read the results back from the widgets, the window's state and the configuration file. Modal
 * dialogs block the click that opens them, so a helper that answers them is armed before the
 * click. A language change rebuilds the window and replaces the page, so a page pointer must be
 * fetched again or held in a QPointer across it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "foundation/locations.h"
#include "foundation/settings.h"
#include "launcher_setting/launcher_settings_page.h"
#include "launcher_setting/settings_catalogue.h"
#include "platform/paths.h"
#include "platform/shell_shortcut.h"
#include "platform/user_folders.h"
#include "support/env_guard.h"
#include "support/modal_driver.h"
#include "support/scoped_desktop.h"
#include "support/temp_dir.h"
#include "support/window_timings.h"
#include "widgets/button_look.h"
#include "widgets/ui_scale.h"
#include "window/kestrune_launcher.h"
#include "window/launcher_panel.h"

namespace kestrune {
namespace {

QStringList texts_of(const QList<QLabel*>& labels) {
    QStringList texts;
    for (auto* label : labels) texts << label->text();
    return texts;
}

// Matches the colour exactly and stops at the first hit. Text edges are blended with the
// background, so a single full-colour pixel inside a stroke is enough.
bool has_pixel(const QImage& picture, const QColor& colour) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == colour) return true;
    return false;
}

// Members are built in the order declared and destroyed in reverse: the desktop needs the
// temporary root before it, and the window goes first at the end, while its folders and
// environment still stand.
class SettingsPage : public ::testing::Test {
protected:
    SettingsPage() {
        // The locale must be set before the window is made. Tests that set no language themselves
        // expect French texts such as "Confirmer le dossier".
        env.set("LC_ALL", "fr_FR.UTF-8");
        // The application object outlives each fixture, so the flag is static: the button defaults
        // are registered with it once per process, not once per test.
        static bool registered = false;
        if (!registered) register_push_button_defaults(*qApp);
        registered = true;
        window_ = std::make_unique<KestruneLauncher>(test::window_without_network());
        window_->show();
    }
    // A page as the window builds it, placed where the window shows it.
    LauncherSettingsPage* open_page() {
        auto* page = new LauncherSettingsPage(&window(), window());
        // The size matters to the card test, which measures its margins against this 1232 x 730.
        page->setGeometry(24, 190, 1232, 730);
        page->show();
        return page;
    }
    // Reads the settings again from the file at each call, so it tells what was saved and not what
    // the page or the window holds in memory.
    std::string saved_install_dir() const { return load_launcher_config().install_dir; }
    std::filesystem::path shortcut() const { return desktop.folder() / platform::shortcut_file_name("Kestrune.lnk"); }

    test::EnvGuard env;
    test::TempLocations where;
    test::ScopedDesktop desktop{where.root.path() / "home"};
    std::unique_ptr<KestruneLauncher> window_;  // made once the environment is set
    KestruneLauncher& window() { return *window_; }
};

// Checks the page in both languages, then the lookup beneath it: which language a code leads to,
// and what an unknown key or language gives.
TEST_F(SettingsPage, SpeaksTheLaunchersLanguageAndFrenchForAnythingElse) {
    struct Case {
        const char* language;
        QString selector, title, checkbox, uninstall;
        QStringList card_titles;
    };
    const Case cases[] = {
        {"fr",
         "Français",
         "Paramètres du launcher",
         "Créer un raccourci après installation / mise à jour",
         "Désinstaller Kestrune",
         {"Langue", "Raccourci bureau", "Dossier d’installation", "Désinstallation", "Téléchargements"}},
        {"en",
         "English",
         "Launcher settings",
         "Create a shortcut after installation / update",
         "Uninstall Kestrune",
         {"Language", "Desktop shortcut", "Installation folder", "Uninstall", "Downloads"}},
    };
    // The language is set before the page is built because the texts are read straight after
    // construction. The new page must stay hidden until someone shows it, even though the window
    // is already visible.
    for (const Case& c : cases) {
        window().state()->set_current_language(c.language);
        auto* page = new LauncherSettingsPage(&window(), window());
        EXPECT_TRUE(page->isHidden());
        EXPECT_EQ(page->language_var, c.selector);
        EXPECT_EQ(page->language_selector->currentText(), c.selector);
        EXPECT_EQ(page->findChild<QLabel*>("settings_title")->text(), c.title);
        EXPECT_EQ(texts_of(page->findChildren<QLabel*>("card_title")), c.card_titles);
        EXPECT_EQ(page->shortcut_checkbox->text(), c.checkbox);
        EXPECT_EQ(page->uninstall_button->text(), c.uninstall);
        EXPECT_EQ(page->install_path_label->text().toStdString(), window().get_current_install_dir());
        delete page;
    }

    // The code must match exactly: an empty one, an unknown "de" and even "EN" in capitals lead to
    // French.
    for (const auto& [current, page_language] : std::vector<std::pair<std::string, std::string>>{
             {"en", "en"}, {"fr", "fr"}, {"", "fr"}, {"de", "fr"}, {"EN", "fr"}})
        EXPECT_EQ(settings_language(current), page_language) << current;
    // An unknown key comes back as itself, while an unknown language takes the French text for a
    // known key.
    EXPECT_EQ(settings_tr("en", "no_such_key"), "no_such_key");
    EXPECT_EQ(settings_tr("xx", "confirm"), "Confirmer");
    // Both tables must have the same size, so a text added to one language alone fails here.
    // Adding one to each means raising this count.
    for (const auto& [code, messages] : SETTINGS_LANG()) EXPECT_EQ(messages.size(), 26u) << code;
}

// Compares the drawn page with fixed colours and positions, so a change of style sheet, margin or
// card order shows up here.
TEST_F(SettingsPage, CardsHaveTheirBordersAndTitleColours) {
    LauncherSettingsPage* page = open_page();
    const QImage shot = page->grab().toImage();
    const QList<QFrame*> cards = {page->findChild<QFrame*>("card_0"), page->findChild<QFrame*>("card_1"),
                                  page->findChild<QFrame*>("card_2"), page->findChild<QFrame*>("card_3"),
                                  page->findChild<QFrame*>("card_4")};
    // The fourth entry in both lists differs because that card holds the uninstall button; the
    // other four share one look.
    const QStringList borders = {"#2a3e72", "#2a3e72", "#2a3e72", "#8a3145", "#2a3e72"};
    const QStringList titles = {"#00d4ff", "#00d4ff", "#00d4ff", "#ffb3b3", "#00d4ff"};
    int last_bottom = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(cards[i], nullptr);
        // A card's own position is relative to its parent widget, so it is mapped to the page,
        // whose picture the pixels are read from.
        const QRect card(cards[i]->mapTo(page, QPoint(0, 0)), cards[i]->size());
        EXPECT_GT(card.top(), last_bottom) << "stacked in order";
        last_bottom = card.bottom();
        // The last 18 pixels of the page stay free: with a height of 730, no card may reach below
        // 712.
        EXPECT_LE(card.bottom(), 730 - 18) << "fits the page";
        EXPECT_EQ(card.left(), 28);
        // A margin of 28 on both sides: 1232 - 56 = 1176 wide, so the right-hand pixel column is
        // 28 + 1176 - 1 = 1203.
        EXPECT_EQ(card.width(), 1232 - 56);
        EXPECT_EQ(shot.pixelColor(card.left(), card.center().y()), QColor(borders[i])) << i;
        // The pixel in the very corner must carry the border colour too, which a rounded corner
        // would leave to the page's background.
        EXPECT_EQ(shot.pixelColor(card.right(), card.top()), QColor(borders[i])) << i;
        // Four pixels in from the edges lies the card's fill, past the border.
        EXPECT_EQ(shot.pixelColor(card.left() + 4, card.bottom() - 4), QColor("#182447")) << i;
        auto* title = cards[i]->findChild<QLabel*>("card_title");
        EXPECT_TRUE(has_pixel(title->grab().toImage(), QColor(titles[i]))) << i;
    }
    EXPECT_EQ(shot.pixelColor(5, 5), QColor("#131a30"));
}

// Pointing at the selector lights it up; the page's push buttons keep one colour once the
// window's softening pass has run over them.
TEST_F(SettingsPage, OnlyTheSelectorChangesColourWhenPointedAt) {
    LauncherSettingsPage* page = open_page();
    // Close to the corner, to sample the control's background and not its text.
    const QPoint corner(3, 3);
    for (QComboBox* selector : {page->language_selector, page->download_limit_selector}) {
        EXPECT_EQ(selector->grab().toImage().pixelColor(corner), QColor("#2a3e72"));
        // The offscreen platform has no pointer to cross widgets: mark the selector as pointed at.
        selector->setAttribute(Qt::WA_UnderMouse, true);
        EXPECT_EQ(selector->grab().toImage().pixelColor(corner), QColor("#304573"));
    }

    // The pass is given the window and must reach the page's buttons too, as the page is placed
    // inside that window.
    soften_buttons(&window());
    for (QPushButton* button : {page->shortcut_button, page->choose_dir_button, page->uninstall_button}) {
        const QColor resting = button->grab().toImage().pixelColor(corner);
        button->setAttribute(Qt::WA_UnderMouse, true);
        // Pressed while marked as pointed at, so that both a hover colour and a pressed colour
        // would show in the grab.
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_EQ(button->grab().toImage().pixelColor(corner), resting) << button->text().toStdString();
        // The release completes the click and may open a modal dialog, which would hold up
        // mouseRelease until it closes. The closer therefore has to be armed first.
        test::when_modal([](QWidget* dialog) { dialog->close(); }, 500);
        QTest::mouseRelease(button, Qt::LeftButton);
    }
    EXPECT_EQ(QColor(button_look(page->uninstall_button).background), QColor("#c0392b"));
}

TEST_F(SettingsPage, TheSelectorChangesTheLanguageOnlyWhenItDiffers) {
    // A QPointer turns null when the page is destroyed. A plain pointer would dangle after the
    // rebuild and could not be tested.
    QPointer<LauncherSettingsPage> page = open_page();
    QFrame* left_card = window().left_card;
    emit page->language_selector->textActivated("Français");
    // Gives the event loop time to run, so a rebuild put off until later would have happened
    // before the checks. The same left card and a missing settings file then show that nothing was
    // rebuilt or saved.
    QTest::qWait(20);
    ASSERT_TRUE(page);
    EXPECT_EQ(window().left_card, left_card);
    EXPECT_FALSE(std::filesystem::exists(locations().config_file));

    emit page->language_selector->textActivated("English");
    // The language is changed and saved by the time the signal returns, but the page's end is
    // waited for: it may still be handling its own signal at this point.
    EXPECT_EQ(window().current_language(), "en");
    EXPECT_EQ(load_launcher_config().language, "en");
    ASSERT_TRUE(test::wait_until([&] { return page.isNull(); })) << "the rebuild replaces the page";
    LauncherSettingsPage* english = open_page();
    EXPECT_EQ(english->language_selector->currentText(), "English");
    EXPECT_EQ(english->findChild<QLabel*>("settings_title")->text(), "Launcher settings");
}

TEST_F(SettingsPage, TheCheckBoxShowsAndWritesTheShortcutFlag) {
    // Set before the page is built, since the check box takes its first state from this flag.
    window().state()->create_shortcut_var = false;
    LauncherSettingsPage* page = open_page();
    EXPECT_FALSE(page->shortcut_checkbox->isChecked());
    // Clicks at x = 8, on the box itself. The default is the widget's centre, which can lie beyond
    // the text, where a check box ignores clicks.
    QTest::mouseClick(page->shortcut_checkbox, Qt::LeftButton, {}, QPoint(8, page->shortcut_checkbox->height() / 2));
    EXPECT_TRUE(window().state()->create_shortcut_var);
    QTest::mouseClick(page->shortcut_checkbox, Qt::LeftButton, {}, QPoint(8, page->shortcut_checkbox->height() / 2));
    EXPECT_FALSE(window().state()->create_shortcut_var);
    // A second page starts from the flag as the clicks left it, so the state lives in the window
    // and not in the page.
    EXPECT_FALSE(open_page()->shortcut_checkbox->isChecked());
}

TEST_F(SettingsPage, ButtonsReachTheWindowsOperations) {
    LauncherSettingsPage* page = open_page();
    std::vector<QString> titles;
    // Each call answers one dialog, so it is armed again before the second click. The clicks
    // return only once their dialogs are closed, hence the titles are complete afterwards.
    test::when_modal([&](QWidget* dialog) {
        titles.push_back(dialog->windowTitle());
        dialog->close();
    });
    QTest::mouseClick(page->uninstall_button, Qt::LeftButton);
    test::when_modal([&](QWidget* dialog) {
        titles.push_back(dialog->windowTitle());
        dialog->close();
    });
    QTest::mouseClick(page->shortcut_button, Qt::LeftButton);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].toStdString(), window().tr("uninstall_title"));
    EXPECT_EQ(titles[1].toStdString(), window().tr("shortcut_created_title"));
    // The shortcut exists although its dialog was merely closed: that dialog reports what was done
    // and asks for nothing.
    EXPECT_TRUE(std::filesystem::exists(shortcut()));
}

TEST_F(SettingsPage, CancellingTheChooserOrTheConfirmationChangesNothing) {
    LauncherSettingsPage* page = open_page();
    const QString shown = page->install_path_label->text();
    int dialogs = 0;
    // Replaces the folder chooser, so no system dialog opens. An empty optional stands for a
    // player who cancelled.
    window().choose_folder = [&](QWidget* owner, const std::string& title) -> std::optional<std::string> {
        EXPECT_EQ(owner, &window());
        EXPECT_EQ(title, "Choisir le dossier d'installation de Kestrune");
        return std::nullopt;
    };
    test::when_modal([&](QWidget*) { ++dialogs; }, 300);
    QTest::mouseClick(page->choose_dir_button, Qt::LeftButton);
    // Waits longer than the 300 given to the dialog helper, so a dialog that opened late would
    // still be counted.
    QTest::qWait(350);
    EXPECT_EQ(dialogs, 0);

    const test::TempDir games;
    window().choose_folder = [&](QWidget*, const std::string&) -> std::optional<std::string> {
        return games.path().string();
    };
    const std::string final_path = (games.path() / "Kestrune").string();
    // Two ways to decline, the cancel button and the window's close control, must both leave the
    // settings file unwritten and the label as it was.
    for (const bool use_close_control : {false, true}) {
        QString title, path;
        QSize size;
        test::when_modal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            size = dialog->size();
            // The dialog names the final folder, with "Kestrune" already joined to the choice,
            // before anything is confirmed.
            path = dialog->findChild<QLabel*>("path_box")->text();
            if (use_close_control)
                dialog->close();
            else
                QTest::mouseClick(dialog->findChild<QPushButton*>("cancel_button"), Qt::LeftButton);
        });
        page->choose_install_dir();
        EXPECT_EQ(title, "Confirmer le dossier");
        EXPECT_EQ(size, QSize(560, 280));
        EXPECT_EQ(path.toStdString(), final_path);
        EXPECT_FALSE(std::filesystem::exists(locations().config_file)) << use_close_control;
        EXPECT_EQ(page->install_path_label->text(), shown);
    }
}

// The name is joined as a path: neither the root "/" nor a trailing slash may give a double slash.
// Each round overwrites the folder saved by the one before.
TEST_F(SettingsPage, ConfirmingRecordsTheFolderJoinedWithKestrune) {
    LauncherSettingsPage* page = open_page();
    for (const auto& [picked, expected] : std::vector<std::pair<std::string, std::string>>{
             {"/", "/Kestrune"}, {"/srv/games/", "/srv/games/Kestrune"}, {"/srv/games", "/srv/games/Kestrune"}}) {
        window().choose_folder = [&](QWidget*, const std::string&) -> std::optional<std::string> { return picked; };
        // One answer is enough here: no game lies in the old folder, so the question about moving
        // it does not come up.
        test::when_modal([](QWidget* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("confirm_button"), Qt::LeftButton);
        });
        page->choose_install_dir();
        EXPECT_EQ(saved_install_dir(), expected);
        EXPECT_EQ(page->install_path_label->text().toStdString(), expected);
    }
}

// The old installation cannot be moved into a folder that cannot be written: the window reports
// it and the page goes on showing the folder still saved.
TEST_F(SettingsPage, AFolderThatCannotBeWrittenKeepsTheSavedOne) {
    const std::filesystem::path old_dir = window().get_current_install_dir();
    // Puts a game in the old folder so that there is something to move; without it the move
    // question would not be asked.
    test::write_file(old_dir / "game" / "Kestrune.exe", "game");
    const test::TempDir elsewhere;
    // The destination would be "not_a_folder/Kestrune". A file cannot hold a folder, so creating
    // it fails whatever rights the tests run with.
    test::write_file(elsewhere / "not_a_folder", "a file where a folder should be");
    window().choose_folder = [&](QWidget*, const std::string&) -> std::optional<std::string> {
        return (elsewhere / "not_a_folder").string();
    };
    LauncherSettingsPage* page = open_page();
    std::vector<QString> seen;
    // A named std::function and not auto, because the handler refers to itself to be armed again.
    // It is captured by reference and must outlive the last dialog.
    std::function<void(QWidget*)> answer = [&](QWidget* dialog) {
        seen.push_back(dialog->windowTitle());
        // The third dialog reports the failure and ends the chain, so the handler closes it
        // without arming itself again.
        if (seen.size() == 3) {
            dialog->close();
            return;
        }
        // Armed before the click, as the click opens the next dialog and returns only after that
        // one is closed.
        test::when_modal(answer);  // the move question, then its failure
        QTest::mouseClick(dialog->findChild<QPushButton*>("confirm_button"), Qt::LeftButton);
    };
    test::when_modal(answer);
    page->choose_install_dir();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Confirmer le dossier");
    EXPECT_EQ(seen[1].toStdString(), window().tr("move_install_title"));
    EXPECT_EQ(seen[2].toStdString(), window().tr("error"));
    EXPECT_TRUE(std::filesystem::exists(old_dir / "game" / "Kestrune.exe"));
    EXPECT_EQ(page->install_path_label->text().toStdString(), window().get_current_install_dir());
    EXPECT_EQ(window().get_current_install_dir(), old_dir.string());
}

// Every control of the page pressed as a player presses it: the page is opened with the links
// bar's settings button, and each control gets a mouse click, never a call of its handler. The
// rows run in turn on one window; the language change, which rebuilds it, comes last.
TEST_F(SettingsPage, EachControlDoesWhatThePlayerPressedItFor) {
    const test::TempDir games;
    std::vector<test::SeenDialog> seen;
    // Asks the window at each use: the language row replaces the page, and a stored pointer would
    // then be stale.
    auto page = [&] { return window().settings_page; };
    // The answers are set up before the click because a dialog blocks it. A null point clicks the
    // control's centre. The ASSERT leaves this lambda alone and not the row, so the row's own
    // checks still run.
    auto press = [&](QWidget* control, std::vector<std::string> answers = {}, QPoint at = {}) {
        test::answer_dialogs(std::move(answers), &seen);
        ASSERT_TRUE(control && control->isVisible());
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
    };
    // An entry of the language selector, with the mouse: open the list, click the entry.
    auto pick_language = [&](const QString& entry) {
        QComboBox* selector = page()->language_selector;
        press(selector);
        QAbstractItemView* list = selector->view();
        ASSERT_TRUE(test::wait_until([&] { return list->isVisible(); }));
        // The list ignores a release that comes sooner than a double click after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // An item's rectangle is given in the viewport's coordinates, which is why the click goes
        // to the viewport and not to the list.
        const QRect item = list->visualRect(selector->model()->index(selector->findText(entry), 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    };
    // Shared by the two halves of the same-language row: its action records the page and the file,
    // its check compares them.
    QPointer<LauncherSettingsPage> first_page;
    std::string saved_before;
    struct Row {
        const char* name;
        std::function<void()> act;
        std::function<void()> expect;
    };
    const Row rows[] = {
        {"shortcut check box",
         [&] { press(page()->shortcut_checkbox, {}, QPoint(8, page()->shortcut_checkbox->height() / 2)); },
         [&] {
             // The flag starts out true, so the first click clears it and the second sets it
             // again.
             EXPECT_FALSE(window().state()->create_shortcut_var);
             press(page()->shortcut_checkbox, {}, QPoint(8, page()->shortcut_checkbox->height() / 2));
             EXPECT_TRUE(window().state()->create_shortcut_var);
         }},
        {"create-shortcut button", [&] { press(page()->shortcut_button, {"cancel_button"}); },
         [&] {
             ASSERT_EQ(seen.size(), 1u);
             EXPECT_EQ(seen[0].title, window().tr("shortcut_created_title"));
             EXPECT_TRUE(std::filesystem::exists(shortcut()));
         }},
        {"other-folder button",
         [&] {
             window().choose_folder = [&](QWidget*, const std::string&) {
                 return std::optional(path_to_utf8(games.path()));
             };
             press(page()->choose_dir_button, {"confirm_button"});
         },
         [&] {
             ASSERT_EQ(seen.size(), 1u);
             EXPECT_EQ(seen[0].title, "Confirmer le dossier");
             const std::string chosen = path_to_utf8(games.path() / "Kestrune");
             EXPECT_EQ(saved_install_dir(), chosen);
             EXPECT_EQ(page()->install_path_label->text().toStdString(), chosen);
             // The start button must offer a check of the new folder, so the change has reached
             // the main panel and not just the settings page.
             EXPECT_EQ(window().panel().start_button->text(), "Vérifier");
         }},
        {"uninstall button",
         [&] {
             // The path is asked for when the row runs, after the row before has changed the saved
             // folder. The first answer confirms the removal, the second dismisses the closing
             // message.
             test::write_file(get_game_dir() / "Kestrune.exe", "game");
             press(page()->uninstall_button, {"confirm_button", "cancel_button"});
         },
         [&] {
             ASSERT_EQ(seen.size(), 2u);
             EXPECT_EQ(seen[0].title, window().tr("uninstall_title"));
             EXPECT_EQ(seen[1].title, window().tr("uninstall_done_title"));
             EXPECT_FALSE(std::filesystem::exists(get_game_dir()));
         }},
        {"language selector, the same language",
         [&] {
             first_page = page();
             // The file exists by now, since an earlier row saved a folder. Comparing its full
             // text shows that picking the same language changed none of it.
             saved_before = test::read_file(locations().config_file);
             pick_language("Français");
         },
         [&] {
             QTest::qWait(50);
             EXPECT_EQ(page(), first_page.data());  // not rebuilt
             EXPECT_TRUE(page()->isVisible());
             EXPECT_EQ(test::read_file(locations().config_file), saved_before);
         }},
        {"language selector, the other language", [&] { pick_language("English"); },
         [&] {
             EXPECT_EQ(window().current_language(), "en");
             EXPECT_EQ(load_launcher_config().language, "en");
             // The rebuild finishes after the click has returned, so the new widgets are waited
             // for before their texts are read.
             ASSERT_TRUE(test::wait_until([&] { return window().isVisible() && window().left_card->isVisible(); }));
             EXPECT_EQ(window().top_links->findChildren<QPushButton*>().first()->text(), "Home");
             EXPECT_EQ(page()->language_selector->currentText(), "English");
         }},
    };
    ASSERT_TRUE(test::wait_until([&] { return window().isVisible(); }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row with an empty list, so the dialog counts are the row's own.
        seen.clear();
        // Pressed again before each row, also when the page is already open: it must then still be
        // visible.
        press(window().top_links->findChildren<QPushButton*>().last());  // the settings button
        ASSERT_TRUE(page()->isVisible());
        row.act();
        row.expect();
    }
}

// A folder chosen inside the launcher's own folder (here the running test program's) is refused
// with the reason, before the move question: nothing is saved, moved or created there, and the
// dialog's buttons stay in sight under the message.
TEST_F(SettingsPage, AFolderInTheLaunchersOwnFolderIsRefused) {
    const std::filesystem::path program = platform::executable_dir();
    const std::string saved = window().get_current_install_dir();
    // With a game installed, accepting the folder would lead to the move question. Seeing just two
    // dialogs therefore shows that the refusal came first.
    test::write_file(path_from_utf8(saved) / "game" / "Kestrune.exe", "game");
    window().choose_folder = [&](QWidget*, const std::string&) { return std::optional(path_to_utf8(program)); };
    ASSERT_TRUE(test::wait_until([&] { return window().isVisible(); }));
    QTest::mouseClick(window().top_links->findChildren<QPushButton*>().last(), Qt::LeftButton);
    LauncherSettingsPage* page = window().settings_page;
    ASSERT_TRUE(page && page->isVisible());

    std::vector<std::string> titles;
    QString message;
    bool buttons_in_sight = false;
    test::when_modal([&](QWidget* confirmation) {
        titles.push_back(confirmation->windowTitle().toStdString());
        // The handler for the refusal is armed inside the first one, before the confirming click
        // that opens it.
        test::when_modal([&](QWidget* refusal) {
            titles.push_back(refusal->windowTitle().toStdString());
            const QRect content = refusal->findChild<QFrame*>("content")->rect();
            auto* ok = refusal->findChild<QPushButton*>("confirm_button");
            auto* close = refusal->findChild<QPushButton*>("cancel_button");
            // geometry() is relative to a button's parent, so this comparison holds as long as the
            // buttons sit directly in the content frame.
            buttons_in_sight = ok && close && content.contains(ok->geometry()) && content.contains(close->geometry());
            // Gathers the text of each label, so the check does not depend on which one carries
            // the reason.
            for (auto* label : refusal->findChildren<QLabel*>()) message += label->text() + "\n";
            // Falls back to closing the dialog when the button is missing. Otherwise the modal
            // loop would go on and the test would hang instead of failing.
            if (close)
                QTest::mouseClick(close, Qt::LeftButton);
            else
                refusal->close();
        });
        QTest::mouseClick(confirmation->findChild<QPushButton*>("confirm_button"), Qt::LeftButton);
    });
    QTest::mouseClick(page->choose_dir_button, Qt::LeftButton);

    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Confirmer le dossier");
    EXPECT_EQ(titles[1], window().tr("error"));
    const std::string reason = path_to_utf8(program / "Kestrune") + " se trouve dans le dossier du launcher (" +
                               path_to_utf8(program) + ") : le jeu doit avoir un dossier à part.";
    EXPECT_TRUE(message.contains(QString::fromStdString(reason))) << message.toStdString();
    EXPECT_TRUE(buttons_in_sight);
    EXPECT_EQ(saved_install_dir(), saved);
    EXPECT_EQ(page->install_path_label->text().toStdString(), saved);
    EXPECT_TRUE(std::filesystem::exists(path_from_utf8(saved) / "game" / "Kestrune.exe"));
    EXPECT_FALSE(std::filesystem::exists(program / "Kestrune"));
}

TEST_F(SettingsPage, RefreshShowsTheFolderSavedNow) {
    LauncherSettingsPage* page = open_page();
    // Written behind the page's back: the label keeps the old folder until it is told to refresh,
    // and the new one need not exist.
    save_launcher_config({{"install_dir", "/opt/elsewhere/Kestrune"}});
    EXPECT_NE(page->install_path_label->text(), "/opt/elsewhere/Kestrune");
    page->refresh_install_path();
    EXPECT_EQ(page->install_path_label->text(), "/opt/elsewhere/Kestrune");
}

QStringList entries_of(const QComboBox* selector) {
    QStringList entries;
    for (int i = 0; i < selector->count(); ++i) entries << selector->itemText(i);
    return entries;
}

// The cap saved in the settings file, shown in the player's units; one written by hand takes its
// place among the choices as it is, and one that is no cap shows "no limit".
TEST_F(SettingsPage, TheDownloadCardShowsTheSavedCap) {
    const QStringList french = {"Sans limite", "1 Mo/s", "2 Mo/s", "5 Mo/s", "10 Mo/s", "20 Mo/s", "50 Mo/s"};
    const QStringList english = {"No limit", "1 MB/s", "2 MB/s", "5 MB/s", "10 MB/s", "20 MB/s", "50 MB/s"};
    struct Case {
        const char* language;
        const char* saved;  // the member as written in the file; none when null
        QStringList entries;
        QString shown;
    };
    // One unit is 1048576 bytes: 5242880 is 5 of them. 1500000 / 1048576 is about 1.43, shown as
    // 1.4 and sorted between 1 and 2; 200 goes after 50. A quoted number, a negative one and 0 all
    // show "no limit" and add no entry.
    const Case cases[] = {
        {"fr", nullptr, french, "Sans limite"},
        {"en", nullptr, english, "No limit"},
        {"fr", "5242880", french, "5 Mo/s"},
        {"en", "52428800", english, "50 MB/s"},
        {"fr",
         "3145728",
         {"Sans limite", "1 Mo/s", "2 Mo/s", "3 Mo/s", "5 Mo/s", "10 Mo/s", "20 Mo/s", "50 Mo/s"},
         "3 Mo/s"},
        {"en",
         "1500000",
         {"No limit", "1 MB/s", "1.4 MB/s", "2 MB/s", "5 MB/s", "10 MB/s", "20 MB/s", "50 MB/s"},
         "1.4 MB/s"},
        {"en", "209715200", english + QStringList{"200 MB/s"}, "200 MB/s"},
        {"fr", "\"5242880\"", french, "Sans limite"},
        {"fr", "-1048576", french, "Sans limite"},
        {"en", "0", english, "No limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + (c.saved ? c.saved : "none"));
        // Written before the page is built, as the page fills its selector from the file during
        // construction.
        test::write_file(locations().config_file,
                         c.saved ? std::string("{\"download_limit\": ") + c.saved + "}" : std::string("{}"));
        window().state()->set_current_language(c.language);
        auto* page = new LauncherSettingsPage(&window(), window());
        // One side is made a std::string, since comparing two char pointers would compare
        // addresses and not texts.
        EXPECT_EQ(page->findChildren<QLabel*>("card_title").last()->text(),
                  c.language == std::string("fr") ? "Téléchargements" : "Downloads");
        EXPECT_EQ(entries_of(page->download_limit_selector), c.entries);
        EXPECT_EQ(page->download_limit_selector->currentText(), c.shown);
        delete page;
    }
}

// The player picks a cap with the mouse, then with the keys in the open list, as with the
// language selector; each choice is saved at once, the file's other members kept.
TEST_F(SettingsPage, TheDownloadCapIsChosenByClickAndByKeyboard) {
    // The "theme" member means nothing to this test but must survive each save. The starting cap
    // of 3 units is one written by hand.
    test::write_file(locations().config_file, "{\"theme\": \"sombre\", \"download_limit\": 3145728}");
    LauncherSettingsPage* page = open_page();
    QComboBox* selector = page->download_limit_selector;
    QAbstractItemView* list = selector->view();
    const auto open_list = [&] {
        QTest::mouseClick(selector, Qt::LeftButton);
        ASSERT_TRUE(test::wait_until([&] { return list->isVisible(); }));
        // The list ignores a release that comes sooner than a double click after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    };

    open_list();
    const QRect item = list->visualRect(selector->model()->index(selector->findText("10 Mo/s"), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(selector->currentText(), "10 Mo/s");
    // 10 shifted left by 20 bits is 10485760 bytes, that is 10 units of 1048576.
    EXPECT_EQ(get_download_limit(), 10u << 20);

    open_list();
    // The open list starts at the current entry, 10, so two steps down pass 20 and land on 50.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(selector->currentText(), "50 Mo/s");
    EXPECT_EQ(get_download_limit(), 50u << 20);

    open_list();
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(selector->currentText(), "Sans limite");
    EXPECT_EQ(get_download_limit(), 0u);

    open_list();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);  // closes the list, nothing chosen
    EXPECT_EQ(selector->currentText(), "Sans limite");
    // Compares the whole file: "theme" kept in front, the cap as 0 and not removed, then folder
    // and language filled in with their defaults. The path goes through dump() so that its quotes
    // and any backslashes are escaped as in the file.
    EXPECT_EQ(test::read_file(locations().config_file),
              "{\n  \"theme\": \"sombre\",\n  \"download_limit\": 0,\n  \"install_dir\": " +
                  nlohmann::json(path_to_utf8(locations().default_install_dir)).dump() +
                  ",\n  \"language\": \"fr\"\n}");
}

// All five cards fit the page, none squeezed below what its contents ask, in both languages, at
// full size and scaled down for a 1366 x 768 screen with a taskbar.
TEST_F(SettingsPage, TheFiveCardsFitFullSizeAndScaledDown) {
    // The scale is global and would carry over into later tests. The destructor puts it back to 1
    // even when an ASSERT leaves the test early.
    struct ResetScale {
        ~ResetScale() { set_ui_scale(1); }
    } reset;
    // 728 is the 768 pixel screen height less 40 for the taskbar.
    for (const double factor : {1.0, fit_scale(QSize(1366, 728))}) {
        for (const char* language : {"fr", "en"}) {
            SCOPED_TRACE(std::string(language) + " at " + std::to_string(factor));
            // The scale and the language are set before the page is built, so its sizes and texts
            // are made from them.
            set_ui_scale(factor);
            window().state()->set_current_language(language);
            auto* page = new LauncherSettingsPage(&window(), window());
            page->setGeometry(scaled(QRect(24, 190, 1232, 730)));
            page->show();
            // Lets the layouts run, so the heights and positions below are final.
            QApplication::processEvents();
            for (int i = 0; i < 5; ++i) {
                auto* card = page->findChild<QFrame*>(QString("card_%1").arg(i));
                ASSERT_NE(card, nullptr);
                EXPECT_GE(card->height(), card->minimumSizeHint().height()) << i;
                // The search goes through nested widgets too, so each position is mapped to the
                // card before it is compared with the card's area.
                for (QWidget* control : card->findChildren<QWidget*>()) {
                    if (!control->isVisible()) continue;
                    EXPECT_TRUE(card->rect().contains(QRect(control->mapTo(card, QPoint(0, 0)), control->size())))
                        << i << " " << control->objectName().toStdString();
                }
            }
            auto* last = page->findChild<QFrame*>("card_4");
            // The point mapped is just under the card. At full size it may be at most 730 - 18 =
            // 712, and the margin shrinks with the scale.
            EXPECT_LE(last->mapTo(page, QPoint(0, last->height())).y(), page->height() - scaled(18));
            delete page;
        }
    }
}

}  // namespace
}  // namespace kestrune
