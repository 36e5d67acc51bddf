// kestrune-publish --check-site and --check: a site read back as a launcher reads it, with one line
// per fault naming its address, against a real HTTPS server that serves a published site by the
// hosting guide's rules, or breaks them where a test says.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "platform/paths.h"
#include "publish_runner.h"
#include "signing_keys.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "trust/minisign.h"

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

// What the server does wrong, by path below the site (such as "launcher/version.json").
struct SiteFaults {
    std::set<std::string> missing;                     // answers 404
    std::set<std::string> whole;                       // ignores ranges: the whole file, status 200
    std::set<std::string> short_by_one;                // serves one byte fewer than published
    std::map<std::string, std::string> cache_control;  // instead of the guide's
};

// Each test publishes into `site` on disk, and the handler reads the files anew for every request,
// so a later edit to a file or to `faults` shows in the next check without restarting the server.
class SiteCheck : public ::testing::Test {
protected:
    TempDir temp;
    fs::path build = temp / "build";
    fs::path site = temp / "site";
    // Stays empty when SetUp stops early. A missing tool under CI is a non-fatal failure, after
    // which GoogleTest still runs the test body, so each body returns on an empty key before it
    // dereferences it.
    std::optional<ReleaseKeyPair> key;
    SiteFaults faults;
    std::mutex mutex;
    // Declared last, so it is destroyed before the mutex, the faults and the paths that its
    // handler reaches through `this`.
    HttpsServer server;

    void SetUp() override {
        if (!have_tools({"minisign"})) return;
        make_game_build(build);
        fs::create_directories(site);
        key = minisign_key_pair(temp / "keys");
        // The pattern leaves out the leading slash and httplib matches the decoded path, so `path`
        // is relative to the site and reads as on disk: a request for "notes%20%231.txt" arrives
        // as "notes #1.txt". The keys of `faults` must be written in that decoded form.
        server.routes().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            const std::string path = req.matches[1].str();
            const fs::path file = site / path_from_utf8(path);
            if (faults.missing.count(path) || !fs::is_regular_file(file)) {
                res.status = 404;
                return;
            }
            // These two keep their address from one release to the next, while release files lie
            // below a folder named by version and can be cached for good.
            const bool changing = path == "launcher/version.json" || path == "launcher/version.json.minisig";
            const auto cache = faults.cache_control.find(path);
            const std::string cache_control = cache != faults.cache_control.end() ? cache->second
                                              : changing                          ? "no-cache"
                                                         : "public, max-age=31536000, immutable";
            // An empty entry in `cache_control` drops the header altogether, which the checker
            // reports as ''.
            if (!cache_control.empty()) res.set_header("Cache-Control", cache_control);
            std::string content = read_file(file);
            // Cut before the choice below, so the fault holds for either way of answering. The
            // file must not be empty, as pop_back on an empty string is undefined.
            if (faults.short_by_one.count(path)) content.pop_back();
            if (faults.whole.count(path)) {
                send_whole_without_length(res, content);
                return;
            }
            // httplib itself cuts a requested range out of this content and answers 206.
            res.set_content(content, path.ends_with(".json") ? "application/json" : "application/octet-stream");
        });
        server.start();
    }

    std::string site_url() const { return server.url("/"); }

    // The base URL is this server's own, so the addresses written into the manifest lead back to
    // `site`.
    std::vector<std::string> into_site(const std::string& version) const {
        return {"--game-version", version, "--base-url", site_url(), "--into", path_to_utf8(site), path_to_utf8(build)};
    }

    // The key is a parameter so that a test can check the site against a key that did not sign it.
    // Only its public half is passed.
    ProgramResult check(const ReleaseKeyPair& with) const {
        return run_publish({"--check-site", site_url(), "--public-key", path_to_utf8(with.public_file), "--ca-file",
                            server.ca_file()});
    }

    // The file's address, as the manifest names it.
    std::string address(const std::string& encoded_path) const {
        // `encoded_path` must already be percent-encoded, as nothing is escaped here: "100%.txt"
        // is given as "100%25.txt". The version is fixed, so callers must have published 1.0.0.
        return site_url() + "launcher/releases/1.0.0/files/" + encoded_path;
    }
};

TEST_F(SiteCheck, ASiteServedByTheGuideHasNoFault) {
    if (!key) return;
    // --check right after publishing, with the public half of the key that signed.
    std::vector<std::string> arguments = into_site("1.0.0");
    arguments.insert(arguments.begin(), {"--check", "--ca-file", server.ca_file()});
    const ProgramResult published = run_signed_publish(arguments, *key);
    EXPECT_EQ(published.exit_code, 0) << published.err;
    EXPECT_NE(published.out.find(", signed by key "), std::string::npos) << published.out;
    EXPECT_NE(published.out.find(site_url() + " serves its release as a launcher expects"), std::string::npos)
        << published.out;
    EXPECT_EQ(published.err, "");

    // Checked again on its own, this time without the secret key on the command line.
    const ProgramResult checked = check(*key);
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    // Nine files, two chunk indexes.
    EXPECT_NE(checked.out.find("checked " + site_url() + "launcher/version.json and 11 address(es) it names"),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.err, "");
}

