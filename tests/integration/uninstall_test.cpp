/*
 * Uninstalls a small installation in a temporary folder and checks what is gone, what remains and
 * what `state` says afterwards. SetUp() starts from an installed, up-to-date game with a shortcut
 * and a profile. The plain removals end in expect_uninstalled(), while the refused or interrupted
 * ones check that files, shortcut or flags are as before. uninstall_game_files() is given no path,
 * so a test that wants another folder saves it in the settings first.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "integration/uninstall.h"
#include "integration_fixture.h"
#include "platform/shell_shortcut.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

class UninstallTest : public IntegrationTest {
protected:
    fs::path settings_file() const { return where.roaming() / "Kestrune" / "launcher_config.json"; }
    fs::path shortcut() const { return desktop() / platform::shortcut_file_name("Kestrune.lnk"); }

    void SetUp() override {
        // The base class saves the settings that name install_dir(), and without them the removal
        // would not be aimed at the files written below.
        IntegrationTest::SetUp();
        write_file(game_dir() / "data" / "level.pak", "level");
        write_file(game_dir() / "version_local.json", "{}");
        fs::create_directories(install_dir() / "_downloads");
        write_file(profile_file(), R"({"language": "fr"})");
        write_file(shortcut(), "[Desktop Entry]\n");
        // Both flags start opposite to what expect_uninstalled() demands, so a removal that
        // forgets one of them fails.
        state.set_is_installed(true);
        state.set_needs_update(false);
    }

    // Says nothing about the installation folder itself; the tests check that on their own.
    void expect_uninstalled() {
        EXPECT_FALSE(state.is_installed());
        EXPECT_TRUE(state.needs_update());
        EXPECT_FALSE(fs::exists(shortcut()));
    }
};

// The launcher's own files survive with the same bytes, and the settings still name the folder.
TEST_F(UninstallTest, RemovesTheInstallationAndTheShortcutOnly) {
    const std::string settings = read_file(settings_file());
    uninstall_game_files(state);
    expect_uninstalled();
    EXPECT_FALSE(fs::exists(install_dir()));
    // The removal ends at the installation folder and must not climb to the folder that contains
    // it, even though that one is now empty.
    EXPECT_TRUE(fs::exists(install_dir().parent_path()));
    EXPECT_EQ(read_file(settings_file()), settings);
    EXPECT_EQ(read_file(profile_file()), R"({"language": "fr"})");
}

// With no folder and no shortcut left, the call must still bring the flags to the uninstalled
// state.
TEST_F(UninstallTest, NothingThereIsNoError) {
    fs::remove_all(install_dir());
    fs::remove(shortcut());
    EXPECT_NO_THROW(uninstall_game_files(state));
    expect_uninstalled();
}

// An installation folder that is or holds the settings folder keeps the settings file and the
// profile; everything else in it goes.
TEST_F(UninstallTest, SettingsAndProfileInsideTheInstallationStay) {
    // The first round installs in the settings folder itself, the second in its parent. Both must
    // leave the same three entries, so "saves" goes although it lies right beside the kept files.
    for (const auto& install : {where.roaming() / "Kestrune", where.roaming()}) {
        save_launcher_config({{"install_dir", install.string()}});
        write_file(install / "game" / "Kestrune.exe", "game");
        write_file(where.roaming() / "Kestrune" / "saves" / "slot1", "save");
        const std::string settings = read_file(settings_file());

        uninstall_game_files(state);

        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(where.roaming()))
            left.push_back(entry.path().lexically_relative(where.roaming()).generic_string());
        // Directory iteration has no specified order, so the list is sorted before it is compared.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"Kestrune", "Kestrune/launcher_config.json", "Kestrune/profile.json"}))
            << "installation folder " << install;
        EXPECT_EQ(read_file(settings_file()), settings);
        EXPECT_EQ(read_file(profile_file()), R"({"language": "fr"})");
    }
}

// A file that cannot be removed stops the removal: the shortcut and the state stay as they were.
TEST_F(UninstallTest, FileThatResistsStopsTheRemoval) {
    const auto locked = game_dir() / "data" / "level.pak";
    // The immutable flag stops root too, where plain permissions would not. Setting it needs
    // privileges and a file system that supports it, so a failing chattr skips the test.
    if (std::system(("chattr +i '" + locked.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this file system has no immutable files";
    try {
        uninstall_game_files(state);
        ADD_FAILURE() << "uninstalling reported success";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot remove " + locked.string() + ": Operation not permitted");
    }
    // The flag has to come off again, or the temporary folder could not be deleted afterwards.
    std::system(("chattr -i '" + locked.string() + "'").c_str());
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(shortcut()));
    EXPECT_TRUE(state.is_installed());
    EXPECT_FALSE(state.needs_update());
}

TEST_F(UninstallTest, InstallationPathThatIsAFileIsRefused) {
    fs::remove_all(install_dir());
    write_file(install_dir(), "not the game");
    EXPECT_THROW(uninstall_game_files(state), std::runtime_error);
    EXPECT_EQ(read_file(install_dir()), "not the game");
    EXPECT_TRUE(fs::exists(shortcut()));
    EXPECT_TRUE(state.is_installed());
}

TEST_F(UninstallTest, RefusedWhileARunWorks) {
    // The test takes the run itself, so the uninstall finds it already begun.
    ASSERT_TRUE(state.try_begin_run());
    EXPECT_THROW(uninstall_game_files(state), std::runtime_error);
    state.end_run();
    EXPECT_TRUE(fs::exists(game_dir() / "data" / "level.pak"));
    EXPECT_TRUE(fs::exists(shortcut()));
}

#ifndef _WIN32
// The game is ended before its folder goes. (On Windows, tests/windows/game_kill_test.cpp.)
TEST_F(UninstallTest, RunningGameIsEndedFirst) {
    const auto game = game_dir() / "Kestrune.exe";
    // The process must run from an executable inside the installation folder, under the game's
    // name; sleep simply stays alive long enough.
    fs::copy_file("/bin/sleep", game);
    std::string program = game.string(), seconds = "60";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

    uninstall_game_files(state);

    // The ended process is a child of this test, so its status is kept until waitpid() collects
    // it. Had the uninstall left it alone, sleep would exit normally after 60 seconds and
    // WIFSIGNALED would be false.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    expect_uninstalled();
    EXPECT_FALSE(fs::exists(install_dir()));
}
#endif

}  // namespace
}  // namespace kestrune::test
