# Sourced by the scripted tests that report every failed check, not only the first: `fail MESSAGE`
# counts one and goes on, `fatal MESSAGE` ends the test at a step the later checks cannot do
# without, and `failures` holds the count for the test's end.
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
fatal() {
  echo "FAILED: $*" >&2
  exit 1
}
