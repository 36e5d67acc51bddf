// Release keys for the publisher's tests, made by the real `minisign` and by libsodium (the library
// minisign calls), minisign's own verdict on what the publisher signs, and the places where a key's
// secret must never show.
#pragma once

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "publish_runner.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace kestrune::test {

// Whether every tool is installed. When one is not, the current test is skipped on a developer's
// machine and fails under CI=true, where scripts/setup has installed them all; the caller returns.
inline bool have_tools(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
        if (!QStandardPaths::findExecutable(tool).isEmpty()) continue;
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true")
            ADD_FAILURE() << tool << " is not installed, and CI must run this test (scripts/setup installs it)";
        else
            [&] { GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)"; }();
        return false;
    }
    return true;
}

struct ReleaseKeyPair {
    std::filesystem::path secret_file;
    std::filesystem::path public_file;
    std::string password;  // empty for a key without one
    std::string seed_hex;  // the Ed25519 seed, when the test can know it
};

// The second line of a minisign key file: the key itself.
inline std::string key_line(const std::filesystem::path& file) {
    const std::string text = read_file(file);
    const std::size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

inline std::string hex_of(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        text += digits[static_cast<unsigned char>(byte) >> 4];
        text += digits[static_cast<unsigned char>(byte) & 15];
    }
    return text;
}

inline std::string bytes_of_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// `minisign -G`, with `password` typed twice on its standard input (minisign reads a password from
// there when it is no terminal), or `-W` for a key without one.
inline ReleaseKeyPair minisign_key_pair(const std::filesystem::path& folder, const std::string& password = {}) {
    ReleaseKeyPair pair{folder / "minisign.key", folder / "minisign.pub", password, {}};
    std::vector<std::string> arguments{"-G", "-p", path_to_utf8(pair.public_file), "-s",
                                       path_to_utf8(pair.secret_file)};
    if (password.empty()) arguments.push_back("-W");
    const ProgramResult made = run_program("minisign", arguments, {}, password + "\n" + password + "\n");
    EXPECT_EQ(made.exit_code, 0) << made.err;
    if (password.empty()) {
        // In the clear: the seed follows the header (54 bytes) and the key id (8).
        pair.seed_hex = hex_of(base64_decode(key_line(pair.secret_file)).value_or("").substr(62, 32));
    }
    return pair;
}

// A password-protected key made with libsodium at the scrypt costs given (tests/tools/libsodium_key.py);
// nullopt, with the test skipped or failed as have_tools says, when python3 or libsodium is missing.
inline std::optional<ReleaseKeyPair> libsodium_key_pair(const std::filesystem::path& folder,
                                                        const std::string& password, std::uint64_t opslimit,
                                                        std::uint64_t memlimit) {
    if (!have_tools({"python3"})) return std::nullopt;
    std::filesystem::create_directories(folder);
    ReleaseKeyPair pair{folder / "release.key", folder / "release.pub", password, {}};
    const ProgramResult made = run_program(
        "python3", {path_to_utf8(std::filesystem::path(source_file("tests/tools/libsodium_key.py").toStdString())),
                    path_to_utf8(pair.secret_file), path_to_utf8(pair.public_file), password, std::to_string(opslimit),
                    std::to_string(memlimit)});
    if (made.exit_code == 77) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true")
            ADD_FAILURE() << "libsodium is not installed, and CI must run this test: " << made.err;
        else
            [&] { GTEST_SKIP() << "libsodium is not installed: " << made.err; }();
        return std::nullopt;
    }
    EXPECT_EQ(made.exit_code, 0) << made.err;
    pair.seed_hex = made.out.substr(0, 64);
    return pair;
}

// The publisher with `key`, its password given through the environment as a studio's script does.
inline ProgramResult run_signed_publish(std::vector<std::string> arguments, const ReleaseKeyPair& key,
                                        const std::optional<std::string>& password = std::nullopt) {
    arguments.insert(arguments.begin(), {"--release-key", path_to_utf8(key.secret_file)});
    return run_publish(arguments, {{"KESTRUNE_RELEASE_KEY_PASSWORD", password ? password : key.password}});
}

// `minisign -V` of `file` against `signature` with the key's public half.
inline ProgramResult minisign_verify(const ReleaseKeyPair& key, const std::filesystem::path& file,
                                     const std::filesystem::path& signature) {
    return run_program("minisign", {"-V", "-p", path_to_utf8(key.public_file), "-m", path_to_utf8(file), "-x",
                                    path_to_utf8(signature)});
}

// The time of the trusted comment that minisign -V printed, once it checked that the comment is
// minisign's default for version.json; -1 when it is not.
inline long long verified_timestamp(const ProgramResult& verified) {
    const std::string prefix = "Trusted comment: timestamp:";
    const std::string suffix = "\tfile:version.json\thashed\n";
    const std::size_t at = verified.out.find(prefix);
    if (at == std::string::npos || !verified.out.ends_with(suffix)) return -1;
    const std::string digits =
        verified.out.substr(at + prefix.size(), verified.out.size() - suffix.size() - at - prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(digits);
}

inline long long now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Fails the test when `text` holds the key's password or secret: the key file's line, the seed in
// hexadecimal, in base64 or as bytes.
inline void expect_no_secret(const std::string& text, const ReleaseKeyPair& key, const std::string& where) {
    std::vector<std::pair<std::string, std::string>> secrets{{"the key file's line", key_line(key.secret_file)}};
    if (!key.password.empty()) secrets.emplace_back("the password", key.password);
    if (!key.seed_hex.empty()) {
        const std::string seed = bytes_of_hex(key.seed_hex);
        secrets.emplace_back("the seed in hexadecimal", key.seed_hex);
        secrets.emplace_back("the seed in base64", base64_encode(seed).substr(0, 40));
        secrets.emplace_back("the seed", seed);
    }
    for (const auto& [name, secret] : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << where << " holds " << name;
}

// Every file below `root`, read whole, for expect_no_secret.
inline std::string all_bytes_below(const std::filesystem::path& root) {
    std::string all;
    if (!std::filesystem::exists(root)) return all;
    for (const auto& [path, bytes] : tree_contents(root)) all += bytes;
    return all;
}

}  // namespace kestrune::test
