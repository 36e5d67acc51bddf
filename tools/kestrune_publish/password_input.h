// Where a password comes from: an environment variable, or the person at the terminal, without
// showing what they type.
#pragma once

#include <optional>
#include <string>

namespace kestrune {

// Shows `prompt` on the process's terminal (the controlling terminal on Linux, the console on
// Windows, whatever standard input and output are), turns its echo off, reads one line and turns
// the echo back on, also when the process is interrupted meanwhile. The line comes back without
// its line end. nullopt when the process has no terminal; throws std::runtime_error when the
// terminal ends before a line (Ctrl-D) or cannot be read.
std::optional<std::string> read_password_from_terminal(const std::string& prompt);

// The value of the environment variable `name` in UTF-8 (on Windows too, whatever the code page);
// nullopt when it is unset.
std::optional<std::string> password_from_environment(const char* name);

}  // namespace kestrune
