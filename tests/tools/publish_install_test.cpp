// What kestrune-publish writes, served over HTTPS, is what the launcher's engine installs: after
// the install run the status check finds the game up to date.
#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "platform/paths.h"
#include "publish_runner.h"
#include "support/https_server.h"
#include "support/recording_reporter.h"
#include "support/temp_dir.h"
#include "update/install_run.h"
#include "update/outcome_rows.h"
#include "update/status_check.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// The options go before the two folders on the command line; an empty list publishes file by file.
struct ReleaseKind {
    const char* name;
    std::vector<std::string> options;
};

// GoogleTest finds this through the type's namespace and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ReleaseKind& kind, std::ostream* out) { *out << kind.name; }

class PublishThenInstall : public ::testing::TestWithParam<ReleaseKind> {};

TEST_P(PublishThenInstall, EngineInstallsTheReleaseAndFindsItUpToDate) {
    TempLocations launcher_folders;
    TempDir temp;
    const fs::path build = temp / "build";
    const fs::path output = temp / "site";
    make_game_build(build);
    fs::create_directories(output);  // empty, so the tool accepts it; the server serves it as it fills

    HttpsServer server;
    ASSERT_TRUE(server.routes().set_mount_point("/cdn", path_to_utf8(output)));
    // Read when the request comes, so the route can be set before the tool has written the
    // manifest.
    server.routes().Get("/launcher/version.json", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(read_file(output / "version.json"), "application/json");
    });
    server.start();
    server.use_as_site();

    // The mount shows output/files as /cdn/files, so the addresses put into the manifest lead to
    // the published files.
    std::vector<std::string> arguments{"--game-version", "1.4.0", "--base-url", server.url("/cdn/files")};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.push_back(path_to_utf8(build));
    arguments.push_back(path_to_utf8(output));
    const ProgramResult published = run_publish(arguments);
    ASSERT_EQ(published.exit_code, 0) << published.err;

    LauncherState state("en");
    RecordingReporter install_panel;
    ASSERT_TRUE(install_or_update(state, install_panel, RunServices{[] {}, [] {}}));
    EXPECT_EQ(install_panel.only("error:"), std::vector<std::string>{});

    RecordingReporter check_panel;
    check_status(state, check_panel);
    // Applying the up_to_date row to a fresh recorder yields the calls to expect, so the test
    // repeats none of the row's content.
    RecordingReporter up_to_date;
    apply_row(up_to_date, state, Row::up_to_date, "1.4.0");
    const std::vector<std::string> calls = check_panel.calls(), expected = up_to_date.calls();
    // Keeps the iterator arithmetic below inside the list: with 2 calls against 5 expected, it
    // would start before begin().
    ASSERT_GE(calls.size(), expected.size());
    // Only the tail is compared, since the check may show other things on its way to the result.
    EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(expected.size()), calls.end()),
              expected);

    // The install leaves version_local.json in the game folder; the build has no such file, so it
    // is dropped before the trees are compared.
    std::map<std::string, std::string> installed = tree_contents(get_game_dir());
    installed.erase("version_local.json");
    EXPECT_EQ(installed, tree_contents(build));
}

INSTANTIATE_TEST_SUITE_P(Releases, PublishThenInstall,
                         ::testing::Values(ReleaseKind{"FileByFile", {}}, ReleaseKind{"Archive", {"--archive"}}),
                         [](const ::testing::TestParamInfo<ReleaseKind>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune::test
