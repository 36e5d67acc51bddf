// The system's own text for a Windows error code, for the messages the launcher shows.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace kestrune::platform {

// FormatMessage's text in UTF-8 without the trailing line break; the number when there is none.
// Some texts name what failed with "%1" ("%1 is not a valid Win32 application."): `subject` fills it.
std::string windows_error_text(DWORD code, const std::string& subject = "This file");

}  // namespace kestrune::platform
#endif
