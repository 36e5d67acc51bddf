#include "site_publish.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "build_scan.h"
#include "disk_flush.h"
#include "foundation/json_file.h"
#include "foundation/json_parse.h"
#include "launcher_update.h"
#include "platform/paths.h"
#include "publish.h"
#include "release_chunk_index.h"
#include "release_key.h"
#include "release_repair.h"
#include "release_signature.h"
#include "served_manifest.h"
#include "served_release_checks.h"
#include "site_lock.h"
#include "update/chunk_index.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t mebibyte = 1024 * 1024;
// Room left over beyond the build's size: the manifest, folder entries, an archive's headers.
constexpr std::uintmax_t spare_room = 4 * mebibyte;

void check_site_root(const fs::path& site_root) {
    if (!fs::is_directory(site_root))
        throw std::runtime_error("The site root " + path_to_utf8(site_root) +
                                 " is not a folder; name the folder your web server serves");
}

// Checked before anything is copied, so a full disk never ends a run halfway. A release needs at
// most the build's size and the chunk indexes of its large files (an archive is compressed,
// file-by-file copies are the same bytes), and the launcher's installers.
void check_room(const fs::path& site_root, const PublishOptions& options) {
    const std::vector<BuildFile> files = scan_build(options.build_dir);
    std::uintmax_t needed =
        std::accumulate(files.begin(), files.end(), spare_room, [](std::uintmax_t sum, const BuildFile& f) {
            const std::uintmax_t index =
                gets_chunk_index(f) ? largest_chunk_index_size(f.size, chunk_parameters_for_file(f.size)) : 0;
            return sum + f.size + index;
        });
    if (options.launcher)
        for (const LauncherInstaller& installer : options.launcher->installers)
            needed += fs::file_size(installer.source);
    const std::uintmax_t available = fs::space(site_root).available;
    if (available < needed)
        throw std::runtime_error("The site root " + path_to_utf8(site_root) + " has " +
                                 std::to_string(available / mebibyte) + " MiB free; the release needs " +
                                 std::to_string((needed + mebibyte - 1) / mebibyte) + " MiB");
}

// A hidden name in the same folder, so the finished release is moved into place by one rename.
fs::path staging_folder(const fs::path& release) {
    // Appended, not "." + name: GCC 12 warns falsely (-Wrestrict) about the prepending operator.
    std::string name = ".";
    name += path_to_utf8(release.filename());
    name += ".partial";
    return release.parent_path() / path_from_utf8(name);
}

// The releases below launcher/releases, oldest publication first (a release made current again
// counts as published then).
std::vector<fs::path> releases_oldest_first(const fs::path& releases) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    for (const auto& entry : fs::directory_iterator(releases)) {
        const fs::path manifest = entry.path() / "version.json";
        if (entry.is_directory() && !path_to_utf8(entry.path().filename()).starts_with('.') && fs::exists(manifest))
            found.emplace_back(fs::last_write_time(manifest), entry.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> paths;
    for (auto& [time, path] : found) paths.push_back(std::move(path));
    return paths;
}

std::string served_version(const fs::path& manifest) {
    const auto served = read_json_object(manifest);
    return served && served->contains("version") && (*served)["version"].is_string()
               ? (*served)["version"].get<std::string>()
               : std::string();
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path_to_utf8(file));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Republished { same, other_launcher, other_content };

// How a version's manifest made again compares with the one published under it. Sizes set aside: a
// release published before the manifest named them has the same bytes under the same digests.
Republished compare_republished(const std::string& published_text, const std::string& fresh_text) {
    if (published_text == fresh_text) return Republished::same;
    Json published = parse_json(published_text);
    Json fresh = parse_json(fresh_text);
    for (Json* manifest : {&published, &fresh})
        if (manifest->contains("files") && (*manifest)["files"].is_array())
            for (Json& entry : (*manifest)["files"]) {
                if (!entry.is_object()) continue;
                entry.erase("size");
                entry.erase("unpacked_size");
            }
    if (published == fresh) return Republished::same;
    published.erase("launcher");
    fresh.erase("launcher");
    return published == fresh ? Republished::other_launcher : Republished::other_content;
}

void remove_old_releases(const fs::path& site_root, unsigned keep, std::ostream& log) {
    const fs::path releases = site_root / "launcher/releases";
    const std::string current = served_version(site_root / "launcher/version.json");
    std::vector<fs::path> all = releases_oldest_first(releases);
    if (all.size() <= keep) return;
    all.resize(all.size() - keep);
    for (const fs::path& old : all) {
        if (path_to_utf8(old.filename()) == current) continue;
        fs::remove_all(old);
        log << "removed release " << path_to_utf8(old.filename()) << '\n';
    }
}

// Before anything is written: a signed run must not date its signature before the served one, and an
// unsigned run must not leave the served signature beside a manifest it does not sign.
void check_signing(const fs::path& site_root, const MinisignSecretKey* release_key, std::int64_t signed_at) {
    const fs::path served = served_signature_file(site_root);
    if (release_key) {
        check_signature_order(served, signed_at);
        return;
    }
    if (fs::exists(served))
        throw std::runtime_error("The site serves a signed release (" + path_to_utf8(served) +
                                 "): publish with --release-key. To stop signing, remove that file first; "
                                 "launchers built with release keys then refuse the site's releases");
}

}  // namespace

