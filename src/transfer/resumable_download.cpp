#include "transfer/resumable_download.h"

#include <optional>
#include <thread>
#include <utility>

#include "transfer/drop_retries.h"
#include "transfer/hashing.h"
#include "transfer/resume_record.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

// Ends a try whose answer does not fit the kept bytes, so that the next one asks for the whole body.
struct AskAfresh {};

}  // namespace

bool download_resumable(const std::string& url, const fs::path& destination, const std::string& sha256,
                        const HttpOptions& options, const DownloadProgress& progress, const KeptBytes& kept) {
    TemporaryDownload file(destination);
    DropRetryCounter retries(options.drop_retries);
    bool fetched_whole_again = false;
    bool answered = false;  // until the first answer, kept bytes came from an earlier run
    for (;;) {
        const std::optional<ResumePoint> point = sha256.empty() ? std::nullopt : resume_point(destination, url, sha256);
        if (point) retries.starting(point->kept);
        Sha256 digest;
        bool resumed = false;
        long long length = -1;
        std::uint64_t received = 0;
        const auto on_headers = [&](const ResponseHead& head) {
            const bool from_earlier_run = !std::exchange(answered, true);
            const ResumeAnswer answer = point ? judge_resume_answer(*point, head) : ResumeAnswer::afresh;
            if (answer == ResumeAnswer::restart) throw AskAfresh{};
            if (answer == ResumeAnswer::append) {
                file.open_keeping(point->kept, digest);
                resumed = true;
                length = head.body_length < 0 ? -1 : static_cast<long long>(point->kept) + head.body_length;
                if (from_earlier_run && kept) kept(point->kept);
                return;
            }
            // The record goes first and the new one comes after the truncation: a record never
            // stands beside bytes of another body.
            forget_resume_record(destination);
            file.open();
            length = head.body_length;
            if (const auto record = resume_record_for(url, sha256, head)) write_resume_record(destination, *record);
        };
        const auto sink = [&](const char* data, std::size_t size) {
            file.write(data, size);
            digest.update(data, size);
            received += size;
            if (progress) progress(received, length);
        };
        try {
            http_get_streamed(url, options, point ? ResumeFrom{point->kept, point->validator} : ResumeFrom{},
                              on_headers, sink);
            file.close();
        } catch (const AskAfresh&) {
            file.close_after_failure();
            forget_partial_download(destination);
            continue;
        } catch (const HttpStatusError& error) {
            file.close_after_failure();
            // 416: the kept bytes are as long as the body or longer; they are not the body's start.
            if (!point || error.status() != 416) throw;
            forget_partial_download(destination);
            continue;
        } catch (...) {
            file.close_after_failure();
            const auto pause = retries.after_failure(
                std::current_exception(), sha256.empty() ? std::nullopt : resume_point(destination, url, sha256));
            if (!pause) throw;
            std::this_thread::sleep_for(*pause);
            continue;
        }
        const bool valid = sha256.empty() || digest_matches(digest.hex_digest(), sha256);
        if (!valid && resumed && !fetched_whole_again) {
            // The kept bytes were stale or mangled: they cost this try, never a wrong file.
            forget_partial_download(destination);
            fetched_whole_again = true;
            continue;
        }
        forget_resume_record(destination);
        file.move_into_place();
        return valid;
    }
}

}  // namespace kestrune
