// When a download whose connection dropped goes on by itself. Only a drop is tried again (a reset, a
// time-out, a body cut short: SiteUnreachable, ConnectionDropped), never a site that refuses (a
// status of 400 or more, a TLS failure). A download that can go on from where it stopped (its
// partial file has a record, resume_record.h: the site sent a validator) goes on while the tries
// bring bytes: each try that leaves the partial file no longer than the longest it has been counts,
// and `tries` of them in a row end the download; the pause doubles with each of them. One that
// cannot starts afresh once, after the first pause: starting afresh after each drop could cost the
// file many times over.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>

#include "transfer/http_client.h"
#include "transfer/resume_record.h"

namespace kestrune {

// Whether `error` is a connection that dropped or could not be made, rather than a refusal.
bool connection_dropped(const std::exception_ptr& error);

class DropRetryCounter {
public:
    explicit DropRetryCounter(const DropRetries& policy) : policy_(policy) {}

    // A try starts from `kept` bytes: only more than the most kept so far counts as new.
    void starting(std::uint64_t kept) { best_ = std::max(best_, kept); }

    // After a try that failed with `error`, leaving what `kept` says the next try can go on from
    // (nothing: it would start afresh): the pause before the next try, or nothing when the download
    // ends with that error.
    std::optional<std::chrono::milliseconds> after_failure(const std::exception_ptr& error,
                                                           const std::optional<ResumePoint>& kept);

private:
    DropRetries policy_;
    std::uint64_t best_ = 0;
    int fruitless_ = 0;  // tries in a row that brought no new bytes
    bool restarted_ = false;  // a download that could not go on has started afresh once
};

}  // namespace kestrune
