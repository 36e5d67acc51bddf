#include "transfer/resume_record.h"

#include <cerrno>
#include <charconv>
#include <fstream>

#include "foundation/json_file.h"
#include "foundation/text.h"
#include "transfer/download.h"
#include "transfer/file_errors.h"

namespace kestrune {

namespace fs = std::filesystem;

fs::path resume_record_path(const fs::path& destination) {
    fs::path record = temporary_download_path(destination);
    record += ".resume";
    return record;
}

namespace {

std::optional<ResumeRecord> read_resume_record(const fs::path& destination) {
    const auto json = read_json_object(resume_record_path(destination));
    if (!json) return std::nullopt;
    try {
        ResumeRecord record{json->at("url").get<std::string>(), json->at("sha256").get<std::string>(),
                            json->at("validator").get<std::string>(), json->at("length").get<long long>()};
        if (record.validator.empty()) return std::nullopt;
        return record;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // mangled: the bytes are not believed
    }
}

// "bytes FIRST-LAST/TOTAL": FIRST and TOTAL (-1 for "*"), or nothing when it reads otherwise.
struct ContentRange {
    std::uint64_t first = 0;
    long long total = -1;
};
std::optional<ContentRange> parse_content_range(std::string_view text) {
    if (!starts_with_ignoring_case(text, "bytes ")) return std::nullopt;
    text.remove_prefix(6);
    ContentRange range;
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    if (std::from_chars(text.data(), text.data() + dash, range.first).ptr != text.data() + dash) return std::nullopt;
    const std::string_view total = text.substr(slash + 1);
    if (total == "*") return range;
    if (std::from_chars(total.data(), total.data() + total.size(), range.total).ptr != total.data() + total.size())
        return std::nullopt;
    return range;
}

}  // namespace

std::optional<ResumePoint> resume_point(const fs::path& destination, const std::string& url,
                                        const std::string& sha256) {
    const auto record = read_resume_record(destination);
    if (!record || record->url != url || record->sha256 != sha256) return std::nullopt;
    std::error_code error;
    const auto kept = fs::file_size(temporary_download_path(destination), error);
    if (error || kept == 0) return std::nullopt;
    // A partial file as long as the body (or longer) leaves nothing to ask for: its digest failed
    // or the run ended before the move; either way it is fetched again.
    if (record->length >= 0 && kept >= static_cast<std::uint64_t>(record->length)) return std::nullopt;
    return ResumePoint{kept, record->validator, record->length};
}

std::optional<ResumeRecord> resume_record_for(const std::string& url, const std::string& sha256,
                                              const ResponseHead& head) {
    if (sha256.empty() || head.status != 200) return std::nullopt;
    if (head.body_length >= 0 && static_cast<std::uint64_t>(head.body_length) < smallest_resumed_body)
        return std::nullopt;
    if (!head.content_encoding.empty() && !starts_with_ignoring_case(head.content_encoding, "identity"))
        return std::nullopt;
    // A weak ETag ("W/...") may not stand in If-Range: the site could send bytes of another body.
    std::string validator = head.etag.starts_with("\"") ? head.etag : head.last_modified;
    if (validator.empty()) return std::nullopt;
    return ResumeRecord{url, sha256, std::move(validator), head.body_length};
}

ResumeAnswer judge_resume_answer(const ResumePoint& point, const ResponseHead& head) {
    if (head.status != 206) return ResumeAnswer::afresh;
    const auto range = parse_content_range(head.content_range);
    if (!range || range->first != point.kept) return ResumeAnswer::restart;
    if (point.length >= 0 && range->total != point.length) return ResumeAnswer::restart;
    return ResumeAnswer::append;
}

void write_resume_record(const fs::path& destination, const ResumeRecord& record) {
    nlohmann::ordered_json json;
    json["url"] = record.url;
    json["sha256"] = record.sha256;
    json["validator"] = record.validator;
    json["length"] = record.length;
    // Renamed into place, so it is whole or absent, but not flushed to the disk first: after a power
    // cut an empty or lost record only means starting afresh, and a flush per file would cost a
    // release of many files dearly.
    const fs::path file = resume_record_path(destination);
    fs::path temporary = file;
    temporary += ".tmp";
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << json.dump();
        out.close();
        // errno names the reason (a full disk reads as one); a stream failure alone says nothing more.
        if (!out)
            throw_file_error("Cannot write", temporary,
                             errno != 0 ? std::error_code(errno, std::generic_category())
                                        : std::make_error_code(std::errc::io_error));
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) throw_file_error("Cannot write", file, error);
}

void forget_resume_record(const fs::path& destination) {
    std::error_code ignored;
    fs::remove(resume_record_path(destination), ignored);
}

void forget_partial_download(const fs::path& destination) {
    forget_resume_record(destination);
    std::error_code ignored;
    fs::remove(temporary_download_path(destination), ignored);
}

}  // namespace kestrune
