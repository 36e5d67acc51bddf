/*
 * Runs the launcher's dialogs through their real blocking calls and answers them as a player
 * would. A test registers a callback with when_modal and then makes the call that opens the
 * dialog; the callback runs while that call is still waiting, and it has to bring the dialog to an
 * end, or the call would not return. What the callback measures goes into locals captured by
 * reference, and these are checked once the call is back. The fixture gives the tests temporary
 * locations, a French launcher state and an owner widget that no test shows.
 */
#include "widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "foundation/settings.h"
#include "launcher_setting/install_dir_confirmation.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "update/launcher_state.h"
#include "widgets/button_look.h"

namespace kestrune {
namespace {

// Gives null when no child carries the name. Most callers hand the result straight on, so the
// names used here must match the object names the dialogs set.
QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }

// A folder as the system's folder chooser gives it, and the installation folder made of it.
#ifdef _WIN32
constexpr const char* kPicked = "D:\\games";
constexpr const char* kPickedJoined = "D:\\games\\Kestrune";
#else
constexpr const char* kPicked = "/games";
constexpr const char* kPickedJoined = "/games/Kestrune";
#endif

class Dialogs : public ::testing::Test {
protected:
    // Declared first, so the temporary locations are in place before the launcher state is built
    // and outlive both it and the owner.
    test::TempLocations where;
    LauncherState french{"fr"};
    QWidget owner;
};

TEST_F(Dialogs, ConfirmGivesTrueOnlyForTheConfirmButton) {
    struct Case {
        const char* action;
        bool expected;
    };
    // Six rounds: the danger look must not change what any of the three actions returns.
    for (const Case c : {Case{"confirm", true}, Case{"cancel", false}, Case{"close", false}}) {
        for (const bool danger : {false, true}) {
            // The callback reads the loop variables by reference. That holds because
            // custom_confirm runs it and returns within the same round.
            test::when_modal([&](QWidget* dialog) {
                // Made a std::string so that the comparisons below look at the text and not at the
                // address of the literal.
                const std::string action = c.action;
                if (action == "close")
                    dialog->close();
                else
                    QTest::mouseClick(button(dialog, action == "confirm" ? "confirm_button" : "cancel_button"),
                                      Qt::LeftButton);
            });
            EXPECT_EQ(custom_confirm(&owner, french, "Titre", "Message", {}, {}, danger), c.expected) << c.action;
        }
    }
}

// What a player can do in each dialog: each button, the window's close control (the close event
// the window system sends), and the keys. The launcher's own dialogs take no key; the error box
// is the platform's message box, whose Escape, Enter and Space dismiss it.
TEST_F(Dialogs, EveryButtonCloseControlAndKey) {
    // The danger kind is the same call as confirm with its last argument true. The enumerators'
    // positions, 0 for confirm up to 4 for error, are what the failure trace prints.
    enum class Kind { confirm, danger, location, folder, error };
    struct Row {
        Kind kind;
        const char* action;  // a button's name, "close", or a key
        bool ends;           // the action ends the dialog (otherwise the close control ends it after)
        // Outcomes are written as text so that one table can hold a yes or no, a folder with
        // "absent" for none, and the error box, which returns nothing and counts as "shown".
        const char* result;
    };
    const Row rows[] = {
        {Kind::confirm, "confirm_button", true, "true"},
        {Kind::confirm, "cancel_button", true, "false"},
        {Kind::confirm, "close", true, "false"},
        {Kind::danger, "confirm_button", true, "true"},
        {Kind::danger, "cancel_button", true, "false"},
        {Kind::danger, "close", true, "false"},
        {Kind::location, "continue_button", true, "/jeux/Kestrune"},
        {Kind::location, "other_folder_button", true, kPickedJoined},
        {Kind::location, "close", true, "absent"},
        {Kind::folder, "confirm_button", true, "true"},
        {Kind::folder, "cancel_button", true, "false"},
        {Kind::folder, "close", true, "false"},
        {Kind::error, "ok", true, "shown"},
        {Kind::error, "close", true, "shown"},
        {Kind::error, "Escape", true, "shown"},
        {Kind::error, "Return", true, "shown"},
        {Kind::error, "Space", true, "shown"},
        {Kind::error, "Tab", false, "shown"},
    };
    // This table has two uses: it generates the key rows for the launcher's own dialogs, and an
    // action found in it is sent as a key press instead of being looked up as a button.
    const std::pair<const char*, Qt::Key> keys[] = {{"Escape", Qt::Key_Escape},
                                                    {"Return", Qt::Key_Return},
                                                    {"Enter", Qt::Key_Enter},
                                                    {"Tab", Qt::Key_Tab},
                                                    {"Space", Qt::Key_Space}};
    // The launcher's own dialogs: no key ends them, and closing gives what the close control gives.
    std::vector<Row> all(std::begin(rows), std::end(rows));
    // Adds 4 kinds times 5 keys, so 20 rows on top of the 18 written out above.
    for (const Kind kind : {Kind::confirm, Kind::danger, Kind::location, Kind::folder}) {
        for (const auto& [key, code] : keys)
            all.push_back({kind, key, false, kind == Kind::location ? "absent" : "false"});
    }
    // The location dialog offers the saved folder, and this is the value the continue_button row
    // expects back. It has to be written before that dialog opens.
    save_launcher_config({{"install_dir", "/jeux/Kestrune"}});
    // Takes the place of the system's folder chooser, which a test could not answer; it picks the
    // same folder at once.
    const FolderChooser chooser = [](QWidget*, const std::string&) { return std::optional<std::string>(kPicked); };
    // Blocks until the dialog has ended and turns its outcome into the text used in the table.
    auto open = [&](Kind kind) -> std::string {
        switch (kind) {
            case Kind::confirm:
            case Kind::danger:
                return custom_confirm(&owner, french, "Titre", "Message", {}, {}, kind == Kind::danger) ? "true"
                                                                                                        : "false";
            case Kind::location:
                return ask_install_location(&owner, french, chooser).value_or("absent");
            case Kind::folder:
                return ask_confirm_install_dir(&owner, "fr", "/games/Kestrune") ? "true" : "false";
            case Kind::error:
                show_error_box(&owner, "Erreur", "Message");
                return "shown";
        }
        // Each enumerator returns inside the switch; this line covers a value outside the
        // enumeration, which the language allows.
        return {};
    };
    for (const Row& row : all) {
        SCOPED_TRACE(std::string(row.action) + " in dialog " + std::to_string(static_cast<int>(row.kind)));
        bool ended = false;
        test::when_modal([&](QWidget* dialog) {
            const std::string action = row.action;
            const auto key =
                std::find_if(std::begin(keys), std::end(keys), [&](const auto& k) { return action == k.first; });
            // The action is tried as the close control first, then as a key, and what is left is
            // taken for a button's name.
            if (action == "close") {
                test::press_close_control(dialog);
            } else if (key != std::end(keys)) {
                // Keys go where the player's keyboard goes: the focused widget of the dialog.
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key->second);
            } else {
                QPushButton* target = dialog->findChild<QPushButton*>(QString::fromStdString(action));
                // The message box belongs to the platform, so its button is not looked up by one
                // of the launcher's names; the first push button found is taken.
                if (action == "ok") target = dialog->findChild<QPushButton*>();
                // A missing or hidden button is reported as a failure, but the callback goes on,
                // so the dialog is still closed below and the remaining rows run.
                if (target && target->isVisible())
                    QTest::mouseClick(target, Qt::LeftButton);
                else
                    ADD_FAILURE() << "no button " << action << " on screen";
            }
            // The close control arrives as a posted window message, so give an ending action time to
            // land; an action that must not end the dialog gets a short wait before the check.
            ended = row.ends ? test::wait_until([&] { return !dialog->isVisible(); }, 5000)
                             : (QTest::qWait(50), !dialog->isVisible());
            // Without this the blocking call would not return after an action that leaves the
            // dialog open. Tab in the location dialog, for example, leaves it visible, ended stays
            // false, and the close control then gives "absent".
            if (!ended) test::press_close_control(dialog);
        });
        // This must come before the check of ended, which the callback sets while open is waiting.
        EXPECT_EQ(open(row.kind), row.result);
        EXPECT_EQ(ended, row.ends);
    }
}

