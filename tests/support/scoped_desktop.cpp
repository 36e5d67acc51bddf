/*
 * Redirects the desktop lookup to a folder under the given home by setting environment variables
 * and, on Windows, the current user's registry value. The constructor saves the old registry value
 * before overwriting it, and the destructor writes it back.
 */
#include "support/scoped_desktop.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/paths.h"

namespace kestrune::test {

#ifdef _WIN32
namespace {
const wchar_t* const kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

HKEY open_shell_folders() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open the user shell folders in the registry");
    return key;
}

// An empty optional deletes the value, which restores a registry that had none before.
void set_desktop_value(const std::optional<std::wstring>& value) {
    const HKEY key = open_shell_folders();
    if (value)
        RegSetValueExW(key, L"Desktop", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                       static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"Desktop");
    RegCloseKey(key);
}
}  // namespace
#endif

ScopedDesktop::ScopedDesktop(const std::filesystem::path& home) : folder_(home / "Desktop") {
    env_.set("HOME", path_to_utf8(home));
    env_.set("XDG_CONFIG_HOME", std::nullopt);
#ifdef _WIN32
    const HKEY key = open_shell_folders();
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only obtains the size in bytes; the second fetches the
    // data.
    if (RegQueryValueExW(key, L"Desktop", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring value(size / sizeof(wchar_t), L'\0');
        RegQueryValueExW(key, L"Desktop", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
        // The stored size normally includes the terminator: a four-character path takes 10 bytes,
        // giving 5 wide characters, cut back to 4 here.
        value.resize(value.find(L'\0') == std::wstring::npos ? value.size() : value.find(L'\0'));
        previous_ = value;
    }
    RegCloseKey(key);
    set_desktop_value(folder_.wstring());
#endif
}

ScopedDesktop::~ScopedDesktop() {
#ifdef _WIN32
    set_desktop_value(previous_);
#endif
}

}  // namespace kestrune::test
