/*
 * Reads and writes the settings file as a JSON object, replacing missing or unusable values with
 * defaults on the way. Loading, saving and reading the cap each take settings_mutex for their
 * whole run. The other functions go through those and must not hold the mutex themselves, since it
 * is not recursive. Nothing is cached, so locations must be set before the first call.
 */
#include "foundation/settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/json_file.h"
#include "foundation/language.h"
#include "foundation/locations.h"
#include "foundation/text.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace kestrune {

namespace {
// Whole loads and whole saves never interleave, so no reader sees a half-made file.
std::mutex settings_mutex;

std::string default_install_dir_text() { return path_to_utf8(locations().default_install_dir); }
}  // namespace

LauncherConfig load_launcher_config() {
    std::lock_guard lock(settings_mutex);
    const auto& where = locations();
    std::filesystem::create_directories(where.config_dir);
    const auto file = read_json_object(where.config_file);
    if (!file) return {default_install_dir_text(), detect_system_language()};

    // A hand-edited value that is not text counts as missing.
    std::string install_dir;
    if (auto found = file->find("install_dir"); found != file->end() && found->is_string())
        install_dir = trim(found->get<std::string>());
    if (install_dir.empty()) install_dir = default_install_dir_text();
    // An absent member is passed on as JSON null, which clean_language treats like any non-text
    // value: the system language is used.
    const auto language = file->find("language");
    return {install_dir, clean_language(language != file->end() ? *language : nlohmann::ordered_json())};
}

void save_launcher_config(const nlohmann::ordered_json& data) {
    std::lock_guard lock(settings_mutex);
    const auto& where = locations();
    std::filesystem::create_directories(where.config_dir);
    // The lock covers reading, merging and writing, so two saves at once cannot drop each other's
    // members. A file that cannot be read as an object counts as empty, and its old content is
    // replaced.
    nlohmann::ordered_json merged = read_json_object(where.config_file).value_or(nlohmann::ordered_json::object());
    // Assigning to an existing key keeps its position; a new key goes to the end.
    for (const auto& [key, value] : data.items()) merged[key] = value;

    const auto install_dir = merged.find("install_dir");
    std::string install_text;
    if (install_dir != merged.end()) install_text = install_dir->is_string() ? install_dir->get<std::string>() : install_dir->dump();
    merged["install_dir"] = install_text.empty() ? default_install_dir_text() : install_text;
    const auto language = merged.find("language");
    merged["language"] = clean_language(language != merged.end() ? *language : nlohmann::ordered_json());

    write_file_atomically(where.config_file, format_json(merged, 2));
}

std::string get_launcher_language() { return clean_language(load_launcher_config().language); }

void set_launcher_language(std::string_view language) {
    // The nested braces form an object with one member, not an array, because the inner pair
    // starts with a string.
    save_launcher_config({{"language", clean_language(language)}});
}

namespace {

// A positive whole number, whichever way JSON spelled it (1048576, 1048576.0, 1e6); 0 for anything else.
std::uint64_t positive_whole_number(const nlohmann::ordered_json& value) {
    // Unsigned values come first because is_number_integer is true for them too, and one above the
    // int64 range would not survive the signed read below. A negative such as -5 is raised to 0.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) return std::max<std::int64_t>(value.get<std::int64_t>(), 0);
    if (!value.is_number_float()) return 0;
    // The negated comparison also rejects NaN. 1e6 gives 1000000, while 0.5 fails the first test
    // and 1.5 the last, as its floor is 1.
    const double number = value.get<double>();
    // Below 2^63: every such double converts exactly.
    if (!(number >= 1) || number >= 9.2e18 || std::floor(number) != number) return 0;
    return static_cast<std::uint64_t>(number);
}

}  // namespace

// Reads the file directly instead of through load_launcher_config, which would create the settings
// folder.
std::uint64_t get_download_limit() {
    std::lock_guard lock(settings_mutex);
    const auto file = read_json_object(locations().config_file);
    if (!file) return 0;
    const auto limit = file->find("download_limit");
    return limit != file->end() ? positive_whole_number(*limit) : 0;
}

void set_download_limit(std::uint64_t bytes_per_second) {
    save_launcher_config({{"download_limit", bytes_per_second}});
}

// The two paths below build on this one, so a single call reads the file once, but separate calls
// can straddle a save and disagree.
std::filesystem::path get_install_dir() { return path_from_utf8(load_launcher_config().install_dir); }
std::filesystem::path get_game_dir() { return get_install_dir() / "game"; }
std::filesystem::path get_local_version_file() { return get_game_dir() / "version_local.json"; }

}  // namespace kestrune
