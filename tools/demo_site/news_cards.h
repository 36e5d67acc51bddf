// The demo site's news interface: one card list per language, read from a JSON file at every
// request, so that an edited card shows at the launcher's next refresh without a restart.
#pragma once

#include <filesystem>
#include <string>

namespace kestrune::demo {

// The card list for `lang` from `file` (an object {"fr": [...], "en": [...]}) as JSON text, with
// every "{site}" inside a string replaced by `site_origin`. A language other than "en" gets the
// French list, as the site's default. Throws std::runtime_error with a readable message.
std::string news_cards_json(const std::filesystem::path& file, const std::string& lang, const std::string& site_origin);

}  // namespace kestrune::demo
