/*
 * Checks same_path and path_within on one table of path pairs, then a relative path against its
 * absolute form.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path_rules.h"

namespace kestrune::test {
namespace {

struct PathPair {
    const char* a;
    const char* b;
    bool same;
    // Directional, and true for equal paths too. Whole folder names count, not text prefixes:
    // /games/Kestrune2 is not within /games/Kestrune, while /games/Kestrune/game is.
    bool a_within_b;
};

// Linux compares paths by their exact names; only the spelling of the same path may differ.
TEST(PathRulesTest, FoldersCompareAsThePlatformDoes) {
    const auto here = std::filesystem::current_path();
    const PathPair cases[] = {
        {"/games/Kestrune", "/games/Kestrune/", true, true},
        {"/games/./x/../Kestrune", "/games/Kestrune", true, true},
        {"/games//Kestrune", "/games/Kestrune", true, true},
        {"/games/kestrune", "/games/Kestrune", false, false},
        {"/games/Kestrune2", "/games/Kestrune", false, false},
        {"/games/Kestrune/game", "/games/Kestrune", false, true},
        {"/games", "/games/Kestrune", false, false},
        {"/games/Kestrune", "/", false, true},
    };
    for (const auto& pair : cases) {
        EXPECT_EQ(platform::same_path(pair.a, pair.b), pair.same) << pair.a << " | " << pair.b;
        EXPECT_EQ(platform::path_within(pair.a, pair.b), pair.a_within_b) << pair.a << " in " << pair.b;
    }
    // A relative path is taken from the current folder, so Kestrune alone equals here / Kestrune.
    EXPECT_TRUE(platform::same_path("Kestrune", here / "Kestrune"));
}

}  // namespace
}  // namespace kestrune::test
