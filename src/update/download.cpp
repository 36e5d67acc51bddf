#include "update/download.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "update/file_errors.h"

namespace kestrune {

namespace {

[[noreturn]] void throw_write_error(const std::filesystem::path& file) {
    throw_file_error("Cannot write", file, std::error_code(errno, std::generic_category()));
}

}  // namespace

void download_file(const std::string& url, const std::filesystem::path& destination, const HttpOptions& options) {
    if (destination.has_parent_path()) create_folders(destination.parent_path());
    std::filesystem::path temporary = destination;
    temporary += ".download";

    // Opened only once a good status has arrived, so a refused request leaves nothing on disk.
    std::ofstream out;
    http_get_streamed(
        url, options,
        [&](long) {
            errno = 0;
            out.open(temporary, std::ios::binary | std::ios::trunc);
            if (!out) throw_write_error(temporary);
        },
        [&](const char* data, std::size_t size) {
            if (!out.write(data, static_cast<std::streamsize>(size))) throw_write_error(temporary);
        });
    out.close();
    if (!out) throw_write_error(temporary);

    // A failed transfer never gets here: the destination keeps its old content, and the partial
    // temporary file is truncated by the next attempt.
    std::error_code error;
    std::filesystem::rename(temporary, destination, error);
    if (error) throw_file_error("Cannot move the download to", destination, error);
}

}  // namespace kestrune
