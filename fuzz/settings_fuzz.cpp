// The launcher settings file and the game profile read from arbitrary bytes: loading always
// gives usable values, and saving or syncing the language always leaves a well-formed file
// with that language in it.
#include "foundation/json_file.h"
#include "foundation/language.h"
#include "foundation/locations.h"
#include "foundation/settings.h"
#include "fuzz_support.h"
#include "integration/game_profile.h"

namespace {

bool is_language(const std::string& code) { return code == "fr" || code == "en"; }

void check_settings_file(std::string_view bytes, std::string_view language) {
    kestrune::fuzz::write_bytes(kestrune::locations().config_file, bytes);
    const auto config = kestrune::load_launcher_config();
    FUZZ_CHECK(is_language(config.language) && !config.install_dir.empty());
    kestrune::get_local_version_file();

    kestrune::set_launcher_language(language);
    FUZZ_CHECK(kestrune::load_launcher_config().language == language);
}

void check_game_profile(std::string_view bytes, std::string_view language) {
    const auto file = kestrune::game_profile_file();
    kestrune::fuzz::write_bytes(file, bytes);
    const auto before = kestrune::read_json_object(file);
    kestrune::sync_launcher_language_to_game_profile(language);
    const auto after = kestrune::read_json_object(file);
    FUZZ_CHECK(after && after->value("language", "") == language);
    // Members the launcher does not own are kept.
    if (before) {
        for (const auto& [key, value] : before->items())
            if (key != "language" && key != "display_mode") FUZZ_CHECK(after->contains(key));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        kestrune::fuzz::scratch_folder();
        std::filesystem::create_directories(kestrune::game_profile_folder());
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const std::string_view language = (data[0] & 1) ? "en" : "fr";
    const auto bytes = kestrune::fuzz::as_text(data + 1, size - 1);
    check_settings_file(bytes, language);
    check_game_profile(bytes, language);
    return 0;
}
