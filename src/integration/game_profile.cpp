/*
 * Puts the launcher's language into the game's JSON profile and reduces a stored display mode to
 * one of three codes, keeping other entries and their order. The sync reads the file, edits it in
 * memory and writes it back whole. Its standard exceptions go to diagnostics and not to the
 * caller.
 */
#include "integration/game_profile.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "foundation/diagnostics.h"
#include "foundation/json_file.h"
#include "foundation/language.h"
#include "foundation/locations.h"
#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "platform/user_folders.h"
#include "transfer/file_errors.h"

namespace kestrune {

namespace {
// Names the game's settings screens have shown, in both languages, and the codes themselves.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> DISPLAY_MODES{{
    {"Plein écran", "fullscreen"},
    {"Plein écran fenêtré", "windowed_fullscreen"},
    {"Fenêtré", "windowed"},
    {"Fullscreen", "fullscreen"},
    {"Borderless fullscreen", "windowed_fullscreen"},
    {"Windowed", "windowed"},
    {"fullscreen", "fullscreen"},
    {"windowed_fullscreen", "windowed_fullscreen"},
    {"windowed", "windowed"},
}};

// Apart from surrounding white space the match is exact: "Fenêtré" gives "windowed", while
// "WINDOWED" or a number gives no value.
std::optional<std::string> display_mode_code(const nlohmann::ordered_json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string name = trim(value.get<std::string>());
    for (const auto& [found, code] : DISPLAY_MODES)
        if (name == found) return std::string(code);
    return std::nullopt;
}
}  // namespace

std::filesystem::path game_profile_folder() {
    auto base = platform::roaming_data_folder();
    if (base.empty()) base = platform::home_folder();
    // Without this check the profile path would be relative to the current folder.
    if (base.empty()) throw std::runtime_error("the user's application data folder is unknown");
    return base / APP_NAME;
}

std::filesystem::path game_profile_file() { return game_profile_folder() / "profile.json"; }

void sync_launcher_language_to_game_profile(std::string_view language) {
    try {
        const auto file = game_profile_file();
        create_folders(file.parent_path());
        // When no object is read, the profile starts empty and the file written holds just the
        // language.
        auto profile = read_json_object(file).value_or(nlohmann::ordered_json::object());
        profile["language"] = clean_language(language);
        // An unrecognised mode is erased, and an absent one is not added.
        if (const auto mode = profile.find("display_mode"); mode != profile.end()) {
            if (const auto code = display_mode_code(*mode))
                *mode = *code;
            else
                profile.erase(mode);
        }
        // Reached only after reading and editing succeeded, so an earlier exception skips the
        // write.
        write_file_atomically(file, format_json(profile, 4));
    } catch (const std::exception& error) {
        diagnostics::profile_sync_failed(error.what());
    }
}

}  // namespace kestrune
