#include "foundation/start_up_folders.h"

#include <filesystem>
#include <system_error>

#include "foundation/catalogue.h"
#include "platform/paths.h"

namespace kestrune {

std::string start_up_folder_problem(const Locations& where, std::string_view language) {
    std::error_code error;
    std::filesystem::create_directories(where.config_dir, error);
    // A file in its place is no error to create_directories on every library.
    if (!error && !std::filesystem::is_directory(where.config_dir, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (!error) return {};
    return tr_lang(language, "startup_error", {{"folder", path_to_utf8(where.config_dir)}, {"error", error.message()}});
}

}  // namespace kestrune
