#include "update/parallel_downloads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "update/curl_session.h"
#include "update/http_transfer.h"

namespace kestrune {

namespace {

struct Outcome {
    bool done = false;
    bool valid = false;
    std::exception_ptr error;
};

struct Queued {
    std::size_t id;
    FileDownload download;
};

// One download on a connection. Held by pointer: curl and the transfer's callbacks keep its address.
struct Running {
    std::size_t id = 0;
    FileDownload download;
    std::shared_ptr<DownloadWriter::Body> body;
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
              [this](std::size_t id, bool valid, std::exception_ptr error) {
                  publish(id, {true, valid, std::move(error)});
              },
              [this] { curl_library().multi_wakeup(multi); }) {
        thread = std::thread([this] { drive(); });
    }

    ~Engine() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        curl_library().multi_wakeup(multi);
        thread.join();
        for (CURL* easy : idle) curl_library().easy_cleanup(easy);
    }

    static CURLM* open_multi() {
        curl_global_setup();
        CURLM* handle = curl_library().multi_init();
        if (!handle) throw std::bad_alloc();
        return handle;
    }

    void add(std::size_t id, FileDownload download) {
        {
            std::lock_guard lock(mutex);
            queue.push_back({id, std::move(download)});
        }
        changed.notify_all();
        curl_library().multi_wakeup(multi);  // ends a poll in progress so the download starts now
    }

    bool wait(std::size_t id) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return outcomes[id].done; });
            outcome = outcomes[id];
            outcomes.erase(id);
        }
        if (outcome.error) std::rethrow_exception(outcome.error);
        return outcome.valid;
    }

    void drive() {
        const CurlLibrary& curl = curl_library();
        for (;;) {
            std::vector<Queued> starting;
            {
                std::unique_lock lock(mutex);
                if (running.empty()) changed.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) break;
                while (running.size() + starting.size() < connections && !queue.empty()) {
                    starting.push_back(std::move(queue.front()));
                    queue.pop_front();
                }
            }
            for (auto& next : starting) start(next);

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
                return DownloadWriter::write_error(*item.body) != nullptr;
            };
            for (Running* failed : running_where(failed_write)) {
                failed->transfer.failure = DownloadWriter::write_error(*failed->body);
                finish(failed, CURLE_OK);
                ended = true;
            }
            // A connection came free: give it the next file now rather than after the next wait.
            if (ended || running.empty()) continue;

            const CURLMcode polled = curl.multi_poll(multi, nullptr, 0, poll_wait(), nullptr);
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
        try {
            item.body = writer.begin(item.id, item.download);  // creates the folders before any request
            item.transfer.easy = take_easy();
        } catch (...) {
            publish(item.id, {true, false, std::current_exception()});
            return;
        }
        item.on_headers = [this, &item](long) { writer.open(item.body); };
        item.sink = [this, &item](const char* data, std::size_t size) { writer.append(item.body, data, size); };
        item.transfer.url = item.download.url;
        item.transfer.read_timeout = options.read_timeout;
        item.transfer.on_headers = &item.on_headers;
        item.transfer.sink = &item.sink;
        set_options(item.transfer, options, item.error_buffer);
        running.push_back(std::move(transfer));
        const CURLMcode added = curl_library().multi_add_handle(multi, item.transfer.easy);
        if (added != CURLM_OK) {
            item.transfer.failure = multi_failure(item.transfer, added);
            finish(&item, CURLE_OK);
        }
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
        writer.finish(item->body, std::move(error));
        idle.push_back(item->transfer.easy);
        std::erase_if(running, [item](const auto& transfer) { return transfer.get() == item; });
    }

    void publish(std::size_t id, Outcome outcome) {
        {
            std::lock_guard lock(mutex);
            outcomes[id] = std::move(outcome);
        }
        changed.notify_all();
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
    std::map<std::size_t, Outcome> outcomes;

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

void ParallelDownloads::add(std::size_t id, FileDownload download) { engine().add(id, std::move(download)); }

bool ParallelDownloads::wait(std::size_t id) { return engine().wait(id); }

}  // namespace kestrune
