#!/usr/bin/env bash
# Renders each classification dialog and a classification report to PNG:
# tools/render-classification.sh [BUILD] [FOLDER]. Runs on the offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/classification}"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/analysis/classification/ui/render_classification_dialogs" "$out"
echo "The pictures are in $out"
