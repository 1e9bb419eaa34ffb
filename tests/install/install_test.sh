#!/usr/bin/env bash
# install_test.sh BUILD_DIR HOST_SOURCE_DIR CXX
# Installs the built framework as an application's developer would and
# builds and runs the host program of HOST_SOURCE_DIR against it.
set -euo pipefail
build=$1 host=$2 cxx=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vxinstall-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }
# The installed copy must find everything by itself.
unset VARNIX_BUNDLE_PATH VARNIX_FRAMEWORK_BUNDLE VARNIX_DEVICES_PATH VARNIX_BMP_FILE
export VARNIX_PREFS="$work/prefs.plist" XDG_CONFIG_HOME="$work/config"

# --- Into a prefix given when installing.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in lib/libVarnixScan.so lib/libVarnixScan.so.0 include/varnixscan/framework/ScanControl.h \
         include/varnixscan/framework/ScanTypes.h include/varnixscan/common/ScanConnect.h \
         lib/cmake/VarnixScan/VarnixScanConfig.cmake lib/cmake/VarnixScan/VarnixScanConfigVersion.cmake \
         lib/pkgconfig/varnixscan.pc "lib/varnixscan/Bundles/ZQBmpDevice.bundle/Contents/Info.plist" \
         share/varnixscan/VarnixScan.framework/Contents/Info.plist bin/varnix-scan; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
[ "$(readlink "$prefix/lib/libVarnixScan.so.0")" != "" ] || fail "libVarnixScan.so.0 is no link to the versioned library"
soname=$(objdump -p "$prefix/lib/libVarnixScan.so" | sed -n 's/^ *SONAME *//p')
[ "$soname" = "libVarnixScan.so.0" ] || fail "the SONAME is \"$soname\""
grep -q "^prefix=$prefix\$" "$prefix/lib/pkgconfig/varnixscan.pc" || fail "varnixscan.pc names another prefix"
grep -q "<string>$prefix/share/varnixscan/Devices</string>" \
  "$prefix/share/varnixscan/VarnixScan.framework/Contents/Resources/ProfileInfo.plist" \
  || fail "ProfileInfo.plist names another devices folder"

# Every header includes only the standard library or another installed header.
while IFS= read -r line; do
  file=${line%%:*}
  inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
  [ -e "$prefix/include/varnixscan/$inc" ] || fail "$file includes \"$inc\", which is not installed"
done < <(grep -rH '#include "' "$prefix/include/varnixscan")
if grep -rqE '#include "(VarnixExpress|device|Dravik)/' "$prefix/include/varnixscan"; then
  fail "an installed header includes an engine header"
fi

# Each header compiles alone, in both standards, after X11's headers where
# they are present; none declares BOOL (X11 has its own).
x11=""
[ -e /usr/include/X11/Xmd.h ] && x11='#include <X11/Xlib.h>
#include <X11/Xmd.h>'
if grep -rqE '(using|typedef|#define)[^;]*\<BOOL\>' "$prefix/include/varnixscan"; then fail "an installed header declares BOOL"; fi
for std in 17 20; do
  while IFS= read -r header; do
    rel=${header#"$prefix/include/varnixscan/"}
    printf '%s\n#include "%s"\n' "$x11" "$rel" |
      "$cxx" -std=c++$std -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include/varnixscan" -x c++ - \
      || fail "$rel does not compile alone (C++$std)"
  done < <(find "$prefix/include/varnixscan" -name '*.h' | sort)
done

# Only what applications use is exported: no engine, device or analysis code.
symbols=$(nm -D --defined-only "$prefix/lib/libVarnixScan.so" | c++filt)
count=$(wc -l <<<"$symbols")
[ "$count" -lt 600 ] || fail "the library exports $count symbols"
if grep -qE ' (CVarnixExpress|CIVarnixExpress|ICATavroConnect|TScanMacKesta|Tbuffer|ScanView)::' <<<"$symbols"; then
  fail "the library exports engine internals"
fi

# --- Staged under DESTDIR: nothing lands outside the staging folder, and
# the pkg-config file names the final prefix.
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /opt/varnixscan-test >/dev/null
[ -e "$stage/opt/varnixscan-test/lib/libVarnixScan.so.0" ] || fail "DESTDIR: the library is not staged"
[ -e "$stage/opt/varnixscan-test/lib/varnixscan/Bundles/ZQBmpDevice.bundle" ] || fail "DESTDIR: the bundles are not staged"
[ ! -e /opt/varnixscan-test ] || fail "DESTDIR: files were installed outside the staging folder"
grep -q '^prefix=/opt/varnixscan-test$' "$stage/opt/varnixscan-test/lib/pkgconfig/varnixscan.pc" \
  || fail "DESTDIR: varnixscan.pc does not name the final prefix"
grep -q '<string>/opt/varnixscan-test/share/varnixscan/Devices</string>' \
  "$stage/opt/varnixscan-test/share/varnixscan/VarnixScan.framework/Contents/Resources/ProfileInfo.plist" \
  || fail "DESTDIR: ProfileInfo.plist does not name the final devices folder"

# The host program's output judged by libtiff and ImageMagick.
judge() {
  local out=$1 preview=$2
  case "$(identify -format '%m %w %h' "$out")" in
    "BMP 100 100" | "BMP3 100 100") ;;
    *) fail "$out: $(identify "$out" 2>&1)" ;;
  esac
  [ "$(identify -format '%m' "$preview")" = "PNG" ] || fail "$preview: $(identify "$preview" 2>&1)"
  convert "$out" "$work/judge.tif" && tiffinfo "$work/judge.tif" | grep -q "Image Width: 100 Image Length: 100" \
    || fail "$out: tiffinfo disagrees"
}

