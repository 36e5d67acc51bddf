#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/shell_shortcut.h"
#include "support/temp_dir.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// The launcher may live in a folder with any name: the entry must hand exactly that path to the
// desktop. GLib's launcher (gio launch) is a real reader of the Exec quoting rules.
TEST(ShellShortcutTest, DesktopEntryStartsAProgramWhosePathNeedsQuoting) {
    TempDir folder;
    const auto program_dir = folder / "Jeux $HOME `id` \\ \"Kestrune\" é";
    const auto program = program_dir / "kestrune launcher";
    const auto marker = folder / "started";
    // Written whole under another name and renamed, so the wait below never reads it half-written.
    write_file(program, "#!/bin/sh\npwd > '" + marker.string() + ".part' && mv '" + marker.string() + ".part' '" +
                            marker.string() + "'\n");
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    write_file(folder / "logo.png", "");
    const auto entry = folder / "Kestrune.desktop";

    platform::save_shortcut({entry, program, program_dir, folder / "logo.png"});

    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0) << read_file(entry);
    EXPECT_NE(read_file(entry).find("\nName=Kestrune\n"), std::string::npos);
    if (std::system("command -v gio >/dev/null") != 0) GTEST_SKIP() << "gio is not installed";
    ASSERT_EQ(std::system(("gio launch '" + entry.string() + "'").c_str()), 0) << read_file(entry);
    for (int attempt = 0; attempt < 500 && !fs::exists(marker); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_file(marker), program_dir.string() + "\n");
}

TEST(ShellShortcutTest, FileNameIsTheLinkNameInThisPlatformsForm) {
    EXPECT_EQ(platform::shortcut_file_name("Kestrune.lnk"), "Kestrune.desktop");
}

}  // namespace
}  // namespace kestrune::test
