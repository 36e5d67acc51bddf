// What the fuzz targets share: a check that stops the run with a message, and one scratch folder
// per process where the launcher's settings, game folder and profile live while a target runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::fuzz {

// Prints the failed condition and aborts, so libFuzzer (and the replay) record the input.
#define FUZZ_CHECK(condition) ((condition) ? void() : ::kestrune::fuzz::check_failed(#condition, __FILE__, __LINE__))
[[noreturn]] void check_failed(const char* condition, const char* file, int line);

// A fresh folder under the system's temporary folder, made on first use and removed at exit.
// The launcher's locations and APPDATA point inside it (roaming/, local/).
const std::filesystem::path& scratch_folder();

void write_bytes(const std::filesystem::path& file, std::string_view bytes);
std::string_view as_text(const std::uint8_t* data, std::size_t size);

}  // namespace kestrune::fuzz
