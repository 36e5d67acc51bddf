# Start-up timing shared by the start-up benchmarks (sourced after `set -euo pipefail`): an X
# display of their own, a temporary folder for the launcher's settings and game, and alternating
# rounds of two programs, each timed from its start to its window titled "Kestrune Launcher" shown
# (bench/startup_watch.py).
#
#   startup_setup SOURCE_DIR             sets work, starts Xvfb, exports DISPLAY and the folders
#   startup_rounds NAME_A NAME_B         runs `round_a` and `round_b` (defined by the caller, each
#                                        printing one time in ms) alternately after warm-ups, and
#                                        prints each side's median and spread; sets ratio to B / A

rounds="${KESTRUNE_STARTUP_ROUNDS:-21}"
warmups=3
xvfb_pid=""
startup_cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

startup_setup() {
  startup_source="$1"
  work="$(mktemp -d /tmp/startup-bench.XXXXXX)"
  trap startup_cleanup EXIT
  # A display of our own. Other work on this machine starts X servers too, from display 0 up, so
  # take a free number far above theirs; Xvfb writes it to the descriptor once it is ready.
  local number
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
  # The launcher's settings and game folders, and Qt's runtime folder, go to the temporary folder.
  export APPDATA="$work/roaming" LOCALAPPDATA="$work/local" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$APPDATA" "$LOCALAPPDATA"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# The outer time-out ends a watcher that cannot even reach the display.
watch() { timeout 60 python3 "$startup_source/bench/startup_watch.py" "Kestrune Launcher" 30 "$@"; }

startup_rounds() {
  # Warm-up runs fill the page cache, the font cache and the launcher's folders on both sides.
  for _ in $(seq "$warmups"); do
    round_a >/dev/null
    round_b >/dev/null
  done
  : >"$work/a.txt"
  : >"$work/b.txt"
  for _ in $(seq "$rounds"); do
    round_a >>"$work/a.txt"
    round_b >>"$work/b.txt"
  done
  ratio="$(python3 - "$1" "$2" "$work/a.txt" "$work/b.txt" <<'PY'
import statistics, sys
name_a, name_b = sys.argv[1:3]
a, b = ([float(line) for line in open(path)] for path in sys.argv[3:5])
ma, mb = statistics.median(a), statistics.median(b)
print(f"{name_a}: median {ma:.0f} ms (min {min(a):.0f}, max {max(a):.0f}); "
      f"{name_b}: median {mb:.0f} ms (min {min(b):.0f}, max {max(b):.0f}); {len(a)} rounds", file=sys.stderr)
print(f"{mb / ma:.2f}")
PY
)"
}
