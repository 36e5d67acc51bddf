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
};

// A command line that cannot be carried out as written (exit status 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    bool help = false;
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
