#!/usr/bin/env bash
# Builds and runs every test: an optimised build, then a build under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests
# under ThreadSanitizer, then every fuzzer for a bounded time. Ends with one
# summary line over all of them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/deps.sh"
vx_install_deps
jobs=$(vx_jobs)
out="${VX_BUILD_ROOT:-$here/build}"
passed=0
failed=0

run_config() {
  local name=$1 target=$2 labels=$3; shift 3
  echo "=== $name build ==="
  cmake -S "$here" -B "$out/$name" -DVX_BUILD_BENCH=OFF "$@" >/dev/null || { failed=$((failed + 1)); return 1; }
  cmake --build "$out/$name" -j"$jobs" ${target:+--target $target} || { failed=$((failed + 1)); return 1; }
  echo "=== $name tests ==="
  local log="$out/$name/ctest-summary.log" rc=0
  (cd "$out/$name" && ctest --output-on-failure --no-tests=ignore -j"$jobs" ${labels:+-L $labels}) | tee "$log" || rc=$?
  local line total nfail
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$line" ]; then
    nfail=$(sed -E 's/.*, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.*, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - nfail))
    failed=$((failed + nfail))
  fi
  return $rc
}

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
run_config release "" "" -DCMAKE_BUILD_TYPE=Release || status=1
run_config asan "" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=ON || status=1
run_config tsan tsan_tests tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TSAN=ON || status=1
# Fuzzers: each runs for a bounded time on its seed corpus (if any).
if [ -n "$(ls "$here"/tests/fuzz/*_fuzz.cpp 2>/dev/null)" ]; then
  echo "=== fuzz build ==="
  if CC=clang CXX=clang++ cmake -S "$here" -B "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_FUZZ=ON \
       -DVX_BUILD_BENCH=OFF >/dev/null && cmake --build "$out/fuzz" -j"$jobs" --target fuzzers; then
    # The fuzzers run side by side, each on a private temporary root with an
    # empty preferences file; their results are read in a fixed order.
    echo "=== fuzzing each program for ${VX_FUZZ_SECONDS:-60} s ==="
    pids=()
    names=()
    for f in "$out"/fuzz/tests/*_fuzz; do
      name=$(basename "$f")
      corpus="$out/fuzz/corpus-$name"
      mkdir -p "$corpus"
      seeds="$here/tests/fuzz/corpus/${name%_fuzz}"
      ftmp="$out/fuzz/tmp-$name"
      rm -rf "$ftmp"; mkdir -p -m 700 "$ftmp"
      VARNIX_TMPDIR="$ftmp/" VARNIX_PREFS="$ftmp/prefs.plist" XDG_CONFIG_HOME="$ftmp" "$f" \
        -max_total_time="${VX_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
        "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) > "$out/fuzz/$name.log" 2>&1 &
      pids+=($!)
      names+=("$name")
    done
    for i in "${!pids[@]}"; do
      if wait "${pids[$i]}"; then
        passed=$((passed + 1)); echo "${names[$i]}: clean"
      else
        failed=$((failed + 1)); status=1; tail -40 "$out/fuzz/${names[$i]}.log"
      fi
    done
  else
    failed=$((failed + 1)); status=1
  fi
fi

echo "all builds: $passed passed, $failed failed"
exit $status
