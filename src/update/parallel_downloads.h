// Downloads many files from one host at once over a few connections that carry file after file,
// each file hashed while it streams to disk and moved over its destination only when its digest
// matches. The install run of a file-by-file release uses it so that a player's round trip is paid
// a few times over, not once per file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "update/download.h"
#include "update/download_writer.h"
#include "update/http_client.h"

namespace kestrune {

class ParallelDownloads {
public:
    static constexpr unsigned default_connections = 6;  // what browsers open to one host

    explicit ParallelDownloads(unsigned connections = default_connections,
                               const HttpOptions& options = download_http_options());
    // Ends the transfers still running, as closing the launcher does: their temporary files stay
    // and the next attempt truncates them.
    ~ParallelDownloads();
    ParallelDownloads(const ParallelDownloads&) = delete;
    ParallelDownloads& operator=(const ParallelDownloads&) = delete;

    // Queues `download` under `id` (unique); downloads start in the order queued as connections
    // come free. Any thread may call it. Throws when libcurl cannot be loaded.
    void add(std::size_t id, FileDownload download);

    // Waits until download `id`, already queued, has ended. True: its bytes match `sha256` and now
    // stand at the destination. False: they do not; the destination is untouched and the temporary
    // download file holds them. Throws the download's error (HttpError, or the file system's
    // std::runtime_error), with the texts download_file would give.
    bool wait(std::size_t id);

private:
    struct Engine;
    Engine& engine();  // started by the first download, so a run with nothing to fetch needs no network

    const unsigned connections_;
    const HttpOptions options_;
    std::mutex mutex_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace kestrune
