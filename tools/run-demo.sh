#!/usr/bin/env bash
# Runs the demo scripts in demo/ with the headless script runner, from the repository root (the scripts
# name their data files relative to it), and saves each demo's session beside the build as demo/NAME.tvs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cd "$root"
if [ ! -x "$build/app/tarvex-script" ]; then
  echo "Tarvex Orbo: the headless script runner $build/app/tarvex-script is not built; run make first." >&2
  exit 1
fi
mkdir -p "$build/demo"
for s in demo/*.tqs; do
  name="$(basename "$s" .tqs)"
  echo "== $s"
  "$build/app/tarvex-script" "$s" --save "$build/demo/$name.tvs"
  echo "saved $build/demo/$name.tvs"
done
