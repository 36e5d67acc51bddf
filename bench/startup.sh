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

# shellcheck source=bench/startup_rounds.sh
source "$source_dir/bench/startup_rounds.sh"
startup_setup "$source_dir"
export QT_QPA_PLATFORM=xcb
round_a() { watch "$bare"; }
round_b() { watch "$launcher"; }
startup_rounds "bare window" "launcher"
echo "startup: $ratio x bare window (goal <= 1.3)"
