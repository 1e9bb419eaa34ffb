#!/usr/bin/env bash
# Builds and runs every test: an optimised build, then a build under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests
# under ThreadSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/deps.sh"
vx_install_deps
jobs=$(vx_jobs)
out="${VX_BUILD_ROOT:-$here/build}"

run_config() {
  local name=$1; shift
  echo "=== $name build ==="
  cmake -S "$here" -B "$out/$name" -DVX_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$out/$name" -j"$jobs" ${VX_TARGET:+--target $VX_TARGET}
  echo "=== $name tests ==="
  (cd "$out/$name" && ctest --output-on-failure -j"$jobs" ${VX_CTEST_ARGS:-})
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_config release -DCMAKE_BUILD_TYPE=Release
run_config asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=ON
VX_TARGET=tsan_tests VX_CTEST_ARGS="-L tsan" run_config tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TSAN=ON
