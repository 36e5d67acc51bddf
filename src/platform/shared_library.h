// Opening a shared library while the launcher runs and finding its functions by name, for the
// libraries that only the network, archive and hashing code needs: they are mapped on first use
// instead of before the window shows.
#pragma once

#include <string>

namespace kestrune::platform {

// Windows: takes the current folder and PATH out of the search for every library loaded later,
// the system's own loads included, so a DLL planted there is never loaded. Called first thing in
// main. Elsewhere nothing: Linux never looks in the current folder.
void restrict_library_search();

class SharedLibrary {
public:
    // Opens `file_name` by the system's search rules (a SONAME such as "libcurl.so.4"); on Windows a
    // DLL's name is looked for only in the launcher's own folder, then in System32. Throws std::runtime_error naming
    // the library and the system's reason. The library stays loaded until the process ends: functions taken from it may
    // be called from any thread at any time.
    explicit SharedLibrary(std::string file_name);

    // The address of the exported function `name`; throws std::runtime_error naming the library,
    // the function and the system's reason when there is none.
    void* symbol(const char* name) const;

    // symbol() as a typed function pointer, `Function` being for example decltype(&::curl_easy_init).
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    std::string file_name_;  // for messages
    void* handle_;
};

// The function table that `load` returns, loaded by whichever thread asks first and kept for the
// process's lifetime. When `load` throws, the exception goes to the caller and the next call tries again.
template <auto load>
const auto& loaded_once() {
    static const auto table = load();  // a static's initialisation runs once, on one thread
    return table;
}

}  // namespace kestrune::platform

// One member of a function table filled from `library`, named and typed after the library's own
// declaration of `prefix##name`: `{KESTRUNE_LIBRARY_FUNCTION(curl, curl_, easy_init)}` sets the member
// `easy_init` to curl_easy_init's address with curl_easy_init's type, so the header's prototype
// still checks every call and a name cannot drift from its type.
#define KESTRUNE_LIBRARY_FUNCTION(library, prefix, name) \
    .name = (library).function<decltype(&::prefix##name)>(#prefix #name)
