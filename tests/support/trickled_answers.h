// Answers that send their body a byte at a time, slowly, as a choked link or a hostile server would,
// and a record of how each ended: closed by the client, or given up by the server. A test tells
// from it whether the launcher let go of a transfer itself.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kestrune::test {

class TrickledAnswers {
public:
    // `interval` between bytes; the server gives up (drops the connection) after `give_up`.
    TrickledAnswers(std::chrono::milliseconds interval, std::chrono::milliseconds give_up)
        : interval_(interval), give_up_(give_up) {}
    // Ends every answer still trickling; call it before the server stops, which waits for them.
    ~TrickledAnswers() { stop(); }
    TrickledAnswers(const TrickledAnswers&) = delete;
    TrickledAnswers& operator=(const TrickledAnswers&) = delete;

    // Answers with `body` (the range asked for, if any, as the server cuts it) trickled.
    void answer(httplib::Response& res, std::shared_ptr<const std::string> body) {
        const auto started = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            ++started_;
            ++open_;
        }
        changed_.notify_all();
        res.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body, started](size_t offset, size_t, httplib::DataSink& sink) {
                if (!sink.write(body->data() + offset, 1)) return end(closed_by_client_);
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, interval_, [&] { return stopping_; });
                if (stopping_) return false;
                if (std::chrono::steady_clock::now() - started >= give_up_) {
                    ++given_up_;
                    return false;
                }
                return true;
            },
            [this](bool) {
                {
                    std::lock_guard lock(mutex_);
                    --open_;
                }
                changed_.notify_all();
            });
    }

    int started() { return read(started_); }
    // Ended by the client: a write failed because it had closed the connection.
    int closed_by_client() { return read(closed_by_client_); }
    int given_up() { return read(given_up_); }

    // Waits until `count` answers have started, at most `limit`.
    void wait_until_started(int count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return started_ >= count; });
    }

    // Waits until no answer trickles any more, at most `limit`; whether none does.
    bool wait_until_none_open(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return open_ == 0; });
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }

private:
    bool end(int& count) {
        std::lock_guard lock(mutex_);
        ++count;
        return false;
    }
    int read(const int& count) {
        std::lock_guard lock(mutex_);
        return count;
    }

    const std::chrono::milliseconds interval_, give_up_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0, closed_by_client_ = 0, given_up_ = 0, open_ = 0;
    bool stopping_ = false;
};

}  // namespace kestrune::test
