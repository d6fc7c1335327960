#!/usr/bin/env bash
# Renders each plot kind of the plot window to PNG: tools/render-plots.sh [BUILD] [FOLDER].
# Runs on the offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/plots}"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/views/plots/tarvex-render-plots" "$out"
echo "The pictures are in $out"