TEST_F(SiteCheck, EveryFaultIsOneLineNamingItsAddress) {
    if (!key) return;
    ASSERT_EQ(run_signed_publish(into_site("1.0.0"), *key).exit_code, 0);
    {
        // The lock must end with this block: the handler takes the same mutex, so holding it
        // during the check would leave every request waiting.
        std::lock_guard lock(mutex);
        // Each fault sits on a different file, so five entries must give five fault lines from a
        // single run, which also shows that the check goes on after the first one.
        faults.cache_control["launcher/version.json"] = "max-age=600";
        faults.missing.insert("launcher/releases/1.0.0/files/Kestrune.exe");
        faults.whole.insert("launcher/releases/1.0.0/files/data/levels/level 1.dat");
        faults.short_by_one.insert("launcher/releases/1.0.0/files/notes #1.txt");
        faults.cache_control["launcher/releases/1.0.0/files/100%.txt"] = "";
    }
    const ProgramResult checked = check(*key);
    EXPECT_EQ(checked.exit_code, 1);
    // Addresses here are encoded, unlike the keys above. The 404 line names its address twice
    // because the HTTP error's own text repeats it.
    const std::vector<std::string> lines{
        "kestrune-publish: " + site_url() + "launcher/version.json: Cache-Control is 'max-age=600', not 'no-cache'",
        "kestrune-publish: " + address("Kestrune.exe") + ": HTTP error 404 for " + address("Kestrune.exe") + "\n",
        "kestrune-publish: " + address("data/levels/level%201.dat") +
            ": answers a range request with the whole file (status 200)",
        "kestrune-publish: " + address("notes%20%231.txt") + ": 10 bytes, the manifest names 11",
        "kestrune-publish: " + address("100%25.txt") +
            ": Cache-Control is '', not 'public, max-age=31536000, immutable'",
        "kestrune-publish: 5 fault(s) at " + site_url() + "\n"};
    // Each line is searched for separately, so the order of the faults is left open.
    for (const std::string& line : lines)
        EXPECT_NE(checked.err.find(line), std::string::npos) << line << "\nin:\n" << checked.err;
}

// The three cases share one site and build on each other: the wrong key needs it untouched, and
// the changed manifest needs its signature still there, so the removal comes last.
TEST_F(SiteCheck, ASignatureThatPlayersWouldRefuseIsAFault) {
    if (!key) return;
    ASSERT_EQ(run_signed_publish(into_site("1.0.0"), *key).exit_code, 0);
    const std::string signature = site_url() + "launcher/version.json.minisig";

    const ReleaseKeyPair other = minisign_key_pair(temp / "other-keys");
    const ProgramResult another_key = check(other);
    EXPECT_EQ(another_key.exit_code, 1);
    EXPECT_NE(another_key.err.find(signature + ": signed by key "), std::string::npos) << another_key.err;
    EXPECT_NE(another_key.err.find(", not by key " +
                                   minisign_key_id_text(parse_minisign_public_key(key_line(other.public_file)).id)),
              std::string::npos)
        << another_key.err;

    // A trailing space leaves the JSON's meaning alone, but the signature covers the exact bytes,
    // so it no longer verifies.
    write_file(site / "launcher/version.json", read_file(site / "launcher/version.json") + " ");
    const ProgramResult changed = check(*key);
    EXPECT_EQ(changed.exit_code, 1);
    EXPECT_NE(changed.err.find(signature + ": does not verify the manifest served beside it"), std::string::npos)
        << changed.err;

    fs::remove(site / "launcher/version.json.minisig");
    const ProgramResult missing = check(*key);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find(signature + ": HTTP error 404"), std::string::npos) << missing.err;
}

// Needs neither the fixture nor minisign, so it runs where that tool is not installed.
TEST(SiteCheckReach, ASiteThatDoesNotAnswerIsAFault) {
    const std::string nowhere = unreachable_address("/");
    const ProgramResult checked = run_publish({"--check-site", nowhere});
    EXPECT_EQ(checked.exit_code, 1);
    // Only the address and the colon are matched, since the text after them is the connection
    // error's own.
    EXPECT_NE(checked.err.find(nowhere + "launcher/version.json: "), std::string::npos) << checked.err;
}

}  // namespace
}  // namespace kestrune::test
