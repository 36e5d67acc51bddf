#include "platform/path_rename.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::platform {

namespace {

std::error_code move_path(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
#ifdef _WIN32
    // No MOVEFILE_COPY_ALLOWED: across volumes the caller decides how to copy.
    if (MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    // rename(2) replaces a file in any case.
    (void)replace;
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
#endif
}

}  // namespace

std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
    return move_path(from, to, false);
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             const HeldFileWait& wait) {
    return retry_while_held([&] { return move_path(from, to, true); }, wait);
}

}  // namespace kestrune::platform