# --- find_package, and pkg-config, in C++17 and C++20.
for std in 17 20; do
  b="$work/cmake-$std"
  cmake -S "$host" -B "$b" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_STANDARD="$std" \
        -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 || { cat "$work/log"; fail "configuring with find_package (C++$std)"; }
  cmake --build "$b" >"$work/log" 2>&1 || { cat "$work/log"; fail "building with find_package (C++$std)"; }
  (cd "$work" && "$b/scan_host" "$work/cm$std.bmp" "$work/cm$std.png") || fail "the find_package host (C++$std) failed"
  judge "$work/cm$std.bmp" "$work/cm$std.png"

  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs varnixscan)
  # shellcheck disable=SC2086
  "$cxx" -std=c++$std -Wall -Wextra -Werror "$host/scan_host.cpp" -o "$work/pc$std" $flags \
         -Wl,-rpath,"$prefix/lib" || fail "building with pkg-config (C++$std)"
  (cd "$work" && "$work/pc$std" "$work/pc$std.bmp" "$work/pc$std.png") || fail "the pkg-config host (C++$std) failed"
  judge "$work/pc$std.bmp" "$work/pc$std.png"
done

# VARNIX_BUNDLE_PATH still decides when it is set.
empty="$work/nobundles"
mkdir -m 755 "$empty"
if VARNIX_BUNDLE_PATH="$empty" "$work/pc20" "$work/x.bmp" "$work/x.png" 2>/dev/null; then
  fail "the host found a device with VARNIX_BUNDLE_PATH naming an empty folder"
fi

# The installed command-line host scans with no environment either: the
# sample bed's three photos into numbered files, and the whole bed.
"$prefix/bin/varnix-scan" -q -i "$build/sample/sample.bmp" -o "$work/tool.tif" -r 50 >/dev/null \
  || fail "the installed varnix-scan failed"
for n in 1 2 3; do
  tiffinfo "$work/tool-$n.tif" >/dev/null 2>&1 || fail "varnix-scan: no photo $n ($(ls "$work"))"
done
[ ! -e "$work/tool-4.tif" ] || fail "varnix-scan: a fourth photo"
"$prefix/bin/varnix-scan" -q --whole-bed -i "$build/sample/sample.bmp" -o "$work/tool.tif" -r 50 >/dev/null \
  || fail "the installed varnix-scan --whole-bed failed"
tiffinfo "$work/tool.tif" | grep -q "Image Width: 425 Image Length: 550" || fail "varnix-scan: $(tiffinfo "$work/tool.tif")"
# Its direct scan loads the bundles itself: from bin/, the library folder beside it.
"$prefix/bin/varnix-scan" -q --direct -i "$build/sample/sample.bmp" -o "$work/direct.bmp" >/dev/null \
  || fail "the installed varnix-scan --direct failed"
[ "$(identify -format '%w %h' "$work/direct.bmp")" = "1275 1650" ] || fail "varnix-scan --direct: wrong size"
echo "install test: passed ($count exported symbols)"
