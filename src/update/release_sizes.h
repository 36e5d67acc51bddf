// The sizes a release may announce for an entry, before any byte is fetched: `size`, the bytes of
// the file or archive that is downloaded, and for an archive entry `unpacked_size`, its members
// added up. kestrune-publish writes both; a manifest made by hand may lack them, and launchers that
// do not know them ignore them.
#pragma once

#include <cstdint>
#include <optional>

#include "update/manifest.h"

namespace kestrune {

// The entry's `size`; nullopt when absent or not a whole number of bytes, so that a wrong value is
// never shown or counted.
std::optional<std::uint64_t> declared_size(const Json& entry);

// The archive entry's `unpacked_size`, read by the same rule.
std::optional<std::uint64_t> declared_unpacked_size(const Json& entry);

}  // namespace kestrune
