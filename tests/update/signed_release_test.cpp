// Releases signed with the studio's key, through the real status check and the real install run
// against a site on loopback: what is accepted, and that every refused release ends in the failed
// row with its reason, having downloaded nothing and left the game folder as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "foundation/settings.h"
#include "foundation/site.h"
#include "support/error_of.h"
#include "support/recording_reporter.h"
#include "support/release_fixture.h"
#include "support/studio_key.h"
#include "trust/minisign.h"
#include "update/accepted_release_time.h"
#include "update/install_run.h"
#include "update/release_signature.h"
#include "update/status_check.h"

namespace kestrune {
namespace {

using Json = nlohmann::ordered_json;
using test::StudioKey;

// Time 1000 is the baseline: the refusal cases store it as already accepted, so a signature with
// this comment passes on its time, while one at 999 counts as older.
const std::string comment_1000 = StudioKey::comment_at(1000);

// Everything below /files/ and the game folder, as bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    // Keyed by path in a sorted map, so two snapshots compare equal whatever order the folder is
    // walked in. Empty folders leave no trace in it.
    std::map<std::string, std::string> files;
    // The iterator throws when the folder does not exist, so a caller needs something installed
    // there first.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().generic_string()] = test::read_file(entry.path());
    return files;
}

// Gives each test a loopback site with one release, a launcher that knows two public keys, and an
// older game on disk. The tests set the signatures themselves, before they check or run.
class SignedRelease : public ::testing::Test {
protected:
    SignedRelease() {
        // Dumped to text once: a signature covers exact bytes, so the string served must be the
        // very one the tests sign. Dumping the JSON anew with other spacing or order would break
        // it.
        manifest = Json{{"version", "2.0"}, {"files", {site.entry("Kestrune.exe", "new game")}}}.dump();
        site.set_manifest_text(manifest);
        // The key setting holds several lines separated by commas. The signing key comes second
        // here, so a launcher that tried just the first key would refuse every release these tests
        // expect to pass.
        set_site({site.server.url(""), site.server.ca_file(), minisign_public_key_line(other.key) + "," +
                                                                   minisign_public_key_line(studio.key)});
        // A game installed before, which no refused release may touch.
        test::write_file(get_game_dir() / "Kestrune.exe", "old game");
    }

    // The numbers tell the keys apart: 1 signs, 2 is known to the launcher but signs nothing here,
    // and 3, used in a refusal case, is not in the launcher's list.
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

    // The same release again, one signed by the tool's legacy algorithm (whose comment lacks
    // "hashed"), and one whose fields come in another order: equal times pass.
    MinisignSignature legacy =
        minisign_sign(studio.key.id, studio.seed, manifest, "timestamp:1000\tfile:version.json");
    // The legacy algorithm signs the manifest's own bytes, where the current one signs their hash,
    // so the flag and the signature have to change together.
    legacy.prehashed = false;
    legacy.signature = ed25519_sign(studio.seed, manifest);
    // The global signature covers the signature followed by the trusted comment. It is therefore
    // computed last, from the new signature; the one made for the hashed form would no longer
    // match.
    legacy.global_signature = ed25519_sign(studio.seed, legacy.signature + legacy.trusted_comment);
    for (const std::string& signature : {studio.sign(manifest, comment_1000), minisign_signature_text(legacy, "x"),
                                         studio.sign(manifest, "file:version.json\ttimestamp:1000")}) {
        // The time kept is already 1000 by now, so each pass of this loop shows that an equal time
        // is accepted, not just a greater one.
        site.set_signatures({signature});
        test::RecordingReporter again;
        check_status(state, again);
        EXPECT_EQ(again.last("status:"), "Mise à jour disponible : 2.0");
    }
}

TEST_F(SignedRelease, RefusedReleasesChangeNothingInTheCheckOrTheRun) {
    const std::string good = studio.sign(manifest, comment_1000);
    const std::size_t comment_at = good.find("trusted comment: ");
    // The global signature is the line after the trusted comment, so this is the index of its
    // first character.
    const std::size_t global_at = good.find('\n', comment_at) + 1;
    MinisignSignature changed = *parse_minisign_signature(good);
    // The bit is flipped in the decoded bytes and the text written anew, so it still parses as a
    // signature and is refused as invalid, not as unsigned.
    changed.signature[5] ^= 1;
    const std::string flipped_signature = minisign_signature_text(changed, "signature of the release");
    std::string flipped_comment = good;
    // 1001 would pass as newer than the accepted 1000, so it is the global signature over the
    // comment that has to refuse it.
    flipped_comment.replace(flipped_comment.find("1000"), 4, "1001");
    std::string flipped_global = good;
    // Swapping in A, or B where A already stands, always changes the character and keeps it within
    // the base64 alphabet.
    flipped_global[global_at + 10] = flipped_global[global_at + 10] == 'A' ? 'B' : 'A';
    std::string flipped_manifest = manifest;
    // Byte 3 is the first e of "version", which becomes d: the text is still valid JSON, so the
    // refusal comes from the signature and not from the parser.
    flipped_manifest[3] ^= 1;

    // Text that parses as a signature but fails a check gives this reason; a missing, empty, cut
    // or foreign text gives the one below.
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
        {"no file", {studio.sign(manifest, "timestamp:1000")}, manifest, invalid},
        {"the file twice", {studio.sign(manifest, "timestamp:1000\tfile:version.json\tfile:version.json")}, manifest,
         invalid},
        {"another file after the manifest",
         {studio.sign(manifest, "timestamp:1000\tfile:version.json\tfile:news.json")}, manifest, invalid},
        {"the manifest after another file",
         {studio.sign(manifest, "timestamp:1000\tfile:news.json\tfile:version.json")}, manifest, invalid},
        {"two times", {studio.sign(manifest, "timestamp:1000\ttimestamp:5000\tfile:version.json")}, manifest, invalid},
        {"an unreadable time", {studio.sign(manifest, "timestamp:soon\tfile:version.json")}, manifest, invalid},
        {"another name of the manifest", {studio.sign(manifest, "timestamp:1000\tfile:launcher/version.json")},
         manifest, invalid},
    };
    // Set before the loop so that 999 is too old while the cases signed at 1000 can fail for their
    // own fault alone.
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
        // Nothing of the refused manifest is kept from the check, so the run below has to fetch
        // and refuse it by itself.
        EXPECT_EQ(state.remote_data(), nullptr);

