// Asking an address for its first byte, as a check of a site does: what the answer says of the
// file behind it without downloading it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "transfer/http_client.h"

namespace kestrune {

struct HttpProbe {
    long status = 0;             // 206 when the range was honoured, 200 when the whole file came instead
    long long body_length = -1;  // the answer's Content-Length, -1 when it named none
    std::vector<std::pair<std::string, std::string>> headers;  // the final response's, names in lower case

    // The first value of header `name` (lower case), empty when absent.
    std::string header(const std::string& name) const;
};

// A GET of `url` asking for its first byte ("Range: bytes=0-0"), by the launcher's rules
// (http_client.h). A server that ignores the range starts sending the whole body: the transfer is
// ended after its headers. Throws HttpError (a status of 400 or more, a failed transfer).
HttpProbe probe_first_byte(const std::string& url, const HttpOptions& options = {});

}  // namespace kestrune
