// kestrune-publish --release-key: in every mode the manifest gets a signature that Debian's
// `minisign` verifies, made with keys that `minisign -G` made, with a password or without; the
// password comes from the environment or from the terminal without echo, and neither it nor the key
// ever shows in an output or a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>

#include "platform/paths.h"
#include "publish_runner.h"
#include "signing_keys.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kestrune::test {
namespace {

namespace fs = std::filesystem;

struct SigningMode {
    const char* name;
    std::vector<std::string> options;
    bool into = false;
};

void PrintTo(const SigningMode& mode, std::ostream* out) { *out << mode.name; }

class SignedRelease : public ::testing::TestWithParam<SigningMode> {};

// The signature covers the exact bytes of the manifest written, with minisign's own trusted comment
// dated by the run, and beside it lies nothing of the key.
TEST_P(SignedRelease, MinisignVerifiesTheManifestWithTheStudiosKey) {
    if (!have_tools({"minisign"})) return;
    const SigningMode& mode = GetParam();
    TempDir temp;
    make_game_build(temp / "build");
    const ReleaseKeyPair key = minisign_key_pair(temp / "keys");
    const fs::path output = temp / "out";
    std::vector<std::string> arguments{"--game-version", "1.4.2", "--base-url", "https://kestrune.example"};
    arguments.insert(arguments.end(), mode.options.begin(), mode.options.end());
    if (mode.into) {
        fs::create_directories(output);
        arguments.insert(arguments.end(), {"--into", path_to_utf8(output), path_to_utf8(temp / "build")});
    } else {
        arguments.insert(arguments.end(), {path_to_utf8(temp / "build"), path_to_utf8(output)});
    }

    const long long before = now_seconds();
    const ProgramResult result = run_signed_publish(arguments, key);
    const long long after = now_seconds();
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const fs::path folder = mode.into ? output / "launcher" : output;
    const ProgramResult verified = minisign_verify(key, folder / "version.json", folder / "version.json.minisig");
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    const long long timestamp = verified_timestamp(verified);
    EXPECT_GE(timestamp, before) << verified.out;
    EXPECT_LE(timestamp, after) << verified.out;
    EXPECT_TRUE(read_file(folder / "version.json.minisig").starts_with("untrusted comment: ")) << "a minisign file";
    // The release's own folder keeps its manifest for reference, but the one signature is the served one.
    if (mode.into) {
        for (const auto& [path, bytes] : tree_contents(output / "launcher/releases"))
            EXPECT_FALSE(path.ends_with(".minisig")) << path;
    }
    expect_no_secret(result.out + result.err, key, "the output");
    expect_no_secret(all_bytes_below(output), key, "the release");
}

INSTANTIATE_TEST_SUITE_P(Modes, SignedRelease,
                         ::testing::Values(SigningMode{"FileByFile", {}}, SigningMode{"Archive", {"--archive"}},
                                           SigningMode{"NoCopy", {"--no-copy"}}, SigningMode{"Into", {}, true}),
                         [](const ::testing::TestParamInfo<SigningMode>& info) { return info.param.name; });

// The key as a studio makes it with `minisign -G` and its password (its scrypt costs take 1 GiB and
// some seconds each time): the right password signs, a wrong one is named as such before anything
// is written, and neither shows.
TEST(MinisignPasswordKey, TheRightPasswordSignsAndAWrongOneIsRefusedWithoutShowingEither) {
    if (!have_tools({"minisign"})) return;
    TempDir temp;
    make_game_build(temp / "build");
    const ReleaseKeyPair key = minisign_key_pair(temp / "keys", "correct horse \u00e9table");
    const auto publish_into = [&](const fs::path& output, const std::string& password) {
        return run_signed_publish({"--game-version", "2.0.0", "--base-url", "https://kestrune.example",
                                   path_to_utf8(temp / "build"), path_to_utf8(output)},
                                  key, password);
    };

    const ProgramResult wrong = publish_into(temp / "refused", "correct horse etable");
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_NE(wrong.err.find("Wrong password for the release key " + path_to_utf8(key.secret_file)), std::string::npos)
        << wrong.err;
    EXPECT_FALSE(fs::exists(temp / "refused"));
    expect_no_secret(wrong.out + wrong.err, key, "the refused run's output");
    EXPECT_EQ((wrong.out + wrong.err).find("correct horse etable"), std::string::npos) << "the wrong password shows";

    const ProgramResult right = publish_into(temp / "out", key.password);
    ASSERT_EQ(right.exit_code, 0) << right.err;
    EXPECT_EQ(minisign_verify(key, temp / "out/version.json", temp / "out/version.json.minisig").exit_code, 0);
    expect_no_secret(right.out + right.err, key, "the output");
    expect_no_secret(all_bytes_below(temp / "out"), key, "the release");
}

// What a terminal showed while the publisher ran on it, and how the publisher ended.
struct TerminalSession {
    std::string shown;
    int wait_status = -1;
    bool echo_afterwards = false;  // the terminal's echo once the publisher had ended
};

// Reads what the terminal shows until `wanted` has shown (or, with an empty `wanted`, until the
// program has closed it); false after 60 s without it.
bool read_terminal_until(int terminal, std::string& shown, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!wanted.empty() && shown.find(wanted) != std::string::npos) return true;
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) return wanted.empty();  // EIO once the program's side is closed
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

