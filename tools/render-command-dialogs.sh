#!/usr/bin/env bash
# Renders the entry, arrange, profile and group dialogs to PNG files:
# tools/render-command-dialogs.sh [BUILD] [FOLDER]. Runs on the offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/command-dialogs}"
tests="$build/app/workbench_tests"
if [ ! -x "$tests" ]; then
  echo "Tarvex Orbo: $tests is not built; run make first." >&2
  exit 1
fi
mkdir -p "$out"
TARVEX_DIALOG_PICTURES="$out" QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='CommandDialogPictures.*' \
  2> >(grep -v "This plugin does not support" >&2)
echo "The pictures are in $out"
