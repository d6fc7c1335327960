#!/usr/bin/env bash
# Runs the demo scripts in demo/ with the headless script runner, from the repository root (the scripts
# name their data files relative to it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cd "$root"
if [ ! -x "$build/app/tarvex-script" ]; then
  echo "Tarvex Orbo: the headless script runner $build/app/tarvex-script is not built; run make first." >&2
  exit 1
fi
for s in demo/*.tqs; do
  echo "== $s"
  "$build/app/tarvex-script" "$s"
done
