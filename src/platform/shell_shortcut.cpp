#include "platform/shell_shortcut.h"

#include <stdexcept>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include "platform/windows_error.h"
#else
#include "platform/atomic_file.h"
#endif

namespace kestrune::platform {

std::string shortcut_file_name(std::string_view link_name) {
#ifdef _WIN32
    return std::string(link_name);
#else
    std::string name(link_name);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lnk") == 0) name.resize(name.size() - 4);
    return name + ".desktop";
#endif
}

std::filesystem::path shortcut_icon(const std::filesystem::path& resources, const std::filesystem::path& executable) {
    std::error_code error;
    const auto ico = resources / "logo.ico";
#ifdef _WIN32
    return std::filesystem::is_regular_file(ico, error) ? ico : executable;
#else
    (void)executable;
    const auto png = resources / "logo.png";
    if (std::filesystem::is_regular_file(png, error)) return png;
    return std::filesystem::is_regular_file(ico, error) ? ico : std::filesystem::path();
#endif
}

#ifdef _WIN32

namespace {
[[noreturn]] void cannot_save(const Shortcut& shortcut, HRESULT result) {
    throw std::runtime_error("Cannot create the shortcut " + path_to_utf8(shortcut.file) + ": " +
                             windows_error_text(static_cast<DWORD>(result)));
}

void check(const Shortcut& shortcut, HRESULT result) {
    if (FAILED(result)) cannot_save(shortcut, result);
}

// COM for exactly the length of one call, so the thread is left as it was found.
class ComApartment {
public:
    explicit ComApartment(const Shortcut& shortcut) {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(result)) cannot_save(shortcut, result);
    }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

template <typename Interface>
class ComReference {
public:
    ComReference() = default;
    ~ComReference() {
        if (pointer_) pointer_->Release();
    }
    ComReference(const ComReference&) = delete;
    ComReference& operator=(const ComReference&) = delete;
    Interface* operator->() const { return pointer_; }
    void** out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};
}  // namespace

std::filesystem::path launcher_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("Cannot find the launcher's executable: " + windows_error_text(GetLastError()));
        if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
        buffer.resize(buffer.size() * 2);
    }
}

void save_shortcut(const Shortcut& shortcut) {
    // The new link is saved under a name of its own and renamed over the old one in one step: saved
    // in place, a shell or a virus scanner holding the old link could leave the player with a
    // truncated link, or none. If the old link cannot be replaced, it stays as it was.
    std::filesystem::path temporary = shortcut.file;
    temporary += L".new" + std::to_wstring(GetCurrentProcessId());
    {
        ComApartment apartment(shortcut);
        ComReference<IShellLinkW> link;
        check(shortcut, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.out()));
        check(shortcut, link->SetPath(shortcut.target.c_str()));
        check(shortcut, link->SetWorkingDirectory(shortcut.working_dir.c_str()));
        if (!shortcut.icon.empty()) check(shortcut, link->SetIconLocation(shortcut.icon.c_str(), 0));
        ComReference<IPersistFile> file;
        check(shortcut, link->QueryInterface(IID_IPersistFile, file.out()));
        const HRESULT saved = file->Save(temporary.c_str(), TRUE);
        if (FAILED(saved)) {
            DeleteFileW(temporary.c_str());
            cannot_save(shortcut, saved);
        }
    }
    if (!MoveFileExW(temporary.c_str(), shortcut.file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        throw std::runtime_error("Cannot replace the shortcut " + path_to_utf8(shortcut.file) + ": " +
                                 windows_error_text(error));
    }
}

#else

namespace {
// A value of type string: backslash and control characters escaped.
std::string entry_string(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// One Exec argument, always quoted: inside quotes ", `, $ and \ take a backslash, and % is doubled
// so that no part of the path reads as a field code. The string escapes apply on top of that.
std::string exec_argument(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return entry_string(quoted);
}
}  // namespace

std::filesystem::path launcher_executable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("Cannot find the launcher's executable: " + error.message());
    return executable;
}

void save_shortcut(const Shortcut& shortcut) {
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + entry_string(path_to_utf8(shortcut.file.stem())) + "\n";
    entry += "Exec=" + exec_argument(path_to_utf8(shortcut.target)) + "\n";
    entry += "Path=" + entry_string(path_to_utf8(shortcut.working_dir)) + "\n";
    if (!shortcut.icon.empty()) entry += "Icon=" + entry_string(path_to_utf8(shortcut.icon)) + "\n";
    entry += "Terminal=false\n";
    write_file_atomically(shortcut.file, entry);
    // Desktops start only entries marked executable.
    std::error_code error;
    using std::filesystem::perms;
    std::filesystem::permissions(shortcut.file, perms::owner_exec | perms::group_exec | perms::others_exec,
                                 std::filesystem::perm_options::add, error);
    if (error)
        throw std::runtime_error("Cannot create the shortcut " + path_to_utf8(shortcut.file) + ": " + error.message());
}

#endif

}  // namespace kestrune::platform
