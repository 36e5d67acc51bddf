/*
 * Asks Windows for the text of an error code, trims it and converts it to UTF-8, then puts the
 * subject in place of each "%1".
 */
#include "platform/windows_error.h"

#ifdef _WIN32
#include "platform/paths.h"

namespace kestrune::platform {

std::string windows_error_text(DWORD code, const std::string& subject) {
    wchar_t* buffer = nullptr;
    // IGNORE_INSERTS leaves "%1" in the text, and ALLOCATE_BUFFER makes the system allocate what
    // LocalFree releases below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    std::string utf8 = path_to_utf8(std::filesystem::path(text));
    // The search resumes past the inserted subject, so a subject containing "%1" cannot loop
    // forever.
    for (auto at = utf8.find("%1"); at != std::string::npos; at = utf8.find("%1", at + subject.size()))
        utf8.replace(at, 2, subject);
    return utf8;
}

}  // namespace kestrune::platform
#endif
