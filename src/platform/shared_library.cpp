#include "platform/shared_library.h"

#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "platform/paths.h"
#include "platform/windows_error.h"
#else
#include <dlfcn.h>
#endif

namespace kestrune::platform {

namespace {

#ifndef _WIN32
// dlerror's text for the last failure on this thread (glibc keeps it per thread).
std::string loader_reason() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "unknown error";
}
#endif

}  // namespace

void restrict_library_search() {
#ifdef _WIN32
    // Fails only on systems too old to run the launcher; the first-use loads name their folders anyway.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
#endif
}

SharedLibrary::SharedLibrary(std::string file_name) : file_name_(std::move(file_name)) {
#ifdef _WIN32
    // The launcher's own folder and System32 only: a bare name given to LoadLibraryW would also be
    // looked for in the current folder and on PATH, where anyone could plant a DLL of that name.
    // The wide call, so a folder name outside the code page still resolves.
    handle_ = LoadLibraryExW(path_from_utf8(file_name_).wstring().c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (handle_ == nullptr)
        throw std::runtime_error("Cannot load the library " + file_name_ + ": " + windows_error_text(GetLastError(), file_name_));
#else
    // RTLD_NOW: a library that lacks something fails here, not in the middle of a download.
    handle_ = dlopen(file_name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error("Cannot load the library " + file_name_ + ": " + loader_reason());
#endif
}

void* SharedLibrary::symbol(const char* name) const {
#ifdef _WIN32
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
    if (address == nullptr)
        throw std::runtime_error("The library " + file_name_ + " has no function " + name + ": " +
                                 windows_error_text(GetLastError(), file_name_));
#else
    dlerror();  // clears an older failure, so the reason below is this lookup's
    void* address = dlsym(handle_, name);
    if (address == nullptr)
        throw std::runtime_error("The library " + file_name_ + " has no function " + name + ": " + loader_reason());
#endif
    return address;
}

}  // namespace kestrune::platform
