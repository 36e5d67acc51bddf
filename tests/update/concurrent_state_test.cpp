// The status check and the install run working on one shared state at the same time, with the
// language changed under them, as the window's worker threads do. Run under ThreadSanitizer by
// scripts/test-sanitizers tsan; here it checks that both finish with a consistent state.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/settings.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "update/install_run.h"
#include "update/status_check.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;

TEST(ConcurrentState, ChecksAndALanguageChangeBesideARun) {
    test::ReleaseSite site;
    Json files = Json::array();
    for (const char* name : {"Kestrune.exe", "data/a.pak", "data/b.pak", "data/c.pak"})
        files.push_back(site.entry(name, std::string(4096, name[0])));
    site.set_manifest({{"version", "3.1"}, {"launch", "Kestrune.exe"}, {"files", files}});

    LauncherState state{"fr"};
    state.create_shortcut_var = false;
    RunServices services;
    services.kill_running_game = [] {};
    services.create_desktop_shortcut = [] {};

    test::RecordingReporter run_panel, check_panel;
    std::atomic<bool> run_done{false};
    bool installed = false;
    std::thread run([&] {
        installed = install_or_update(state, run_panel, services);
        run_done = true;
    });
    std::thread checks([&] {
        do {
            check_status(state, check_panel);
        } while (!run_done);
    });
    for (int i = 0; !run_done; ++i) {
        state.set_current_language(i % 2 ? "en" : "fr");
        std::this_thread::yield();
    }
    run.join();
    checks.join();

    ASSERT_TRUE(installed) << run_panel.last("error:");
    EXPECT_TRUE(run_panel.last("error:").empty());
    for (const auto& entry : files)
        EXPECT_EQ(test::read_file(get_game_dir() / entry["path"].get<std::string>()).size(), 4096u);

    // Whatever order the threads took, a check after them sees the installed release.
    test::RecordingReporter final_panel;
    state.set_current_language("en");
    check_status(state, final_panel);
    EXPECT_EQ(final_panel.last("status:"), "The application is up to date: 3.1");
    EXPECT_TRUE(state.is_installed());
    EXPECT_FALSE(state.needs_update());
    ASSERT_NE(state.remote_data(), nullptr);
    EXPECT_EQ((*state.remote_data())["version"], "3.1");
}

}  // namespace
}  // namespace kestrune
