#!/usr/bin/env bash
# Runs the program's main job as far as it is built.
set -euo pipefail
build="${1:-build}"
if [ -x "$build/app/tarvex-script" ] && [ -d demo ]; then
  for s in demo/*.tqs; do
    echo "== $s"
    "$build/app/tarvex-script" "$s"
  done
else
  echo "Tarvex Orbo: the headless script runner (tarvex-script) is not built yet;"
  echo "make run will run the demo scripts in demo/ with it: import the leukaemia data, normalise, summarise and save a session."
fi
