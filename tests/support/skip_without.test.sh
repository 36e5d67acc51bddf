#!/usr/bin/env bash
# skip_without: a missing tool skips a scripted test on a developer's machine and fails it under
# CI=true; present tools let the test go on either way.
# Arguments: BUILD_DIR SOURCE_DIR.
set -uo pipefail
source="$2"
failures=0
# CI value | tools | expected status | expected start of the output ("" for none)
while IFS='|' read -r ci tools status output; do
  actual="$(CI="$ci" bash -c 'source "$1"; shift; skip_without "$@"; echo "went on"' sh \
    "$source/tests/support/skip_without.sh" $tools 2>&1)"
  actual_status=$?
  if [ "$actual_status" != "$status" ] || [[ "$actual" != "$output"* ]]; then
    echo "CI='$ci' tools '$tools': status $actual_status, output '$actual'; expected $status, '$output...'" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
true|sh kestrune-no-such-tool|1|FAILED: kestrune-no-such-tool is not installed
|sh kestrune-no-such-tool|0|SKIPPED: kestrune-no-such-tool is not installed
false|kestrune-no-such-tool|0|SKIPPED: kestrune-no-such-tool is not installed
true|sh bash|0|went on
|sh|0|went on
CASES
[ "$failures" = 0 ] && echo "skip_without: all cases passed"
