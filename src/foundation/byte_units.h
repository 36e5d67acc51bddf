// Sizes and speeds as Windows shows them to its players: powers of 1,024, with the units and decimal
// mark of the player's language ("1,2 Go", "12,3 Mo/s"; "1.2 GB", "12.3 MB/s").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

// `bytes` in the unit that keeps the number below 1,000, as Windows shows it: one decimal below 100
// of the unit, none from 100 on, and none when the decimal is 0 ("4 Go", "512 Ko", "123 Go", and
// 1,000 Ko and more as "1 Mo"). Bytes below 1,000 are whole ("512 o" / "512 B"). `language` is "fr" or "en" (anything else reads as English).
std::string format_bytes(std::uint64_t bytes, std::string_view language);

// The same with "/s": "12,3 Mo/s", "12.3 MB/s".
std::string format_bytes_per_second(std::uint64_t bytes_per_second, std::string_view language);

}  // namespace kestrune
