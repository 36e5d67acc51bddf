// Standard base64 (RFC 4648, with padding), as minisign's key and signature files write it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

std::string base64_encode(std::string_view bytes);
// nullopt for text that is not canonical padded base64 (a stray character, a wrong length).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kestrune
