#include "transfer/download_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "transfer/hashing.h"

namespace kestrune {

namespace {

// Blocks beyond one per body, 14 MiB: the writer works on some while the bodies fill others, and a
// pause of the writer (the disk, the scheduler) is taken up here rather than by the transfers.
// Measured on one 1 GiB download: 4 spare blocks gave 0.78 x curl's speed, 28 gave 0.82.
constexpr std::size_t spare_blocks = 28;

}  // namespace

class DownloadWriter::Body {
public:
    Body(std::size_t id, const FileDownload& download)
        : id(id), sha256(download.sha256), destination(download.destination), file(download.destination) {}

    const std::size_t id;
    const std::string sha256;
    const std::filesystem::path destination;

    // The receiving thread's: the block being filled.
    Block block;
    std::size_t filled = 0;

    // The writer thread's.
    TemporaryDownload file;
    Sha256 digest;
    bool resumed = false;
    std::exception_ptr write_error;    // set once, before `failed`
    std::atomic<bool> failed = false;  // lets the receiving thread see the write error
};

DownloadWriter::DownloadWriter(std::size_t producers, Finished finished, std::function<void()> write_failed)
    : max_blocks_(producers + spare_blocks), finished_(std::move(finished)), write_failed_(std::move(write_failed)) {
    thread_ = std::thread([this] { run(); });
}

DownloadWriter::~DownloadWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    thread_.join();
}

std::shared_ptr<DownloadWriter::Body> DownloadWriter::begin(std::size_t id, const FileDownload& download) {
    return std::make_shared<Body>(id, download);
}

void DownloadWriter::open(const std::shared_ptr<Body>& body, std::uint64_t kept, std::optional<ResumeRecord> record) {
    queue({Job::open, body, nullptr, 0, nullptr, kept, std::move(record)});
}

void DownloadWriter::append(const std::shared_ptr<Body>& body, const char* data, std::size_t size) {
    if (auto error = write_error(*body)) std::rethrow_exception(error);
    while (size > 0) {
        if (!body->block) {
            body->block = take_block();
            body->filled = 0;
        }
        const std::size_t part = std::min(size, block_size - body->filled);
        std::memcpy(body->block.get() + body->filled, data, part);
        body->filled += part;
        data += part;
        size -= part;
        if (body->filled == block_size) queue({Job::write, body, std::move(body->block), block_size, nullptr, 0, {}});
    }
}

std::exception_ptr DownloadWriter::write_error(const Body& body) {
    return body.failed.load(std::memory_order_acquire) ? body.write_error : nullptr;
}

void DownloadWriter::finish(const std::shared_ptr<Body>& body, std::exception_ptr error) {
    // The bytes received before a failure are written too, as they arrived.
    if (body->block) queue({Job::write, body, std::move(body->block), body->filled, nullptr, 0, {}});
    queue({Job::end, body, nullptr, 0, std::move(error), 0, {}});
}

DownloadWriter::Block DownloadWriter::take_block() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return !free_blocks_.empty() || blocks_made_ < max_blocks_; });
    if (!free_blocks_.empty()) {
        Block block = std::move(free_blocks_.back());
        free_blocks_.pop_back();
        return block;
    }
    ++blocks_made_;
    lock.unlock();
    return std::make_unique_for_overwrite<char[]>(block_size);
}

void DownloadWriter::give_back(Block block) {
    {
        std::lock_guard lock(mutex_);
        free_blocks_.push_back(std::move(block));
    }
    room_.notify_one();
}

void DownloadWriter::queue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    work_.notify_one();
}

void DownloadWriter::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        perform(job);
        if (job.block) give_back(std::move(job.block));
    }
}

void DownloadWriter::perform(Job& job) {
    Body& body = *job.body;
    if (job.kind == Job::end) {
        // Moved out, not copied: the caller that rethrows the error then holds its last reference.
        std::exception_ptr error = body.write_error ? std::move(body.write_error) : std::move(job.error);
        body.write_error = nullptr;
        job.error = nullptr;
        bool valid = false;
        try {
            body.file.close();  // also after a failure: its bytes stay for the next attempt
            if (!error) {
                valid = digest_matches(body.digest.hex_digest(), body.sha256);
                // Bytes that do not match are never resumed; kept bytes that made them are not kept.
                if (!valid && body.resumed) forget_partial_download(body.destination);
                if (!valid && !body.resumed) forget_resume_record(body.destination);
                if (valid) {
                    forget_resume_record(body.destination);
                    body.file.move_into_place();
                }
            }
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        finished_(body.id, valid, std::move(error), body.resumed);
        return;
    }
    if (body.write_error) return;  // the transfer is ending: the rest of its bytes are dropped
    try {
        if (job.kind == Job::open && job.kept > 0) {
            // Hashing the kept bytes takes a while for a large file: here, off the receiving thread.
            body.file.open_keeping(job.kept, body.digest);
            body.resumed = true;
        } else if (job.kind == Job::open) {
            // The old record goes before the truncation, the new one after: a record never stands
            // beside bytes of another body.
            forget_resume_record(body.destination);
            body.file.open();
            if (job.record) write_resume_record(body.destination, *job.record);
        } else {
            body.file.write(job.block.get(), job.size);
            body.digest.update(job.block.get(), job.size);
        }
    } catch (...) {
        body.write_error = std::current_exception();
        body.failed.store(true, std::memory_order_release);
        write_failed_();
    }
}

}  // namespace kestrune
