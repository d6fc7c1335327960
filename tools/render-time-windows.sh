#!/usr/bin/env bash
# Renders the time analysis dialog, its pattern editor and the time analysis window to PNG:
# tools/render-time-windows.sh [BUILD] [FOLDER]. Runs on the offscreen
# platform, or under Xvfb with RENDER_WITH_XVFB=1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/time}"
mkdir -p "$out"
program="$build/analysis/multivariate/ui/render_time_windows"
if [ "${RENDER_WITH_XVFB:-0}" = 1 ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$out"
else
  QT_QPA_PLATFORM=offscreen "$program" "$out"
fi
echo "The pictures are in $out"
