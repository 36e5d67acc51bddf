/*
 * Turns the launcher flags' text into a checked LauncherUpdate, then into release files and a
 * manifest member. read_launcher_update validates the version and each installer before anything
 * is copied, and gathers a warning for an unsigned Windows installer instead of failing.
 * publish_launcher_installers takes that result, and the member it returns is what
 * launcher_installer_files later looks up under "launcher" in the manifest. The release path set
 * while reading is what ties the steps together: it places the copy, forms the URL and names the
 * file in the final list.
 */
#include "launcher_update.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/paths.h"
#include "publish.h"
#include "trust/authenticode.h"
#include "transfer/hashing.h"
#include "update/launcher_version.h"
#include "url_path.h"
#include "windows_names.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

// Both the set of accepted platforms and their order in a release: read_installer searches it, and
// read_launcher_update sorts by position in it.
constexpr std::array<std::string_view, 2> launcher_platforms{"windows", "linux"};

// A version as launchers read it (dotted whole numbers, compared number by number: "1.10.0"), and
// without leading zeros, which would let two spellings name one version.
bool is_dotted_version(const std::string& version) {
    if (!parse_launcher_version(version)) return false;
    // A zero that starts a number is refused unless a dot follows: "1.0.3" passes, while "1.05"
    // fails at its zero, which has a dot before it and a 5 after it. The last character needs no
    // test, since a number of one digit has no leading zero, and stopping there keeps version[i +
    // 1] in range.
    for (std::size_t i = 0; i + 1 < version.size(); ++i)
        if (version[i] == '0' && (i == 0 || version[i - 1] == '.') && version[i + 1] != '.') return false;
    return true;
}

LauncherInstaller read_installer(const std::string& argument) {
    // The first '=' splits the argument, so the file name may hold others: "linux=a=b" gives
    // platform "linux" and file "a=b". An empty platform gets past this test and is refused as
    // unknown below.
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos || equals + 1 == argument.size())
        throw std::runtime_error("--launcher-installer needs PLATFORM=FILE (windows or linux), not '" + argument + "'");
    LauncherInstaller installer{argument.substr(0, equals), path_from_utf8(argument.substr(equals + 1)), {}};
    if (std::find(launcher_platforms.begin(), launcher_platforms.end(), installer.platform) == launcher_platforms.end())
        throw std::runtime_error("--launcher-installer: unknown platform '" + installer.platform +
                                 "'; the launcher updates itself on windows and linux");
    // With an error code, a failed query yields a status instead of throwing, so the messages
    // below can name the platform and file. Links are followed: one that leads to a regular file
    // is accepted.
    std::error_code error;
    const fs::file_status status = fs::status(installer.source, error);
    if (!fs::exists(status))
        throw std::runtime_error("--launcher-installer: the " + installer.platform + " installer " +
                                 path_to_utf8(installer.source) + " does not exist");
    if (!fs::is_regular_file(status))
        throw std::runtime_error("--launcher-installer: the " + installer.platform + " installer " +
                                 path_to_utf8(installer.source) + " is not a regular file");
    // Only the file name survives from the source path: "linux=/out/setup.run" is released as
    // launcher/linux/setup.run. The Windows name rules below apply to it whatever the platform.
    installer.path = "launcher/" + installer.platform + "/" + path_to_utf8(installer.source.filename());
    if (const std::string problem = windows_path_problem(installer.path); !problem.empty())
        throw std::runtime_error("--launcher-installer: " + problem);
    return installer;
}

}  // namespace

std::optional<LauncherUpdate> read_launcher_update(const std::optional<std::string>& version,
                                                   const std::vector<std::string>& installers) {
    if (!version && installers.empty()) return std::nullopt;
    if (!version) throw std::runtime_error("--launcher-installer needs --launcher-version, the installers' version");
    if (installers.empty())
        throw std::runtime_error("--launcher-version needs at least one --launcher-installer PLATFORM=FILE");
    if (!is_dotted_version(*version))
        throw std::runtime_error("--launcher-version must be whole numbers separated by dots, such as 1.10.0, not '" +
                                 *version + "'");
    LauncherUpdate update{*version, {}, {}};
    for (const std::string& argument : installers) {
        LauncherInstaller installer = read_installer(argument);
        for (const LauncherInstaller& earlier : update.installers)
            if (earlier.platform == installer.platform)
                throw std::runtime_error("--launcher-installer names a " + installer.platform +
                                         " installer twice; a release holds one per platform");
        // A broken signature throws here, naming the file.
        if (installer.platform == "windows" && !authenticode_signer(installer.source))
            update.warnings.push_back("the windows installer " + path_to_utf8(installer.source) +
                                      " carries no Authenticode signature: launchers that are signed will not run it");
        update.installers.push_back(std::move(installer));
    }
    // A platform's rank is its position in launcher_platforms; read_installer has refused names
    // not in it, so the search finds one for each installer.
    const auto rank = [](const LauncherInstaller& installer) {
        return std::find(launcher_platforms.begin(), launcher_platforms.end(), installer.platform);
    };
    // Makes the result independent of the order in which the flags were given.
    std::sort(update.installers.begin(), update.installers.end(),
              [&](const LauncherInstaller& a, const LauncherInstaller& b) { return rank(a) < rank(b); });
    return update;
}

Json publish_launcher_installers(const LauncherUpdate& update, const fs::path& output_dir, const std::string& base_url,
                                 bool copy) {
    Json member{{"version", update.version}};
    for (const LauncherInstaller& installer : update.installers) {
        fs::path published = installer.source;
        // Without a copy, the digest below is taken from the source file itself, which must then
        // stay unchanged until it is uploaded.
        if (copy) {
            // The digest is taken from the copy: it must describe the bytes that are uploaded.
            published = published_file(output_dir, installer.path);
            fs::create_directories(published.parent_path());
            // Throws if the destination already exists, so an earlier file is never overwritten.
            fs::copy_file(installer.source, published);
        }
        member[installer.platform] =
            Json{{"url", file_url(base_url, installer.path)}, {"sha256", calculate_sha256(published)}};
    }
    return member;
}

std::vector<std::pair<std::string, std::string>> launcher_installer_files(const LauncherUpdate& update,
                                                                          const Json& manifest) {
    std::vector<std::pair<std::string, std::string>> files;
    // The digest is read back from the manifest, not computed again, so the list agrees with what
    // launchers are told. The manifest must have an entry for each installer in `update`.
    for (const LauncherInstaller& installer : update.installers)
        files.emplace_back(installer.path, required_string(manifest.at("launcher").at(installer.platform), "sha256"));
    return files;
}

}  // namespace kestrune