        test::RecordingReporter ran;
        install_or_update(state, ran, {});
        EXPECT_EQ(ran.last("status:"), "Erreur pendant la mise à jour.");
        EXPECT_EQ(ran.last("error:"), std::string("Erreur|") + c.reason);
        EXPECT_EQ(state.remote_data(), nullptr);

        // The count is not reset between cases, so a download in an earlier one would show here
        // too.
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
    // One item per request: the manifest and its signature are first asked for plainly, then both
    // again with no-cache, since either could be the stale one.
    EXPECT_EQ(site.cache_control(), (std::vector<std::string>{"", "", "no-cache", "no-cache"}));
}

TEST_F(SignedRelease, AKeyTheLauncherCannotReadIsTheStudiosMistakeNotAnUnsignedRelease) {
    // Replaces the fixture's two keys. The signature served is a good one, which leaves the
    // unreadable key as the cause of the error.
    set_site({site.server.url(""), site.server.ca_file(), "RWQnotakey"});
    site.set_signatures({studio.sign(manifest, comment_1000)});
    test::RecordingReporter panel;
    check_status(state, panel);
    EXPECT_NE(panel.last("error:").find("release key"), std::string::npos) << panel.last("error:");
}

// A launcher's clock, fixed at `seconds` since 1970.
ReleaseClock clock_at(std::int64_t seconds) {
    // Captures the number by value, since the clock is called after this function has returned.
    return [seconds] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
}

TEST_F(SignedRelease, ATimeFarAheadOfTheClockHoldsLaterReleasesBackForTheMarginAtMost) {
    const std::int64_t today = 1'800'000'000, year_2100 = 4'102'444'800;
    // Publishes and signs the text, then verifies it with the given clock. A refusal comes out as
    // an exception, which the replay below relies on.
    const auto check_at = [&](const std::string& text, std::int64_t signed_at, std::int64_t clock) {
        site.set_manifest_text(text);
        site.set_signatures({studio.sign(text, StudioKey::comment_at(signed_at))});
        return get_verified_manifest(state, {}, clock_at(clock));
    };
    // A time ahead within the margin is kept as it stands; one dated 2100 as the clock plus the margin.
    check_at(manifest, today + 3600, today);
    EXPECT_EQ(accepted_release_time(), today + 3600);
    check_at(manifest, year_2100, today);
    // Stored as it stands, 4,102,444,800 would refuse every genuine release until 2100. Capped, it
    // gives way once the margin has passed.
    EXPECT_EQ(accepted_release_time(), today + release_time_margin_seconds);

    // The studio's next genuine release, signed and checked a day and a minute later, is taken.
    const std::int64_t later = today + release_time_margin_seconds + 60;
    // Signed 60 seconds past the capped time, so it is newer than what was stored.
    const std::string next = Json{{"version", "2.1"}, {"files", {site.entry("Kestrune.exe", "newer game")}}}.dump();
    EXPECT_EQ(manifest_version_text(check_at(next, later, later)), "2.1");
    EXPECT_EQ(accepted_release_time(), later);

    // The release before it, replayed with its genuine signature, is still refused.
    EXPECT_EQ(test::error_of([&] { check_at(manifest, today + 3600, later); }),
              "Cette version est plus ancienne que celle déjà acceptée.");
    EXPECT_EQ(accepted_release_time(), later);
}

