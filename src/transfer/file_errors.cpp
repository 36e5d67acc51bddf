/*
 * Turns a std::error_code into an exception whose message names the action, the path in UTF-8 and
 * the system's reason.
 */
#include "transfer/file_errors.h"

#include <stdexcept>
#include <string>

#include "platform/paths.h"

namespace kestrune {

void throw_file_error(std::string_view what, const std::filesystem::path& path, const std::error_code& error) {
    throw std::runtime_error(std::string(what) + " " + path_to_utf8(path) + ": " + error.message());
}

void create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, error);
    if (error) throw_file_error("Cannot create the folder", folder, error);
}

}  // namespace kestrune
