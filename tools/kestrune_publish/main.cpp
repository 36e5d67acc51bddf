// kestrune-publish: the studio's command that turns a game build folder into a release the
// launcher installs. Exit status: 0 success, 1 failure, 2 usage error.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/paths.h"
#include "publish.h"
#include "release_key.h"
#include "site_publish.h"

int main(int argc, char** argv) {
    using namespace kestrune;
    constexpr const char* program = "kestrune-publish";

    CommandLine command;
    try {
        command = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << program << ": " << error.what() << "\nTry '" << program << " --help' for more information.\n";
        return 2;
    } catch (const std::exception& error) {  // what the command line names cannot be published
        std::cerr << program << ": " << error.what() << '\n';
        return 1;
    }
    if (command.help) {
        std::cout << help_text();
        return 0;
    }
    const PublishOptions& options = command.options;
    if (options.launcher)
        for (const std::string& warning : options.launcher->warnings)
            std::cerr << program << ": warning: " << warning << '\n';
    const bool into = !options.site_root.empty();
    try {
        // Opened first: a wrong password costs nothing but the question.
        std::optional<MinisignSecretKey> release_key;
        if (!options.release_key.empty()) release_key = read_release_key(options.release_key);
        const MinisignSecretKey* key = release_key ? &*release_key : nullptr;
        if (into)
            publish_into_site(options, key, std::cout);
        else
            publish(options, key, std::cout);
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << '\n';
        return 1;
    }
    if (into)
        std::cerr << program << ": release " << options.game_version << " published at " << options.site_url
                  << "launcher/version.json\n";
    else
        std::cerr << program << ": release " << options.game_version << " written to "
                  << path_to_utf8(options.output_dir) << '\n';
    return 0;
}
