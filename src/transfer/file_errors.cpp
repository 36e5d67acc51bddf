/*
 * Folder creation takes the error code instead of the library's exception, so its failures too
 * pass through the one function that builds the message and picks the exception type.
 */
#include "transfer/file_errors.h"

#include <stdexcept>
#include <string>

#include "platform/disk_space.h"
#include "platform/paths.h"

namespace kestrune {

void throw_file_error(std::string_view what, const std::filesystem::path& path, const std::error_code& error) {
    std::string message = std::string(what) + " " + path_to_utf8(path) + ": " + error.message();
    if (platform::is_disk_full(error)) throw platform::DiskFull(std::move(message));
    throw std::runtime_error(std::move(message));
}

void create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    // An already existing folder sets no error.
    std::filesystem::create_directories(folder, error);
    if (error) throw_file_error("Cannot create the folder", folder, error);
}

}  // namespace kestrune
