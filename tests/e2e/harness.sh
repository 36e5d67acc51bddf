# Helpers of the end-to-end runs (sourced): the X display, the demo site, the player's folders, the
# launcher process, finding and clicking buttons by colour in screenshots, and byte-exact checks.
# Sourced as `source harness.sh ARTEFACTS WORK [--no-launcher]` once build and source are set: it
# skips the test without its tools, gives it fresh folders BUILD_DIR/ARTEFACTS and
# build-e2e/e2e/WORK, stops everything it started on exit, and builds the launcher for the site
# (origin, port, launcher) unless told not to.

here="$source/tests/e2e" tools="$source/tools/demo_site"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without Xvfb xdotool import openssl python3 nginx dbus-daemon

artefacts="$build/$1"
launcher_build="$source/build-e2e"
work="$launcher_build/e2e/$2"
ca="$launcher_build/e2e/ca"
# A run ended by force may have left its small disk mounted, which rm cannot remove.
umount "$work/small-disk" 2>/dev/null || true
rm -rf "$artefacts" "$work"
mkdir -p "$artefacts" "$work"

INSTALL="#19c37d" UPDATE="#f59e0b" PLAY="#00a8ff" BLUE="#2a3e72" DANGER="#c0392b" RETRY="#8a3145"

display_pid="" launcher_pid="" bus_pid=""
# shellcheck source=tools/demo_site/nginx-site.sh
source "$tools/nginx-site.sh"
# A command that start_launcher puts before the launcher (a mount namespace of the disk-full fault).
launcher_wrapper=()
site="$work/site" player="$work/player" scratch="$work/scratch"
mkdir -p "$scratch"

step() { echo "end to end: $*"; }

fail() {
  echo "FAILED: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then import -display "$DISPLAY" -window root "$artefacts/failure.png" 2>/dev/null || true; fi
  [ -f "$work/launcher.log" ] && tail -n 30 "$work/launcher.log" | sed 's/^/launcher: /' >&2
  exit 1
}

stop_pid() {
  local pid="$1"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    timeout 5 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null || true
  fi
}

