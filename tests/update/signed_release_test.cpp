// Releases signed with the studio's key, through the real status check and the real install run
// against a site on loopback: what is accepted, and that every refused release ends in the failed
// row with its reason, having downloaded nothing and left the game folder as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "foundation/settings.h"
#include "foundation/site.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "trust/minisign.h"
#include "update/accepted_release_time.h"
#include "update/install_run.h"
#include "update/status_check.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;

// A studio's key pair, made from a fixed seed.
struct StudioKey {
    explicit StudioKey(std::uint8_t salt) {
        for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(i * 13 + salt);
        key = {{salt, 1, 2, 3, 4, 5, 6, 7}, ed25519_public_key(seed)};
    }
    std::string sign(const std::string& file, const std::string& comment) const {
        return minisign_signature_text(minisign_sign(key.id, seed, file, comment), "signature of the release");
    }
    Ed25519Seed seed{};
    MinisignPublicKey key;
};

const std::string comment_1000 = "timestamp:1000\tfile:version.json\thashed";

// Everything below /files/ and the game folder, as bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().generic_string()] = test::read_file(entry.path());
    return files;
}

class SignedRelease : public ::testing::Test {
protected:
    SignedRelease() {
        manifest = Json{{"version", "2.0"}, {"files", {site.entry("Kestrune.exe", "new game")}}}.dump();
        site.set_manifest_text(manifest);
        set_site({site.server.url(""), site.server.ca_file(), minisign_public_key_line(other.key) + "," +
                                                                   minisign_public_key_line(studio.key)});
        // A game installed before, which no refused release may touch.
        test::write_file(get_game_dir() / "Kestrune.exe", "old game");
    }

    StudioKey studio{1}, other{2};
    test::ReleaseSite site;
    std::string manifest;
    LauncherState state{"fr"};
};

TEST_F(SignedRelease, AVerifiedManifestIsCheckedAndItsTimeKept) {
    site.set_signatures({studio.sign(manifest, comment_1000)});
    test::RecordingReporter panel;
    check_status(state, panel);
    EXPECT_EQ(panel.last("status:"), "Mise à jour disponible : 2.0");
    EXPECT_EQ(accepted_release_time(), 1000);

    // The same release again, and one signed by the tool's legacy algorithm: equal times pass.
    MinisignSignature legacy = minisign_sign(studio.key.id, studio.seed, manifest, "timestamp:1000");
    legacy.prehashed = false;
    legacy.signature = ed25519_sign(studio.seed, manifest);
    legacy.global_signature = ed25519_sign(studio.seed, legacy.signature + legacy.trusted_comment);
    for (const std::string& signature : {studio.sign(manifest, comment_1000), minisign_signature_text(legacy, "x")}) {
        site.set_signatures({signature});
        test::RecordingReporter again;
        check_status(state, again);
        EXPECT_EQ(again.last("status:"), "Mise à jour disponible : 2.0");
    }
}

TEST_F(SignedRelease, RefusedReleasesChangeNothingInTheCheckOrTheRun) {
    const std::string good = studio.sign(manifest, comment_1000);
    const std::size_t comment_at = good.find("trusted comment: ");
    const std::size_t global_at = good.find('\n', comment_at) + 1;
    MinisignSignature changed = *parse_minisign_signature(good);
    changed.signature[5] ^= 1;
    const std::string flipped_signature = minisign_signature_text(changed, "signature of the release");
    std::string flipped_comment = good;
    flipped_comment.replace(flipped_comment.find("1000"), 4, "1001");
    std::string flipped_global = good;
    flipped_global[global_at + 10] = flipped_global[global_at + 10] == 'A' ? 'B' : 'A';
    std::string flipped_manifest = manifest;
    flipped_manifest[3] ^= 1;

    const char* const invalid = "La signature de cette version est invalide.";
    const char* const unsigned_release = "Cette version n'est pas signée par le studio.";
    const struct {
        const char* name;
        std::vector<std::string> signatures;
        std::string manifest_text;
        const char* reason;
    } cases[] = {
        {"a byte of the manifest", {good}, flipped_manifest, invalid},
        {"a byte of the signature", {flipped_signature}, manifest, invalid},
        {"a signature that is not minisign's", {"<html>Not found</html>"}, manifest, unsigned_release},
        {"the trusted comment", {flipped_comment}, manifest, invalid},
        {"the global signature", {flipped_global}, manifest, invalid},
        {"another key", {StudioKey(3).sign(manifest, comment_1000)}, manifest, invalid},
        {"an empty signature", {""}, manifest, unsigned_release},
        {"a truncated signature", {good.substr(0, good.size() / 2)}, manifest, unsigned_release},
        {"no signature (404)", {}, manifest, unsigned_release},
        {"an older time", {studio.sign(manifest, "timestamp:999\tfile:version.json")}, manifest,
         "Cette version est plus ancienne que celle déjà acceptée."},
        {"another file", {studio.sign(manifest, "timestamp:1000\tfile:news.json")}, manifest, invalid},
        {"no time", {studio.sign(manifest, "file:version.json")}, manifest, invalid},
    };
    accept_release_time(1000);
    const auto before = snapshot(get_install_dir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.set_manifest_text(c.manifest_text);
        site.set_signatures(c.signatures);

        test::RecordingReporter checked;
        check_status(state, checked);
        EXPECT_EQ(checked.last("status:"), "Impossible de vérifier les mises à jour.");
        EXPECT_EQ(checked.last("error:"), std::string("Erreur|") + c.reason);
        EXPECT_EQ(state.remote_data(), nullptr);

        test::RecordingReporter ran;
        install_or_update(state, ran, {});
        EXPECT_EQ(ran.last("status:"), "Erreur pendant la mise à jour.");
        EXPECT_EQ(ran.last("error:"), std::string("Erreur|") + c.reason);
        EXPECT_EQ(state.remote_data(), nullptr);

        EXPECT_EQ(site.all_file_requests(), 0);
        EXPECT_EQ(snapshot(get_install_dir()), before);
        EXPECT_EQ(accepted_release_time(), 1000);
    }
}

TEST_F(SignedRelease, ASignatureOfAnotherPublishIsFetchedAgainPastTheCaches) {
    // The first signature is the previous publish's; the site then has the new one.
    site.set_signatures({studio.sign("{\"version\": \"1.0\"}", "timestamp:900\tfile:version.json\thashed"),
                         studio.sign(manifest, comment_1000)});
    test::RecordingReporter panel;
    check_status(state, panel);
    EXPECT_EQ(panel.last("status:"), "Mise à jour disponible : 2.0");
    EXPECT_EQ(site.cache_control(), (std::vector<std::string>{"", "", "no-cache", "no-cache"}));
}

TEST_F(SignedRelease, AKeyTheLauncherCannotReadIsTheStudiosMistakeNotAnUnsignedRelease) {
    set_site({site.server.url(""), site.server.ca_file(), "RWQnotakey"});
    site.set_signatures({studio.sign(manifest, comment_1000)});
    test::RecordingReporter panel;
    check_status(state, panel);
    EXPECT_NE(panel.last("error:").find("release key"), std::string::npos) << panel.last("error:");
}

}  // namespace
}  // namespace kestrune
