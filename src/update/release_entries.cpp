/*
 * Turns the elements of a manifest's list into typed entries, with one per-element reader behind
 * both ways of use. The eager way collects entries until one throws and hands that exception over
 * beside them. The other reads an element only when its job is asked for, and keeps no list.
 */
#include "update/release_entries.h"

#include "update/release_sizes.h"

namespace kestrune {

namespace {

std::optional<ChunkIndexAddress> chunk_index_address(const Json& entry) {
    const auto member = entry.find("chunks");
    if (member == entry.end() || !member->is_object()) return std::nullopt;
    const auto url = member->find("url");
    const auto sha256 = member->find("sha256");
    // Types are tested before get, so a malformed member yields nullopt instead of an exception
    // that would end the list.
    if (url == member->end() || sha256 == member->end() || !url->is_string() || !sha256->is_string())
        return std::nullopt;
    return ChunkIndexAddress{url->get<std::string>(), sha256->get<std::string>()};
}

}  // namespace

ReleaseEntry read_release_entry(const Json& entry, const std::filesystem::path& game_dir, EntryMembers members) {
    ReleaseEntry item;
    item.path = required_string(entry, "path");
    if (members == EntryMembers::with_address) item.url = required_string(entry, "url");
    item.sha256 = required_string(entry, "sha256");
    // A path that leaves the game folder does not throw here: the entry stays listed with a null
    // target, which validation_jobs passes on.
    if (path_is_contained(game_dir, item.path)) item.target = join_relative(game_dir, item.path);
    item.chunks = chunk_index_address(entry);
    item.size = declared_size(entry);
    return item;
}

ReleaseEntries read_release_entries(const Json& files, const std::filesystem::path& game_dir, EntryMembers members) {
    ReleaseEntries read;
    read.entries.reserve(files.size());
    for (const auto& entry : files) {
        try {
            read.entries.push_back(read_release_entry(entry, game_dir, members));
        } catch (...) {
            read.error = std::current_exception();
            break;
        }
    }
    return read;
}

std::vector<ValidationJob> validation_jobs(const std::vector<ReleaseEntry>& entries) {
    std::vector<ValidationJob> jobs;
    jobs.reserve(entries.size());
    for (const ReleaseEntry& entry : entries) jobs.push_back({entry.target, entry.sha256});
    return jobs;
}

ValidationJobSource digest_jobs(const Json& files, const std::filesystem::path& game_dir) {
    // The folder is copied but `files` is only referenced; each call parses its own element, so
    // calls share no changing state.
    return [&files, game_dir](std::size_t index) {
        ReleaseEntry entry = read_release_entry(files[index], game_dir, EntryMembers::path_and_digest);
        return ValidationJob{std::move(entry.target), std::move(entry.sha256)};
    };
}

}  // namespace kestrune
