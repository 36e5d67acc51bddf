// The process's identity in the Windows shell (taskbar grouping); nothing elsewhere.
#pragma once

namespace kestrune::platform {

inline constexpr const wchar_t* APP_USER_MODEL_ID = L"Tavlen.Kestrune.Launcher";

// Sets the explicit application user-model identifier; failures are ignored.
void set_windows_app_id();

}  // namespace kestrune::platform
