#!/usr/bin/env bash
# Times the main job against libvips on the same 600-dpi letter page, in one
# run on one machine: varnix-scan (the engine path) as A, then `vips sharpen`
# and `vips copy` as B, five pairs of A B A B, each a whole process timed by
# GNU time (wall, user, system seconds, peak resident MiB). Prints the
# medians and the ratios the main job is judged by.
#
#   bench/main_job_vs_vips.sh [--run] [path/to/varnix-scan]
#
# Without --run it only says what it would do. With --run it installs
# libvips-tools (and GNU time) when they are missing, builds the page from
# the sample chart (`varnix-scan --make-sample`, scaled to 600 dpi with
# ImageMagick) in a private temporary folder and removes it afterwards.
set -euo pipefail

run=0
scan=""
for a in "$@"; do
  case "$a" in
    --run) run=1 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) scan="$a" ;;
  esac
done
here=$(cd "$(dirname "$0")/.." && pwd)
[ -n "$scan" ] || scan="$here/build/release/bin/varnix-scan"
pairs=5

if [ "$run" -ne 1 ]; then
  echo "would time $scan against vips sharpen and vips copy, $pairs pairs each (pass --run to do it)"
  exit 0
fi
[ -x "$scan" ] || { echo "no varnix-scan at $scan (build it, or give its path)" >&2; exit 1; }

need=()
command -v vips >/dev/null || need+=(libvips-tools)
[ -x /usr/bin/time ] || need+=(time)
command -v convert >/dev/null || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vx-vs-vips.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$scan" --make-sample "$work/chart.bmp" >/dev/null
convert "$work/chart.bmp" -filter point -resize 5100x6600! -units PixelsPerInch -density 600 \
  -type truecolor BMP3:"$work/page.bmp"
convert "$work/page.bmp" "$work/page.ppm"
vips copy "$work/page.ppm" "$work/page.v"

# One timed process: appends "wall user sys peakKiB" to the file $1.
timed() {
  local into=$1
  shift
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$@" >/dev/null 2>"$work/err"; then
    echo "failed: $*" >&2
    cat "$work/err" >&2
    exit 1
  fi
  cat "$work/t" >>"$into"
  rm -f "$work/out.tif" "$work/out.preview.png"
}
job() { timed "$work/A" "$scan" -i "$work/page.bmp" -o "$work/out.tif" -r 600 -q --whole-bed; }
sharpen() { timed "$work/S" vips sharpen "$work/page.v" "$work/out.tif"; }
copy() { timed "$work/C" vips copy "$work/page.ppm" "$work/out.tif"; }

: >"$work/A"; : >"$work/S"; : >"$work/C"
job; sharpen; copy  # warm the caches; not counted
: >"$work/A"; : >"$work/S"; : >"$work/C"
for _ in $(seq "$pairs"); do job; sharpen; job; copy; done

python3 - "$work" <<'PY'
import statistics, sys
work = sys.argv[1]
def load(name):
    rows = [list(map(float, l.split())) for l in open(f"{work}/{name}") if l.strip()]
    return {k: statistics.median(r[i] for r in rows) for i, k in enumerate(("wall", "user", "sys", "peak"))}
a, s, c = load("A"), load("S"), load("C")
print(f"{'':28}{'wall s':>9}{'user s':>9}{'sys s':>9}{'peak MiB':>10}")
for name, m in (("varnix-scan (engine path)", a), ("vips sharpen", s), ("vips copy", c)):
    print(f"{name:28}{m['wall']:9.2f}{m['user']:9.2f}{m['sys']:9.2f}{m['peak'] / 1024:10.1f}")
cpu = a["user"] + a["sys"]
print()
print(f"engine wall / vips sharpen wall : {a['wall'] / s['wall']:.2f}   (target at most 1.0)")
print(f"engine wall / vips copy wall    : {a['wall'] / c['wall']:.2f}")
print(f"engine wall / own processor time: {a['wall'] / cpu:.2f}   (target at most 1.3)")
print(f"engine system / user time       : {a['sys'] / a['user']:.2f}   (target below 1)")
print(f"engine peak                     : {a['peak'] / 1024:.1f} MiB   (target under 64)")
PY