// Runs the publisher on a terminal of its own (a pseudo-terminal) without the password variable,
// waits for its question and types `typed` there.
TerminalSession publish_on_terminal(const std::vector<std::string>& arguments, const std::string& typed) {
    // Made before the fork: only exec may follow it in a process that has threads.
    std::vector<std::string> strings{path_to_utf8(publish_program())};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (!std::string_view(*variable).starts_with("KESTRUNE_RELEASE_KEY_PASSWORD=")) envp.push_back(*variable);
    envp.push_back(nullptr);

    TerminalSession session;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return session;
    if (child == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (read_terminal_until(terminal, session.shown, "Password for the release key ")) {
        const ssize_t written = ::write(terminal, typed.data(), typed.size());
        EXPECT_EQ(written, static_cast<ssize_t>(typed.size()));
        read_terminal_until(terminal, session.shown, "");
    }
    ::waitpid(child, &session.wait_status, 0);
    termios settings{};
    session.echo_afterwards = ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    ::close(terminal);
    return session;
}

// Keys with cheap scrypt costs (libsodium_key.py): these tests are about the question, not the key.
class ReleaseKeyPassword : public ::testing::Test {
protected:
    TempDir temp;
    std::optional<ReleaseKeyPair> key;

    void SetUp() override {
        if (!have_tools({"minisign"})) return;
        key = libsodium_key_pair(temp / "keys", "typed \u00e0 la main", 32768, 16u << 20);
        if (key) make_game_build(temp / "build");
    }

    std::vector<std::string> arguments() const {
        return {"--release-key",
                path_to_utf8(key->secret_file),
                "--game-version",
                "3.0.0",
                "--base-url",
                "https://kestrune.example",
                path_to_utf8(temp / "build"),
                path_to_utf8(temp / "out")};
    }
};

TEST_F(ReleaseKeyPassword, IsAskedOnTheTerminalWithoutEcho) {
    if (!key) return;
    const TerminalSession session = publish_on_terminal(arguments(), key->password + "\n");
    ASSERT_TRUE(WIFEXITED(session.wait_status)) << session.shown;
    EXPECT_EQ(WEXITSTATUS(session.wait_status), 0) << session.shown;
    EXPECT_NE(session.shown.find("Password for the release key " + path_to_utf8(key->secret_file) + ": "),
              std::string::npos)
        << session.shown;
    expect_no_secret(session.shown, *key, "the terminal");
    EXPECT_TRUE(session.echo_afterwards);
    EXPECT_EQ(minisign_verify(*key, temp / "out/version.json", temp / "out/version.json.minisig").exit_code, 0);
}

// Ctrl-C at the question ends the run as it would any other, and the terminal echoes again.
TEST_F(ReleaseKeyPassword, InterruptedAtTheQuestionTheTerminalEchoesAgain) {
    if (!key) return;
    const TerminalSession session = publish_on_terminal(arguments(), "typ\x03");
    ASSERT_TRUE(WIFSIGNALED(session.wait_status)) << session.shown;
    EXPECT_EQ(WTERMSIG(session.wait_status), SIGINT);
    EXPECT_TRUE(session.echo_afterwards);
    EXPECT_FALSE(fs::exists(temp / "out"));
}

// Ctrl-D at the question: no password, said as such, and nothing written.
TEST_F(ReleaseKeyPassword, EndedAtTheQuestionTheRunSaysNoPasswordCame) {
    if (!key) return;
    const TerminalSession session = publish_on_terminal(arguments(), "\x04");
    ASSERT_TRUE(WIFEXITED(session.wait_status)) << session.shown;
    EXPECT_EQ(WEXITSTATUS(session.wait_status), 1);
    EXPECT_NE(session.shown.find("No password for the release key " + path_to_utf8(key->secret_file) +
                                 ": the terminal ended before a password was typed"),
              std::string::npos)
        << session.shown;
    EXPECT_TRUE(session.echo_afterwards);
    EXPECT_FALSE(fs::exists(temp / "out"));
}

TEST_F(ReleaseKeyPassword, WithoutTheVariableOrATerminalTheRunSaysHowToGiveIt) {
    if (!key) return;
    const ProgramResult result = run_publish(arguments(), {{"KESTRUNE_RELEASE_KEY_PASSWORD", std::nullopt}});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("The release key " + path_to_utf8(key->secret_file) +
                              " is protected by a password: set KESTRUNE_RELEASE_KEY_PASSWORD, or run "
                              "kestrune-publish on a terminal"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(temp / "out"));
}

}  // namespace
}  // namespace kestrune::test