TEST_F(Dialogs, ConfirmLayoutColoursAndDefaultTexts) {
    QString cancel_text, confirm_text, confirm_colour, confirm_active;
    QSize size;
    int cancel_x = 0, confirm_x = 0;
    test::when_modal([&](QWidget* dialog) {
        size = dialog->size();
        auto* cancel = button(dialog, "cancel_button");
        auto* confirm = button(dialog, "confirm_button");
        cancel_text = cancel->text();
        confirm_text = confirm->text();
        confirm_colour = button_look(confirm).background;
        confirm_active = button_look(confirm).active_background;
        // Both corners are translated into the dialog's own coordinates, so the two positions can
        // be compared even if the buttons have different parents.
        cancel_x = cancel->mapTo(dialog, QPoint()).x();
        confirm_x = confirm->mapTo(dialog, QPoint()).x();
        dialog->close();
    });
    // The two empty texts ask for the defaults, "Annuler" and "OK" in French, and the last
    // argument asks for the danger colours.
    custom_confirm(&owner, french, "Titre", "Message", {}, {}, true);
    EXPECT_EQ(size, QSize(520, 260));
    EXPECT_EQ(cancel_text, "Annuler");
    EXPECT_EQ(confirm_text, "OK");
    EXPECT_EQ(confirm_colour, "#c0392b");
    EXPECT_EQ(confirm_active, "#a93226");
    EXPECT_LT(cancel_x, confirm_x);
}

