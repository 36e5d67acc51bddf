// Signatures that Debian's `minisign` makes now, with a key pair it makes now, both algorithms:
// the launcher accepts them, and refuses them for another file. Linux only: the tool is a Linux
// program here (the Windows tests check the same formats through fixed files the tool made).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"
#include "trust/minisign.h"

namespace kestrune {
namespace {

// The second line of a .pub file.
std::string public_key_line_of(const std::filesystem::path& pub) {
    const std::string text = test::read_file(pub);
    const auto start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(MinisignTool, SignaturesItMakesAreAccepted) {
    if (std::system("minisign -v >/dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "minisign is not installed (scripts/setup installs it)";
        GTEST_SKIP() << "minisign is not installed";
    }
    test::TempDir dir;
    const std::string folder = dir.path().string();
    test::write_file(dir / "version.json", R"({"version": "3.1", "files": []})");
    ASSERT_EQ(std::system(("cd '" + folder + "' && minisign -G -W -p k.pub -s k.key >/dev/null").c_str()), 0);
    const MinisignPublicKey key = parse_minisign_public_key(public_key_line_of(dir / "k.pub"));
    for (const std::string algorithm : {"", "-l"}) {
        SCOPED_TRACE(algorithm.empty() ? "ED" : "Ed");
        ASSERT_EQ(std::system(("cd '" + folder + "' && minisign -S " + algorithm +
                               " -s k.key -m version.json -t 'timestamp:1765000000\tfile:version.json' >/dev/null")
                                  .c_str()),
                  0);
        const auto signature = parse_minisign_signature(test::read_file(dir / "version.json.minisig"));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->prehashed, algorithm.empty());
        EXPECT_EQ(signature->key_id, key.id);
        EXPECT_EQ(signature->trusted_comment, "timestamp:1765000000\tfile:version.json");
        EXPECT_TRUE(minisign_verifies(*signature, key, test::read_file(dir / "version.json")));
        EXPECT_FALSE(minisign_verifies(*signature, key, R"({"version": "3.0", "files": []})"));
    }
}

}  // namespace
}  // namespace kestrune
