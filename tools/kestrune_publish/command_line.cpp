/*
 * Turns the program's arguments into a checked set of options, or throws before any publishing
 * starts. Parsing runs in two passes: a loop sorts the arguments into flags, valued options and
 * positional folders, then the combination is checked as a whole and the paths and addresses are
 * derived from it. Values that need to be told apart from "not given" wait in local optionals
 * until the second pass. The small checkers ahead of the parser each refuse one kind of bad value
 * with a UsageError that quotes it. The help text at the end restates the same rules by hand, so a
 * changed option, default or limit has to be changed there too.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>

#include "foundation/text.h"
#include "platform/paths.h"
#include "url_path.h"
#include "windows_names.h"

namespace kestrune {

namespace {

// The upper limit for --jobs; a larger number is refused, not lowered to it.
constexpr unsigned max_jobs = 256;
constexpr unsigned max_kept = 1000000;

// hardware_concurrency may return 0 when the number of cores is unknown, and the work needs at
// least one thread.
unsigned default_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

// Options that stand alone. A name listed here also needs its own line in the flag branch of
// parse_command_line, or it is accepted without effect.
bool is_flag(std::string_view name) {
    return name == "--archive" || name == "--no-copy" || name == "--rollback" || name == "--new-release-key" ||
           name == "--check";
}
// Options that need a value, as "--name=value" or as the next argument. As with the flags, a name
// added here must also be stored in parse_command_line, or its value is read and dropped.
bool takes_value(std::string_view name) {
    return name == "--game-version" || name == "--base-url" || name == "--launch" || name == "--archive-name" ||
           name == "--jobs" || name == "--into" || name == "--keep" || name == "--release-key" ||
           name == "--launcher-version" || name == "--launcher-installer" || name == "--check-site" ||
           name == "--public-key" || name == "--ca-file";
}

// Reads `text` as a decimal number within `low` and `high`, both included; `name` is the option,
// for the message.
unsigned parse_count(const std::string& name, const std::string& text, unsigned low, unsigned high) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end must be checked as
    // well: "8x" gives 8 without an error. It takes no leading space or sign, and reports empty
    // text and numbers too large for unsigned as errors. With a range of 1 to 256, "256" passes
    // while "0" and "257" are refused.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(name + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + text + "'");
    return value;
}

// The version names a folder of the site (with --into) and of the studio's uploads, and a segment of
// every address, so it must be one plain name that Windows can hold and no other release or a
// half-written one can share.
void check_version(const std::string& version) {
    // Control characters count as blank too. Where char is signed, the bytes of non-ASCII UTF-8
    // letters are negative, and without the test for c >= 0 they would all be taken for white
    // space.
    const bool blank = std::any_of(version.begin(), version.end(), [](char c) { return c >= 0 && c <= ' '; });
    // Empty when Windows can hold the name; otherwise the reason, which is added to the message in
    // parentheses.
    const std::string problem = windows_path_problem(version);
    // Refusing a leading dot also covers "." and "..", which would lead out of the release's own
    // folder. An empty version is refused earlier, in parse_command_line.
    if (version.starts_with('.') || blank || version.find_first_of("/\\") != std::string::npos || !problem.empty())
        throw UsageError(
            "--game-version must be one name without white space, '/', '\\', <>:\"|?* or a leading "
            "or trailing dot, such as 1.4.2, not '" +
            version + "'" + (problem.empty() ? "" : " (" + problem + ")"));
}

// With --into the addresses are the site's address followed by the layout (launcher/releases/...),
// so an address that already ends in that layout would double it, and every file would answer 404.
void check_site_url_path(const std::string& site_url) {
    // Relies on an address that checked_base_url has accepted, so "//" is there to be found. The
    // search for the path starts behind it, which keeps a host called "launcher" from being
    // mistaken for the folder.
    const std::size_t host = site_url.find("//") + 2;
    const std::size_t slash = site_url.find('/', host);
    // Lower case, so that "/Launcher" is caught as well.
    std::string path = slash == std::string::npos ? "" : to_lower_ascii(site_url.substr(slash));
    while (path.ends_with('/')) path.pop_back();
    if (path.ends_with("/launcher") || path.ends_with("/launcher/releases") ||
        path.find("/launcher/releases/") != std::string::npos)
        throw UsageError(
            "with --into, --base-url is the address at which SITE_ROOT is served (such as "
            "https://kestrune.example), not '" +
            site_url +
            "': the release's files would be addressed under launcher/launcher/..., which "
            "the site does not serve");
}

// The launcher downloads over http(s) only, and the file paths are appended to this address, so
// it can carry neither a query nor a fragment.
std::string checked_base_url(const std::string& url) {
    // Only the scheme is compared in lower case; the address is returned with its own letter case,
    // since paths can depend on it.
    const std::string lower = to_lower_ascii(url);
    const std::size_t scheme_end = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
    if (scheme_end == 0 || url.size() == scheme_end || url[scheme_end] == '/')
        throw UsageError("--base-url must be an http:// or https:// address with a host, not '" + url + "'");
    if (url.find_first_of("?# ") != std::string::npos)
        throw UsageError("--base-url must not hold a query, a fragment or a space: '" + url + "'");
    // The closing slash is a rule that callers build on: paths are appended to the address
    // directly.
    return url.ends_with('/') ? url : url + "/";
}

// The archive lands in the launcher's downloads folder under this name, so it must be one plain name
// that Windows can hold.
void check_archive_name(const std::string& name) {
    // Unlike a version, the name may begin with a dot or hold spaces, so "." and ".." are refused
    // by name.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        throw UsageError("--archive-name must be a file name without folders, not '" + name + "'");
    if (const std::string problem = windows_path_problem(name); !problem.empty())
        throw UsageError("--archive-name: " + problem);
}

}  // namespace

// Has no leading slash, as it is joined to the site root with operator/, where an absolute path
// would replace the root on Linux. It has no trailing slash either; callers add what follows. The
// folder on disk and the public address are both built from it, which keeps them in step.
std::string release_folder(const std::string& version) { return "launcher/releases/" + version; }

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine result;
    PublishOptions& options = result.options;
    options.jobs = default_jobs();
    std::optional<std::string> game_version, base_url, archive_name, launcher_version, check_site;
    std::vector<std::string> launcher_installers;
    std::vector<std::string> positional;
    bool options_ended = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" counts as a folder name. After "--" everything does, so a build folder whose
        // name begins with "-" can still be given.
        if (options_ended || !argument.starts_with("-") || argument == "-") {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // Returns at once, so help is shown even when required options are missing. A fault in an
        // argument before this one is still thrown first.
        if (argument == "-h" || argument == "--help") {
            result.help = true;
            return result;
        }
        // Only the first "=" separates: "--launcher-installer=windows=setup.exe" gives the value
        // "windows=setup.exe". Without any, substr takes the whole argument as the name.
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (is_flag(name)) {
            // Even an empty value is refused, so "--archive=" does not pass for "--archive".
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
            if (name == "--archive") options.archive = true;
            if (name == "--no-copy") options.copy_files = false;
            if (name == "--rollback") options.rollback = true;
            if (name == "--new-release-key") options.new_release_key = true;
            if (name == "--check") options.check = true;
            continue;
        }
        if (!takes_value(name)) throw UsageError("unknown option '" + name + "'");
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else {
            if (i + 1 == arguments.size()) throw UsageError(name + " needs a value");
            // Steps over the value so that the loop does not read it again as an argument. It is
            // taken as it stands, even when it begins with "-".
            value = arguments[++i];
        }
        // A repeated option keeps its last value, except for --launcher-version, which refuses a
        // second one, and --launcher-installer, which collects them all.
        if (name == "--game-version") game_version = value;
        if (name == "--base-url") base_url = value;
        if (name == "--launch") options.launch = value;
        if (name == "--archive-name") archive_name = value;
        if (name == "--jobs") options.jobs = parse_count(name, value, 1, max_jobs);
        if (name == "--into") options.site_root = path_from_utf8(value);
        // One release besides the new one always stays: players who read the manifest just before
        // it changed are still downloading that one.
        if (name == "--keep") options.keep = parse_count(name, value, 2, max_kept);
        if (name == "--launcher-version") {
            if (launcher_version) throw std::runtime_error("--launcher-version is given twice");
            launcher_version = value;
        }
        if (name == "--launcher-installer") launcher_installers.push_back(value);
        if (name == "--check-site") check_site = value;
        if (name == "--public-key") options.public_key = path_from_utf8(value);
        if (name == "--ca-file") options.ca_file = path_from_utf8(value);
        if (name == "--release-key") {
            // An empty path stands for "do not sign" in the options, so an empty value, as from an
            // unset shell variable, would otherwise publish an unsigned release without a word.
            if (value.empty()) throw UsageError("--release-key needs a file");
            options.release_key = path_from_utf8(value);
        }
    }

    // Leaves before the checks below, which all concern a build to publish.
    if (check_site) {
        if (!positional.empty() || game_version || base_url || !options.site_root.empty())
            throw UsageError("--check-site takes only --public-key and --ca-file");
        result.check_site_only = true;
        options.site_url = checked_base_url(*check_site);
        return result;
    }
    // Decides what the positional arguments mean: the build folder alone with --into, otherwise
    // the build folder and the output folder. The counts checked next are what make positional[0]
    // and positional[1] valid further down.
    const bool into = !options.site_root.empty();
    if (!into && positional.size() != 2)
        throw UsageError("expected a build folder and an output folder, got " + std::to_string(positional.size()) +
                         " argument(s)");
    if (into && positional.size() != 1)
        throw UsageError("with --into, expected only a build folder, got " + std::to_string(positional.size()) +
                         " argument(s)");
    // A keep of 0 means the option was not given, since parse_count refuses anything below 2.
    if (options.keep != 0 && !into) throw UsageError("--keep needs --into");
    if (into && !options.copy_files) throw UsageError("--no-copy and --into exclude each other");
    // Must come before the optionals are dereferenced below.
    if (!game_version || game_version->empty()) throw UsageError("--game-version is required");
    if (!base_url) throw UsageError("--base-url is required");
    if (options.launch.empty()) throw UsageError("--launch must not be empty");
    if (archive_name && !options.archive) throw UsageError("--archive-name needs --archive");
    if (!options.copy_files && options.archive) throw UsageError("--no-copy applies to file-by-file releases only");
    if (!into && (options.rollback || options.check)) throw UsageError("--rollback and --check need --into");
    if (options.new_release_key && (!into || options.release_key.empty()))
        throw UsageError("--new-release-key needs --into and --release-key");
    // --check-site has already returned, so only --check can give these two a use here.
    if (!options.check && (!options.public_key.empty() || !options.ca_file.empty()))
        throw UsageError("--public-key and --ca-file need --check or --check-site");

    options.build_dir = path_from_utf8(positional[0]);
    options.game_version = *game_version;
    options.base_url = checked_base_url(*base_url);
    check_version(options.game_version);
    if (into) {
        // Needs the address as checked_base_url returned it, so it comes after that call.
        check_site_url_path(options.base_url);
        // The order matters: the site's own address is saved before base_url is replaced by that
        // of the release's files, such as launcher/releases/1.4.2/files/ below the site.
        options.site_url = options.base_url;
        options.output_dir = options.site_root / path_from_utf8(release_folder(options.game_version));
        options.base_url = file_url(options.site_url, release_folder(options.game_version) + "/files/");
    } else {
        options.output_dir = path_from_utf8(positional[1]);
    }
    if (archive_name) {
        check_archive_name(*archive_name);
        options.archive_name = *archive_name;
    }
    // Comes after the usage checks, so a command line that is also wrong elsewhere is reported as
    // a usage error first.
    options.launcher = read_launcher_update(launcher_version, launcher_installers);
    return result;
}

// The raw string ends at the first closing parenthesis followed by a double quote, so the text
// must not hold that pair. It is interrupted once on purpose, to insert the path limit from its
// constant.
std::string help_text() {
    return R"(Usage: kestrune-publish [OPTIONS] --game-version VERSION --base-url URL BUILD_DIR OUTPUT_DIR
   or: kestrune-publish [OPTIONS] --game-version VERSION --base-url URL --into SITE_ROOT BUILD_DIR
   or: kestrune-publish --check-site URL [--public-key FILE] [--ca-file FILE]

Turns a game build folder into a release that the Kestrune Launcher installs.

OUTPUT_DIR, which must be absent or empty, receives:
  version.json   the release manifest, to be served as SITE/launcher/version.json
  version.json.minisig
                 with --release-key: the manifest's signature, to be served beside it
  files/         the release's files (or its archive), to be served at URL; beside
                 each file of 4 MiB or more, its chunk index FILE.chunks, with which
                 launchers fetch only the parts of the file that changed

With --into, the release goes straight into SITE_ROOT, the folder the web server
serves at URL: its files under launcher/releases/VERSION/, flushed to disk, then the
manifest, renamed over launcher/version.json last. Earlier releases stay for players
still downloading. A run holds SITE_ROOT/.kestrune-publish.lock: a second run into the
same SITE_ROOT meanwhile fails at once. With --release-key, the signature is renamed
over launcher/version.json.minisig just before the manifest.

VERSION is one name that a Windows folder can hold, without white space: no
'/', '\', <>:"|?*, control characters, leading or trailing dot, nor a device
name. Launchers offer any version other than the installed one as an update;
with --into, whole numbers and dots (1.4.2) are compared number by number with
the served version, and a lower one is refused unless --rollback is given.

Options:
  --game-version VERSION  the release's version, shown by the launcher
  --base-url URL          the http:// or https:// address at which files/ is served
                          (https://cdn.example/launcher/releases/1.4.2/files/);
                          with --into: the address at which SITE_ROOT is served
                          (https://kestrune.example), the layout follows from it
  --into SITE_ROOT        publish into the served folder SITE_ROOT
  --keep N                with --into: remove all but the last N releases (N >= 2);
                          the one launcher/version.json names always stays
  --rollback              with --into: serve a VERSION lower than the served one;
                          players then get it offered as an update
  --new-release-key       with --into and --release-key: sign with a key other than
                          the one of the served signature (a key rotation: every
                          launcher in the field must already know the new key)
  --check                 with --into: once published, check the site as a launcher
                          meets it, as --check-site does
  --check-site URL        check the release the site at URL serves as a launcher
                          meets it: the manifest and its signature, then the first
                          byte of every file (status, length, ranges where a chunk
                          index is named, cache headers); one line per fault, exit
                          status 1 when there is any
  --public-key FILE       with --check or --check-site: the minisign public key the
                          signature must verify with (the .pub file); --check
                          without it uses the public half of --release-key
  --ca-file FILE          with --check or --check-site: trust these certificates
                          (PEM) for the site instead of the system's
  --launch PATH           the game executable inside BUILD_DIR (default: Kestrune.exe)
  --archive               ship the build as one ZIP archive instead of file by file
  --archive-name NAME     the archive's file name (default: Kestrune.zip)
  --no-copy               write only version.json (and its signature) and the chunk
                          indexes; print each file's, index's and launcher installer's
                          source and address (tab-separated), for uploading straight
                          from where they are
  --jobs N                threads that copy and hash files (default: number of cores)
  --launcher-version VERSION
                          with --launcher-installer: the version of the launcher
                          that the release names (whole numbers and dots, 1.10.0);
                          launchers older than it for a platform update themselves
  --launcher-installer PLATFORM=FILE
                          the launcher's installer for PLATFORM (windows or linux),
                          once per platform: copied to files/launcher/PLATFORM/ and
                          named with its digest in the manifest's "launcher" member;
                          a Windows installer without an Authenticode signature
                          gets a warning (signed launchers run only an installer
                          signed by their own certificate)
  --release-key FILE      sign the manifest with this minisign secret key (as
                          `minisign -G` writes it); a password-protected key takes
                          its password from KESTRUNE_RELEASE_KEY_PASSWORD, or else
                          asks for it on the terminal
  -h, --help              show this help and exit

Refused, every fault of the build listed at once: a build without its launch file
(or with it only in another letter case), paths that leave the game folder, links
pointing outside the build, two paths naming one file on Windows (letter case aside,
'\' read as a folder separator, '.' and '..' resolved), names Windows cannot hold
(<>:"|?*, control characters, a trailing dot or space, device names such as CON,
AUX.txt or COM1), paths longer than )" +
           std::to_string(longest_windows_release_path) + R"( UTF-16 units, a top-level file named
version_local.json, and a file-by-file release holding a .zip file, a file named
like the chunk index of one of its large files, or one named like the download of
another file (FILE.download). With --into, also: a SITE_ROOT that is not a folder,
lacks room for the release or is locked by another run, a VERSION already
published there with other content (or another launcher update), a VERSION lower
than the served one without --rollback, a --base-url whose path ends in the
site's layout (/launcher, /launcher/releases/...), a signature in the site dated
later than this machine's clock or made by another key (with --release-key,
unless --new-release-key), and an unsigned release into a site that serves a
signature; a second run into a locked site fails before it asks for a password. With --release-key: a wrong password, and a file that
is not a usable minisign secret key. With --launcher-version: one flag without
the other, a version that is not whole numbers and dots, an unknown or repeated
platform, an installer that is missing or not a regular file, a Windows
installer whose Authenticode signature is broken, and a file-by-file build
holding something where an installer goes. A VERSION published again with
the same content is made current again, and those of its files that no longer
match their digests are restored.

Exit status: 0 success, 1 failure, 2 usage error.
)";
}

}  // namespace kestrune
