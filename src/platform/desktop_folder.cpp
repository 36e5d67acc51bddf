#include "platform/desktop_folder.h"

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/windows_error.h"
#else
#include <QStandardPaths>

#include "platform/paths.h"
#endif

namespace kestrune::platform {

std::filesystem::path desktop_folder() {
#ifdef _WIN32
    wchar_t* folder = nullptr;
    // Not verified: a desktop folder that was deleted still has its path, and the shortcut's
    // writer creates it again, as on Linux.
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        throw std::runtime_error("Cannot find the desktop folder: " + windows_error_text(static_cast<DWORD>(result)));
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty()) throw std::runtime_error("Cannot find the desktop folder: the home folder is unknown");
    return path_from_utf8(folder.toStdString());
#endif
}

}  // namespace kestrune::platform
