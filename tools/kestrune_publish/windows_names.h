// What a Windows player's launcher can write: the names Windows refuses or reads as another name,
// and the length of path it opens. The publisher refuses the rest, wherever it runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The longest release path, in UTF-16 units, that the launcher can install on Windows. Windows opens
// at most 259 units (MAX_PATH less its terminating NUL) unless long paths are turned on for the whole
// machine, which they are not by default: the launcher's manifest declares it long-path aware, but
// Windows honours that only then. The default game folder, C:\Users\<user>\AppData\Local\Kestrune\game\,
// takes 38 units and the user folder's name; each file is first downloaded to "<path>.download", 9
// more; a folder may take 12 fewer than a file (CreateDirectory keeps room for a short name). 180
// leaves both within the limits for a user folder name of up to 31 units (Windows user names have
// at most 20).
inline constexpr std::size_t longest_windows_release_path = 180;

// Why Windows cannot hold `path` ("/" between folders, as the launcher writes it below its game
// folder), or the empty text when it can: a control character or one of <>:"|?* in a name, a name
// ending with a dot or a space (Windows drops them, so it names another file), a device name (CON,
// PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with a superscript 1-3, in any case, also with an
// extension), or more than longest_windows_release_path units in all.
std::string windows_path_problem(std::string_view path);

}  // namespace kestrune
