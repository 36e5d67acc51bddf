// The launcher update a release names (--launcher-version, --launcher-installer): the launcher's
// version and an installer per platform, copied into the release and named with its digest in the
// manifest's "launcher" member, which launchers that know it use to update themselves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/manifest.h"

namespace kestrune {

struct LauncherInstaller {
    std::string platform;          // "windows" or "linux"
    std::filesystem::path source;  // the file given
    std::string path;              // its release path, below files/: launcher/<platform>/<file name>
};

struct LauncherUpdate {
    std::string version;
    std::vector<LauncherInstaller> installers;  // windows first, then linux
    std::vector<std::string> warnings;          // for the publisher, about what launchers will refuse
};

// The update named by the flags' values: `version` (nullopt when not given) and `installers`, each
// "PLATFORM=FILE". std::nullopt when neither flag is given. Throws std::runtime_error with a
// readable message for a version that is not dotted whole numbers, an unknown or repeated platform,
// a file that is missing or not a regular file, one flag without the other, and a Windows installer
// whose Authenticode signature is broken. A Windows installer without one gets a warning: launchers
// that carry a signature take only an installer signed by the same certificate.
std::optional<LauncherUpdate> read_launcher_update(const std::optional<std::string>& version,
                                                   const std::vector<std::string>& installers);

// Copies each installer below `output_dir`'s files/ (or, with `copy` false, leaves it where it is)
// and returns the manifest member, each digest taken from the bytes to be uploaded.
Json publish_launcher_installers(const LauncherUpdate& update, const std::filesystem::path& output_dir,
                                 const std::string& base_url, bool copy);

// Each installer's release path with the digest that `manifest`'s launcher member gives it.
std::vector<std::pair<std::string, std::string>> launcher_installer_files(const LauncherUpdate& update,
                                                                          const Json& manifest);

}  // namespace kestrune
