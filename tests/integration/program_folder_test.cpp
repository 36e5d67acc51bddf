#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "integration/install_folder_change.h"
#include "integration/program_folder_guard.h"
#include "integration/uninstall.h"
#include "integration_fixture.h"
#include "platform/shell_shortcut.h"
#include "support/error_of.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;
using Overlap = ProgramFolderOverlap;

// A launcher the player installed in a folder named like the game's, so that choosing its parent
// for the game names the launcher's own folder.
class ProgramFolderTest : public IntegrationTest {
protected:
    fs::path program() const { return root() / "apps" / "Studio" / "Kestrune"; }
    fs::path shortcut() const { return desktop() / platform::shortcut_file_name("Kestrune.lnk"); }

    void SetUp() override {
        IntegrationTest::SetUp();
        write_file(program() / "kestrune-launcher.exe", "launcher");
        write_file(program() / "resources" / "logo.png", "logo");
        write_file(program() / "platforms" / "qwindows.dll", "plugin");
        write_file(install_dir() / "game" / "Kestrune.exe", "game");
    }

    std::string message(const fs::path& folder, Overlap overlap) const {
        return program_folder_message("en", folder, program(), overlap);
    }
};

struct MoveCase {
    const char* name;
    fs::path old_dir;  // relative to the test's root folder
    fs::path new_dir;
    bool old_refused;  // else the new folder is the one refused
    Overlap overlap;
};

void PrintTo(const MoveCase& move, std::ostream* out) { *out << move.name; }

class ProgramFolderMoveTest : public ProgramFolderTest, public ::testing::WithParamInterface<MoveCase> {};

// Refused before anything is removed, copied or created: the launcher's files, the installation
// and whatever lies at the new path stay as they were.
TEST_P(ProgramFolderMoveTest, IsRefusedBeforeAnythingIsTouched) {
    const auto& move = GetParam();
    const auto from = root() / move.old_dir;
    const auto to = root() / move.new_dir;
    write_file(from / "game" / "version_local.json", R"({"version": "1.2"})");
    const auto before = snapshot(root());

    EXPECT_EQ(error_of([&] { move_installation(state, from, to, program()); }),
              message(move.old_refused ? from : to, move.overlap));
    EXPECT_EQ(snapshot(root()), before);
}

const MoveCase kMoveCases[] = {
    {"ParentOfTheProgramFolderChosen", "install/Kestrune", "apps/Studio/Kestrune", false, Overlap::same},
    {"ProgramFolderChosen", "install/Kestrune", "apps/Studio/Kestrune/Kestrune", false, Overlap::inside},
    {"FolderInsideTheProgramFolderChosen", "install/Kestrune", "apps/Studio/Kestrune/resources/Kestrune", false,
     Overlap::inside},
    {"NewFolderHoldsTheProgramFolder", "install/Kestrune", "apps", false, Overlap::holds},
    {"OldFolderIsTheProgramFolder", "apps/Studio/Kestrune", "elsewhere/Kestrune", true, Overlap::same},
    {"OldFolderHoldsTheProgramFolder", "apps/Studio", "elsewhere/Kestrune", true, Overlap::holds},
    {"OldFolderInsideTheProgramFolder", "apps/Studio/Kestrune/Kestrune", "elsewhere/Kestrune", true, Overlap::inside},
#ifdef _WIN32
    // Windows compares folder names without regard to letter case.
    {"ProgramFolderInOtherLetterCase", "install/Kestrune", "APPS/studio/KESTRUNE", false, Overlap::same},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFolderMoveTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Uninstalling with the saved installation folder above the launcher's: everything else goes,
// the launcher's files and the folders leading to them stay. At the launcher's folder or inside
// it nothing could go without touching the launcher: refused before anything is done.
TEST_F(ProgramFolderTest, UninstallingNeverRemovesTheLaunchersFiles) {
    struct Case {
        fs::path install;  // relative to the test's root folder
        Overlap overlap;
    };
    for (const auto& [relative, overlap] :
         {Case{"apps", Overlap::holds}, Case{"apps/Studio", Overlap::holds},
          Case{"apps/Studio/Kestrune", Overlap::same}, Case{"apps/Studio/Kestrune/Kestrune", Overlap::inside}}) {
        SCOPED_TRACE(relative.string());
        const auto install = root() / relative;
        save_launcher_config({{"install_dir", install.string()}});
        write_file(install / "game" / "Kestrune.exe", "game");
        write_file(install / "version_local.json", "{}");
        write_file(shortcut(), "[Desktop Entry]\n");
        state.set_is_installed(true);
        state.set_needs_update(false);
        const auto program_files = snapshot(program());
        const auto before = snapshot(root());

        const std::string error = error_of([&] { uninstall_game_files(state, std::chrono::seconds(10), program()); });

        if (overlap == Overlap::holds) {
            EXPECT_EQ(error, "no error");
            std::map<std::string, std::string> left;
            for (const auto& [name, content] : program_files)
                left[(program().lexically_relative(install) / name).generic_string()] = content;
            EXPECT_EQ(snapshot(install), left);
            EXPECT_FALSE(fs::exists(shortcut()));
            EXPECT_FALSE(state.is_installed());
        } else {
            EXPECT_EQ(error, message(install, overlap));
            EXPECT_EQ(snapshot(root()), before);
            EXPECT_TRUE(state.is_installed());
            EXPECT_FALSE(state.needs_update());
        }
    }
}

// The player's texts, and the comparison behind them: a folder whose name only begins like the
// launcher's is apart from it, and an unknown program folder keeps nothing apart.
TEST_F(ProgramFolderTest, NamesTheFolderAndHowItStandsToTheLaunchers) {
    const auto folder = fs::path("games") / "Kestrune";
    const std::string game = folder.string(), launcher = " (" + program().string() + ")";
    struct Case {
        Overlap overlap;
        std::string fr, en;
    };
    const Case cases[] = {
        {Overlap::same, game + " est le dossier du launcher : le jeu doit avoir un dossier à part.",
         game + " is the launcher's own folder: the game needs a folder apart from it."},
        {Overlap::holds,
         game + " contient le dossier du launcher" + launcher + " : le jeu doit avoir un dossier à part.",
         game + " holds the launcher's own folder" + launcher + ": the game needs a folder apart from it."},
        {Overlap::inside,
         game + " se trouve dans le dossier du launcher" + launcher + " : le jeu doit avoir un dossier à part.",
         game + " lies in the launcher's own folder" + launcher + ": the game needs a folder apart from it."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program_folder_message("fr", folder, program(), c.overlap), c.fr);
        EXPECT_EQ(program_folder_message("en", folder, program(), c.overlap), c.en);
    }

    EXPECT_EQ(program_folder_overlap(program().parent_path() / "Kestrune2", program()), Overlap::none);
    EXPECT_EQ(program_folder_overlap(root() / "apps" / "Stud", program()), Overlap::none);
    EXPECT_EQ(program_folder_overlap(program(), {}), Overlap::none);
    EXPECT_EQ(program_folder_refusal("en", install_dir(), program()), std::nullopt);
    EXPECT_EQ(program_folder_refusal("en", program() / ".." / "Kestrune", program()),
              message(program() / ".." / "Kestrune", Overlap::same));
}

}  // namespace
}  // namespace kestrune::test
