// What the served release allows the next one to be, checked before anything is written: a version
// players can be offered, and a signature by a key their launchers know.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "trust/minisign.h"

namespace kestrune {

// Refuses `version` when it is lower than the version launcher/version.json serves (both whole
// numbers and dots, compared number by number) unless `rollback`; the served version itself is no
// rollback. When either is not whole numbers and dots, no order can be told: `notices` says so.
// Throws std::runtime_error saying what players would see.
void check_version_order(const std::filesystem::path& site_root, const std::string& version, bool rollback,
                         std::ostream& notices);

// Refuses to sign with key `id` when the served signature was made by another key, unless
// `new_key` (a deliberate rotation). Nothing to compare without a served signature. Throws
// std::runtime_error naming both key ids.
void check_signing_key(const std::filesystem::path& site_root, const MinisignKeyId& id, bool new_key);

}  // namespace kestrune
