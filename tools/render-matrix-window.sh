#!/usr/bin/env bash
# Renders the data-matrix window on the clustered leukaemia demo to PNG, and on the demo session as the
# script runner saves it and File > Load Session reads it back:
# tools/render-matrix-window.sh [BUILD] [PNG]. Runs from the repository root on the offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/matrix-leukemia.png}"
mkdir -p "$(dirname "$out")"
cd "$root"
"$build/views/matrix/tarvex-render-matrix" demo/leukemia_clustered.tqs "$out" standardised
echo "The picture is $out, with ${out%.png}-similarity.png and ${out%.png}-menu.png (the row strip's menu) beside it"
saved="$(mktemp -d)"
trap 'rm -rf "$saved"' EXIT
"$build/app/tarvex-script" demo/leukemia.tqs --save "$saved/leukemia.tvs" >/dev/null
"$build/views/matrix/tarvex-render-matrix" "$saved/leukemia.tvs" "${out%.png}-saved.png" standardised
echo "The saved demo session, loaded again, is ${out%.png}-saved.png"
