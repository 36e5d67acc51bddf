#include "transfer/parallel_downloads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "transfer/curl_session.h"
#include "transfer/drop_retries.h"
#include "transfer/http_transfer.h"
#include "transfer/resume_record.h"
#include "transfer/transfer_budget.h"

namespace kestrune {

namespace {

// A resumed request answered with other bytes than the rest of the kept ones.
class ResumeNotAnswered : public HttpError {
public:
    using HttpError::HttpError;
};

struct Outcome {
    bool done = false;
    bool valid = false;
    std::exception_ptr error;
    std::string bytes;  // of a range
};

using Clock = std::chrono::steady_clock;

struct Queued {
    std::size_t id;
    FileDownload download;
    std::optional<RangeRequest> range;  // set: a range request, whose `download` is unused
    bool afresh = false;                // a whole file's partial bytes are dropped first
    Clock::time_point not_before{};     // a retry after a dropped connection waits for this
};

// One download on a connection. Held by pointer: curl and the transfer's callbacks keep its address.
struct Running {
    std::size_t id = 0;
    FileDownload download;
    std::shared_ptr<DownloadWriter::Body> body;  // a whole file's
    std::optional<ResumePoint> resume;           // a whole file's kept bytes, asked to go on from
    std::uint64_t appended_to = 0;               // the kept bytes its answer goes on after
    std::optional<RangeRequest> range;           // a range's, whose bytes collect in `bytes`
    std::string bytes;
    std::function<void(long)> on_headers;
    std::function<void(const char*, std::size_t)> sink;
    Transfer transfer;
    char error_buffer[CURL_ERROR_SIZE] = "";
};

}  // namespace

// The transfers run on a thread of their own around one multi handle, whose connection cache lets
// each connection carry file after file; the bodies are written and hashed on the writer's thread.
// Callers only queue and wait.
struct ParallelDownloads::Engine {
    Engine(unsigned connections, const HttpOptions& options)
        : connections(std::max(connections, 1u)),
          options(options),
          multi(open_multi()),
          writer(
              this->connections,
              [this](std::size_t id, bool valid, std::exception_ptr error, bool resumed) {
                  file_ended(id, valid, std::move(error), resumed);
              },
              [this] { curl_library().multi_wakeup(multi); }) {
        if (options.budget) options.budget->reload();  // a run starts with the cap saved now
        thread = std::thread([this] { drive(); });
    }

    ~Engine() {
        stop();
        for (CURL* easy : idle) curl_library().easy_cleanup(easy);
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            stopping = true;
        }
        changed.notify_all();
        curl_library().multi_wakeup(multi);
        thread.join();
    }

    static CURLM* open_multi() {
        curl_global_setup();
        CURLM* handle = curl_library().multi_init();
        if (!handle) throw std::bad_alloc();
        return handle;
    }

    void add(Queued item) {
        {
            std::lock_guard lock(mutex);
            if (!item.range) attempts.try_emplace(item.id, options.drop_retries, item.download);
            queue.push_back(std::move(item));
        }
        changed.notify_all();
        curl_library().multi_wakeup(multi);  // ends a poll in progress so the download starts now
    }

    void cancel_ranges(const std::vector<std::size_t>& ids) {
        std::unique_lock lock(mutex);
        if (stopping) return;  // stopping abandons every transfer anyway
        const std::set<std::size_t> cancelled(ids.begin(), ids.end());
        std::erase_if(queue, [&](const Queued& item) { return item.range && cancelled.contains(item.id); });
        // The running ones belong to the engine thread: it ends them, then says so.
        cancelling.insert(cancelled.begin(), cancelled.end());
        const std::uint64_t ticket = ++cancels_asked;
        lock.unlock();
        changed.notify_all();
        curl_library().multi_wakeup(multi);
        lock.lock();
        changed.wait(lock, [&] { return stopping || cancels_done >= ticket; });
        // Nothing of them is published any more: what came in before goes now.
        for (const std::size_t id : cancelled) range_outcomes.erase(id);
    }

