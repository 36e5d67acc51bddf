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
        if (auto set_id = reinterpret_cast<SetId>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")))
            set_id(APP_USER_MODEL_ID);
    }
#endif
}

}  // namespace kestrune::platform
