#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the main job need,
# asking apt only for what is missing. Sourced by main.sh and test.sh.
vx_install_deps() {
  local pkgs=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
              libplist-dev libplist-utils libtiff-tools imagemagick python3 python3-pil python3-numpy
              libxml2-utils dbus clang libclang-rt-14-dev libpng-dev libcups2-dev libsdbus-c++-dev libsystemd-dev
              qt6-base-dev qt6-image-formats-plugins)
  # The faces the typeset test pages are set in.
  pkgs+=(fonts-dejavu-core fonts-urw-base35)
  # The icon family tests' outside judge.
  pkgs+=(icnsutils)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}
vx_jobs() { nproc 2>/dev/null || echo 4; }
