#include "update/launcher_release.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_dir.h"
#include "update/launcher_update_attempts.h"
#include "update/launcher_version.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using Parts = std::vector<unsigned long>;

TEST(LauncherVersion, DottedNumbersOnly) {
    const struct {
        const char* text;
        std::optional<Parts> parts;
    } cases[] = {
        {"1.1.0", Parts{1, 1, 0}},    {"7", Parts{7}},
        {"01.2", Parts{1, 2}},        {"123456789.0", Parts{123456789, 0}},
        {"", std::nullopt},           {"1.", std::nullopt},
        {".1", std::nullopt},         {"1..2", std::nullopt},
        {"1.a", std::nullopt},        {"-1", std::nullopt},
        {"+1", std::nullopt},         {" 1", std::nullopt},
        {"1.0 ", std::nullopt},       {"v1.0", std::nullopt},
        {"1.1.0-beta", std::nullopt}, {"1234567890", std::nullopt},  // past nine digits: would not fit everywhere
    };
    for (const auto& c : cases) EXPECT_EQ(parse_launcher_version(c.text), c.parts) << '"' << c.text << '"';
}

TEST(LauncherVersion, NewerNumberByNumber) {
    const struct {
        const char* candidate;
        const char* own;
        bool newer;
    } cases[] = {
        {"1.10.0", "1.9.0", true}, {"1.9.0", "1.10.0", false}, {"1.1.0", "1.1.0", false}, {"1.1", "1.1.0", false},
        {"1.1.0", "1.1", false},   {"1.1.0.1", "1.1", true},   {"2", "1.99.99", true},    {"1.0.0", "1.0.1", false},
        {"1.01", "1.1", false},    {"x", "1.0", false},        {"1.0", "x", false},       {"0.9", "1.0.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_version_newer(c.candidate, c.own), c.newer) << c.candidate << " against " << c.own;
}

// The manifest naming `launcher` as its launcher member.
Json manifest_naming_launcher(const Json& launcher) {
    return {{"version", "3.0"}, {"files", Json::array()}, {"launcher", launcher}};
}

const std::string any_digest(64, 'a');

TEST(LauncherRelease, OnlyAWellFormedNewerLauncherForThisPlatformIsAnUpdate) {
    const Json linux_entry = {{"url", "https://site.example/launcher-1.1.0"}, {"sha256", any_digest}};
    const struct {
        const char* name;
        Json manifest;
        bool offered;
        bool diagnostic;
    } cases[] = {
        {"no member", {{"version", "3.0"}}, false, false},
        {"newer", manifest_naming_launcher({{"version", "1.1.0"}, {"linux", linux_entry}}), true, false},
        {"same", manifest_naming_launcher({{"version", "1.0"}, {"linux", linux_entry}}), false, false},
        {"older", manifest_naming_launcher({{"version", "0.9.9"}, {"linux", linux_entry}}), false, false},
        {"other platform only", manifest_naming_launcher({{"version", "1.1.0"}, {"windows", linux_entry}}), false,
         false},
        {"manifest not an object", Json::array({1}), false, false},
        {"member not an object", manifest_naming_launcher("1.1.0"), false, true},
        {"version not dotted numbers", manifest_naming_launcher({{"version", "1.1.0-beta"}, {"linux", linux_entry}}),
         false, true},
        {"version a number", manifest_naming_launcher({{"version", 2}, {"linux", linux_entry}}), false, true},
        {"version missing", manifest_naming_launcher({{"linux", linux_entry}}), false, true},
        {"platform entry not an object", manifest_naming_launcher({{"version", "1.1.0"}, {"linux", "x"}}), false, true},
        {"address ftp",
         manifest_naming_launcher(
             {{"version", "1.1.0"}, {"linux", {{"url", "ftp://site.example/l"}, {"sha256", any_digest}}}}),
         false, true},
        {"address file",
         manifest_naming_launcher(
             {{"version", "1.1.0"}, {"linux", {{"url", "file:///bin/sh"}, {"sha256", any_digest}}}}),
         false, true},
        {"address missing", manifest_naming_launcher({{"version", "1.1.0"}, {"linux", {{"sha256", any_digest}}}}),
         false, true},
        {"any_digest short",
         manifest_naming_launcher(
             {{"version", "1.1.0"}, {"linux", {{"url", "https://s/l"}, {"sha256", any_digest.substr(1)}}}}),
         false, true},
        {"any_digest not hex",
         manifest_naming_launcher(
             {{"version", "1.1.0"}, {"linux", {{"url", "https://s/l"}, {"sha256", std::string(64, 'g')}}}}),
         false, true},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const auto offered = offered_launcher_update(c.manifest, "1.0.0", "linux");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(offered.has_value(), c.offered) << c.name;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), c.diagnostic ? 1 : 0) << c.name << ": " << output;
    }
}

TEST(LauncherRelease, TakesTheEntryOfItsPlatformAndLowerCasesTheDigest) {
    const Json manifest =
        manifest_naming_launcher({{"version", "1.10"},
                                  {"windows", {{"url", "https://s/setup.exe"}, {"sha256", any_digest}}},
                                  {"linux", {{"url", "HTTP://s/setup"}, {"sha256", std::string(64, 'B')}}}});
    const auto windows = offered_launcher_update(manifest, "1.9", "windows");
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->url, "https://s/setup.exe");
    const auto linux = offered_launcher_update(manifest, "1.9", "linux");
    ASSERT_TRUE(linux);
    EXPECT_EQ(linux->version, "1.10");
    EXPECT_EQ(linux->url, "HTTP://s/setup");
    EXPECT_EQ(linux->sha256, std::string(64, 'b'));
}

TEST(LauncherUpdateAttempts, TheSameVersionWaitsItsIntervalAnotherDoesNot) {
    test::TempDir folder;
    const auto file = folder / "config" / "launcher_update.json";
    const auto start = WallClock::time_point(std::chrono::hours(500000));
    const auto day = std::chrono::hours(24);
    EXPECT_TRUE(launcher_update_due(file, "1.1.0", start, day));
    record_launcher_update_attempt(file, "1.1.0", start);
    EXPECT_FALSE(launcher_update_due(file, "1.1.0", start, day));
    EXPECT_FALSE(launcher_update_due(file, "1.1", start + day - std::chrono::seconds(1), day));
    EXPECT_TRUE(launcher_update_due(file, "1.1.0", start + day, day));
    EXPECT_TRUE(launcher_update_due(file, "1.2.0", start, day));
    EXPECT_TRUE(launcher_update_due(file, "1.1.0", start - std::chrono::minutes(1), day)) << "clock set back";
    test::write_file(file, "{not json");
    EXPECT_TRUE(launcher_update_due(file, "1.1.0", start, day));
}

}  // namespace
}  // namespace kestrune