TEST_F(SignedRelease, TheManifestIsReadFromTheBytesVerifiedWhateverCharsetTheServerNames) {
    const std::string accented =
        Json{{"version", "2.0 été"},
             {"launch", "données/jeu.exe"},
             {"files", {site.entry("données/carte.pak", "carte"), site.entry("données/jeu.exe", "jeu")}}}
            .dump();
    site.set_manifest_text(accented);
    // In UTF-8 é is two bytes. Converted as the ISO-8859-1 named here, they would become two
    // characters, and the version, the paths and the launch file would all come out wrong.
    site.set_manifest_type("application/json; charset=iso-8859-1");
    site.set_signatures({studio.sign(accented, comment_1000)});

    test::RecordingReporter ran;
    install_or_update(state, ran, {});
    EXPECT_EQ(ran.last("status:"), "L'application est à jour : 2.0 été");
    // u8path reads the literal as UTF-8; a plain narrow string would be taken in the system's code
    // page on Windows.
    EXPECT_EQ(test::read_file(get_game_dir() / std::filesystem::u8path("données/carte.pak")), "carte");
    EXPECT_EQ(test::read_file(get_game_dir() / std::filesystem::u8path("données/jeu.exe")), "jeu");
    EXPECT_EQ(state.launch_file(), "données/jeu.exe");
}

// A game installed and whole, so that a site out of reach gives its offline row.
class SignatureFetch : public SignedRelease {
protected:
    // Runs after the base constructor, whose "old game" it overwrites with the content the
    // manifest lists, then records 2.0 as the installed version.
    SignatureFetch() {
        test::write_file(get_game_dir() / "Kestrune.exe", "new game");
        write_local_version(Json::parse(manifest));
        site.set_manifest_text(manifest);
    }
};

TEST_F(SignatureFetch, OnlyASignatureStillMissingPastTheCachesIsAnUnsignedRelease) {
    const std::string good = studio.sign(manifest, comment_1000);
    const std::string offline = "Impossible de vérifier les mises à jour. Version installée : 2.0";
    const std::string up_to_date = "L'application est à jour : 2.0";
    const struct {
        const char* name;
        // Given in the order they are served, the last one repeating: "404 twice" lists a single
        // answer for two requests.
        std::vector<test::SignatureAnswer> answers;
        std::string status;
        std::string error;  // the error box's text after "Erreur|", or "" for none
        std::vector<std::string> cache_control;
    } cases[] = {
        {"no answer within the read time-out", {{200, good, std::chrono::milliseconds(1500)}}, offline, "",
         {"", ""}},
        {"a server error", {{503, "busy"}}, offline, "HTTP error 503 for", {"", ""}},
        {"refused", {{403, "no"}}, offline, "HTTP error 403 for", {"", ""}},
        {"a 404 from a cache, then the signature", {{404, ""}, {200, good}}, up_to_date, "",
         {"", "", "no-cache", "no-cache"}},
        {"404 twice", {{404, ""}}, offline, "Cette version n'est pas signée par le studio.",
         {"", "", "no-cache", "no-cache"}},
        {"410 twice", {{410, ""}}, offline, "Cette version n'est pas signée par le studio.",
         {"", "", "no-cache", "no-cache"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.set_signature_answers(c.answers);
        // The site's list grows from case to case, so its length is noted here and the comparison
        // below takes just what this case added.
        const std::size_t asked_before = site.cache_control().size();
        test::RecordingReporter panel;
        // The read time-out of 500 ms is well under the 1500 ms delay of the first case, which
        // therefore ends without an answer.
        check_status(state, panel, HttpOptions{std::chrono::milliseconds(3000), std::chrono::milliseconds(500)});
        EXPECT_EQ(panel.last("status:"), c.status);
        // Whatever happens to the signature, the installed game can still be played.
        EXPECT_EQ(panel.last("button:"), "Jouer|#00a8ff|enabled");
        if (c.error.empty()) {
            EXPECT_TRUE(panel.only("error:").empty()) << panel.last("error:");
        } else {
            // Searching backwards from position 0 makes this a prefix test, as the HTTP errors go
            // on after "for".
            EXPECT_EQ(panel.last("error:").rfind("Erreur|" + c.error, 0), 0u) << panel.last("error:");
        }
        const auto asked = site.cache_control();
        EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<std::ptrdiff_t>(asked_before), asked.end()),
                  c.cache_control);
    }
}

}  // namespace
}  // namespace kestrune
