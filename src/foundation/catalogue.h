// The launcher's message catalogue in French and English, and the lookup with named placeholders.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune {

using Messages = std::map<std::string, std::string, std::less<>>;

// Language code -> key -> text. Both languages hold the same keys.
const std::map<std::string, Messages, std::less<>>& LANG();

// Placeholder name -> text to put in its place.
using TrArgs = std::map<std::string, std::string, std::less<>>;

// The text of `key` in `language` (normalised first), French when that language lacks it, the key
// itself when French lacks it too. Placeholders ({name}) are filled from `args`; when one has no
// argument or the braces are malformed, the text comes back unfilled as a whole.
std::string tr_lang(std::string_view language, std::string_view key, const TrArgs& args = {});

// Fills "{name}" placeholders as described above; on any failure returns `text` unchanged.
std::string fill_placeholders(const std::string& text, const TrArgs& args);

}  // namespace kestrune
