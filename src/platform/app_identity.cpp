#include "platform/app_identity.h"

#ifdef _WIN32
#include <windows.h>
#include <shobjidl.h>
#endif

namespace kestrune::platform {

void set_windows_app_id() {
#ifdef _WIN32
    // Looked up at run time, so that an old shell without the entry point only skips the step.
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    if (HMODULE shell = LoadLibraryW(L"shell32.dll")) {
        // Through void(*)() so the conversion from FARPROC is not flagged as a mismatched cast.
        auto found = reinterpret_cast<void (*)()>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID"));
        if (auto set_id = reinterpret_cast<SetId>(found)) set_id(APP_USER_MODEL_ID);
    }
#endif
}

}  // namespace kestrune::platform
