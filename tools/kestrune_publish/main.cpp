// kestrune-publish: the studio's command that turns a game build folder into a release the
// launcher installs, and checks a site as a launcher meets it. Exit status: 0 success, 1 failure,
// 2 usage error. What it did and its notices go to standard output, errors to standard error.
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/paths.h"
#include "publish.h"
#include "release_key.h"
#include "site_check.h"
#include "site_publish.h"

namespace {

constexpr const char* program = "kestrune-publish";

// One line per line of `message`, each naming the program, as a terminal or a log shows errors.
void print_error(const std::string& message) {
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) std::cerr << program << ": " << line << '\n';
}

std::string signed_text(const std::optional<kestrune::MinisignPublicKey>& key) {
    return key ? ", signed by key " + kestrune::minisign_key_id_text(key->id) : ", unsigned";
}

// The check of --check and --check-site: one line per fault on standard error, status 1 when any.
int check(const kestrune::PublishOptions& options, const std::optional<kestrune::MinisignPublicKey>& signing_key) {
    using namespace kestrune;
    const std::optional<MinisignPublicKey> key =
        options.public_key.empty() ? signing_key : std::optional(read_public_key_file(options.public_key));
    const std::vector<std::string> faults = check_site(options.site_url, key, path_to_utf8(options.ca_file), std::cout);
    for (const std::string& fault : faults) std::cerr << program << ": " << fault << '\n';
    if (!faults.empty()) {
        std::cerr << program << ": " << faults.size() << " fault(s) at " << options.site_url << '\n';
        return 1;
    }
    std::cout << program << ": " << options.site_url << " serves its release as a launcher expects\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrune;

    CommandLine command;
    try {
        command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << program << ": " << error.what() << "\nTry '" << program << " --help' for more information.\n";
        return 2;
    } catch (const std::exception& error) {  // what the command line names cannot be published
        print_error(error.what());
        return 1;
    }
    if (command.help) {
        std::cout << help_text();
        return 0;
    }
    const PublishOptions& options = command.options;
    try {
        if (command.check_site_only) return check(options, std::nullopt);
    } catch (const std::exception& error) {
        print_error(error.what());
        return 1;
    }
    if (options.launcher)
        for (const std::string& warning : options.launcher->warnings)
            std::cout << program << ": warning: " << warning << '\n';
    const bool into = !options.site_root.empty();
    std::optional<MinisignPublicKey> signing_key;
    try {
        if (into) {
            signing_key = publish_into_site(options, std::cout);
        } else {
            // Opened first: a wrong password costs nothing but the question.
            std::optional<MinisignSecretKey> release_key;
            if (!options.release_key.empty()) release_key.emplace(read_release_key(options.release_key));
            publish(options, release_key ? &*release_key : nullptr, std::cout);
            if (release_key) signing_key = MinisignPublicKey{release_key->id, ed25519_public_key(release_key->seed)};
        }
    } catch (const std::exception& error) {
        print_error(error.what());
        return 1;
    }
    if (into)
        std::cout << program << ": release " << options.game_version << " published at " << options.site_url
                  << "launcher/version.json" << signed_text(signing_key) << '\n';
    else
        std::cout << program << ": release " << options.game_version << " written to "
                  << path_to_utf8(options.output_dir) << signed_text(signing_key) << '\n';
    if (!options.check) return 0;
    try {
        return check(options, signing_key);
    } catch (const std::exception& error) {
        print_error(error.what());
        return 1;
    }
}
