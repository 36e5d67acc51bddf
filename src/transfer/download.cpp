#include "transfer/download.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <system_error>

#include "platform/path_rename.h"
#include "transfer/file_errors.h"
#include "transfer/resumable_download.h"

namespace kestrune {

namespace {

// Reads errno, so it has to run right after the failed stream call, before another call changes
// it.
[[noreturn]] void throw_write_error(const std::filesystem::path& file) {
    throw_file_error("Cannot write", file, std::error_code(errno, std::generic_category()));
}

}  // namespace

std::filesystem::path temporary_download_path(const std::filesystem::path& destination) {
    std::filesystem::path temporary = destination;
    // += appends without a separator: "a/b.zip" gives "a/b.zip.download" in the same folder, which
    // spares the rename a move between folders.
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

void TemporaryDownload::open_keeping(std::uint64_t kept, Sha256& digest) {
    std::error_code error;
    std::filesystem::resize_file(temporary_, kept, error);
    if (error) throw_file_error("Cannot write", temporary_, error);
    {
        std::ifstream in(temporary_, std::ios::binary);
        std::vector<char> piece(1048576);
        std::uint64_t left = kept;
        while (left > 0 && in) {
            const auto size = static_cast<std::streamsize>(std::min<std::uint64_t>(left, piece.size()));
            if (!in.read(piece.data(), size)) break;
            digest.update(piece.data(), static_cast<std::size_t>(size));
            left -= static_cast<std::uint64_t>(size);
        }
        if (left > 0) throw_file_error("Cannot read", temporary_, std::make_error_code(std::errc::io_error));
    }
    errno = 0;
    out_.open(temporary_, std::ios::binary | std::ios::app);
    if (!out_) throw_write_error(temporary_);
}

void TemporaryDownload::write(const char* data, std::size_t size) {
    if (!out_.write(data, static_cast<std::streamsize>(size))) throw_write_error(temporary_);
}

void TemporaryDownload::close() {
    // Closing flushes the stream's buffer, so a full disk may show only here.
    out_.close();
    if (!out_) throw_write_error(temporary_);
}

void TemporaryDownload::close_after_failure() noexcept {
    out_.close();
    out_.clear();
}

void TemporaryDownload::move_into_place() {
    // A scanner that opened the finished file, or the old one, is waited for (platform::replace_file).
    const std::error_code error = platform::replace_file(temporary_, destination_);
    if (error) throw_file_error("Cannot move the download to", destination_, error);
}

void download_file(const std::string& url, const std::filesystem::path& destination, const HttpOptions& options,
                   const DownloadProgress& progress) {
    download_resumable(url, destination, {}, options, progress);
}

}  // namespace kestrune
