// The line under the progress bar while a run downloads: how much has come of how much, the speed
// and the time left, in the player's language ("1,2 Go sur 4 Go · 12,3 Mo/s · environ 4 min").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// What is known of a run's download at one moment; what is not known is left out of the line.
struct DownloadFigures {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;      // every byte the run will receive, when known
    std::optional<double> bytes_per_second;  // over the last few seconds, once measured
};

// "{received} sur {total} · {speed} · environ {time}", each part only when its figures are known;
// the time left needs the total and a speed above zero.
std::string download_line(const DownloadFigures& figures, std::string_view language);

// `seconds` as players read a time left: whole seconds under a minute, minutes under an hour, then
// hours and minutes, and whole hours from ten hours on ("45 s", "4 min", "2 h 05 min", "27 h");
// never below 1 s.
std::string time_left_text(double seconds, std::string_view language);

}  // namespace kestrune
