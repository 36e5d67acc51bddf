// The command line of kestrune-publish: what a publisher can ask for, checked before any work,
// and the help text.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher_update.h"

namespace kestrune {

struct PublishOptions {
    std::filesystem::path build_dir;
    std::filesystem::path output_dir;  // with --into: the release's own folder below the site root
    std::string game_version;
    std::string base_url;  // http(s) address of the output's files/ folder, always ending with "/"
    std::string launch = "Kestrune.exe";
    bool archive = false;
    std::string archive_name = "Kestrune.zip";
    unsigned jobs = 1;       // threads that copy and hash files
    bool copy_files = true;  // false: only list where each build file must be uploaded
    // --into: the folder the web server serves, and the address at which it is served (ending with "/").
    std::filesystem::path site_root;
    std::string site_url;
    unsigned keep = 0;  // --keep: releases left in the site after publishing, 0 for all
    // --release-key: the minisign secret key that signs the manifest; empty for an unsigned release.
    std::filesystem::path release_key;
    // --launcher-version and --launcher-installer: the launcher update the release names, if any.
    std::optional<LauncherUpdate> launcher;
    // --into only: --rollback lets VERSION be older than the served one; --new-release-key lets the
    // release key differ from the one that signed the served release.
    bool rollback = false;
    bool new_release_key = false;
    // --check (after publishing with --into) or --check-site: the site read back as a launcher reads it.
    bool check = false;
    std::filesystem::path public_key;  // --public-key: the minisign .pub file the signature must verify with
    std::filesystem::path ca_file;     // --ca-file: certificates to trust for the site instead of the system's
};

// A command line that cannot be carried out as written (exit status 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    bool help = false;
    // --check-site URL: only check the release a site serves (site_check.h); `options` then holds
    // only site_url, public_key and ca_file.
    bool check_site_only = false;
    PublishOptions options;  // meaningful only when help is false
};

// Reads the arguments after the program name. Throws UsageError with a readable message, and
// std::runtime_error (exit status 1) when the launcher update they name cannot be published
// (launcher_update.h): checked here so that nothing is asked or written before.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

std::string help_text();

// Where release `version` lies below the site root with --into ("/" between folders).
std::string release_folder(const std::string& version);

}  // namespace kestrune
