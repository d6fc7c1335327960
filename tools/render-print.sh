#!/usr/bin/env bash
# Renders the print preview of the clustered leukaemia demo, its bars, the first printed page and the popup
# template pages to PNG: tools/render-print.sh [BUILD] [FOLDER]. Runs from the repository root offscreen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/print}"
mkdir -p "$out"
cd "$root"
"$build/views/print/tarvex-render-print" demo/leukemia_clustered.tqs "$out" standardised
echo "The pictures are in $out"
