#!/usr/bin/env bash
# Times the launcher from process start to its window shown on an X display (Xvfb), against a
# bare Qt window of the same size and title shown the same way (bench_startup_bare). Both show
# their window from an 80 ms single-shot timer after construction, so both times include that
# delay. The rounds alternate the two programs; the figure is the ratio of the medians. Closing
# line: "startup: R x bare window (goal <= 1.3)".
#
# The whole measurement runs in a network namespace of its own (unshare -rn) when the system
# allows it: the launcher's timed checks start only after its window is shown, but nothing may
# leave the machine even if a slow run reaches them.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
launcher="$build/bin/kestrune-launcher"
bare="$build/bin/bench_startup_bare"
for program in "$launcher" "$bare"; do
  [ -x "$program" ] || { echo "startup: $program is missing (build with -DKESTRUNE_BUILD_BENCH=ON)" >&2; exit 2; }
done

if [ -z "${KESTRUNE_STARTUP_ISOLATED:-}" ]; then
  if unshare -rn true 2>/dev/null; then
    KESTRUNE_STARTUP_ISOLATED=1 exec unshare -rn bash "$0" "$build" "$source_dir"
  fi
  echo "startup: no network namespace available; running with the host's network" >&2
fi

rounds="${KESTRUNE_STARTUP_ROUNDS:-21}"
warmups=3
work="$(mktemp -d /tmp/startup-bench.XXXXXX)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own. Other work on this machine starts X servers too, from display 0 up, so
# take a free number far above theirs; Xvfb writes it to the descriptor once it is ready.
for _ in $(seq 20); do
  number=$((200 + RANDOM % 700))
  [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
  Xvfb ":$number" -displayfd 3 -screen 0 1600x1200x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null && break; sleep 0.05; done
  [ -s "$work/display" ] && break
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -s "$work/display" ] || { echo "startup: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
# The launcher's settings and game folders, and Qt's runtime folder, go to a temporary folder.
export APPDATA="$work/roaming" LOCALAPPDATA="$work/local" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$APPDATA" "$LOCALAPPDATA"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The outer time-out ends a watcher that cannot even reach the display.
watch() { timeout 60 python3 "$source_dir/bench/startup_watch.py" "Kestrune Launcher" 30 "$@"; }

# Warm-up runs fill the page cache, the font cache and the launcher's folders on both sides.
for _ in $(seq "$warmups"); do
  watch "$bare" >/dev/null
  watch "$launcher" >/dev/null
done
: >"$work/bare.txt"
: >"$work/launcher.txt"
for _ in $(seq "$rounds"); do
  watch "$bare" >>"$work/bare.txt"
  watch "$launcher" >>"$work/launcher.txt"
done

python3 - "$work/bare.txt" "$work/launcher.txt" <<'PY'
import statistics, sys
bare, launcher = ([float(line) for line in open(path)] for path in sys.argv[1:3])
b, l = statistics.median(bare), statistics.median(launcher)
print(f"bare window: median {b:.0f} ms (min {min(bare):.0f}, max {max(bare):.0f}); "
      f"launcher: median {l:.0f} ms (min {min(launcher):.0f}, max {max(launcher):.0f}); {len(bare)} rounds")
print(f"startup: {l / b:.2f} x bare window (goal <= 1.3)")
PY
