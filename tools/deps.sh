#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the main job need,
# asking apt only for what is missing. Sourced by main.sh and test.sh.
#
# The install says in one line what it installs; apt's own output goes to
# a log under the build folder (VX_BUILD_ROOT, else build/ in the tree),
# whose path and last lines are shown only when the install fails.
vx_install_deps() {
  local pkgs=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
              libplist-dev libplist-utils libtiff-tools imagemagick python3 python3-pil python3-numpy
              libxml2-utils dbus clang libclang-rt-14-dev libpng-dev libcups2-dev libsdbus-c++-dev libsystemd-dev
              qt6-base-dev qt6-image-formats-plugins)
  # The faces the typeset test pages are set in.
  pkgs+=(fonts-dejavu-core fonts-urw-base35 fonts-liberation2 fonts-lato)
  # The icon family tests' outside judge.
  pkgs+=(icnsutils)
  # The windows on a real X server (xvfb-run needs xauth), and the desktop's
  # opener and mail composer the shipped destinations name.
  pkgs+=(xvfb xauth xdg-utils)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local root
  root="${VX_BUILD_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
  local log="$root/deps-install.log"
  if ! mkdir -p "$root" 2>/dev/null || ! : >"$log" 2>/dev/null; then
    echo "Cannot write the install log $log: the build folder must be writable" >&2
    return 1
  fi
  echo "Installing ${#missing[@]} missing packages (log: $log): ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if ! { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; } \
      >>"$log" 2>&1 </dev/null; then
    echo "Installing the packages failed; the last lines of $log:" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
}
vx_jobs() { nproc 2>/dev/null || echo 4; }
