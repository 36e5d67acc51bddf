/*
 * Produces the signature text for a manifest and keeps signing times in order from one release to
 * the next. The time travels in the trusted comment as whole seconds: manifest_signature_text puts
 * it there, and check_signature_order reads it back from the signature about to be replaced,
 * refusing a new time that lies before it.
 */
#include "release_signature.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/paths.h"
#include "trust/minisign.h"

namespace kestrune {

namespace {

// The time in the trusted comment; nullopt without one. Throws for a time that is not a number.
std::optional<std::int64_t> comment_timestamp(std::string_view comment, const std::filesystem::path& file) {
    const TrustedComment read = read_trusted_comment(comment);
    // Kept apart from a missing time: a comment without one gives nullopt and lets the order check
    // pass, while a garbled one stops the run.
    if (read.timestamp_unreadable)
        throw std::runtime_error("The signature " + path_to_utf8(file) + " has an unreadable time in its " +
                                 "trusted comment: \"" + std::string(comment) + "\"");
    return read.timestamp;
}

// "2026-12-18 09:42:47 UTC (timestamp:1797586967)": the date for people, the number as the
// signature holds it.
std::string time_text(std::int64_t timestamp) {
    const std::time_t time = static_cast<std::time_t>(timestamp);
    std::tm utc{};
#ifdef _WIN32
    // The two variants take their arguments in opposite order and report success differently: zero
    // here, a non-null pointer from gmtime_r.
    const bool known = gmtime_s(&utc, &time) == 0;
#else
    const bool known = gmtime_r(&time, &utc) != nullptr;
#endif
    // This text stays when the number cannot be turned into a calendar date; the raw number still
    // follows it.
    char date[64] = "an unknown date";
    if (known) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string(date) + " (timestamp:" + std::to_string(timestamp) + ")";
}

}  // namespace

std::string manifest_signature_text(const MinisignSecretKey& key, std::string_view manifest, std::int64_t timestamp) {
    // Minisign's signature covers the trusted comment as well, so the time cannot be altered
    // without the key.
    const std::string comment = "timestamp:" + std::to_string(timestamp) + "\tfile:version.json\thashed";
    return minisign_signature_text(minisign_sign(key.id, key.seed, manifest, comment),
                                   "signature from kestrune-publish, release key " + minisign_key_id_text(key.id));
}

std::int64_t signing_time() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void check_signature_order(const std::filesystem::path& existing, std::int64_t timestamp) {
    std::error_code error;
    if (!std::filesystem::exists(existing, error)) return;
    std::ifstream in(existing, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read the signature " + path_to_utf8(existing));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto signature = parse_minisign_signature(text);
    if (!signature)
        throw std::runtime_error("The signature " + path_to_utf8(existing) +
                                 " is not a minisign signature, so the time of the release it signs is unknown; "
                                 "remove it if you know that release's time is past");
    const auto previous = comment_timestamp(signature->trusted_comment, existing);
    // Equal times pass: with 100 in the old signature, a new time of 100 is accepted and 99 is
    // refused.
    if (!previous || *previous <= timestamp) return;
    throw std::runtime_error("The signature " + path_to_utf8(existing) + " that this release would replace is dated " +
                             time_text(*previous) + ", later than this machine's clock, " + time_text(timestamp) +
                             ". Launchers that have seen it would refuse the new release as a rollback: set the "
                             "clock right, then publish again");
}

}  // namespace kestrune
