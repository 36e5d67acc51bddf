/*
 * Stops a run on a failed check and gives the process one scratch folder. The first
 * scratch_folder() call creates that folder and points the launcher's locations and APPDATA into
 * it, so a target has to make that call before it reads or writes launcher files. Later calls
 * return the same path.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "foundation/locations.h"

namespace kestrune::fuzz {

void check_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

namespace {
std::filesystem::path make_scratch_folder() {
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("kestrune-fuzz-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    set_locations(locations_under(folder / "roaming", folder / "local"));
    // The game profile follows APPDATA itself, not the launcher's locations.
    ::setenv("APPDATA", (folder / "roaming").c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return folder;
}
}  // namespace

const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = make_scratch_folder();
    return folder;
}

void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close(), so a failed open, write or final flush stops the run instead of
    // leaving the target to read a partial file.
    FUZZ_CHECK(out.good());
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kestrune::fuzz
