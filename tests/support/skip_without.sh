# Sourced by the scripted tests: `skip_without TOOL...` ends the test as skipped (status 0, one
# SKIPPED line) when a tool it needs is not installed. Under CI=true it fails instead (status 1):
# scripts/setup installs every tool, so a missing one there is a fault, not a reason to skip.
skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      if [ "${CI:-}" = "true" ]; then
        echo "FAILED: $tool is not installed, and CI must run this test (scripts/setup installs it)" >&2
        exit 1
      fi
      echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
      exit 0
    fi
  done
}
