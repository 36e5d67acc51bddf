# Sourced by the scripted tests: `skip_without TOOL...` ends the test as skipped (status 0, one
# SKIPPED line) when a tool it needs is not installed.
skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (scripts/setup installs it)"
      exit 0
    fi
  done
}