# The games this run's launchers started: Kestrune.exe processes running from this run's folders.
our_games() {
  local game
  for game in $(pgrep -x Kestrune.exe 2>/dev/null || true); do
    case "$(readlink "/proc/$game/exe" 2>/dev/null)" in "$work"/*) echo "$game" ;; esac
  done
}

# Every process this run started, also the games the launcher started.
stop_everything() {
  stop_pid "$launcher_pid"
  local game
  for game in $(our_games); do kill -KILL "$game" 2>/dev/null || true; done
  if [ -n "${fault_pid:-}" ]; then stop_pid "$fault_pid"; fi
  nginx_site_stop
  stop_pid "$bus_pid"
  stop_pid "$display_pid"
  unmount_small_disk
}

port_is_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_display() {
  local fd_file="$scratch/display"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$fd_file" 2>"$work/xvfb.log" &
  display_pid=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$fd_file")"
}

# Sets port and origin of the site on loopback for a launcher built in $1, and makes the site's
# certificates. The port is part of the build, so the one already built is kept while it is free.
site_port() {
  port="$(sed -n 's|^KESTRUNE_SITE_BASE_URL:STRING=https://127.0.0.1:||p' "$1/CMakeCache.txt" 2>/dev/null || true)"
  if [ -z "$port" ] || ! port_is_free "$port"; then port="$(free_port)"; fi
  origin="https://127.0.0.1:$port"
  "$tools/make-certificates" "$ca"
}

# Builds the launcher for a site on loopback in $launcher_build and sets port, origin and launcher.
build_site_launcher() {
  site_port "$launcher_build"
  step "building the launcher for $origin"
  # Warnings as errors as in the main tree under CI, so the compiler cache serves both trees alike.
  local werror=OFF
  if [ "${CI:-}" = "true" ]; then werror=ON; fi
  cmake -S "$source" -B "$launcher_build" -G Ninja -DKESTRUNE_SITE_BASE_URL="$origin" \
    -DKESTRUNE_CA_FILE="$ca/ca.pem" -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_WERROR="$werror" >"$work/configure.log" ||
    fail "configuring the launcher failed (see $work/configure.log)"
  cmake --build "$launcher_build" --target kestrune-launcher kestrune-publish \
    kestrune-demo-game kestrune_resources >"$work/build.log" || fail "building the launcher failed (see $work/build.log)"
  launcher="$launcher_build/bin/kestrune-launcher"
}

# The demo site, served by nginx as a studio serves it (logs in $work/nginx).
start_server() {
  mkdir -p "$site"
  nginx_site_start "$work/nginx" "$site" "$port" "$ca" || fail "nginx did not serve the demo site"
}

# The run's own session bus, for every launcher it starts. Without one, libdbus would autolaunch
# a bus for the launcher's accessibility bridge where dbus-x11 is installed, and write its address
# into the player's home. Needs dbus-daemon (scripts/setup).
start_session_bus() {
  [ -z "$bus_pid" ] || return 0
  command -v dbus-daemon >/dev/null || fail "dbus-daemon is not installed (scripts/setup installs it)"
  local address_file="$scratch/bus-address"
  : >"$address_file"
  dbus-daemon --session --nofork --print-address=3 3>"$address_file" >"$work/bus.log" 2>&1 &
  bus_pid=$!
  for _ in $(seq 100); do
    [ -s "$address_file" ] && break
    sleep 0.1
  done
  [ -s "$address_file" ] || fail "the session bus did not start: $(cat "$work/bus.log")"
  DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$address_file")"
  export DBUS_SESSION_BUS_ADDRESS
}

# The launchers started from now on join the accessibility bus of the session bus, so that
# window_text.py can read their texts. Needs at-spi2-core (scripts/setup).
start_accessibility() {
  start_session_bus
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# The texts on screen, "ROLE: NAME" a line; and the centre of one of them, waiting up to $3 s.
window_texts() { /usr/bin/python3 "$here/window_text.py" texts; }
find_text() { /usr/bin/python3 "$here/window_text.py" find "$1" "$2" "${3:-20}"; }

# A small file system for the disk-full faults: a tmpfs of SIZE at small_disk, mounted here when
# this machine lets root mount, otherwise in a user and mount namespace of its own in which the
# launcher runs (the X socket and the loopback sites stay reachable from it).
small_disk="$work/small-disk" small_disk_mounted=""

mount_small_disk() { # SIZE
  unmount_small_disk
  mkdir -p "$small_disk"
  if mount -t tmpfs -o "size=$1,mode=0755" kestrune-e2e "$small_disk" 2>/dev/null; then
    small_disk_mounted=yes
    launcher_wrapper=()
  elif unshare --map-root-user --mount true 2>/dev/null; then
    # shellcheck disable=SC2016 # expanded by the inner shell
    launcher_wrapper=(unshare --map-root-user --mount sh -c 'mount -t tmpfs -o "size=$1,mode=0755" kestrune-e2e "$2" && shift 2 && exec "$@"' sh "$1" "$small_disk")
  else
    return 1
  fi
}

# Room again: the same tmpfs grown, or, in a namespace, the same folder on the normal disk.
grow_small_disk() {
  if [ -n "$small_disk_mounted" ]; then
    mount -o remount,size=256m "$small_disk" || fail "the small disk could not be grown"
  fi
  launcher_wrapper=()
}

unmount_small_disk() {
  if [ -n "$small_disk_mounted" ]; then umount "$small_disk" 2>/dev/null || umount -l "$small_disk" || true; fi
  small_disk_mounted=""
  launcher_wrapper=()
}

# The player's folders: APPDATA and LOCALAPPDATA as on Windows, the desktop through user-dirs.
make_player() {
  rm -rf "$player"
  mkdir -p "$player/appdata/Kestrune" "$player/local" "$player/config" "$player/Desktop" "$player/home"
  printf 'XDG_DESKTOP_DIR="%s"\n' "$player/Desktop" >"$player/config/user-dirs.dirs"
  printf '{\n    "display_mode": "Fenêtré",\n    "volume": 80\n}' >"$player/appdata/Kestrune/profile.json"
}

appdata() { echo "$player/appdata/Kestrune"; }

# Starts the launcher as the player does, without waiting for its window.
spawn_launcher() {
  : >>"$work/launcher.log"
  env HOME="$player/home" APPDATA="$player/appdata" LOCALAPPDATA="$player/local" \
    XDG_CONFIG_HOME="$player/config" XDG_CACHE_HOME="$work/cache" LC_ALL=C.UTF-8 KESTRUNE_DISPLAY_MODE=fullscreen \
    KESTRUNE_DEMO_GAME_CLOSE_AFTER_MS=1500 "${launcher_wrapper[@]}" "$launcher" >>"$work/launcher.log" 2>&1 &
  launcher_pid=$!
}

start_launcher() {
  spawn_launcher
  local window
  # Generous: on a loaded machine the first window of a Qt program can take half a minute.
  window="$(wait_window '^Kestrune Launcher$' 90)"
  window_geometry "$window"
  WX=$X WY=$Y
  panel="$((WX + 24)) $((WY + 190)) 420 730"
}

# A first start of the launcher as a player makes it: Install, the proposed folder, until Play.
# The launcher stays open.
install_by_clicks() {
  local button
  start_launcher
  button="$(wait_button "$INSTALL" "$panel" 60)" || fail "the launcher never offered Install"
  click "$button"
  answer_dialog '^(Kestrune installation|Installation de Kestrune)$' "$INSTALL"
  wait_button "$PLAY" "$panel" 120 >/dev/null || fail "the installation did not end with Play"
}

# Ends the launcher between steps (SIGTERM; this xdotool cannot close a window politely).
close_launcher() {
  [ -n "$launcher_pid" ] || return 0
  kill "$launcher_pid" 2>/dev/null || true
  timeout 10 tail --pid="$launcher_pid" -f /dev/null || kill -KILL "$launcher_pid" 2>/dev/null || true
  wait "$launcher_pid" 2>/dev/null || true
  launcher_pid=""
}

wait_window() {
  local id="" deadline=$((SECONDS + ${2:-30}))
  # Searched again when a search ends empty before the deadline: xdotool gives up at the first X
  # error, which a window closing during the search raises (the folder chooser closing as the next
  # dialog opens).
  while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
    id="$(timeout "$((deadline - SECONDS + 1))" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null |
      head -n 1)" || true
    [ -n "$id" ] || sleep 0.2
  done
  [ -n "$id" ] || fail "no window titled like '$1' appeared"
  echo "$id"
}

window_geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

shot() { import -window root "$artefacts/$1.png"; }

# Waits up to $3 seconds for a button of colour $1 in the rectangle $2 ("x y w h"); prints its centre.
wait_button() {
  local colour="$1" area="$2" seconds="$3" fraction="${4:-0.6}" centre
  for _ in $(seq $((seconds * 2))); do
    import -window root "$scratch/screen.png"
    # shellcheck disable=SC2086
    if centre="$("$tools/find_button.py" "$scratch/screen.png" $area "$colour" "$fraction")"; then
      echo "$centre"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# shellcheck disable=SC2086
click() { xdotool mousemove $1 click 1; }

# Clicks the button of colour $2 in the dialog titled like $1.
answer_dialog() {
  local dialog centre
  dialog="$(wait_window "$1" 20)"
  window_geometry "$dialog"
  centre="$(wait_button "$2" "$X $Y $WIDTH $HEIGHT" 10 0.1)" || fail "no $2 button in the dialog '$1'"
  [ -z "${3:-}" ] || shot "$3"
  click "$centre"
  timeout 10 bash -c "while xdotool getwindowname $dialog >/dev/null 2>&1; do sleep 0.2; done" ||
    fail "the dialog '$1' did not close"
}

expect_bytes() { # FILE EXPECTED-TEXT
  [ -f "$1" ] || fail "$1 is missing"
  printf '%s' "$2" | cmp -s - "$1" || fail "$1 does not hold the expected bytes:
--- expected
$2
--- found
$(cat "$1")"
}

expect_absent() { [ ! -e "$1" ] || fail "$1 exists"; }

# The local version record: the manifest served for that release, indented by 2 spaces.
expected_record() {
  python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1], encoding="utf-8")), indent=2, ensure_ascii=False), end="")' \
    "$site/launcher/releases/$1/version.json"
}

expected_shortcut() {
  local bin="$launcher_build/bin"
  printf '[Desktop Entry]\nType=Application\nName=Kestrune\nExec="%s"\nPath=%s\nIcon=%s\nTerminal=false\n' \
    "$bin/kestrune-launcher" "$bin" "$bin/resources/logo.png"
}

# Game folder INSTALL_DIR holds exactly release VERSION, its record, and the shortcut is on the desktop.
expect_installed() {
  local game="$1/game" version="$2"
  cmp -s "$launcher_build/demo_game/Kestrune.exe" "$game/Kestrune.exe" || fail "$game/Kestrune.exe is not the game"
  expect_bytes "$game/release.txt" "$version
"
  expect_bytes "$game/version_local.json" "$(expected_record "$version")"
  local listed
  listed="$(cd "$game" && find . -mindepth 1 -not -path './_downloads*' | sort | tr '\n' ' ')"
  [ "$listed" = "./Kestrune.exe ./release.txt ./version_local.json " ] || fail "$game holds other files: $listed"
  expect_bytes "$player/Desktop/Kestrune.desktop" "$(expected_shortcut)
"
}

trap stop_everything EXIT
# A third argument, --no-launcher, leaves the launcher to the script (the Windows run builds its own).
if [ "${3:-}" != "--no-launcher" ]; then build_site_launcher; fi
