#!/usr/bin/env bash
# Renders script-built dialogs and the script print preview to PNG:
# tools/render-script-windows.sh [BUILD] [FOLDER]. Runs on the offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/script}"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/script/ui/render_script_dialogs" "$out"
echo "The pictures are in $out"
