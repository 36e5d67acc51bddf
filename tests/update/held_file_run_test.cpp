// On Windows an antivirus or an indexer opens a game file for a moment just as the update replaces
// it; the update waits for it instead of failing (platform/held_file_retry.h). Linux has no such
// failure, so this runs on Windows (under Wine) only.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/settings.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "update/install_run.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;

// Holds `file` open, sharing reading only (nobody may rename or remove it meanwhile), for `hold`.
class HeldForAMoment {
public:
    HeldForAMoment(const std::filesystem::path& file, std::chrono::milliseconds hold)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
          release_([this, hold] {
              std::this_thread::sleep_for(hold);
              CloseHandle(handle_);
          }) {}
    bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
    std::jthread release_;
};

TEST(HeldFileRun, AGameFileHeldForTwoSecondsDoesNotFailTheUpdate) {
    test::ReleaseSite site;
    const auto game = get_game_dir();
    test::write_file(game / "Kestrune.exe", "exe");
    test::write_file(game / "data.pak", "old data");
    site.set_manifest({{"version", "2"},
                       {"files", Json::array({site.entry("Kestrune.exe", "exe"), site.entry("data.pak", "new data")})}});
    LauncherState state{"en"};
    state.create_shortcut_var = false;
    test::RecordingReporter panel;

    const HeldForAMoment scanner(game / "data.pak", std::chrono::seconds(2));
    ASSERT_TRUE(scanner.holding());
    ASSERT_TRUE(install_or_update(state, panel, {}));
    EXPECT_EQ(panel.last("status:"), "The application is up to date: 2") << panel.last("error:");
    EXPECT_EQ(test::read_file(game / "data.pak"), "new data");
    EXPECT_FALSE(std::filesystem::exists(game / "data.pak.download"));
}

}  // namespace
}  // namespace kestrune
#endif
