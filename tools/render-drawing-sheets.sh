#!/usr/bin/env bash
# Draws the sheets of the drawing layer (every device-context call, the axes, arrow marker and variable
# pictures) into PNG files for a person to look at: tools/render-drawing-sheets.sh [BUILD] [OUT].
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$build/render}"
mkdir -p "$out"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" TARVEX_RENDER_DIR="$out"
"$build/platform/qt/platform_qt_tests" --gtest_filter='DcSheet.*' >/dev/null
"$build/session/ui/session_ui_tests" --gtest_filter='SharedDrawing.SheetForAPerson' >/dev/null
ls "$out"/*.png
