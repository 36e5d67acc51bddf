// The pieces of one GET that http_client.cpp drives alone and the parallel downloads drive several
// at a time on one multi handle: the easy handle's set-up, the read time-out and the errors, so
// that every transfer follows the same rules and fails with the same texts.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "transfer/curl_library.h"
#include "transfer/http_client.h"
#include "transfer/transfer_budget.h"

namespace kestrune {

inline void free_header_list(curl_slist* list) {
    if (list) curl_library().slist_free_all(list);
}

// One GET in progress: the caller's callbacks, the status check and the wait-for-data clock.
struct Transfer {
    std::string url;
    CURL* easy = nullptr;
    TransferBudget* budget = nullptr;  // the options' cap, if any: the body's bytes draw from it
    bool paused = false;               // waiting for the budget: no read time-out runs meanwhile
    std::chrono::steady_clock::time_point paused_since;
    std::chrono::milliseconds read_timeout{};
    const std::function<void(long)>* on_headers = nullptr;
    const std::function<void(const char*, std::size_t)>* sink = nullptr;
    bool headers_seen = false;
    // The final response's Content-Length, once its status is settled; -1 when it named none.
    long long body_length = -1;
    std::string location;       // the Location header of the response being received, if any
    std::string content_range;  // the Content-Range header of the response being received, if any
    std::string etag, last_modified, content_encoding;  // the same, for these headers
    ResumeFrom resume;                                  // set before set_options
    // Headers of the request that set_options built (If-Range), freed with the transfer.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> request_headers{nullptr, free_header_list};
    // When set, receives every header of the final response as (lower-case name, value).
    std::vector<std::pair<std::string, std::string>>* response_headers = nullptr;
    bool connected = false;  // the read time-out runs only once a connection is ready
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    std::exception_ptr failure;  // thrown by a callback; rethrown once curl has returned

    // The final response's status is settled once its body starts (curl skips the bodies of the
    // redirects it follows) or, for an empty body, once the transfer has ended. Throws HttpError
    // for a status of 400 or more.
    void settle_status();
    // The final response's headers, once its status is settled.
    ResponseHead head() const;
};

// Sets every option of `transfer.easy` for a GET of `transfer.url`; `error_buffer` holds
// CURL_ERROR_SIZE bytes and outlives the transfer.
void set_options(Transfer& transfer, const HttpOptions& options, char* error_buffer);

// Whether the transfer has waited for data longer than its read time-out; a paused one never has.
bool waited_too_long(const Transfer& transfer);

// How long curl_multi_poll may wait before the read time-outs are checked again: until the
// transfer's can fall due, or, paused, until its budget has bytes for it; at most
// `longest_poll_wait_ms` (curl wakes the poll sooner for its own timers), never below zero.
constexpr int longest_poll_wait_ms = 1000;
int poll_wait_ms(const Transfer& transfer);

// The error that ends a transfer when its multi handle fails (curl_multi_poll, curl_multi_perform).
std::exception_ptr multi_failure(const Transfer& transfer, CURLMcode code);

// Drives `transfer` alone through `multi` (the thread's session) to its end, keeping the read
// time-out. Returns curl's result for it.
CURLcode run_transfer(Transfer& transfer, CURLM* multi);

// Throws what ended the transfer: a callback's error, the read time-out, or curl's `result`.
void throw_if_failed(const Transfer& transfer, CURLcode result, const char* error_buffer, const HttpOptions& options);

}  // namespace kestrune
