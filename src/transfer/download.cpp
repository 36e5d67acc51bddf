#include "transfer/download.h"

#include <cerrno>
#include <system_error>

#include "platform/path_rename.h"
#include "transfer/file_errors.h"

namespace kestrune {

namespace {

[[noreturn]] void throw_write_error(const std::filesystem::path& file) {
    throw_file_error("Cannot write", file, std::error_code(errno, std::generic_category()));
}

}  // namespace

std::filesystem::path temporary_download_path(const std::filesystem::path& destination) {
    std::filesystem::path temporary = destination;
    temporary += ".download";
    return temporary;
}

TemporaryDownload::TemporaryDownload(std::filesystem::path destination)
    : destination_(std::move(destination)), temporary_(temporary_download_path(destination_)) {
    if (destination_.has_parent_path()) create_folders(destination_.parent_path());
}

void TemporaryDownload::open() {
    errno = 0;
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!out_) throw_write_error(temporary_);
}

void TemporaryDownload::write(const char* data, std::size_t size) {
    if (!out_.write(data, static_cast<std::streamsize>(size))) throw_write_error(temporary_);
}

void TemporaryDownload::close() {
    out_.close();
    if (!out_) throw_write_error(temporary_);
}

void TemporaryDownload::move_into_place() {
    // A scanner that opened the finished file, or the old one, is waited for (platform::replace_file).
    const std::error_code error = platform::replace_file(temporary_, destination_);
    if (error) throw_file_error("Cannot move the download to", destination_, error);
}

void download_file(const std::string& url, const std::filesystem::path& destination, const HttpOptions& options,
                   const DownloadProgress& progress) {
    TemporaryDownload file(destination);
    long long length = -1;
    std::uint64_t received = 0;
    http_get_streamed(
        url, options,
        [&](long, long long announced) {
            length = announced;
            file.open();
        },
        [&](const char* data, std::size_t size) {
            file.write(data, size);
            received += size;
            if (progress) progress(received, length);
        });
    file.close();
    file.move_into_place();
}

}  // namespace kestrune
