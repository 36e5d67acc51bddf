/*
 * Reads announced sizes through one helper, which answers nullopt for a member it cannot use.
 */
#include "update/release_sizes.h"

namespace kestrune {

namespace {

std::optional<std::uint64_t> whole_bytes(const Json& entry, const char* name) {
    if (!entry.is_object()) return std::nullopt;
    const auto member = entry.find(name);
    // Whole and not negative only: 1.5, -1, "12" and true are not sizes.
    if (member == entry.end() || !member->is_number_integer()) return std::nullopt;
    // The sign is tested only on values stored as signed: an unsigned 2^63 read as int64_t would
    // turn negative and be refused.
    if (!member->is_number_unsigned() && member->get<std::int64_t>() < 0) return std::nullopt;
    return member->get<std::uint64_t>();
}

}  // namespace

std::optional<std::uint64_t> declared_size(const Json& entry) { return whole_bytes(entry, "size"); }

std::optional<std::uint64_t> declared_unpacked_size(const Json& entry) { return whole_bytes(entry, "unpacked_size"); }

}  // namespace kestrune
