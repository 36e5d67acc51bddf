// The entries of a file-by-file release, read once into a typed list that the status check and the
// install run share: what each entry names, where its file lies in the game folder, and the chunk
// index published beside a large file.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/manifest.h"
#include "update/ordered_validation.h"

namespace kestrune {

// The optional `chunks` member of an entry: where the file's chunk index lies and its digest.
struct ChunkIndexAddress {
    std::string url;
    std::string sha256;
};

struct ReleaseEntry {
    std::string path;    // as the manifest gives it: the {file} of the texts
    std::string url;     // empty when the reader did not ask for addresses
    std::string sha256;  // as given; compared lower-cased
    // The file in the game folder; nullopt when `path` leaves the game folder (never read or written).
    std::optional<std::filesystem::path> target;
    // Absent, or present but not an object of two strings: the file is fetched whole, as a launcher
    // that does not know the member would.
    std::optional<ChunkIndexAddress> chunks;
    std::optional<std::uint64_t> size;  // the announced `size` (release_sizes.h), when the manifest gives one
};

struct ReleaseEntries {
    std::vector<ReleaseEntry> entries;  // in list order, up to the first entry that cannot be read
    // Why reading stopped (a missing member, an element that is not an object), or null. Callers
    // raise it once the entries before it have been examined and shown, as a walk entry by entry would.
    std::exception_ptr error;
};

enum class EntryMembers {
    path_and_digest,  // the status check (digest_jobs)
    with_address,     // the install run: `url` too, of every entry
};

// Reads one element of the manifest's list against `game_dir`; throws when it cannot (a missing
// member, an element that is not an object).
ReleaseEntry read_release_entry(const Json& entry, const std::filesystem::path& game_dir, EntryMembers members);
// Reads `files` (the manifest's list) against `game_dir`.
ReleaseEntries read_release_entries(const Json& files, const std::filesystem::path& game_dir, EntryMembers members);

// Each entry's file and digest, in list order, for validate_in_order.
std::vector<ValidationJob> validation_jobs(const std::vector<ReleaseEntry>& entries);

// The same, read from `files` entry by entry as the checking threads take them (path and digest
// only): what the status check holds of a release of many files is the manifest alone. Job i
// throws what read_release_entries stops on at entry i. `files` must outlive the jobs.
ValidationJobSource digest_jobs(const Json& files, const std::filesystem::path& game_dir);

}  // namespace kestrune
