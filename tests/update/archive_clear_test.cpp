// Emptying the game folder before an archive installation: real files, trees and links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "support/temp_dir.h"
#include "update/archive.h"
#include "update/archive_fixtures.h"

namespace kestrune {
namespace {

using test::read_file;
using test::tree_of;
using test::write_file;
namespace fs = std::filesystem;

class ClearGameDir : public ::testing::Test {
protected:
    test::TempLocations locations;
    fs::path game = get_game_dir();
    fs::path outside = locations.root / "outside";
};

TEST_F(ClearGameDir, CreatesAMissingGameFolder) {
    clear_game_dir_for_zip_update();
    EXPECT_TRUE(fs::is_directory(game));
    EXPECT_TRUE(fs::is_empty(game));
}

TEST_F(ClearGameDir, RemovesFilesTreesAndLinksButNothingTheyPointTo) {
    write_file(outside / "keep.txt", "keep");
    write_file(get_downloads_dir() / "Kestrune.zip", "archive");
    write_file(game / "Kestrune.exe", "exe");
    write_file(game / "version_local.json", "{}");
    write_file(game / "data" / "deep" / "level.dat", "level");
    fs::create_directory_symlink(outside, game / "folder_link");
    fs::create_directory_symlink(outside, game / "data" / "inner_link");
    fs::create_symlink(outside / "keep.txt", game / "file_link");
    fs::create_symlink(locations.root / "nowhere", game / "dangling_link");

    clear_game_dir_for_zip_update();

    EXPECT_TRUE(fs::is_empty(game));
    EXPECT_EQ(tree_of(outside), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
    EXPECT_EQ(read_file(get_downloads_dir() / "Kestrune.zip"), "archive");
}

// An immutable file stands for one in use: it cannot be removed, and clearing goes on without it.
TEST_F(ClearGameDir, LeavesWhatCannotBeRemovedAndClearsTheRest) {
    write_file(game / "a.txt", "a");
    write_file(game / "locked.dll", "in use");
    write_file(game / "z" / "z.txt", "z");
    if (test::run_program("chattr", {"+i", QString::fromStdString((game / "locked.dll").string())}).first != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    struct Unlock {
        fs::path file;
        ~Unlock() { test::run_program("chattr", {"-i", QString::fromStdString(file.string())}); }
    } unlock{game / "locked.dll"};

    clear_game_dir_for_zip_update();

    EXPECT_EQ(tree_of(game), std::vector<std::string>{"locked.dll"});
}

// A launcher installed inside the game folder (or holding it) by a folder saved before such folders
// were refused: none of the launcher's files may go.
TEST_F(ClearGameDir, NeverRemovesTheLaunchersOwnFolder) {
    write_file(game / "Kestrune.exe", "exe");
    write_file(game / "Kestrune Launcher" / "kestrune-launcher.exe", "launcher");
    write_file(game / "Kestrune Launcher" / "plugins" / "qwindows.dll", "plugin");

    clear_game_dir_for_zip_update(game / "Kestrune Launcher");
    EXPECT_EQ(tree_of(game),
              (std::vector<std::string>{"Kestrune Launcher/", "Kestrune Launcher/kestrune-launcher.exe",
                                        "Kestrune Launcher/plugins/", "Kestrune Launcher/plugins/qwindows.dll"}));

    // The game folder is the launcher's folder, or lies in it: nothing is removed at all.
    for (const fs::path& program : {game, game.parent_path(), locations.root.path()}) {
        SCOPED_TRACE(program.string());
        try {
            clear_game_dir_for_zip_update(program);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr("lies in the launcher's own folder"));
        }
        EXPECT_EQ(read_file(game / "Kestrune Launcher" / "kestrune-launcher.exe"), "launcher");
    }
}

TEST_F(ClearGameDir, FailsWhenTheGameFolderCannotBeCreated) {
    write_file(game, "a file where the game folder belongs");
    try {
        clear_game_dir_for_zip_update();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(game.string()));
    }
    EXPECT_EQ(read_file(game), "a file where the game folder belongs");
}

}  // namespace
}  // namespace kestrune
