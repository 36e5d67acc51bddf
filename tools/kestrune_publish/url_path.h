// Addresses of published files: a release path appended to the base address, percent-encoded.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

// Every byte of the UTF-8 `path` except letters, digits, "-._~" and the "/" between folders is
// written as %XX, so spaces, '#', '%', '?' and accented letters reach the server as they are named.
std::string percent_encode_path(std::string_view path);

// `base_url` (ending with "/") followed by the encoded `path`.
std::string file_url(const std::string& base_url, std::string_view path);

}  // namespace kestrune
