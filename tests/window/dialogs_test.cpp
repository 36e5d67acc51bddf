#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "foundation/settings.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "update/launcher_state.h"
#include "widgets/button_look.h"
#include "widgets/dialogs.h"

namespace kestrune {
namespace {

QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }

class Dialogs : public ::testing::Test {
protected:
    test::TempLocations where;
    LauncherState french{"fr"};
    QWidget owner;
};

TEST_F(Dialogs, ConfirmGivesTrueOnlyForTheConfirmButton) {
    struct Case {
        const char* action;
        bool expected;
    };
    for (const Case c : {Case{"confirm", true}, Case{"cancel", false}, Case{"close", false}}) {
        for (const bool danger : {false, true}) {
            test::when_modal([&](QWidget* dialog) {
                const std::string action = c.action;
                if (action == "close")
                    dialog->close();
                else
                    QTest::mouseClick(button(dialog, action == "confirm" ? "confirm_button" : "cancel_button"), Qt::LeftButton);
            });
            EXPECT_EQ(custom_confirm(&owner, french, "Titre", "Message", {}, {}, danger), c.expected) << c.action;
        }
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
        cancel_x = cancel->mapTo(dialog, QPoint()).x();
        confirm_x = confirm->mapTo(dialog, QPoint()).x();
        dialog->close();
    });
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
    for (int i = 0; i < 60; ++i) message += "Une très longue ligne de message qui ne tient pas.\n";
    QSize size;
    bool still_open_after_keys = false;
    test::when_modal([&](QWidget* dialog) {
        for (auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Space})
            QTest::keyClick(dialog, key);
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
    FolderChooser cancelled = [&](QWidget*, const std::string&) -> std::optional<std::string> {
        ++chooser_calls;
        return std::nullopt;
    };
    QString shown;
    test::when_modal([&](QWidget* dialog) {
        QTest::mouseClick(button(dialog, "other_folder_button"), Qt::LeftButton);  // cancelled: stays open
        shown = dialog->findChild<QLabel*>("folder_box")->text();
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
    for (const Case c : {Case{"/games", "/games/Kestrune"}, Case{"/", "/Kestrune"}, Case{"/mnt/d/", "/mnt/d/Kestrune"}}) {
        FolderChooser chooser = [&](QWidget*, const std::string&) { return std::optional<std::string>(c.picked); };
        test::when_modal([&](QWidget* dialog) { QTest::mouseClick(button(dialog, "other_folder_button"), Qt::LeftButton); });
        EXPECT_EQ(ask_install_location(&owner, french, chooser), c.expected);
    }
}

TEST_F(Dialogs, InstallLocationClosedGivesNothing) {
    QSize size;
    test::when_modal([&](QWidget* dialog) {
        size = dialog->size();
        dialog->close();
    });
    EXPECT_EQ(ask_install_location(&owner, french, platform_folder_chooser()), std::nullopt);
    EXPECT_EQ(size, QSize(560, 300));
}

TEST_F(Dialogs, PostedCallsRunWhileADialogWaits) {
    int ran = 0;
    bool ran_inside = false;
    QTimer::singleShot(0, [&] { ++ran; });
    test::when_modal([&](QWidget* dialog) {
        QTimer::singleShot(0, [&] { ++ran; });
        QTest::qWait(30);
        ran_inside = ran == 2;
        dialog->close();
    });
    custom_confirm(&owner, french, "T", "M");
    EXPECT_TRUE(ran_inside);
}

}  // namespace
}  // namespace kestrune
