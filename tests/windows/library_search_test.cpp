// DLL planting: a library of the launcher's first-use name put in the current folder or on PATH
// must never be the one loaded.
#include "platform/paths.h"
#include "platform/shared_library.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

using ProbeVariant = const char* (*)();

// A copy planted in the current folder and on PATH, under the first-use name of a library that
// lies beside the program and under one that does not. The loader's own search flags are checked
// first, then the process-wide restriction that main applies for every other load.
TEST(LibrarySearch, APlantedLibraryIsNeverLoaded) {
    const TempDir temp;
    const auto planted_dir = temp.path() / non_ascii_name;
    std::filesystem::create_directories(planted_dir);
    for (const wchar_t* name : {L"kestrune_probe.dll", L"kestrune_absent.dll", L"kestrune_absent2.dll"})
        std::filesystem::copy_file(helper(L"planted\\kestrune_probe.dll"), planted_dir / name);
    const auto previous_folder = std::filesystem::current_path();
    std::filesystem::current_path(planted_dir);
    const wchar_t* old_path = _wgetenv(L"PATH");
    ScopedVariable path(L"PATH", planted_dir.wstring() + L";" + (old_path ? old_path : L""));

    // Genuine beside the program: that one is loaded, not the planted one.
    const platform::SharedLibrary probe("kestrune_probe.dll");
    EXPECT_STREQ(probe.function<ProbeVariant>("probe_variant")(), "genuine");
    // None beside the program: nothing is loaded rather than the planted one.
    EXPECT_THROW(platform::SharedLibrary("kestrune_absent.dll"), std::runtime_error);
    // The system's own libraries still come from System32.
    EXPECT_NO_THROW(platform::SharedLibrary("version.dll"));

    // After main's restriction, even a plain LoadLibraryW (as a system component may make) passes
    // the current folder and PATH by.
    platform::restrict_library_search();
    const HMODULE plain = LoadLibraryW(L"kestrune_absent2.dll");
    EXPECT_EQ(plain, nullptr);
    if (plain) FreeLibrary(plain);

    // Last, as a loaded module answers for its name: the planted copy is a library that loads
    // when named by its full path, so only the search kept it out above.
    const platform::SharedLibrary planted(path_to_utf8(planted_dir / L"kestrune_absent.dll"));
    EXPECT_STREQ(planted.function<ProbeVariant>("probe_variant")(), "planted");
    std::filesystem::current_path(previous_folder);
}

}  // namespace
}  // namespace kestrune::test
