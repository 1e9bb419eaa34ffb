#!/usr/bin/env bash
# The package install of the two commands (tools/deps.sh), with dpkg-query,
# apt-get and sudo stood in by fakes on PATH: nothing missing says nothing;
# an install says one line and keeps apt's output in a log under the build
# folder; a failed install shows the log's path and its last lines and fails;
# a build folder that cannot hold the log is a clear error.
# Usage: deps_test.sh PATH/TO/deps.sh
set -u
deps="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/deps-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fakes="$work/bin"
mkdir -p "$fakes"

# dpkg-query: every package installed but those named in FAKE_MISSING.
cat >"$fakes/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
pkg="${!#}"
for m in ${FAKE_MISSING:-}; do
  if [ "$m" = "$pkg" ]; then echo -n "unknown ok not-installed"; exit 1; fi
done
echo -n "install ok installed"
FAKE
# apt-get: a flood of progress lines; the install fails with FAKE_APT_FAIL.
cat >"$fakes/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_CALLS"
for i in $(seq 1 300); do echo "Reading database ... $i%"; done
if [ "$1" = "install" ] || [ "${2:-}" = "install" ] || [[ " $* " == *" install "* ]]; then
  echo "Setting up something ..."
  if [ -n "${FAKE_APT_FAIL:-}" ]; then
    echo "E: Unable to locate package ${!#}" >&2
    exit 100
  fi
fi
exit 0
FAKE
cat >"$fakes/sudo" <<'FAKE'
#!/usr/bin/env bash
exec "$@"
FAKE
chmod +x "$fakes"/*

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs vx_install_deps in a fresh shell; sets status, out, err.
run() {
  local root="$1" missing="$2" aptfail="$3"
  : >"$work/calls"
  out="$(cd "$work" && PATH="$fakes:$PATH" VX_BUILD_ROOT="$root" FAKE_MISSING="$missing" FAKE_APT_FAIL="$aptfail" \
         FAKE_CALLS="$work/calls" bash -c 'source "$1" && vx_install_deps' deps "$deps" 2>"$work/err")"
  status=$?
  err="$(cat "$work/err")"
}

# Nothing missing: silent, apt never asked, no log.
run "$work/b0" "" ""
[ $status -eq 0 ] || fail "nothing missing: status $status"
[ -z "$out$err" ] || fail "nothing missing printed: $out$err"
[ ! -s "$work/calls" ] || fail "nothing missing ran apt: $(cat "$work/calls")"
[ ! -e "$work/b0" ] || fail "nothing missing made the build folder"

# Two missing: one line naming them and the log; apt's output in the log only.
run "$work/b1" "cmake libpng-dev" ""
log="$work/b1/deps-install.log"
[ $status -eq 0 ] || fail "install: status $status ($err)"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "install printed more than one line: $out"
[[ "$out" == "Installing 2 missing packages (log: $log): cmake libpng-dev" ]] || fail "install line: $out"
[ -z "$err" ] || fail "install wrote to standard error: $err"
grep -q "Reading database ... 300%" "$log" 2>/dev/null || fail "the log lacks apt's output"
grep -q "^apt-get .*install.* cmake libpng-dev$" "$work/calls" || fail "apt install call: $(cat "$work/calls")"
grep -q -- "-y" "$work/calls" || fail "apt asked interactively: $(cat "$work/calls")"

# A failed install: the log's path and its last lines, and a failure.
run "$work/b2" "qt6-base-dev" "yes"
log="$work/b2/deps-install.log"
[ $status -ne 0 ] || fail "failed install reported success"
[[ "$out" == "Installing 1 missing packages (log: $log): qt6-base-dev" ]] || fail "failed install line: $out"
[[ "$err" == *"Installing the packages failed; the last lines of $log:"* ]] || fail "no log path on failure: $err"
[[ "$err" == *"E: Unable to locate package qt6-base-dev"* ]] || fail "the last lines are missing: $err"
[[ "$err" != *"Reading database ... 1%"* ]] || fail "the whole log was shown: $err"
[ "$(printf '%s\n' "$err" | wc -l)" -le 25 ] || fail "too much shown on failure"

# A build folder that cannot hold the log: a clear error, apt never asked.
: >"$work/afile"
run "$work/afile/build" "cmake" ""
[ $status -ne 0 ] || fail "unwritable build folder reported success"
[[ "$err" == *"Cannot write the install log $work/afile/build/deps-install.log"* ]] || fail "unwritable: $err"
[ ! -s "$work/calls" ] || fail "unwritable build folder ran apt"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
