#!/usr/bin/env bash
# bench/extract.sh with ours and unzip both confined to processors 0 and 1: a two-core machine.
# Closing line: "extract-two-cores: R x unzip on 2 processors (goal <= 0.6)".
set -euo pipefail
exec bash "$(dirname "$0")/extract.sh" "$1" "$2" 0,1
