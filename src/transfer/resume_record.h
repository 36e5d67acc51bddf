// What a partial download may keep for the next try. Beside "<destination>.download" lies
// "<destination>.download.resume", naming what the partial file belongs to (address, expected
// digest, the validator of the answer it came from and the body's length); the bytes are believed
// only for the same address and digest, and asked for again only with that validator in If-Range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "transfer/http_client.h"

namespace kestrune {

struct ResumeRecord {
    std::string url;
    std::string sha256;
    std::string validator;  // the answer's strong ETag, else its Last-Modified date
    long long length = -1;  // the whole body's, -1 when the answer named none
};

// "<destination>.download.resume".
std::filesystem::path resume_record_path(const std::filesystem::path& destination);

// Where a download of `url` whose body must have digest `sha256` can go on: the bytes of
// "<destination>.download" to keep and the validator to send. Nothing (start afresh) without a
// record, for another address or digest, an empty or already whole partial file.
struct ResumePoint {
    std::uint64_t kept = 0;
    std::string validator;
    long long length = -1;
};
std::optional<ResumePoint> resume_point(const std::filesystem::path& destination, const std::string& url,
                                        const std::string& sha256);

// Bodies shorter than this are fetched again whole rather than recorded: the record's writes and
// removal would cost more than the bytes they save.
constexpr std::uint64_t smallest_resumed_body = 1u << 20;

// The record for an answer that starts a body afresh, or nothing when that body cannot be resumed:
// no strong validator, a content encoding (the file holds decoded bytes, ranges count encoded ones),
// or a body shorter than smallest_resumed_body.
std::optional<ResumeRecord> resume_record_for(const std::string& url, const std::string& sha256,
                                              const ResponseHead& head);

// What an answer to a resumed request means for the kept bytes.
enum class ResumeAnswer {
    append,   // 206 from the kept length, of the same body: the new bytes follow the kept ones
    afresh,   // 200: the whole body, which replaces the kept bytes
    restart,  // another range or another length: ask again for the whole body
};
ResumeAnswer judge_resume_answer(const ResumePoint& point, const ResponseHead& head);

// Writes the record (whole or not at all); throws the file system's error.
void write_resume_record(const std::filesystem::path& destination, const ResumeRecord& record);
// Removes the record; a failure is ignored (an unreadable record is never believed anyway).
void forget_resume_record(const std::filesystem::path& destination);
// Removes the partial file and its record: what they held is not worth keeping.
void forget_partial_download(const std::filesystem::path& destination);

}  // namespace kestrune
