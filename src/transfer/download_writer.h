// Writes downloaded bodies to their temporary files and hashes them on a thread of its own, in
// large blocks. The thread that receives the data then never waits for the disk or the digest (on
// a fast link they cost more than the transfer itself), and a large file takes a few thousand
// writes instead of one per network read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "transfer/download.h"
#include "transfer/resume_record.h"

namespace kestrune {

struct FileDownload {
    std::string url;
    std::filesystem::path destination;
    std::string sha256;   // expected digest, compared as file_is_valid compares
    BodyPieces pieces{};  // told of each piece received, when set (a resumed body's length is the whole file's)
    KeptBytes kept{};     // told of the bytes kept from an earlier run, when set
};

class DownloadWriter {
public:
    // Runs on the writer's thread once a body has ended: whether its bytes match `sha256` and now
    // stand at the destination, or the error that ended it; `resumed`: the body went on from kept
    // bytes, and when it does not match, the partial file and its record are gone already.
    using Finished = std::function<void(std::size_t id, bool valid, std::exception_ptr error, bool resumed)>;

    // Large enough that writes and digest updates cost little per byte, small enough that the
    // blocks of a few transfers stay a few megabytes.
    static constexpr std::size_t block_size = 512 * 1024;

    // `producers`: how many bodies may be filled at once (one block each is kept for them).
    // `write_failed` runs on the writer's thread when a write fails, so that the receiving side can
    // end that transfer (see write_error) even when no more data comes for it.
    DownloadWriter(std::size_t producers, Finished finished, std::function<void()> write_failed);
    // Abandons what is still queued: temporary files stay, for the next attempt to go on from or truncate.
    ~DownloadWriter();
    DownloadWriter(const DownloadWriter&) = delete;
    DownloadWriter& operator=(const DownloadWriter&) = delete;

    class Body;
    // Creates the destination's folders (throws the file system's error); nothing is written yet.
    std::shared_ptr<Body> begin(std::size_t id, const FileDownload& download);
    // The response's status is good: the temporary file is truncated or created, and `record`
    // written beside it when the body can be resumed. With `kept` bytes, the file instead keeps
    // those, which the digest covers first, and the body goes on after them.
    void open(const std::shared_ptr<Body>& body, std::uint64_t kept = 0, std::optional<ResumeRecord> record = {});
    // Copies the bytes into the body's block, queueing it once full; waits while every block is
    // queued. Throws the error of an earlier write of this body, which ends its transfer.
    void append(const std::shared_ptr<Body>& body, const char* data, std::size_t size);
    // The error of a failed write of this body, or null.
    static std::exception_ptr write_error(const Body& body);
    // Queues the rest of the body and its end. The outcome is the first write error if there was
    // one, else `error` (the transfer's), else the digest comparison.
    void finish(const std::shared_ptr<Body>& body, std::exception_ptr error);

private:
    using Block = std::unique_ptr<char[]>;
    struct Job {
        enum Kind { open, write, end } kind;
        std::shared_ptr<Body> body;
        Block block;
        std::size_t size = 0;
        std::exception_ptr error;  // the transfer's, for `end`
        std::uint64_t kept = 0;    // for `open`
        std::optional<ResumeRecord> record;
    };

    Block take_block();
    void give_back(Block block);
    void queue(Job job);
    void run();
    void perform(Job& job);

    const std::size_t max_blocks_;
    const Finished finished_;
    const std::function<void()> write_failed_;

    std::mutex mutex_;
    std::condition_variable work_;  // a job was queued, or the writer stops
    std::condition_variable room_;  // a block came free
    bool stopping_ = false;
    std::deque<Job> jobs_;
    std::vector<Block> free_blocks_;
    std::size_t blocks_made_ = 0;
    std::thread thread_;
};

}  // namespace kestrune
