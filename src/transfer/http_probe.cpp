#include "transfer/http_probe.h"

#include "transfer/curl_library.h"
#include "transfer/curl_session.h"
#include "transfer/http_transfer.h"

namespace kestrune {

namespace {

// Thrown by the probe's own callbacks to end a transfer whose answer is known.
struct AnswerKnown {};

}  // namespace

std::string HttpProbe::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

HttpProbe probe_first_byte(const std::string& url, const HttpOptions& options) {
    const CurlSession session = thread_curl_session();
    HttpProbe probe;
    Transfer transfer;
    transfer.url = url;
    transfer.easy = session.easy;
    transfer.read_timeout = options.read_timeout;
    transfer.response_headers = &probe.headers;
    const std::function<void(long)> on_status = [&](long status) {
        probe.status = status;
        probe.body_length = transfer.body_length;
        if (status != 206) throw AnswerKnown{};  // the whole file is on its way: nothing more to learn
    };
    const std::function<void(const char*, std::size_t)> sink = [](const char*, std::size_t) {};
    transfer.on_headers = &on_status;
    transfer.sink = &sink;
    char error_buffer[CURL_ERROR_SIZE] = "";
    set_options(transfer, options, error_buffer);
    curl_library().easy_setopt(session.easy, CURLOPT_RANGE, "0-0");
    // Compressed answers would hide the length of the bytes themselves.
    curl_library().easy_setopt(session.easy, CURLOPT_ACCEPT_ENCODING, nullptr);
    const CURLcode result = run_transfer(transfer, session.multi);
    try {
        throw_if_failed(transfer, result, error_buffer, options);
        transfer.settle_status();
    } catch (const AnswerKnown&) {
    }
    return probe;
}

}  // namespace kestrune
