// Windows programs with Authenticode signatures, made at build time by make-authenticode-fixtures
// (beside this file; it lists them): unsigned.exe, signed-a.exe and signed-b.exe (signed by two
// different self-made certificates, a.der and b.der), signed-a-sha1.exe, signed-a-pe32.exe,
// signed-a-timestamped.exe, signed-a-nested-b.exe and signed-a-overlay.exe.
// Tests that use them derive from AuthenticodeFixtureTest, which skips them when the build machine
// lacked a tool, and fails them then under CI=true.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace kestrune::test {

inline std::filesystem::path authenticode_fixture(const std::string& name) {
    return binary_dir() / "authenticode" / name;
}

// The DER bytes of certificate "a" or "b", as authenticode_signer gives them.
inline std::vector<unsigned char> authenticode_certificate(const std::string& signer) {
    const std::string der = read_file(authenticode_fixture(signer + ".der"));
    return {der.begin(), der.end()};
}

class AuthenticodeFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto missing = authenticode_fixture("missing");
        if (!std::filesystem::exists(missing)) return;
        const std::string why = "the Authenticode fixtures were not made: " + read_file(missing) +
                                " is not installed (scripts/setup installs it)";
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << why;
        GTEST_SKIP() << why;
    }
};

}  // namespace kestrune::test
