/*
 * Runs the folder move and the recording of a new folder on real files below a temporary root,
 * then compares the disk before and after. Most tests build an installation, take a snapshot(),
 * call move_installation() and look for that snapshot at the new path after a success, or
 * unchanged after a refusal. One parameterised test sends folder pairs that must be refused
 * through the same comparison. The last two tests turn to record_install_dir(), which writes the
 * config file and changes the flags of the shared `state`.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/json_file.h"
#include "integration/install_folder_change.h"
#include "integration_fixture.h"
#include "support/error_of.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// The tree holds the three kinds of entry snapshot() tells apart, namely files, a link and an
// empty folder, so a move that drops or converts one of them changes the map.
void make_installation(const fs::path& folder, std::size_t big_file_bytes = 10) {
    write_file(folder / "game" / "Kestrune.exe", "#!/bin/sh\n");
    // snapshot() compares contents but not permissions, so the test across file systems checks
    // this bit separately.
    fs::permissions(folder / "game" / "Kestrune.exe", fs::perms::owner_exec, fs::perm_options::add);
    write_file(folder / "game" / "version_local.json", R"({"version": "1.2"})");
    write_file(folder / "game" / "data" / "big.pak", std::string(big_file_bytes, 'k'));
    // The target is relative, so the link still resolves after the whole tree has moved. A copy
    // that followed it would show up in the snapshot as ten bytes of 'k' instead of "->
    // data/big.pak".
    fs::create_symlink("data/big.pak", folder / "game" / "current.pak");
    fs::create_directories(folder / "_downloads");
}

// A path that cannot be read counts as being on another file system, so the caller checks that
// /dev/shm is a folder before asking.
bool on_same_file_system(const fs::path& a, const fs::path& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

class FolderMoveTest : public IntegrationTest {
protected:
    fs::path old_dir() const { return install_dir(); }
    fs::path new_dir() const { return root() / "elsewhere" / "Kestrune"; }
};

// A leftover at the new path is replaced by the installation, which arrives whole.
TEST_F(FolderMoveTest, InstallationMovesOverALeftover) {
    make_installation(old_dir());
    const auto before = snapshot(old_dir());
    // If the move merged the two folders instead of replacing this one, stale.txt would be an
    // extra key in the second snapshot.
    write_file(new_dir() / "stale.txt", "leftover");

    move_installation(state, old_dir(), new_dir());

    EXPECT_FALSE(fs::exists(old_dir()));
    EXPECT_EQ(snapshot(new_dir()), before);
}

// /dev/shm is a file system of its own: the rename fails there and the copy takes over.
TEST_F(FolderMoveTest, InstallationMovesAcrossFileSystems) {
    TempDir disk;
    const fs::path memory = fs::path("/dev/shm") / ("kestrune-move-" + disk.path().filename().string());
    if (!fs::is_directory("/dev/shm") || on_same_file_system("/dev/shm", disk.path()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    // The second leg starts where the first ended, so only the first has to build an installation.
    // Its target lies in "back", which does not exist yet, so the move must also create the
    // parent.
    for (const auto& [from, to] : {std::pair{memory / "Kestrune", disk / "Kestrune"},
                                   std::pair{disk / "Kestrune", memory / "back" / "Kestrune"}}) {
        if (!fs::exists(from)) make_installation(from);
        const auto before = snapshot(from);
        move_installation(state, from, to);
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(snapshot(to), before);
        EXPECT_NE(fs::status(to / "game" / "Kestrune.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
    }
    // This folder lies outside the TempDir, so the test has to remove it itself.
    fs::remove_all(memory);
}

// A file system that fills up half-way: the partial copy goes, the old folder stays whole.
TEST_F(FolderMoveTest, CopyThatRunsOutOfSpaceKeepsTheOldFolder) {
    const auto small = root() / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    // The single file of 3 MiB cannot fit into the 1 MiB file system, so the copy fails after it
    // has begun, not before.
    make_installation(old_dir(), 3 * 1024 * 1024);
    const auto before = snapshot(old_dir());

    try {
        move_installation(state, old_dir(), small / "Kestrune");
        ADD_FAILURE() << "the move reported success on a full file system";
    } catch (const std::runtime_error& error) {
        // The C++ library reports a short copy as an input/output error rather than the full disk.
        const std::string expected = "Cannot copy " + old_dir().string() + " to " + (small / "Kestrune").string() + ": ";
        // rfind() with position 0 can match only at the start, which makes this a prefix test. The
        // reason after the colon is left open.
        EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
    }
    // This has to be checked before the unmount: afterwards the path would be missing whatever the
    // move had left there.
    EXPECT_FALSE(fs::exists(small / "Kestrune"));
    EXPECT_EQ(snapshot(old_dir()), before);
    ::umount(small.c_str());
}

// The paths stay relative because the cases are built before any test has a root folder; the test
// body joins them to root().
struct RefusalCase {
    const char* name;
    fs::path old_dir;  // relative to the test's root folder
    fs::path new_dir;
    // Compared as a prefix. The "/" of the last case accepts any message that opens with an
    // absolute path.
    const char* message_start;
};

// GoogleTest finds this function by the argument's namespace and prints the case's name instead of
// the bytes of the struct.
void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

// FolderMoveTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class FolderMoveRefusalTest : public FolderMoveTest, public ::testing::WithParamInterface<RefusalCase> {};

// Refused before anything is touched: both folders and the settings are as they were.
TEST_P(FolderMoveRefusalTest, RefusesBeforeRemovingAnything) {
    const auto& refusal = GetParam();
    const auto from = root() / refusal.old_dir;
    const auto to = root() / refusal.new_dir;
    if (refusal.old_dir == "file") write_file(from, "just a file");
    else make_installation(from);
    // The link must exist before the leftover is written: in the case that goes through it,
    // write_file() would otherwise meet no link on the way to "sub/Kestrune".
    fs::create_symlink(install_dir(), root() / "link-to-install");
    write_file(to / "leftover.txt", "kept");
    // Taken last, because in the nested cases the leftover itself lies inside the old
    // installation.
    const auto before = snapshot(root());

    try {
        move_installation(state, from, to);
        ADD_FAILURE() << "moved " << from << " to " << to;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind(refusal.message_start, 0), 0u) << error.what();
    }
    EXPECT_EQ(snapshot(root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderMoveRefusalTest,
    ::testing::Values(
        RefusalCase{"NewInsideOld", "install/Kestrune", "install/Kestrune/game/Kestrune", "The new folder"},
        RefusalCase{"OldInsideNew", "install/Kestrune", "install", "The new folder"},
        RefusalCase{"NewInsideOldThroughALink", "install/Kestrune", "link-to-install/sub/Kestrune", "The new folder"},
        RefusalCase{"NewIsTheSettingsFolder", "install/Kestrune", "roaming/Kestrune", "The folder"},
        RefusalCase{"NewHoldsTheSettingsFolder", "install/Kestrune", "roaming", "The folder"},
        RefusalCase{"OldHoldsTheSettingsFolder", "roaming", "elsewhere/Kestrune", "The folder"},
        RefusalCase{"OldIsAFile", "file", "elsewhere/Kestrune", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

// Links are resolved before the launcher's folder is compared: a new folder reached through a link
// to its parent, and a launcher started through a link to its folder, are refused all the same.
TEST_F(FolderMoveTest, LauncherFolderReachedThroughALinkIsRefused) {
    const auto program = root() / "apps" / "Kestrune";
    write_file(program / "kestrune-launcher.exe", "launcher");
    make_installation(old_dir());
    fs::create_symlink(root() / "apps", root() / "link-to-apps");
    fs::create_symlink(program, root() / "link-to-launcher");
    const auto before = snapshot(root());

    // Each pair hides one side behind a link: first the new folder, with the launcher's path given
    // plainly, then the launcher's path, with the new folder given plainly.
    for (const auto& [to, launcher] :
         {std::pair{root() / "link-to-apps" / "Kestrune", program}, std::pair{program, root() / "link-to-launcher"}}) {
        const std::string message = error_of([&] { move_installation(state, old_dir(), to, launcher); });
        // The message must name the folder as it was passed in, not the path it resolves to.
        EXPECT_EQ(message.rfind(to.string() + " is the launcher's own folder:", 0), 0u) << message;
        EXPECT_EQ(snapshot(root()), before);
    }
}

TEST_F(FolderMoveTest, RefusedWhileARunWorks) {
    make_installation(old_dir());
    ASSERT_TRUE(state.try_begin_run());
    EXPECT_THROW(move_installation(state, old_dir(), new_dir()), std::runtime_error);
    state.end_run();
    EXPECT_TRUE(fs::exists(old_dir() / "game" / "Kestrune.exe"));
    EXPECT_FALSE(fs::exists(new_dir()));
}

TEST_F(FolderMoveTest, RecordingTheFolderSavesItAndAsksForAVerification) {
    write_file(where.roaming() / "Kestrune" / "launcher_config.json", R"({"theme": "dark", "install_dir": "/old"})");
    state.set_remote_data(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"version", "1"}}));
    state.set_current_language("fr");
    state.set_needs_update(false);
    const auto chosen = root() / "Jeux" / "Kestrune";

    // Both rounds expect the same file: "theme" is kept, "install_dir" is replaced in its place,
    // and "language", missing at first, is added at the end from the state.
    for (const bool launch_file_there : {false, true}) {
        if (launch_file_there) write_file(chosen / "game" / "Kestrune.exe", "game");
        // The flag starts as the opposite of the expected result, so the check passes only if
        // recording looks for the launch file.
        state.set_is_installed(!launch_file_there);
        record_install_dir(state, chosen);
        EXPECT_EQ(read_file(where.roaming() / "Kestrune" / "launcher_config.json"),
                  "{\n  \"theme\": \"dark\",\n  \"install_dir\": \"" + chosen.string() + "\",\n  \"language\": \"fr\"\n}");
        EXPECT_EQ(state.remote_data(), nullptr);
        EXPECT_EQ(state.is_installed(), launch_file_there);
        EXPECT_TRUE(state.needs_update());
    }
}

TEST_F(FolderMoveTest, FailedSaveLeavesTheStateAsItWas) {
    const auto config_file = where.roaming() / "Kestrune" / "launcher_config.json";
    fs::remove(config_file);
    // A folder that is not empty occupies the config file's path, so it can be neither opened for
    // writing nor replaced by a file. This stops root as well, which permission bits would not.
    fs::create_directories(config_file / "in-the-way");
    // Both flags are the opposite of what a successful recording of this empty path would set, so
    // a change made before the save would be noticed.
    state.set_is_installed(true);
    state.set_needs_update(false);
    EXPECT_THROW(record_install_dir(state, new_dir()), std::runtime_error);
    EXPECT_TRUE(state.is_installed());
    EXPECT_FALSE(state.needs_update());
}

}  // namespace
}  // namespace kestrune::test
