// kestrune-publish --into --release-key: the served manifest and its signature are replaced together,
// each publish dated no earlier than the one before; a clock behind the served signature, an unsigned
// run into a signed site and a wrong password are refused with the site left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>

#include "platform/paths.h"
#include "publish_runner.h"
#include "signing_keys.h"
#include "support/temp_dir.h"
#include "trust/minisign.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

const std::string signed_site_url = "https://kestrune.example";

// A site published into with a key that libsodium made at cheap scrypt costs, and a build.
class SignedSite : public ::testing::Test {
protected:
    TempDir temp;
    fs::path build = temp / "build";
    fs::path site = temp / "site";
    std::optional<ReleaseKeyPair> key;

    void SetUp() override {
        if (!have_tools({"minisign"})) return;
        key = libsodium_key_pair(temp / "keys", "site p\u00e4ssword", 32768, 16u << 20);
        make_game_build(build);
        fs::create_directories(site);
    }

    ProgramResult publish(const std::string& version, std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"--game-version", version,  "--base-url",
                                           signed_site_url,  "--into", path_to_utf8(site)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(path_to_utf8(build));
        return run_signed_publish(arguments, *key);
    }

    fs::path served_manifest() const { return site / "launcher/version.json"; }
    fs::path served_signature() const { return site / "launcher/version.json.minisig"; }

    // The served pair's time, once minisign has verified the pair.
    long long verified_served_time() const {
        const ProgramResult verified = minisign_verify(*key, served_manifest(), served_signature());
        EXPECT_EQ(verified.exit_code, 0) << verified.err;
        return verified_timestamp(verified);
    }
};

