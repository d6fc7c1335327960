#!/usr/bin/env bash
# make run: with a display, opens the workbench on the demo session (made by the demo scripts when it is
# missing); without one, runs the demo scripts with the headless runner and says how to open the
# workbench. The scripts name their data files relative to the repository root, so they run from there.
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
run_demos() {
  for s in demo/*.tqs; do
    name="$(basename "$s" .tqs)"
    echo "== $s"
    "$build/app/tarvex-script" "$s" --save "$build/demo/$name.tvs"
    echo "saved $build/demo/$name.tvs"
  done
}
session="$build/demo/leukemia.tvs"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/app/tarvex-orbo" ]; then
  [ -f "$session" ] || run_demos
  exec "$build/app/tarvex-orbo" "$session"
fi
run_demos
echo
if [ -x "$build/app/tarvex-orbo" ]; then
  echo "There is no display here, so the demo ran without windows. On a desktop, open the workbench with"
  echo "    $build/app/tarvex-orbo $session"
  echo "or draw its windows into pictures with tools/render-windows.sh."
else
  echo "The workbench was not built (Qt 6 is missing); the demo ran without windows."
fi
