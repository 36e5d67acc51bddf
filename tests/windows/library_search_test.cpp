// DLL planting: a library of the launcher's first-use name put in the current folder or on PATH
// must never be the one loaded.
#include "platform/shared_library.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

using ProbeVariant = const char* (*)();

// Where the planted copy lies, and whether the genuine one is beside the program.
TEST(LibrarySearch, APlantedLibraryIsNeverLoaded) {
    platform::restrict_library_search();
    const TempDir temp;
    const auto planted_dir = temp.path() / non_ascii_name;
    std::filesystem::create_directories(planted_dir);
    std::filesystem::copy_file(helper(L"planted\\kestrune_probe.dll"), planted_dir / L"kestrune_probe.dll");
    std::filesystem::copy_file(helper(L"planted\\kestrune_probe.dll"), planted_dir / L"kestrune_absent.dll");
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
    std::filesystem::current_path(previous_folder);
}

}  // namespace
}  // namespace kestrune::test
