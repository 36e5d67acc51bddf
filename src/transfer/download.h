// Downloading one file safely: streamed into "<destination>.download", moved over the destination
// only once the whole body has arrived.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "transfer/hashing.h"
#include "transfer/http_client.h"
#include "transfer/transfer_budget.h"

namespace kestrune {

// Downloads draw from the launcher's download budget (transfer_budget.h): the player's speed cap.
inline HttpOptions download_http_options() {
    HttpOptions options{std::chrono::milliseconds(30000), std::chrono::milliseconds(30000)};
    options.budget = download_budget();
    return options;
}

// Bytes received so far and the body's announced length (-1 when unknown), after each piece.
using DownloadProgress = std::function<void(std::uint64_t received, long long length)>;
// Each piece of a body as it arrives, on the transfer's thread: its size and the body's announced
// length (-1 when unknown). It runs between network reads, so it must be quick.
using BodyPieces = std::function<void(std::size_t size, long long length)>;
// Told once, before a resumed download's first new byte, of the bytes an earlier run left that it
// goes on from: they count toward the file, not toward the speed.
using KeptBytes = std::function<void(std::uint64_t bytes)>;

// Creates the destination's parent folders. Throws HttpError or std::runtime_error (file system)
// with a readable message; the destination keeps its previous content on any failure. A dropped
// connection is tried again (options.drop_retries), from the start: without a digest to check,
// what a partial file holds is not kept (see download_resumable).
void download_file(const std::string& url, const std::filesystem::path& destination,
                   const HttpOptions& options = download_http_options(), const DownloadProgress& progress = {});

// "<destination>.download": the file a download of `destination` streams into before it is renamed
// over it.
std::filesystem::path temporary_download_path(const std::filesystem::path& destination);

// The temporary file "<destination>.download" that a body streams into. Each step throws
// std::runtime_error naming the file and the system's reason.
class TemporaryDownload {
public:
    // Creates the destination's parent folders; nothing else is written yet.
    explicit TemporaryDownload(std::filesystem::path destination);
    // Truncates or creates the temporary file: called once a good status has arrived, so a refused
    // request leaves nothing on disk.
    void open();
    // Keeps the temporary file's first `kept` bytes (cutting whatever lies beyond) and opens it to
    // append after them; feeds them to `digest` first, so that it covers the whole body.
    void open_keeping(std::uint64_t kept, Sha256& digest);
    void write(const char* data, std::size_t size);
    void close();  // the whole body is on disk
    void close_after_failure() noexcept;  // keeps what was written for the next try
    // Renames the temporary file over the destination. A failed transfer never gets here: the
    // destination keeps its old content, and the next attempt goes on from the partial temporary
    // file when its record allows (resume_record.h), else truncates it.
    void move_into_place();

private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    std::ofstream out_;
};

}  // namespace kestrune
