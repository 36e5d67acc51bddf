#!/usr/bin/env bash
# The launcher window on a table of real screens under Xvfb: small laptops with a taskbar, a
# 1920 x 1080 screen at 150 %, and screens large enough to change nothing. For each, the ScreenFit
# cases of test_window open the window as the entry point does and check that it and its controls
# lie on the screen, that a real click on the main button works, and that on the large screens the
# geometry is the usual one to the pixel.
#
# Arguments: BUILD_DIR SOURCE_DIR.
set -euo pipefail
build="$1" source="$(cd "$2" && pwd)"
# shellcheck source=tests/support/skip_without.sh
source "$source/tests/support/skip_without.sh"
skip_without Xvfb xvfb-run xprop
tests="$build/bin/test_window"
[ -x "$tests" ] || { echo "FAILED: $tests is not built"; exit 1; }

# Screen in pixels, Qt's scale factor, taskbar height in pixels at the bottom (0: none), then the
# screen and its work area as the launcher sees them (logical pixels).
table=(
  "1366x768  1   40 1366x768 1366x728"
  "1280x720  1   40 1280x720 1280x680"
  "1920x1080 1.5 0  1280x720 1280x720"
  "1280x1024 1   40 1280x1024 1280x984"
  "2560x1440 1   40 2560x1440 2560x1400"
)
failed=0
for row in "${table[@]}"; do
  read -r screen factor taskbar logical work_area <<<"$row"
  width="${screen%x*}" height="${screen#*x}"
  echo "== screen $screen, scale $factor, taskbar $taskbar px"
  # Without a window manager the work area is the root window's _NET_WORKAREA, as a desktop's
  # panel would set it; -noreset keeps it when xprop, the server's first client, disconnects.
  if ! xvfb-run -a -s "-screen 0 ${screen}x24 -dpi 96 -noreset" env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$factor" \
      KESTRUNE_EXPECTED_SCREEN="$logical $work_area" bash -c '
        xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $1, $(($2 - $3))"
        exec "$4" --gtest_filter="ScreenFit.*"' _ "$width" "$height" "$taskbar" "$tests"; then
    echo "FAILED on $screen at $factor"
    failed=1
  fi
done
exit "$failed"
