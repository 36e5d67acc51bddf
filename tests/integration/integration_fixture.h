// Common ground of the integration tests: the launcher's folders in a temporary folder, an
// environment that points the game profile and the desktop there too, and the stand-in game.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "foundation/settings.h"
#include "support/env_guard.h"
#include "support/scoped_desktop.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "update/launcher_state.h"

namespace kestrune::test {

// Every regular file under `folder` with its content, every link with its target, and every empty
// folder: what a removal or a move must leave as it was.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto name = entry.path().lexically_relative(folder).generic_string();
        if (entry.is_symlink())
            entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = read_file(entry.path());
        else if (entry.is_directory() && std::filesystem::is_empty(entry.path()))
            entries[name] = "(empty folder)";
    }
    return entries;
}

class IntegrationTest : public ::testing::Test {
protected:
    TempLocations where;
    ScopedVariable appdata{"APPDATA", where.roaming().string()};
    ScopedDesktop desktop_folder{where.root.path() / "home"};
    LauncherState state{"en"};

    std::filesystem::path root() const { return where.root.path(); }
    std::filesystem::path install_dir() const { return root() / "install" / "Kestrune"; }
    std::filesystem::path game_dir() const { return install_dir() / "game"; }
    std::filesystem::path profile_file() const { return where.roaming() / "Kestrune" / "profile.json"; }
    std::filesystem::path desktop() const { return desktop_folder.folder(); }

    void SetUp() override { save_launcher_config({{"install_dir", install_dir().string()}, {"language", "en"}}); }

    // Copies the stand-in game to `relative` inside the game folder and returns its path.
    std::filesystem::path install_stand_in(const std::string& relative = "Kestrune.exe") const {
        const auto target = game_dir() / relative;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(test::binary_dir() / "stand_in_game" / "Kestrune.exe",
                                   target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }

    // The stand-in's report once it is there; fails the test after a generous wait.
    static nlohmann::json wait_for_report(const std::filesystem::path& file) {
        for (int attempt = 0; attempt < 1000 && !std::filesystem::exists(file); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << "the stand-in game wrote no report at " << file;
            return nullptr;
        }
        return nlohmann::json::parse(read_file(file));
    }
};

}  // namespace kestrune::test
