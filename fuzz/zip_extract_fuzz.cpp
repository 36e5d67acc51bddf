// Extracting arbitrary bytes as a ZIP archive: either a readable error or files, and in both
// cases nothing written outside the destination folder and no link created inside it.
#include <stdexcept>

#include "fuzz_support.h"
#include "update/archive.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path sandbox = kestrune::fuzz::scratch_folder() / "sandbox";
    const fs::path archive = sandbox / "archive.zip";
    // Nested one level down, so that a member escaping by ".." lands in the sandbox, where it shows.
    const fs::path destination = sandbox / "out" / "game";
    fs::create_directories(sandbox);
    kestrune::fuzz::write_bytes(archive, kestrune::fuzz::as_text(data, size));

    try {
        kestrune::safe_extract_zip(archive, destination);
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(*error.what() != '\0');
    }

    for (const auto& entry : fs::directory_iterator(sandbox))
        FUZZ_CHECK(entry.path() == archive || entry.path() == sandbox / "out");
    for (const auto& entry : fs::directory_iterator(sandbox / "out")) FUZZ_CHECK(entry.path() == destination);
    for (const auto& entry : fs::recursive_directory_iterator(destination))
        FUZZ_CHECK(entry.is_directory() || entry.is_regular_file());
    fs::remove_all(sandbox / "out");
    return 0;
}
