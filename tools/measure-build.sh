#!/usr/bin/env bash
# Times a fresh clone's `make test` as CI runs it: two cores, no compiler cache, and reports the build
# folder's size. Usage: tools/measure-build.sh [TARGET] (default test; `check` measures the checked build).
# CORES picks the two cores (default 0,1), so that two measurements can run side by side; REV the commit
# to measure (default the checked-out one), so that a before and an after can run at the same time.
set -euo pipefail
target=${1:-test}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$src" "$work/clone"
cd "$work/clone"
git checkout -q "${REV:-HEAD}"
start=$(date +%s)
CCACHE_DISABLE=1 taskset -c "${CORES:-0,1}" make "$target" JOBS=2 CHECK_JOBS=2 > "$work/log" 2>&1 || { tail -50 "$work/log"; exit 1; }
end=$(date +%s)
folder=build
[ "$target" = check ] && folder=build-check
echo "make $target of $(git rev-parse --short HEAD) on cores ${CORES:-0,1} without ccache: $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s"
echo "build folder: $(du -sh "$folder" | cut -f1)"
grep -E "tests passed|tests failed" "$work/log" | tail -1
