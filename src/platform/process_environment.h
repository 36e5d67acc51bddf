// The environment handed to a process the launcher starts: a copy of its own, adjusted by name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::platform {

// NAME, value pairs in UTF-8, in the order the system lists them.
using Environment = std::vector<std::pair<std::string, std::string>>;

Environment current_environment();

// Names are matched with same_name (path_rules.h): exactly on Linux, ignoring letter case on
// Windows, so an inherited "Kestrune_Language" is replaced there too.
void set_variable(Environment& environment, std::string_view name, std::string_view value);
void remove_variable(Environment& environment, std::string_view name);

}  // namespace kestrune::platform
