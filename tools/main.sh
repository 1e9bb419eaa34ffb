#!/usr/bin/env bash
# Builds the project optimised and runs its main job. Until the scanning road
# reaches a complete scan, the main job runs the benchmarks of what stands.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/deps.sh"
vx_install_deps
out="${VX_BUILD_ROOT:-$here/build}/main"
cmake -S "$here" -B "$out" -DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" -j"$(vx_jobs)"
for b in "$out"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b") ==="
  "$b" --benchmark_min_time=0.2
done
