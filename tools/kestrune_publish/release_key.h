// The studio's release key: a minisign secret key file, opened with its password for one run of
// kestrune-publish. Neither the key nor the password ever reaches a message, an output or a file.
#pragma once

#include <filesystem>

#include "minisign_secret_key.h"

namespace kestrune {

constexpr const char* release_key_password_variable = "KESTRUNE_RELEASE_KEY_PASSWORD";

// Reads the secret key in `file`. A password-protected key takes its password from
// KESTRUNE_RELEASE_KEY_PASSWORD when it is set, otherwise from the terminal, asked without echo.
// Throws std::runtime_error naming the file: unreadable, not such a key, damaged, or opened with a
// wrong password.
MinisignSecretKey read_release_key(const std::filesystem::path& file);

}  // namespace kestrune
