// Downloads many files from one host at once over a few connections that carry file after file,
// each file hashed while it streams to disk and moved over its destination only when its digest
// matches. The install run of a file-by-file release uses it so that a player's round trip is paid
// a few times over, not once per file. A file goes on from what an earlier try kept when its record
// allows (resume_record.h), and a dropped connection goes on by itself (drop_retries.h), its retry
// waiting in the queue, never on the engine's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transfer/download.h"
#include "transfer/download_writer.h"
#include "transfer/http_client.h"

namespace kestrune {

// The whole download that takes over a range request answered with the whole body: `id` among
// the downloads (add, wait).
struct WholeBodyDownload {
    std::size_t id = 0;
    FileDownload download;
};

// Bytes `first` to `last` (both included) of the body at `url`.
struct RangeRequest {
    std::string url;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    // When set, an answer of 200 (a site that ignores ranges sends the whole body) is kept as this
    // download instead of being refused: streamed to its temporary file and hashed as add() does,
    // moved into place when its digest matches, waited for with wait(). Its transfer keeps the
    // range's speed floor. The range itself ends with WholeBodyKept.
    std::optional<WholeBodyDownload> whole_body{};
    BodyPieces pieces{};  // told of each piece received, with the range's length, when set
};

// The server answered a range request with other bytes than those asked for: the whole body (a
// server or cache that ignores ranges), another range, or too few or too many bytes.
class RangeRefused : public HttpError {
public:
    using HttpError::HttpError;
};

// The range was answered with the whole body, which now goes on as the range's WholeBodyDownload.
class WholeBodyKept : public RangeRefused {
public:
    using RangeRefused::RangeRefused;
};

class ParallelDownloads {
public:
    static constexpr unsigned default_connections = 6;  // what browsers open to one host

    explicit ParallelDownloads(unsigned connections = default_connections,
                               const HttpOptions& options = download_http_options());
    // Ends the transfers still running, as closing the launcher does: their temporary files stay
    // for the next attempt to go on from (resume_record.h) or truncate.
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

    // Queues a request for one range of bytes under `id` (unique among ranges), on the same
    // connections as the downloads, uncompressed. Any thread may call it.
    void add_range(std::size_t id, RangeRequest request);
    // Waits until range `id`, already queued, has ended, and gives its bytes. Throws WholeBodyKept
    // once a whole body has been taken for the request's `whole_body`, RangeRefused when the answer
    // is not exactly that range, HttpError for any other failure, also when it came slower than the
    // options' `range_speed_floor`.
    std::string wait_range(std::size_t id);
    // Abandons ranges `ids`, queued and not yet waited for: those still queued never start, those
    // running end with their connections closed, and the bytes of those already in are dropped.
    // Returns once nothing of them is left, so that what is queued next finds the connections free.
    void cancel_ranges(const std::vector<std::size_t>& ids);

    // Abandons every transfer, as the destructor does, and ends every wait, present or to come, with
    // an error: a caller's worker blocked in a wait then returns at once.
    void stop();

private:
    struct Engine;
    Engine& engine();  // started by the first download, so a run with nothing to fetch needs no network

    const unsigned connections_;
    const HttpOptions options_;
    std::mutex mutex_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace kestrune