TEST_F(Dialogs, KeysDoNothingAndALongMessageDoesNotGrowTheDialog) {
    std::string message;
    // Sixty lines cannot fit in a dialog 260 pixels high, so a dialog that followed its text would
    // show it in the size.
    for (int i = 0; i < 60; ++i) message += "Une très longue ligne de message qui ne tient pas.\n";
    QSize size;
    bool still_open_after_keys = false;
    test::when_modal([&](QWidget* dialog) {
        // These keys go to the dialog itself, while the table test above sends them to the focused
        // widget.
        for (auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Space})
            QTest::keyClick(dialog, key);
        // Lets the event loop turn, so that a close merely queued by a key would have taken effect
        // before visibility is read.
        QTest::qWait(20);
        still_open_after_keys = dialog->isVisible();
        size = dialog->size();
        dialog->close();
    });
    EXPECT_FALSE(custom_confirm(&owner, french, "Titre", message));
    EXPECT_TRUE(still_open_after_keys);
    EXPECT_EQ(size, QSize(520, 260));
}

TEST_F(Dialogs, InstallLocationContinueGivesTheSavedFolder) {
    save_launcher_config({{"install_dir", "/jeux/Kestrune"}});
    int chooser_calls = 0;
    // Plays a player who backs out of the folder chooser. The counter proves that the button did
    // ask.
    FolderChooser cancelled = [&](QWidget*, const std::string&) -> std::optional<std::string> {
        ++chooser_calls;
        return std::nullopt;
    };
    QString shown;
    test::when_modal([&](QWidget* dialog) {
        QTest::mouseClick(button(dialog, "other_folder_button"), Qt::LeftButton);  // cancelled: stays open
        shown = dialog->findChild<QLabel*>("folder_box")->text();
        // This click works only because the cancelled choice left the dialog open; the folder it
        // returns is still the saved one.
        QTest::mouseClick(button(dialog, "continue_button"), Qt::LeftButton);
    });
    EXPECT_EQ(ask_install_location(&owner, french, cancelled), "/jeux/Kestrune");
    EXPECT_EQ(chooser_calls, 1);
    EXPECT_EQ(shown, "/jeux/Kestrune");
}

TEST_F(Dialogs, InstallLocationJoinsThePickedFolderWithKestrune) {
    struct Case {
        const char* picked;
        const char* expected;
    };
#ifdef _WIN32
    // A drive root and a share end in a separator already, and joining must not add a second one.
    const Case cases[] = {
        {kPicked, kPickedJoined}, {"D:\\", "D:\\Kestrune"}, {"\\\\server\\share\\", "\\\\server\\share\\Kestrune"}};
#else
    // The root and a path with a trailing slash must not get a second separator: "/mnt/d/" becomes
    // "/mnt/d/Kestrune" and not "/mnt/d//Kestrune".
    const Case cases[] = {{kPicked, kPickedJoined}, {"/", "/Kestrune"}, {"/mnt/d/", "/mnt/d/Kestrune"}};
#endif
    for (const Case c : cases) {
        FolderChooser chooser = [&](QWidget*, const std::string&) { return std::optional<std::string>(c.picked); };
        test::when_modal(
            [&](QWidget* dialog) { QTest::mouseClick(button(dialog, "other_folder_button"), Qt::LeftButton); });
        // The comparison with a plain string also fails when the dialog gives no value, so a
        // closed dialog cannot pass for a choice.
        EXPECT_EQ(ask_install_location(&owner, french, chooser), c.expected);
    }
}

TEST_F(Dialogs, InstallLocationClosedGivesNothing) {
    QSize size;
    test::when_modal([&](QWidget* dialog) {
        size = dialog->size();
        dialog->close();
    });
    // The real chooser can be passed here because the button that would open it is not pressed.
    EXPECT_EQ(ask_install_location(&owner, french, platform_folder_chooser()), std::nullopt);
    EXPECT_EQ(size, QSize(560, 300));
}

TEST_F(Dialogs, PostedCallsRunWhileADialogWaits) {
    int ran = 0;
    bool ran_inside = false;
    // One call is queued before the dialog opens and a second from inside it, so the dialog's own
    // event loop has to serve both kinds.
    QTimer::singleShot(0, [&] { ++ran; });
    test::when_modal([&](QWidget* dialog) {
        QTimer::singleShot(0, [&] { ++ran; });
        QTest::qWait(30);
        // Read before the dialog closes, so a call that ran only afterwards would not count.
        ran_inside = ran == 2;
        dialog->close();
    });
    custom_confirm(&owner, french, "T", "M");
    EXPECT_TRUE(ran_inside);
}

}  // namespace
}  // namespace kestrune
