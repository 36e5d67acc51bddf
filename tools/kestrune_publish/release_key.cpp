/*
 * Loads a minisign secret key from disk and opens it, turning failures into messages that name the
 * key file. The text is read under a size limit and parsed first; only a key marked as encrypted
 * then leads to a password, sought in the environment before the terminal. Guards overwrite the
 * text and the password on scope exit, while the parsed key material is wiped explicitly after the
 * opening attempt.
 */
#include "release_key.h"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "password_input.h"
#include "platform/paths.h"
#include "secret_wipe.h"

namespace kestrune {

namespace {

// A secret key file is two short lines; anything much longer is some other file.
constexpr std::streamoff largest_key_file = 64 * 1024;

std::string read_key_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read the release key " + path_to_utf8(file));
    // One read into a buffer made once: no reallocation leaves a copy of the key behind.
    std::string text(static_cast<std::size_t>(largest_key_file) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit but not badbit, so a key of normal
    // length passes this check.
    if (in.bad()) {
        wipe(text);
        throw std::runtime_error("Cannot read the release key " + path_to_utf8(file));
    }
    // At most 65537 bytes are kept; the one beyond 65536 tells read_release_key that the file is
    // too long.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string password_for(const std::filesystem::path& file) {
    // A password set in the environment returns here, before any prompt.
    if (auto password = password_from_environment(release_key_password_variable)) return std::move(*password);
    std::optional<std::string> typed;
    try {
        typed = read_password_from_terminal("Password for the release key " + path_to_utf8(file) + ": ");
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("No password for the release key " + path_to_utf8(file) + ": " + error.what());
    }
    if (!typed)
        throw std::runtime_error("The release key " + path_to_utf8(file) + " is protected by a password: set " +
                                 release_key_password_variable + ", or run kestrune-publish on a terminal");
    return std::move(*typed);
}

}  // namespace

MinisignSecretKey read_release_key(const std::filesystem::path& file) {
    std::string text = read_key_file(file);
    const WipedOnExit wiped_text(text);
    MinisignSecretKeyFile key_file;
    try {
        if (text.size() > static_cast<std::size_t>(largest_key_file))
            throw std::invalid_argument("it is not a minisign secret key (far too long)");
        key_file = parse_minisign_secret_key(text);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error("Cannot use the release key " + path_to_utf8(file) + ": " + error.what());
    }
    std::string password;
    // The guard holds a reference, so it can be set up while the string is still empty and wipes
    // whatever is assigned later, also when opening the key throws.
    const WipedOnExit wiped_password(password);
    if (key_file.encrypted) password = password_for(file);
    try {
        MinisignSecretKey key = open_minisign_secret_key(key_file, password);
        wipe(key_file.material);
        return key;
    } catch (const WrongPassword&) {
        wipe(key_file.material);
        throw std::runtime_error("Wrong password for the release key " + path_to_utf8(file));
    } catch (const std::invalid_argument& error) {
        wipe(key_file.material);
        throw std::runtime_error("Cannot use the release key " + path_to_utf8(file) + ": " + error.what());
    }
}

}  // namespace kestrune
