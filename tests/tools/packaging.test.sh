#!/usr/bin/env bash
# Packaging: what `cmake --install` lays out in a staging folder and what the .deb from CPack
# holds are the launcher, its resources, a valid desktop entry and its icon, nothing else; the
# package's control fields name its libraries; and the launcher from either tree starts under Xvfb
# and finds its resources. Arguments: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)" source="$(cd "$2" && pwd)"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without cpack dpkg-deb dpkg-shlibdeps desktop-file-validate xvfb-run xdotool

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
[ -f "$build/CPackConfig.cmake" ] || fail "no CPack configuration in $build: the root CMakeLists.txt must include cmake/Packaging.cmake"

# What both trees must hold, exactly.
{
  echo usr/bin/kestrune-launcher
  echo usr/share/applications/kestrune-launcher.desktop
  echo usr/share/icons/hicolor/256x256/apps/kestrune-launcher.png
  (cd "$source/resources" && find . -type f | sed 's|^\./|usr/share/kestrune-launcher/resources/|')
} | sort >"$work/expected"

check_tree() {
  local tree="$1" what="$2"
  (cd "$tree" && find . -type f | sed 's|^\./||' | sort) >"$work/found"
  diff -u "$work/expected" "$work/found" >&2 || fail "$what does not hold exactly the expected files"
  diff -r "$source/resources" "$tree/usr/share/kestrune-launcher/resources" >&2 ||
    fail "$what holds other resources than the source"
  desktop-file-validate "$tree/usr/share/applications/kestrune-launcher.desktop" >&2 ||
    fail "$what: the desktop entry does not validate"
  grep -qx 'Exec=kestrune-launcher' "$tree/usr/share/applications/kestrune-launcher.desktop" ||
    fail "$what: the desktop entry does not start kestrune-launcher"
  /usr/bin/python3 -c "from PIL import Image; import sys; sys.exit(Image.open(sys.argv[1]).size != (256, 256))" \
    "$tree/usr/share/icons/hicolor/256x256/apps/kestrune-launcher.png" || fail "$what: the icon is not 256 x 256"
}

# Starts the launcher from `tree` under Xvfb until its window shows, with its own data folders;
# its standard output goes to `log`.
start_launcher() {
  local binary="$1" log="$2" home
  home="$(mktemp -d -p "$work")"
  APPDATA="$home/appdata" LOCALAPPDATA="$home/local" XDG_CONFIG_HOME="$home/config" \
    xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
      "$1" >"$2" 2>&1 &
      pid=$!
      timeout 30 xdotool search --sync --onlyvisible --name "^Kestrune Launcher$" >/dev/null
      shown=$?
      sleep 1
      kill "$pid" 2>/dev/null
      exit $shown' _ "$binary" "$log"
}

# Without its resources the launcher says it found no background: the checks below rely on it.
no_background="Aucun fond launcher trouvé."
mkdir -p "$work/bare"
cp "$build/bin/kestrune-launcher" "$work/bare/"
start_launcher "$work/bare/kestrune-launcher" "$work/bare.log" || fail "the launcher without resources did not start"
grep -qF "$no_background" "$work/bare.log" || fail "a launcher without resources does not say so; the checks prove nothing"

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
check_tree "$work/stage" "cmake --install"
start_launcher "$work/stage/usr/bin/kestrune-launcher" "$work/stage.log" || fail "the installed launcher did not start"
! grep -qF "$no_background" "$work/stage.log" || fail "the installed launcher did not find its resources"

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack did not make the package"; }
deb="$(find "$work/deb" -maxdepth 1 -name '*.deb')"
[ "$(echo "$deb" | wc -l)" = 1 ] && [ -n "$deb" ] || fail "cpack did not make exactly one .deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrune-launcher ] || fail "package name $(field Package)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
[ "$(field Section)" = games ] || fail "section $(field Section)"
depends="$(field Depends)"
for library in libqt6widgets6 libqt6gui6 libcurl4 libssl3 libzip4 libc6 ca-certificates; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
dpkg-deb -c "$deb" >"$work/contents"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/kestrune-launcher$' "$work/contents" ||
  fail "the binary is not an executable owned by root in the package"

dpkg-deb -x "$deb" "$work/unpacked"
check_tree "$work/unpacked" "the .deb"
start_launcher "$work/unpacked/usr/bin/kestrune-launcher" "$work/unpacked.log" || fail "the packaged launcher did not start"
! grep -qF "$no_background" "$work/unpacked.log" || fail "the packaged launcher did not find its resources"
echo "packaging: all checks passed ($(basename "$deb"))"
