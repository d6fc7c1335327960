#!/usr/bin/env bash
# Renders every page of the statistics wizard and the plot window's test option dialogs to PNG files:
# tools/render-stat-wizard.sh [BUILD] [FOLDER]. Runs on the offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/stat-wizard}"
program="$build/analysis/statistics/ui/render_stat_wizard"
if [ ! -x "$program" ]; then
  echo "Tarvex Orbo: $program is not built; run make first." >&2
  exit 1
fi
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$program" "$out" 2> >(grep -v "This plugin does not support" >&2)
echo "The pictures are in $out"
