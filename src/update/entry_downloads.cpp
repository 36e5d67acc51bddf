#include "update/entry_downloads.h"

#include <exception>

#include "foundation/diagnostics.h"
#include "platform/disk_space.h"
#include "update/chunk_update.h"

namespace kestrune {

EntryDownloads::EntryDownloads(const HttpOptions& options, RunProgress* progress)
    : options_(options),
      progress_(progress),
      transfers_(ParallelDownloads::default_connections, options),
      worker_([this](const std::stop_token& stop) { run_chunk_updates(stop); }) {}

EntryDownloads::~EntryDownloads() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.request_stop();
    // Comes after the stop request, so that the worker, when its range fails, sees the stop and
    // does not fall back to a whole download.
    transfers_.stop();  // a range the worker waits for ends now
    worker_.join();
}

// The whole file, its bytes counted toward its announced size as a new attempt.
FileDownload EntryDownloads::whole_download(std::size_t index, const ReleaseEntry& entry) {
    FileDownload download{entry.url, *entry.target, entry.sha256};
    if (progress_) {
        progress_->restart(index, entry.size);
        download.pieces = progress_->pieces(index);
        download.kept = progress_->kept_bytes(index);
    }
    return download;
}

void EntryDownloads::start(std::size_t index, const ReleaseEntry& entry) {
    if (!can_update_from_chunks(entry)) {
        transfers_.add(index, whole_download(index, entry));
        return;
    }
    // What a chunk update fetches is known once it has compared the chunks: its ranges tell it.
    if (progress_) progress_->expect(index, std::nullopt);
    {
        std::lock_guard lock(mutex_);
        chunk_outcomes_[index] = ChunkOutcome::running;
        chunk_jobs_.emplace_back(index, entry);
    }
    changed_.notify_all();
}

bool EntryDownloads::wait(std::size_t index) {
    {
        std::unique_lock lock(mutex_);
        const auto job = chunk_outcomes_.find(index);
        if (job != chunk_outcomes_.end()) {
            changed_.wait(lock, [&] { return job->second != ChunkOutcome::running; });
            const ChunkOutcome outcome = job->second;
            chunk_outcomes_.erase(job);
            if (outcome == ChunkOutcome::done) return true;
            if (outcome == ChunkOutcome::disk_full) {
                const std::exception_ptr error = disk_full_[index];
                disk_full_.erase(index);
                std::rethrow_exception(error);
            }
        }
    }
    return transfers_.wait(index);
}

void EntryDownloads::run_chunk_updates(const std::stop_token& stop) {
    for (;;) {
        std::pair<std::size_t, ReleaseEntry> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !chunk_jobs_.empty(); });
            if (stopping_) return;
            job = std::move(chunk_jobs_.front());
            chunk_jobs_.pop_front();
        }
        const auto& [index, entry] = job;
        ChunkOutcome outcome = ChunkOutcome::done;
        try {
            update_from_chunks(
                entry, transfers_, [this] { return next_range_id_++; }, index,
                progress_ ? progress_->pieces(index) : BodyPieces{}, options_);
        } catch (const platform::DiskFull&) {
            // Fetched whole, the file would start from its first byte again and lose the chunks kept.
            std::lock_guard lock(mutex_);
            disk_full_[index] = std::current_exception();
            outcome = ChunkOutcome::disk_full;
        } catch (const WholeBodyKept& answer) {
            // The site ignores ranges and sends the file anyway: that download goes on under `index`.
            diagnostics::fetching_whole_file(entry.path, answer.what());
            outcome = ChunkOutcome::whole;
        } catch (const std::exception& error) {
            if (stop.stop_requested()) return;
            // Once, whole: what a launcher without the chunk path would do.
            diagnostics::fetching_whole_file(entry.path, error.what());
            transfers_.add(index, whole_download(index, entry));
            outcome = ChunkOutcome::whole;
        }
        {
            std::lock_guard lock(mutex_);
            chunk_outcomes_[index] = outcome;
        }
        changed_.notify_all();
    }
}

}  // namespace kestrune
