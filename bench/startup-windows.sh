#!/usr/bin/env bash
# Times the Windows launcher from process start to its window shown, under Wine on an X display
# (Xvfb), against the Linux launcher of the bench tree shown the same way. The Windows launcher is
# the one a player gets: made by scripts/package-windows (in build-bench-windows/) and installed
# silently into a Wine prefix of its own. Wine's server and its desktop stay up between rounds, as
# Windows' own services and shell do (see below). The rounds alternate the two programs; the figure is
# the ratio of the medians.
# Closing line: "startup-windows: R x Linux launcher (goal <= 3)".
#
# Runs in a network namespace of its own (unshare -rn) when the system allows it, as bench/startup.sh.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
launcher="$build/bin/kestrune-launcher"
[ -x "$launcher" ] || { echo "startup-windows: $launcher is missing" >&2; exit 2; }
windows_build="${KESTRUNE_BENCH_WINDOWS_BUILD_DIR:-$source_dir/build-bench-windows}"

if [ -z "${KESTRUNE_STARTUP_ISOLATED:-}" ]; then
  # Packaged before entering the namespace: the first build may fetch Debian's sources.
  mkdir -p "$windows_build"
  KESTRUNE_BUILD_DIR="$windows_build" "$source_dir/scripts/package-windows" >"$windows_build/package.txt" 2>/dev/null ||
    { echo "startup-windows: scripts/package-windows failed" >&2; exit 1; }
  if unshare -rn true 2>/dev/null; then
    KESTRUNE_STARTUP_ISOLATED=1 exec unshare -rn bash "$0" "$build" "$source_dir"
  fi
  echo "startup-windows: no network namespace available; running with the host's network" >&2
fi
installer="$(tail -n 1 "$windows_build/package.txt")"

# shellcheck source=bench/startup_rounds.sh
source "$source_dir/bench/startup_rounds.sh"
startup_setup "$source_dir"
# shellcheck source=tests/windows/wine_prefix.sh
source "$source_dir/tests/windows/wine_prefix.sh"
# The Windows programs get a home and a prefix of their own; the Linux launcher keeps the bench's.
windows() { (
  unset APPDATA LOCALAPPDATA
  wine_environment "$work/wineprefix" "$work/home"
  "$@"
); }
windows new_wine_prefix "$work/wineprefix" "$work/home" || exit 1
windows wine "$installer" /S >/dev/null 2>&1 || { echo "startup-windows: the installer failed" >&2; exit 1; }
windows wineserver -w
exe="$work/wineprefix/drive_c/users/$(id -un)/AppData/Local/Programs/Kestrune Launcher/kestrune-launcher.exe"
[ -f "$exe" ] || { echo "startup-windows: nothing installed at $exe" >&2; exit 1; }
windows wineserver -p
trap 'windows wineserver -k 2>/dev/null || true; startup_cleanup' EXIT
# Wine closes its desktop a second after the last program on it ends, and the next program's first
# window then waits for a new desktop process (explorer.exe), about 0.3 s here. A player's Windows
# always has its desktop, so a program stays open on it (minimised) through the rounds.
windows wine start /min notepad >/dev/null 2>&1 || { echo "startup-windows: Notepad did not start" >&2; exit 1; }

round_a() { QT_QPA_PLATFORM=xcb watch "$launcher"; }
# The watcher kills the program it started, which under Wine is the Windows process itself.
round_b() { windows watch wine "$exe"; }
startup_rounds "Linux launcher" "Windows launcher under Wine"
echo "startup-windows: $ratio x Linux launcher (goal <= 3)"