TEST_F(SignedSite, EachPublishReplacesTheManifestAndItsSignatureTogether) {
    if (!key) return;
    // A site that served unsigned releases starts signing with its next one.
    ASSERT_EQ(run_publish({"--game-version", "0.9.0", "--base-url", signed_site_url, "--into", path_to_utf8(site),
                           path_to_utf8(build)})
                  .exit_code,
              0);
    EXPECT_FALSE(fs::exists(served_signature()));

    write_file(build / "release.txt", "1.0.0");
    const ProgramResult first = publish("1.0.0");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const long long first_time = verified_served_time();
    EXPECT_GT(first_time, 0);

    write_file(build / "release.txt", "1.1.0");
    const ProgramResult second = publish("1.1.0", {"--archive"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    const long long second_time = verified_served_time();
    EXPECT_GE(second_time, first_time);

    // Made current again, the earlier release gets a signature dated now, not its old one: launchers
    // that saw 1.1.0's would refuse that one.
    write_file(build / "release.txt", "1.0.0");
    const ProgramResult again = publish("1.0.0", {"--rollback"});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_GE(verified_served_time(), second_time);
    EXPECT_EQ(read_file(served_manifest()), read_file(site / "launcher/releases/1.0.0/version.json"));

    for (const auto& [path, bytes] : tree_contents(site))
        EXPECT_TRUE(path == "launcher/version.json.minisig" || !path.ends_with(".minisig")) << path;
    expect_no_secret(first.out + first.err + second.out + second.err + again.out + again.err, *key, "the output");
    expect_no_secret(all_bytes_below(site), *key, "the site");
}

// The signature goes first, then the manifest: when the manifest cannot be replaced, the signature
// it would have had is taken back, so the site never serves a signature of a manifest it does not
// serve; once the fault is gone, the same command publishes the release whole.
TEST_F(SignedSite, AManifestThatCannotBeReplacedTakesItsSignatureBack) {
    if (!key) return;
    ASSERT_EQ(publish("1.0.0").exit_code, 0);
    const std::string served_before = read_file(served_manifest());
    const std::string signature_before = read_file(served_signature());
    fs::remove(served_manifest());
    write_file(served_manifest() / "in the way", "a folder where the manifest goes");

    write_file(build / "release.txt", "1.1.0");
    const ProgramResult blocked = publish("1.1.0");
    EXPECT_EQ(blocked.exit_code, 1);
    EXPECT_NE(blocked.err.find("Cannot replace " + path_to_utf8(served_manifest())), std::string::npos) << blocked.err;
    EXPECT_EQ(read_file(served_signature()), signature_before);

    fs::remove_all(served_manifest());
    write_file(served_manifest(), served_before);
    const ProgramResult again = publish("1.1.0");
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(read_file(served_manifest()), read_file(site / "launcher/releases/1.1.0/version.json"));
    verified_served_time();
}

// Every launcher in the field knows only the keys it was built with: a run with another key than the
// served signature's is refused before anything is written, naming both, until the studio says it
// rotates on purpose.
TEST_F(SignedSite, AnotherKeyIsRefusedUnlessTheRotationIsAskedFor) {
    if (!key) return;
    ASSERT_EQ(publish("1.0.0").exit_code, 0);
    const ReleaseKeyPair other = minisign_key_pair(temp / "other-keys");
    const auto id_of = [](const ReleaseKeyPair& pair) {
        return minisign_key_id_text(parse_minisign_public_key(key_line(pair.public_file)).id);
    };
    ASSERT_NE(id_of(other), id_of(*key));
    const std::map<std::string, std::string> before = tree_contents(site);

    write_file(build / "release.txt", "1.1.0");
    std::vector<std::string> arguments{
        "--game-version", "1.1.0", "--base-url", signed_site_url, "--into", path_to_utf8(site), path_to_utf8(build)};
    const ProgramResult refused = run_signed_publish(arguments, other);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("The site's release is signed by key " + id_of(*key) +
                               ", the release key given is key " + id_of(other)),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--new-release-key"), std::string::npos) << refused.err;
    EXPECT_EQ(tree_contents(site), before);

    arguments.insert(arguments.begin(), "--new-release-key");
    const ProgramResult rotated = run_signed_publish(arguments, other);
    ASSERT_EQ(rotated.exit_code, 0) << rotated.err;
    EXPECT_NE(rotated.out.find("release 1.1.0 published at " + signed_site_url +
                               "/launcher/version.json, signed by key " + id_of(other) + "\n"),
              std::string::npos)
        << rotated.out;
    EXPECT_EQ(minisign_verify(other, served_manifest(), served_signature()).exit_code, 0);
}

struct SignedSiteRefusal {
    const char* name;
    // Made to the site once 1.0.0 is served and signed; returns the password the refused run gives.
    std::function<std::string(const fs::path& site, const ReleaseKeyPair& key)> change;
    bool signed_run = true;
    std::vector<std::string> reasons;
};

void PrintTo(const SignedSiteRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class SignedSiteRefusals : public SignedSite, public ::testing::WithParamInterface<SignedSiteRefusal> {};

TEST_P(SignedSiteRefusals, FailWithTheReasonAndLeaveTheSiteAsItWas) {
    if (!key) return;
    const SignedSiteRefusal& refusal = GetParam();
    ASSERT_EQ(publish("1.0.0").exit_code, 0);
    const std::string password = refusal.change(site, *key);
    const std::map<std::string, std::string> before = tree_contents(site);

    write_file(build / "release.txt", "1.1.0");
    const std::vector<std::string> arguments{
        "--game-version", "1.1.0", "--base-url", signed_site_url, "--into", path_to_utf8(site), path_to_utf8(build)};
    const ProgramResult result =
        refusal.signed_run ? run_signed_publish(arguments, *key, password) : run_publish(arguments);
    EXPECT_EQ(result.exit_code, 1);
    for (const std::string& reason : refusal.reasons)
        EXPECT_NE(result.err.find(reason), std::string::npos) << "without \"" << reason << "\": " << result.err;
    EXPECT_EQ(tree_contents(site), before);
    std::set<std::string> releases;
    for (const auto& entry : fs::directory_iterator(site / "launcher/releases"))
        releases.insert(path_to_utf8(entry.path().filename()));
    EXPECT_EQ(releases, std::set<std::string>{"1.0.0"});
    expect_no_secret(result.out + result.err, *key, "the output");
    EXPECT_EQ((result.out + result.err).find(password), std::string::npos) << "the password given shows";
}

// The served manifest signed again by minisign itself, with `comment` as its trusted comment.
std::string signed_by_minisign(const fs::path& site, const ReleaseKeyPair& key, const std::string& comment) {
    const ProgramResult signed_again =
        run_program("minisign",
                    {"-S", "-s", path_to_utf8(key.secret_file), "-m", path_to_utf8(site / "launcher/version.json"),
                     "-x", path_to_utf8(site / "launcher/version.json.minisig"), "-t", comment},
                    {}, key.password + "\n");
    EXPECT_EQ(signed_again.exit_code, 0) << signed_again.err;
    return key.password;
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SignedSiteRefusals,
    ::testing::Values(
        SignedSiteRefusal{"AWrongPassword",
                          [](const fs::path&, const ReleaseKeyPair&) { return std::string("site passw0rd"); },
                          true,
                          {"Wrong password for the release key"}},
        // The studio's clock runs behind the one that signed last (here a signature dated 2100).
        SignedSiteRefusal{"AClockBehindTheServedSignature",
                          [](const fs::path& site, const ReleaseKeyPair& key) {
                              return signed_by_minisign(site, key, "timestamp:4102444800\tfile:version.json\thashed");
                          },
                          true,
                          {"is dated 2100-01-01 00:00:00 UTC (timestamp:4102444800), later than this machine's "
                           "clock, 20",
                           "Launchers that have seen it would refuse the new release as a rollback"}},
        SignedSiteRefusal{"AServedSignatureThatIsNone",
                          [](const fs::path& site, const ReleaseKeyPair& key) {
                              write_file(site / "launcher/version.json.minisig", "<html>404</html>");
                              return key.password;
                          },
                          true,
                          {"is not a minisign signature"}},
        SignedSiteRefusal{"AnUnsignedRunIntoASignedSite",
                          [](const fs::path&, const ReleaseKeyPair& key) { return key.password; },
                          false,
                          {"The site serves a signed release", "publish with --release-key"}}),
    [](const ::testing::TestParamInfo<SignedSiteRefusal>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune::test
