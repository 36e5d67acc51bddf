# Qt's prefix under Wine, sourced by end_to_end.sh: the signed installer puts the launcher into
# C:\Kestrune Launcher, where another user of the machine may create C:\lib and C:\plugins (folders
# under C:\ are open to every user). An empty C:\lib\libQt6Core.a would make a Qt without a fixed
# prefix take C:\ as its prefix and load plug-ins from C:\plugins first, so a platform plug-in is
# planted there, a copy of the real one, as another user's own would be. The launcher is started with
# Wine's +loaddll trace, which names every library loaded: the platform plug-in must be the launcher
# folder's, and nothing may load from C:\plugins or C:\lib.
# Uses end_to_end.sh's variables and helpers: the installer, the Wine prefix, work, step and fail.

# The libraries a +loaddll trace says were loaded, one Windows path a line.
loaded_libraries() {
  sed -n 's/.*:loaddll:.*Loaded L"\([^"]*\)".*/\1/p' "$1" | sed 's/\\\\/\\/g'
}

qt_prefix_case() {
  local folder='C:\Kestrune Launcher'
  local unix_folder="$WINEPREFIX/drive_c/Kestrune Launcher"
  step "installing into $folder, with C:\\lib\\libQt6Core.a and C:\\plugins\\platforms\\qwindows.dll planted"
  # Through cmd, which passes /D= on unquoted (spaces and all), as NSIS takes it; Wine would quote it.
  cp "$installer" "$WINEPREFIX/drive_c/kestrune-setup.exe"
  wine cmd /c "C:\kestrune-setup.exe /S /D=$folder" >"$work/setup-c.log" 2>&1 ||
    fail "the installer failed: $(cat "$work/setup-c.log")"
  wineserver -w
  [ -f "$unix_folder/kestrune-launcher.exe" ] || fail "nothing was installed in $folder"
  mkdir -p "$WINEPREFIX/drive_c/lib" "$WINEPREFIX/drive_c/plugins/platforms"
  : >"$WINEPREFIX/drive_c/lib/libQt6Core.a"
  cp "$unix_folder/platforms/qwindows.dll" "$WINEPREFIX/drive_c/plugins/platforms/qwindows.dll"

  local trace="$work/qt-prefix-loaddll.log"
  (cd "$unix_folder" && WINEDEBUG=+loaddll exec wine "$folder\\kestrune-launcher.exe") >"$trace" 2>&1 &
  launcher_pid=$!
  # The platform plug-in is loaded before any window; the window's style and pictures by the time it shows.
  wait_window '^Kestrune Launcher$' 120 >/dev/null
  stop_pid "$launcher_pid"
  launcher_pid=""
  wineserver -w

  loaded_libraries "$trace" >"$work/qt-prefix-loaded.txt"
  grep -qixF "$folder\\platforms\\qwindows.dll" "$work/qt-prefix-loaded.txt" ||
    fail "the launcher did not load its own platform plug-in; it loaded: $(grep -i qwindows "$work/qt-prefix-loaded.txt")"
  local stray
  stray="$(grep -viE '^C:\\(windows|Kestrune Launcher)\\' "$work/qt-prefix-loaded.txt" || true)"
  [ -z "$stray" ] || fail "the launcher loaded libraries from outside its folder and the system's: $stray"
  step "Qt loaded $(grep -ciF "$folder\\" "$work/qt-prefix-loaded.txt") libraries, all from $folder or C:\\windows"

  wine "$unix_folder/Uninstall Kestrune Launcher.exe" /S >"$work/uninstall-c.log" 2>&1 || fail "the uninstaller failed"
  wineserver -w
}
