#!/usr/bin/env bash
# Renders the cluster analysis, custom similarity, partitioning and split dialogs and the partition window
# in its three modes to PNG: tools/render-cluster-windows.sh [BUILD] [FOLDER]. Runs on the offscreen
# platform, or under Xvfb with RENDER_WITH_XVFB=1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="${2:-$build/windows/clustering}"
mkdir -p "$out"
program="$build/analysis/clustering/ui/render_cluster_windows"
if [ "${RENDER_WITH_XVFB:-0}" = 1 ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$out"
else
  QT_QPA_PLATFORM=offscreen "$program" "$out"
fi
echo "The pictures are in $out"
