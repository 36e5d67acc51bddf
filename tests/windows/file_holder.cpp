// Holds a file open as another program would, sharing reading only, so that nobody can delete or
// rename it meanwhile: `file_holder.exe FILE READY [MILLISECONDS]` opens FILE, creates READY once it
// holds it, and keeps it for MILLISECONDS (a minute by default) or until ended. Also serves as a
// running program under a chosen name.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) return 2;
    const HANDLE held = CreateFileW(arguments[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 3;
    const HANDLE ready =
        CreateFileW(arguments[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 4;
    CloseHandle(ready);
    Sleep(count >= 4 ? static_cast<DWORD>(_wtoi(arguments[3])) : 60000);
    CloseHandle(held);
    return 0;
}
