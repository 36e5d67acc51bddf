// Moving the installation folder on Windows: a rename on one drive, a copy then removal across
// drives (a second Wine drive letter, named in KESTRUNE_SECOND_DRIVE by scripts/test-windows), and
// a file that another process holds open.
#include "platform/paths.h"
#include "integration/install_folder_change.h"
#include "update/launcher_state.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

class FolderMove : public ::testing::Test {
protected:
    TempLocations where;
    TempDir other_drive_temp{second_drive()};
    LauncherState state{"en"};

    static std::filesystem::path second_drive() {
        const wchar_t* drive = _wgetenv(L"KESTRUNE_SECOND_DRIVE");
        if (drive == nullptr || !std::filesystem::is_directory(drive))
            throw std::runtime_error("KESTRUNE_SECOND_DRIVE names no drive; scripts/test-windows maps one");
        return drive;
    }

    // An installation with a nested file and a non-ASCII name.
    std::filesystem::path make_installation() const {
        const auto old_dir = where.root.path() / non_ascii_name / L"Kestrune";
        write_file(old_dir / L"game" / L"Kestrune.exe", "game");
        write_file(old_dir / L"game" / L"data" / L"\u65e5\u672c.pak", "pak");
        return old_dir;
    }

    static void expect_installation(const std::filesystem::path& dir) {
        EXPECT_EQ(read_file(dir / L"game" / L"Kestrune.exe"), "game");
        EXPECT_EQ(read_file(dir / L"game" / L"data" / L"\u65e5\u672c.pak"), "pak");
    }
};

TEST_F(FolderMove, MovesOnOneDriveAndAcrossDrives) {
    const struct Case {
        const char* name;
        bool across_drives;
    } cases[] = {{"same drive", false}, {"across drives", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto old_dir = make_installation();
        const auto base = c.across_drives ? other_drive_temp.path() : where.root.path();
        const auto new_dir = base / (non_ascii_name.wstring() + L" new") / c.name / L"Kestrune";
        if (c.across_drives) {
            ASSERT_NE(new_dir.root_name(), old_dir.root_name());
        }
        move_installation(state, old_dir, new_dir);
        expect_installation(new_dir);
        EXPECT_FALSE(std::filesystem::exists(old_dir));
    }
}

// A file held open by the game cannot be removed: across drives the copy is complete and only what
// resisted removal stays behind. (On one drive Windows refuses to rename a folder holding an open
// file, but Wine renames it: docs/windows.md lists that for a check on Windows itself.)
TEST_F(FolderMove, AcrossDrivesAFileHeldOpenStaysBehind) {
    const auto old_dir = make_installation();
    const auto held = old_dir / L"game" / L"Kestrune.exe";
    const HeldFile holder(helper(L"file_holder.exe"), held, where.root.path() / L"ready");
    const auto new_dir = other_drive_temp.path() / L"held" / L"Kestrune";
    move_installation(state, old_dir, new_dir);
    expect_installation(new_dir);
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_FALSE(std::filesystem::exists(old_dir / L"game" / L"data"));
}

}  // namespace
}  // namespace kestrune::test
