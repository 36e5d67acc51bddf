// Renames and removals of a file that another program holds for a moment, as an antivirus or an
// indexer does with a file just written: each waits for it (platform/held_file_retry.h), and gives
// the system's sharing error once its wait is over.
#include <functional>

#include "platform/file_removal.h"
#include "platform/path_rename.h"
#include "windows_fixture.h"

namespace kestrune::test {
namespace {

using std::chrono::milliseconds;

TEST(HeldFiles, RenamesAndRemovalsWaitForAFileHeldForAMoment) {
    const struct Case {
        const char* name;
        const wchar_t* held;  // relative to the case's folder
        std::function<std::error_code(const std::filesystem::path& folder, const platform::HeldFileWait&)> operation;
        std::function<void(const std::filesystem::path& folder)> expect_done;
    } cases[] = {
        {"a rename over it", L"game.pak",
         [](const auto& folder, const auto& wait) {
             return platform::replace_file(folder / L"game.pak.download", folder / L"game.pak", wait);
         },
         [](const auto& folder) { EXPECT_EQ(read_file(folder / L"game.pak"), "new"); }},
        {"a rename of it", L"game.pak.download",
         [](const auto& folder, const auto& wait) {
             return platform::replace_file(folder / L"game.pak.download", folder / L"game.pak", wait);
         },
         [](const auto& folder) { EXPECT_EQ(read_file(folder / L"game.pak"), "new"); }},
        {"its removal", L"game.pak",
         [](const auto& folder, const auto& wait) { return platform::remove_entry(folder / L"game.pak", wait); },
         [](const auto& folder) { EXPECT_FALSE(std::filesystem::exists(folder / L"game.pak")); }},
        {"the removal of its folder", L"data\\deep.pak",
         [](const auto& folder, const auto& wait) { return platform::remove_tree(folder / L"data", wait); },
         [](const auto& folder) { EXPECT_FALSE(std::filesystem::exists(folder / L"data")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        write_file(folder.path() / L"game.pak", "old");
        write_file(folder.path() / L"game.pak.download", "new");
        write_file(folder.path() / L"data" / L"deep.pak", "deep");
        const HeldFile holder(helper(L"file_holder.exe"), folder.path() / c.held, folder.path() / L"ready",
                              milliseconds(1500));
        const std::error_code refused = c.operation(folder.path(), {milliseconds(200), milliseconds(20)});
        EXPECT_TRUE(platform::is_held_elsewhere(refused)) << refused.value() << " " << refused.message();
        EXPECT_TRUE(std::filesystem::exists(folder.path() / c.held));
        // The default wait of 10 s outlasts the hold.
        const std::error_code error = c.operation(folder.path(), {});
        EXPECT_FALSE(error) << error.value() << " " << error.message();
        c.expect_done(folder.path());
    }
}

}  // namespace
}  // namespace kestrune::test
