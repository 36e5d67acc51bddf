// Fetching the invalid entries of a file-by-file release. A large file whose old copy or
// interrupted download lies in the game folder is updated from its chunks (chunk_update.h) on a
// worker of its own; any other file, and a chunk update that fails, is downloaded whole over the
// parallel downloads, and the whole body a site sends for a chunk update's first range is kept as
// that download. The chunk updates use the same connections for their ranges.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "transfer/parallel_downloads.h"
#include "update/release_entries.h"
#include "update/run_progress.h"

namespace kestrune {

class EntryDownloads {
public:
    // `progress`, when given, is fed the bytes of every entry started.
    explicit EntryDownloads(const HttpOptions& options = download_http_options(), RunProgress* progress = nullptr);
    // Abandons what still runs, as closing the launcher does: temporary files stay for the next run.
    ~EntryDownloads();
    EntryDownloads(const EntryDownloads&) = delete;
    EntryDownloads& operator=(const EntryDownloads&) = delete;

    // Starts fetching entry `index` (unique), which has a target. Any thread may call it.
    void start(std::size_t index, const ReleaseEntry& entry);

    // Waits until entry `index`, already started, has been fetched, as ParallelDownloads::wait.
    bool wait(std::size_t index);

private:
    enum class ChunkOutcome { running, done, whole, disk_full };
    void run_chunk_updates(const std::stop_token& stop);
    FileDownload whole_download(std::size_t index, const ReleaseEntry& entry);

    const HttpOptions options_;
    RunProgress* const progress_;
    ParallelDownloads transfers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::size_t, ReleaseEntry>> chunk_jobs_;
    std::map<std::size_t, ChunkOutcome> chunk_outcomes_;
    std::map<std::size_t, std::exception_ptr> disk_full_;  // the write error of each disk_full outcome
    std::size_t next_range_id_ = 0;  // the worker's
    bool stopping_ = false;
    std::jthread worker_;  // last: it uses the members above
};

}  // namespace kestrune
