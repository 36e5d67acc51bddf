#include "platform/path_rename.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::platform {

std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    // No MOVEFILE_COPY_ALLOWED: across volumes the caller decides how to copy.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
#endif
}

}  // namespace kestrune::platform
