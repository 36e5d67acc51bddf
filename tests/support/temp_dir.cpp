/*
 * Creates randomly named folders that are deleted with their contents on destruction, and reads
 * and writes whole files in binary mode so that line endings stay as given. TempLocations combines
 * a folder of this kind with the launcher's global locations.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "foundation/locations.h"

namespace kestrune::test {

TempDir::TempDir(const std::filesystem::path& parent) {
    std::random_device random;
    path_ = parent / ("kestrune-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // Errors are collected here and dropped, since a throw from a destructor would end the test
    // program.
    std::error_code ignored;
    // Tests may leave read-only files behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, const std::string& content) {
    // A bare file name has no parent, and creating an empty path would fail.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out << content;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The root member already exists when this body runs, so both paths lie inside the new folder.
TempLocations::TempLocations() { set_locations(locations_under(roaming(), local())); }

}  // namespace kestrune::test
