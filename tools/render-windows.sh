#!/usr/bin/env bash
# Renders the workbench's windows to PNG files: tools/render-windows.sh [BUILD] [FOLDER]. Runs on the
# offscreen platform, or under Xvfb with RENDER_WITH_XVFB=1 (closer to a real desktop's fonts and style).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows}"
program="$build/app/tarvex-orbo"
if [ ! -x "$program" ]; then
  echo "Tarvex Orbo: $program is not built; run make first." >&2
  exit 1
fi
if [ "${RENDER_WITH_XVFB:-0}" = 1 ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$program" --render-windows "$out"
else
  QT_QPA_PLATFORM=offscreen "$program" --render-windows "$out" 2> >(grep -v "This plugin does not support" >&2)
fi
echo "The pictures are in $out"
