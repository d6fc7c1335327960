#!/usr/bin/env bash
# Renders the windows of the import road to PNG: the import wizard's pages, the format, mapping and
# experiment design dialogs. tools/render-import-windows.sh [BUILD] [FOLDER]; runs on the offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/import}"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/import/ui/render_import_windows" "$out"
echo "The pictures are in $out"
