// The system's own text for a Windows error code, for the messages the launcher shows.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace kestrune::platform {

// FormatMessage's text in UTF-8 without the trailing line break; the number when there is none.
std::string windows_error_text(DWORD code);

}  // namespace kestrune::platform
#endif