    Outcome wait(std::map<std::size_t, Outcome>& kind, std::size_t id) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || kind[id].done; });
            if (!kind[id].done) throw HttpError("The downloads were stopped");
            outcome = std::move(kind[id]);
            kind.erase(id);
        }
        if (outcome.error) std::rethrow_exception(outcome.error);
        return outcome;
    }

    void drive() {
        const CurlLibrary& curl = curl_library();
        for (;;) {
            std::vector<Queued> starting;
            int retry_wait = longest_poll_wait_ms;  // until a retry waiting in the queue falls due
            std::set<std::size_t> cancelled;
            std::uint64_t cancels = 0;
            bool cancel_asked = false;
            {
                std::unique_lock lock(mutex);
                // Nothing runs: wait for work, or for the first retry in the queue to fall due.
                while (running.empty() && !stopping && cancels_done == cancels_asked && !due(Clock::now())) {
                    if (const auto delayed = next_delayed(Clock::now()))
                        changed.wait_until(lock, *delayed);
                    else
                        changed.wait(lock);
                }
                if (stopping) break;
                cancelled.swap(cancelling);
                cancels = cancels_asked;
                cancel_asked = cancels_done != cancels_asked;
                const auto now = Clock::now();
                for (auto next = queue.begin();
                     next != queue.end() && running.size() + starting.size() < connections;) {
                    if (next->not_before > now) {
                        ++next;
                        continue;
                    }
                    starting.push_back(std::move(*next));
                    next = queue.erase(next);
                }
                // Those due and waiting for a connection start when one comes free, which ends the poll.
                const auto delayed = next_delayed(now);
                if (delayed) retry_wait = milliseconds_until(*delayed);
            }
            if (cancel_asked) end_cancelled(cancelled, cancels);
            for (auto& next : starting) start(next);
            resume_within_budget(transfers());

            int still_running = 0;
            const CURLMcode performed = curl.multi_perform(multi, &still_running);
            if (performed != CURLM_OK) {
                fail_all(performed);
                continue;
            }
            bool ended = false;
            int left = 0;
            while (CURLMsg* message = curl.multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                finish(find(message->easy_handle), message->data.result);
                ended = true;
            }
            for (Running* late : running_where([](const Running& item) { return waited_too_long(item.transfer); })) {
                finish(late, CURLE_OPERATION_TIMEDOUT);
                ended = true;
            }
            // A body that could not be written ends its transfer now, not when its data stops.
            const auto failed_write = [](const Running& item) {
                return item.body && DownloadWriter::write_error(*item.body) != nullptr;
            };
            for (Running* failed : running_where(failed_write)) {
                failed->transfer.failure = DownloadWriter::write_error(*failed->body);
                finish(failed, CURLE_OK);
                ended = true;
            }
            // A connection came free: give it the next file now rather than after the next wait.
            if (ended || running.empty()) continue;

            const CURLMcode polled = curl.multi_poll(multi, nullptr, 0, std::min(poll_wait(), retry_wait), nullptr);
            if (polled != CURLM_OK) fail_all(polled);  // would return at once every time: end rather than spin
        }
        // Stopped: abandon what runs. Closing the files keeps the partial temporary files.
        for (auto& transfer : running) curl.multi_remove_handle(multi, transfer->transfer.easy);
        for (auto& transfer : running) idle.push_back(transfer->transfer.easy);
        running.clear();
    }

    void start(Queued& next) {
        auto transfer = std::make_unique<Running>();
        Running& item = *transfer;
        item.id = next.id;
        item.download = std::move(next.download);
        item.range = std::move(next.range);
        try {
            // A file's body: the folders are created before any request.
            if (!item.range) {
                item.body = writer.begin(item.id, item.download);
                if (next.afresh) forget_partial_download(item.download.destination);
                item.resume = resume_point(item.download.destination, item.download.url, item.download.sha256);
                if (item.resume) item.transfer.resume = {item.resume->kept, item.resume->validator};
                std::lock_guard lock(mutex);
                if (const auto attempt = attempts.find(item.id); attempt != attempts.end()) {
                    attempt->second.asked_rest = item.resume.has_value();
                    if (item.resume) attempt->second.retries.starting(item.resume->kept);
                }
            }
            item.transfer.easy = take_easy();
        } catch (...) {
            publish(item, {true, false, std::current_exception(), {}});
            return;
        }
        if (item.range) {
            item.on_headers = [this, &item](long status) { check_range_answer(item, status); };
            item.sink = [&item](const char* data, std::size_t size) { collect_range_bytes(item, data, size); };
            item.transfer.url = item.range->url;
        } else {
            item.on_headers = [this, &item](long) { open_body(item); };
            item.sink = whole_body_sink(item);
            item.transfer.url = item.download.url;
        }
        item.transfer.read_timeout = options.read_timeout;
        item.transfer.on_headers = &item.on_headers;
        item.transfer.sink = &item.sink;
        set_options(item.transfer, options, item.error_buffer);
        if (item.range) {
            const std::string bytes = std::to_string(item.range->first) + "-" + std::to_string(item.range->last);
            curl_library().easy_setopt(item.transfer.easy, CURLOPT_RANGE, bytes.c_str());  // curl copies it
            // A range counts in the bytes as stored: a compressed answer's ranges would be of
            // other bytes.
            curl_library().easy_setopt(item.transfer.easy, CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
            const SpeedFloor& floor = options.range_speed_floor;
            // curl leaves paused transfers out of this check: a transfer waiting for the download
            // budget (transfer_budget.h) is measured only while it may receive.
            curl_library().easy_setopt(item.transfer.easy, CURLOPT_LOW_SPEED_LIMIT, floor.bytes_per_second);
            curl_library().easy_setopt(item.transfer.easy, CURLOPT_LOW_SPEED_TIME,
                                       static_cast<long>(floor.window.count()));
        }
        running.push_back(std::move(transfer));
        const CURLMcode added = curl_library().multi_add_handle(multi, item.transfer.easy);
        if (added != CURLM_OK) {
            item.transfer.failure = multi_failure(item.transfer, added);
            finish(&item, CURLE_OK);
        }
    }

    // Ends the running ranges among `cancelled`, then lets the callers waiting for cancels up to
    // `cancels` go on. Removing a transfer before it is done makes curl close its connection: the
    // server stops sending, and the rest of the answer is never read.
    void end_cancelled(const std::set<std::size_t>& cancelled, std::uint64_t cancels) {
        const auto is_cancelled = [&](const Running& item) { return item.range && cancelled.contains(item.id); };
        for (Running* item : running_where(is_cancelled)) {
            curl_library().multi_remove_handle(multi, item->transfer.easy);
            idle.push_back(item->transfer.easy);
            std::erase_if(running, [item](const auto& transfer) { return transfer.get() == item; });
        }
        {
            std::lock_guard lock(mutex);
            cancels_done = std::max(cancels_done, cancels);
        }
        changed.notify_all();
    }

    CURL* take_easy() {
        if (idle.empty()) {
            CURL* easy = curl_library().easy_init();
            if (!easy) throw std::bad_alloc();
            return easy;
        }
        CURL* easy = idle.back();
        idle.pop_back();
        curl_library().easy_reset(easy);
        return easy;
    }

    Running* find(CURL* easy) {
        for (auto& transfer : running)
            if (transfer->transfer.easy == easy) return transfer.get();
        return nullptr;
    }

    // The running transfers for which `test` holds, listed first because finishing one removes it.
    template <typename Test>
    std::vector<Running*> running_where(Test test) {
        std::vector<Running*> found;
        for (auto& transfer : running)
            if (test(*transfer)) found.push_back(transfer.get());
        return found;
    }

    std::vector<Transfer*> transfers() {
        std::vector<Transfer*> all;
        for (auto& item : running) all.push_back(&item->transfer);
        return all;
    }

    // Until the first read time-out can fall due.
    int poll_wait() const {
        int wait = longest_poll_wait_ms;
        for (const auto& item : running) wait = std::min(wait, poll_wait_ms(item->transfer));
        return wait;
    }

    void fail_all(CURLMcode code) {
        std::vector<Running*> all;
        for (auto& transfer : running) {
            transfer->transfer.failure = multi_failure(transfer->transfer, code);
            all.push_back(transfer.get());
        }
        for (Running* item : all) finish(item, CURLE_OK);
    }

    // Ends a transfer; the writer then compares its digest and moves the file into place, or
    // publishes its error.
    void finish(Running* item, CURLcode result) {
        if (!item) return;
        curl_library().multi_remove_handle(multi, item->transfer.easy);
        std::exception_ptr error;
        try {
            throw_if_failed(item->transfer, result, item->error_buffer, options);
            item->transfer.settle_status();  // an empty body opens its file here
        } catch (...) {
            error = std::current_exception();
        }
        // Only the outcome keeps the error from here, so the caller that rethrows it releases it last.
        item->transfer.failure = nullptr;
        if (item->range) {
            if (!error && item->bytes.size() != range_length(*item->range))
                error = std::make_exception_ptr(RangeRefused(range_text(*item->range) + " of " + item->range->url +
                                                             " ended after " + std::to_string(item->bytes.size()) +
                                                             " bytes"));
            const bool failed = error != nullptr;
            publish(*item, {true, !failed, std::move(error), failed ? std::string() : std::move(item->bytes)});
        } else {
            writer.finish(item->body, std::move(error));
        }
        idle.push_back(item->transfer.easy);
        std::erase_if(running, [item](const auto& transfer) { return transfer.get() == item; });
    }

    void publish(std::size_t id, Outcome outcome) {
        {
            std::lock_guard lock(mutex);
            attempts.erase(id);
            outcomes[id] = std::move(outcome);
        }
        changed.notify_all();
    }
    void publish(const Running& item, Outcome outcome) {
        if (!item.range) return publish(item.id, std::move(outcome));
        {
            std::lock_guard lock(mutex);
            range_outcomes[item.id] = std::move(outcome);
        }
        changed.notify_all();
    }

    // A whole file's answer has come: its body starts afresh, or goes on after the kept bytes when
    // the site sends exactly the rest of the same body. Another answer to a resumed request ends
    // this try, and the next asks for the whole body (file_ended).
    void open_body(Running& item) {
        const ResponseHead head = item.transfer.head();
        const ResumeAnswer answer = item.resume ? judge_resume_answer(*item.resume, head) : ResumeAnswer::afresh;
        if (answer == ResumeAnswer::restart)
            throw ResumeNotAnswered("The rest of " + item.download.url + " was answered with " + head.content_range);
        bool from_earlier_run = false;  // until the first answer, kept bytes came from an earlier run
        {
            std::lock_guard lock(mutex);
            if (const auto attempt = attempts.find(item.id); attempt != attempts.end())
                from_earlier_run = !std::exchange(attempt->second.answered, true);
        }
        if (answer == ResumeAnswer::append) {
            item.appended_to = item.resume->kept;
            if (from_earlier_run && item.download.kept) item.download.kept(item.appended_to);
            return writer.open(item.body, item.appended_to);
        }
        writer.open(item.body, 0, resume_record_for(item.download.url, item.download.sha256, head));
    }

    // On the writer's thread: a whole file's try has ended. A resumed file that does not match, or a
    // resumed request answered otherwise than with the rest, is fetched whole at once; a dropped
    // connection goes on after a pause; anything else is the download's outcome.
    void file_ended(std::size_t id, bool valid, std::exception_ptr error, bool resumed) {
        std::optional<Queued> again;
        {
            std::lock_guard lock(mutex);
            const auto attempt = attempts.find(id);
            if (attempt != attempts.end()) {
                Attempt& tries = attempt->second;
                if (!error && !valid && resumed) {
                    again = Queued{id, tries.download, {}, true, {}};
                } else if (error && tries.asked_rest && rest_not_answered(error)) {
                    again = Queued{id, tries.download, {}, true, {}};
                } else if (error) {
                    const FileDownload& file = tries.download;
                    if (const auto pause =
                            tries.retries.after_failure(error, resume_point(file.destination, file.url, file.sha256)))
                        again = Queued{id, tries.download, {}, false, Clock::now() + *pause};
                }
                if (again) {
                    queue.push_back(std::move(*again));
                } else {
                    attempts.erase(attempt);
                }
            }
            if (!again) outcomes[id] = {true, valid, std::move(error), {}};
        }
        changed.notify_all();
        if (again) curl_library().multi_wakeup(multi);
    }

    static bool rest_not_answered(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const ResumeNotAnswered&) {
            return true;
        } catch (const HttpStatusError& refused) {
            return refused.status() == 416;  // the kept bytes are as long as the body: not its start
        } catch (...) {
            return false;
        }
    }

    // Under `mutex`: whether a queued transfer may start now, and when the first that may not yet may.
    bool due(Clock::time_point now) const {
        return std::any_of(queue.begin(), queue.end(), [&](const Queued& item) { return item.not_before <= now; });
    }
    std::optional<Clock::time_point> next_delayed(Clock::time_point now) const {
        std::optional<Clock::time_point> first;
        for (const Queued& item : queue)
            if (item.not_before > now && (!first || item.not_before < *first)) first = item.not_before;
        return first;
    }
    static int milliseconds_until(Clock::time_point when) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count() + 1;
        return static_cast<int>(std::clamp<long long>(left, 0, longest_poll_wait_ms));
    }

    static std::uint64_t range_length(const RangeRequest& range) { return range.last - range.first + 1; }
    static std::string range_text(const RangeRequest& range) {
        return "Bytes " + std::to_string(range.first) + "-" + std::to_string(range.last);
    }

    // Only a 206 naming exactly the bytes asked for will do: a 200 is the whole file, from a server
    // or cache that ignores ranges, and must not be taken for the range, but may be kept whole.
    void check_range_answer(Running& item, long status) {
        const RangeRequest& range = *item.range;
        if (status == 200 && range.whole_body) return keep_whole_body(item);
        const std::string expected = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/";
        if (status != 206 || !item.transfer.content_range.starts_with(expected))
            throw RangeRefused(
                range_text(range) + " of " + range.url + " were answered with status " + std::to_string(status) +
                (item.transfer.content_range.empty() ? std::string() : " and " + item.transfer.content_range));
        item.bytes.reserve(range_length(range));
    }

    // Turns the range's transfer into its whole download from this first byte on, so that the body
    // the site sends anyway is paid once: the chunk path ends, and no second request follows.
    void keep_whole_body(Running& item) {
        WholeBodyDownload whole = std::move(*item.range->whole_body);
        // First, as it may throw: the transfer then ends as a failed range.
        std::shared_ptr<DownloadWriter::Body> body = writer.begin(whole.id, whole.download);
        {
            std::lock_guard lock(mutex);
            attempts.try_emplace(whole.id, options.drop_retries, whole.download);
        }
        const std::size_t range_id = item.id;
        const std::string reason = range_text(*item.range) + " of " + item.range->url +
                                   " were answered with the whole file (status 200), kept as its download";
        item.range.reset();
        item.id = whole.id;
        item.download = std::move(whole.download);
        item.body = std::move(body);
        item.sink = whole_body_sink(item);
        writer.open(item.body, 0, resume_record_for(item.download.url, item.download.sha256, item.transfer.head()));
        {
            std::lock_guard lock(mutex);
            range_outcomes[range_id] = {true, false, std::make_exception_ptr(WholeBodyKept(reason)), {}};
        }
        changed.notify_all();
    }

    static void collect_range_bytes(Running& item, const char* data, std::size_t size) {
        if (size > range_length(*item.range) - item.bytes.size())
            throw RangeRefused(range_text(*item.range) + " of " + item.range->url + " came with more bytes");
        item.bytes.append(data, size);
        if (item.range->pieces) item.range->pieces(size, static_cast<long long>(range_length(*item.range)));
    }

    std::function<void(const char*, std::size_t)> whole_body_sink(Running& item) {
        return [this, &item](const char* data, std::size_t size) {
            writer.append(item.body, data, size);
            const long long length = item.transfer.body_length;
            if (item.download.pieces)
                item.download.pieces(size, length < 0 ? -1 : static_cast<long long>(item.appended_to) + length);
        };
    }

    const unsigned connections;
    const HttpOptions options;
    CURLM* const multi;
    std::thread thread;

    // Shared with the callers, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::deque<Queued> queue;
    std::set<std::size_t> cancelling;  // range ids to end, for the engine thread
    std::uint64_t cancels_asked = 0, cancels_done = 0;
    std::map<std::size_t, Outcome> outcomes;
    // The whole files not yet ended, across their tries.
    struct Attempt {
        explicit Attempt(const DropRetries& policy, FileDownload download = {})
            : download(std::move(download)), retries(policy) {}
        FileDownload download;
        DropRetryCounter retries;
        bool asked_rest = false;  // the last try asked for the rest of kept bytes
        bool answered = false;    // a try has had its answer
    };
    std::map<std::size_t, Attempt> attempts;
    std::map<std::size_t, Outcome> range_outcomes;

    // The engine thread's own.
    std::vector<std::unique_ptr<Running>> running;
    std::vector<CURL*> idle;

    // Frees the multi handle once the writer, whose thread may still wake it, has stopped.
    struct MultiCleanup {
        CURLM* multi;
        ~MultiCleanup() { curl_library().multi_cleanup(multi); }
    } multi_cleanup{multi};

    // Last, so that it stops first: its thread publishes into the members above.
    DownloadWriter writer;
};

ParallelDownloads::ParallelDownloads(unsigned connections, const HttpOptions& options)
    : connections_(connections), options_(options) {}

ParallelDownloads::~ParallelDownloads() = default;

ParallelDownloads::Engine& ParallelDownloads::engine() {
    std::lock_guard lock(mutex_);
    if (!engine_) engine_ = std::make_unique<Engine>(connections_, options_);
    return *engine_;
}

void ParallelDownloads::add(std::size_t id, FileDownload download) { engine().add({id, std::move(download), {}}); }

bool ParallelDownloads::wait(std::size_t id) {
    Engine& running = engine();
    return running.wait(running.outcomes, id).valid;
}

void ParallelDownloads::add_range(std::size_t id, RangeRequest request) { engine().add({id, {}, std::move(request)}); }

std::string ParallelDownloads::wait_range(std::size_t id) {
    Engine& running = engine();
    return std::move(running.wait(running.range_outcomes, id).bytes);
}

void ParallelDownloads::cancel_ranges(const std::vector<std::size_t>& ids) {
    if (ids.empty()) return;
    engine().cancel_ranges(ids);
}

void ParallelDownloads::stop() {
    std::lock_guard lock(mutex_);
    if (engine_) engine_->stop();
}

}  // namespace kestrune
