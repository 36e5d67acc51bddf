#!/usr/bin/env bash
# The include arrows between the source folders run one way: scripts/check-include-arrows passes on
# src/, and on small trees with a loop (direct, and through a third folder) it fails and names the
# include lines that close it. Arguments: BUILD_DIR SOURCE_DIR.
set -euo pipefail
source="$(cd "$2" && pwd)"
check="$source/scripts/check-include-arrows"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$check" "$source/src" || fail "the source folders include each other (above)"

# tree NAME FILE:INCLUDE...: a tree in which FILE includes INCLUDE; every named file exists.
tree() {
  local root="$work/$1" pair file include
  shift
  for pair in "$@"; do
    file="${pair%%:*}" include="${pair#*:}"
    mkdir -p "$root/$(dirname "$file")" "$root/$(dirname "$include")"
    touch "$root/$include"
    echo "#include \"$include\"" >>"$root/$file"
  done
  echo "$root"
}

# name | arrows | the line a loop report must hold ("" when the tree has none)
while IFS='|' read -r name pairs expected; do
  read -ra pairs <<<"$pairs"
  root="$(tree "$name" "${pairs[@]}")"
  if [ -z "$expected" ]; then
    "$check" "$root" >"$work/$name.out" || fail "$name: a tree without a loop is refused: $(cat "$work/$name.out")"
  else
    ! "$check" "$root" >"$work/$name.out" || fail "$name: the loop passes the check"
    grep -qF "$expected" "$work/$name.out" || fail "$name: the report lacks '$expected': $(cat "$work/$name.out")"
  fi
done <<'CASES'
direct|a/x.cpp:b/y.h b/y.cpp:a/z.h|a -> b: a/x.cpp:1 includes "b/y.h"
through a third|a/x.cpp:b/y.h b/y.cpp:c/z.h c/z.cpp:a/w.h|c -> a: c/z.cpp:1 includes "a/w.h"
nested folders|news/panel/p.cpp:window/w.h window/w.cpp:news/panel/p.h|news/panel -> window
one way|window/w.cpp:widgets/l.h widgets/l.cpp:update/s.h window/w.h:update/s.h|
same folder|a/x.cpp:a/y.h a/y.cpp:a/x.h|
CASES
echo "include arrows: checked src/ and 5 trees"
