// Extracting a ZIP archive below one folder, member by member, with every name kept inside it.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/disk_space.h"
#include "platform/file_removal.h"
#include "platform/paths.h"
#include "update/archive.h"
#include "transfer/file_errors.h"
#include "update/manifest.h"
#include "update/zip_reader.h"

namespace kestrune {

namespace {

[[noreturn]] void throw_invalid_member(const std::string& stored_name) {
    // The same text in both languages.
    throw std::runtime_error("Archive ZIP invalide : " + stored_name);
}

std::filesystem::path absolute_normal_folder(const std::filesystem::path& folder) {
    std::error_code error;
    auto result = std::filesystem::absolute(folder, error);
    if (error) throw_file_error("Cannot resolve the folder", folder, error);
    result = result.lexically_normal();
    // "/game/" and "/game" name the same folder; the containment test wants the latter.
    if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
    return result;
}

// Folder entries are skipped: folders come into being only as parents of files.
bool names_a_file(const std::string& name) { return !name.empty() && name.back() != '/'; }

// Creates the folders between `destination` and `target`, refusing to pass through a link that
// already stands there: a member must not be written to wherever that link points.
class ParentFolders {
public:
    explicit ParentFolders(std::filesystem::path destination) : destination_(std::move(destination)) {}

    void create_for(const std::filesystem::path& target, const std::string& stored_name) {
        const auto parent = target.parent_path();
        if (parent == destination_ || known_.count(parent) != 0) return;
        auto folder = destination_;
        for (const auto& step : parent.lexically_relative(destination_)) {
            folder /= step;
            if (known_.count(folder) != 0) continue;
            std::error_code error;
            const auto type = std::filesystem::symlink_status(folder, error).type();
            if (type == std::filesystem::file_type::not_found) {
                std::filesystem::create_directory(folder, error);
                if (error) throw_file_error("Cannot create the folder", folder, error);
            } else if (type == std::filesystem::file_type::symlink) {
                throw std::runtime_error("Cannot extract \"" + stored_name + "\": " + path_to_utf8(folder) +
                                         " is a link, not a folder");
            } else if (type != std::filesystem::file_type::directory) {
                throw_file_error("Cannot create the folder", folder, std::make_error_code(std::errc::not_a_directory));
            }
            known_.insert(folder);
        }
    }

private:
    std::filesystem::path destination_;
    std::set<std::filesystem::path> known_;
};

void write_member(const ZipReader& reader, std::uint64_t index, const std::filesystem::path& target) {
    std::error_code error;
    // Replacing an existing link replaces the link itself, never the file it points to.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        error = platform::remove_entry(target);
        if (error) throw_file_error("Cannot replace", target, error);
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw_file_error("Cannot write", target, std::error_code(errno, std::generic_category()));
    try {
        reader.read_member(index, [&](const char* data, std::size_t size) {
            out.write(data, static_cast<std::streamsize>(size));
            if (!out) throw_file_error("Cannot write", target, std::error_code(errno, std::generic_category()));
        });
        out.close();
        if (!out) throw_file_error("Cannot write", target, std::error_code(errno, std::generic_category()));
    } catch (...) {
        // A half-written or damaged member is no use to anyone, and on a full disk it must not stay
        // looking complete; the members before it stay.
        out.close();
        platform::remove_entry(target);
        throw;
    }
}

std::uint64_t file_member_bytes(const ZipReader& reader) {
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < reader.member_count(); ++i) {
        const auto member = reader.member(i);
        if (names_a_file(member.name)) total += std::min(member.size, UINT64_MAX - total);
    }
    return total;
}

// The declared sizes bound what is written (the reader refuses more), so this catches an archive
// that would fill the disk before a single byte is written.
void check_free_space(const ZipReader& reader, const std::filesystem::path& destination) {
    const std::uint64_t needed = file_member_bytes(reader);
    std::error_code error;
    const auto space = std::filesystem::space(destination, error);
    if (error) return;  // unknown: the writes themselves will tell
    if (needed > space.available)
        // Known before a byte is written; for the player it is the disk being full.
        throw platform::DiskFull("Not enough free space in " + path_to_utf8(destination) +
                                 " to extract the archive: " + std::to_string(needed / 1048576) + " MiB needed, " +
                                 std::to_string(space.available / 1048576) + " MiB available");
}

// Where each file member goes below the destination. Throws "Archive ZIP invalide" for a name
// that leaves it or names a file a second time: which of two members for one file wins would
// depend on the tool that reads the archive.
class MemberTargets {
public:
    explicit MemberTargets(std::filesystem::path root) : root_(std::move(root)) {}

    // nullopt for a folder entry, which is skipped.
    std::optional<std::filesystem::path> target_of(const ZipMember& member) {
        std::string name = member.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (!names_a_file(name)) return std::nullopt;
        if (!path_is_contained(root_, name)) throw_invalid_member(member.name);
        auto target = join_relative(root_, name).lexically_normal();
        if (!seen_.insert(target).second) throw_invalid_member(member.name);
        return target;
    }

private:
    std::filesystem::path root_;
    std::set<std::filesystem::path> seen_;
};

}  // namespace

std::uint64_t zip_unpacked_size(const std::filesystem::path& archive) { return file_member_bytes(ZipReader(archive)); }

void check_zip_extracts(const std::filesystem::path& archive, const std::filesystem::path& destination) {
    const ZipReader reader(archive);
    MemberTargets targets(absolute_normal_folder(destination));
    for (std::uint64_t i = 0; i < reader.member_count(); ++i)
        if (targets.target_of(reader.member(i))) reader.read_member(i, [](const char*, std::size_t) {});
}

void safe_extract_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                      const std::function<void(std::uint64_t bytes)>& extracted) {
    const auto root = absolute_normal_folder(destination);
    create_folders(root);
    const ZipReader reader(archive);
    check_free_space(reader, root);

    ParentFolders folders(root);
    MemberTargets targets(root);
    for (std::uint64_t i = 0; i < reader.member_count(); ++i) {
        const auto member = reader.member(i);
        const auto target = targets.target_of(member);
        if (!target) continue;
        folders.create_for(*target, member.name);
        write_member(reader, i, *target);
        if (extracted) extracted(member.size);
    }
}

}  // namespace kestrune
