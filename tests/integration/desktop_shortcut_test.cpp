/*
 * Checks creating, replacing and removing the desktop shortcut on a real folder. Each test finds
 * the entry through shortcut(), hands the fixture's state to the function under test and then
 * looks at what is on disk. Outside Windows the entry's text is read back as well.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "integration/desktop_shortcut.h"
#include "integration_fixture.h"
#include "platform/shell_shortcut.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

class DesktopShortcutTest : public IntegrationTest {
protected:
    // The platform turns the link name into its own file name, so the tests do not assume the
    // ".lnk" ending.
    fs::path shortcut() const { return desktop() / platform::shortcut_file_name("Kestrune.lnk"); }
};

#ifndef _WIN32
// The shell link Windows saves is read back in tests/windows/shortcut_test.cpp.

// An old shortcut pointing elsewhere is replaced, never doubled, and the result is a valid entry
// that starts this very executable from its folder.
TEST_F(DesktopShortcutTest, ShortcutStartsTheLauncherAndReplacesAnOldOne) {
    write_file(shortcut(), "[Desktop Entry]\nType=Application\nName=Kestrune\nExec=/opt/old/game\n");
    const auto executable = platform::launcher_executable();

    // Round one replaces the foreign entry, round two the launcher's own.
    for (int round = 0; round < 2; ++round) {
        create_desktop_shortcut(state);
        EXPECT_EQ(std::distance(fs::directory_iterator(desktop()), fs::directory_iterator()), 1);
        const std::string entry = read_file(shortcut());
        // The newlines on both sides tie the match to a whole line, so a longer path or another
        // key ending in "Exec" cannot pass. The path is quoted here but not in Path.
        EXPECT_NE(entry.find("\nExec=\"" + executable.string() + "\"\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nPath=" + executable.parent_path().string() + "\n"), std::string::npos) << entry;
        EXPECT_NE(fs::status(shortcut()).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_EQ(std::system(("desktop-file-validate '" + shortcut().string() + "'").c_str()), 0);
    }
}

#endif

TEST_F(DesktopShortcutTest, MissingDesktopFolderIsCreated) {
    // The test means nothing if the fixture already made the folder.
    ASSERT_FALSE(fs::exists(desktop()));
    create_desktop_shortcut(state);
    EXPECT_TRUE(fs::is_regular_file(shortcut()));
}

TEST_F(DesktopShortcutTest, DesktopThatCannotBeWrittenGivesAReadableError) {
    // The old entry must exist before the folder is locked: the expected error comes from removing
    // it.
    write_file(shortcut(), "[Desktop Entry]\n");
    // Setting the immutable flag needs both privileges and a file system that supports it, hence
    // the skip when chattr fails.
    if (std::system(("chattr +i '" + desktop().string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this file system has no immutable folders";
    try {
        create_desktop_shortcut(state);
        ADD_FAILURE() << "the shortcut was written to a locked desktop";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot remove " + shortcut().string() + ": Operation not permitted");
    }
    // The flag has to be lifted again, or the folder's contents could not be deleted afterwards.
    std::system(("chattr -i '" + desktop().string() + "'").c_str());
    EXPECT_EQ(read_file(shortcut()), "[Desktop Entry]\n");
}

TEST_F(DesktopShortcutTest, RemovingIsQuietWhenThereIsNone) {
    create_desktop_shortcut(state);
    remove_desktop_shortcut(state);
    EXPECT_FALSE(fs::exists(shortcut()));
    // The second removal finds no file and must still succeed.
    EXPECT_NO_THROW(remove_desktop_shortcut(state));
}

}  // namespace
}  // namespace kestrune::test