std::optional<MinisignPublicKey> publish_into_site(const PublishOptions& options, std::ostream& uploads) {
    check_site_root(options.site_root);
    const SiteLock lock(options.site_root);
    check_version_order(options.site_root, options.game_version, options.rollback, uploads);
    // Opened under the lock, and before any long work: a wrong password costs nothing but the question.
    std::optional<MinisignSecretKey> key;
    if (!options.release_key.empty()) key.emplace(read_release_key(options.release_key));
    const MinisignSecretKey* release_key = key ? &*key : nullptr;
    if (release_key) check_signing_key(options.site_root, release_key->id, options.new_release_key);
    const std::int64_t signed_at = signing_time();
    check_signing(options.site_root, release_key, signed_at);
    check_room(options.site_root, options);

    const fs::path release = options.output_dir;
    const fs::path staging = staging_folder(release);
    fs::remove_all(staging);  // left by a run that was killed: under the lock, no run is writing it
    PublishOptions staged = options;
    staged.output_dir = staging;
    publish(staged, nullptr, uploads);  // the release folder keeps no signature: only the served one counts
    // Before any rename makes them reachable, or a power cut could leave names without their bytes.
    flush_tree(staging, options.jobs);

    const fs::path manifest = release / "version.json";
    if (fs::exists(release)) {
        const std::string fresh = read_bytes(staging / "version.json");
        const Republished republished =
            fs::exists(manifest) ? compare_republished(read_bytes(manifest), fresh) : Republished::other_content;
        if (republished != Republished::same) {
            fs::remove_all(staging);
            if (republished == Republished::other_launcher)
                throw std::runtime_error(
                    "Version " + options.game_version + " is already published in " + path_to_utf8(release) +
                    " with the same files but another launcher update (its \"launcher\" member): give the same "
                    "--launcher-version and --launcher-installer as when it was published, or publish under a new "
                    "version");
            throw std::runtime_error("Version " + options.game_version + " is already published in " +
                                     path_to_utf8(release) +
                                     " with other content; publish the new build under a new version");
        }
        // The manifest's bytes say nothing of the files': a power cut or a hand may have emptied one.
        const Json fresh_manifest = parse_json(fresh);
        const auto installers = options.launcher ? launcher_installer_files(*options.launcher, fresh_manifest)
                                                 : std::vector<std::pair<std::string, std::string>>{};
        for (const std::string& path :
             restore_release_files(fresh_manifest, installers, release, staging, options.jobs))
            uploads << "restored " << path << '\n';
        fs::remove_all(staging);
        fs::last_write_time(manifest, fs::file_time_type::clock::now());
    } else {
        fs::rename(staging, release);
        flush_folder(release.parent_path());
    }
    // Last, each by one rename, the signature just before the manifest (served_manifest.h): a player
    // reads either the previous manifest or this one whole.
    const std::string manifest_text = read_bytes(manifest);
    serve_manifest(
        options.site_root, manifest_text,
        release_key ? std::optional(manifest_signature_text(*release_key, manifest_text, signed_at)) : std::nullopt);
    if (options.keep != 0) remove_old_releases(options.site_root, options.keep, uploads);
    if (!release_key) return std::nullopt;
    return MinisignPublicKey{release_key->id, ed25519_public_key(release_key->seed)};
}

}  // namespace kestrune
