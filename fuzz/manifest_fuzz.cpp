// Interpreting a release manifest from arbitrary bytes: the predicates, the member access with
// its readable errors, the text forms, path containment, and the local version record written
// for that manifest and compared with it.
#include <stdexcept>

#include "foundation/json_parse.h"
#include "foundation/settings.h"
#include "fuzz_support.h"
#include "update/manifest.h"

using kestrune::Json;
namespace fs = std::filesystem;

namespace {

const fs::path& game_dir() {
    static const fs::path dir = [] {
        kestrune::fuzz::scratch_folder();
        auto folder = kestrune::get_game_dir();
        fs::create_directories(folder);
        return folder;
    }();
    return dir;
}

// A contained path joins below the base; the join of a refused one is never checked further.
void check_containment(std::string_view relative) {
    const bool contained = kestrune::path_is_contained(game_dir(), relative);
    if (!contained) return;
    const auto joined = kestrune::join_relative(game_dir(), relative);
    const auto inside = joined.lexically_relative(game_dir());
    FUZZ_CHECK(!inside.empty() && *inside.begin() != ".." && *inside.begin() != ".");
}

template <typename Call>
void allow_readable_error(Call call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(*error.what() != '\0');
    }
}

void interpret_entry(const Json& entry) {
    kestrune::is_zip_package(entry);
    kestrune::json_text(entry);
    for (const char* key : {"path", "url", "sha256"})
        allow_readable_error([&] { check_containment(kestrune::required_string(entry, key)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = kestrune::fuzz::as_text(data, size);
    check_containment(text);

    Json manifest;
    try {
        manifest = kestrune::parse_json(text);
    } catch (const kestrune::JsonParseError&) {
        return 0;
    }
    allow_readable_error([&] { kestrune::require_distinct_entry_paths(manifest); });
    kestrune::json_text(manifest);
    const bool zip = kestrune::has_zip_package(manifest);
    allow_readable_error([&] { kestrune::manifest_launch(manifest); });
    allow_readable_error([&] { kestrune::manifest_version_text(manifest); });
    bool any_zip_entry = false;
    allow_readable_error([&] {
        for (const Json& entry : kestrune::manifest_files(manifest)) {
            interpret_entry(entry);
            any_zip_entry = any_zip_entry || (entry.is_object() && kestrune::is_zip_package(entry));
        }
    });
    FUZZ_CHECK(!zip || any_zip_entry);
    if (!manifest.is_object()) {
        FUZZ_CHECK(!kestrune::local_version_matches(manifest));
        return 0;
    }
    for (const auto& [key, value] : manifest.items()) kestrune::json_text(value);
    // Only these two members decide a match; the files they cost are spared for the others.
    if (manifest.contains("version") || manifest.contains("launch")) {
        // The record written for a manifest matches it exactly when the manifest names its launch file.
        kestrune::write_local_version(manifest);
        FUZZ_CHECK(kestrune::local_version_matches(manifest) == manifest.contains("launch"));
    }
    return 0;
}
