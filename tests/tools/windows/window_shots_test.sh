#!/usr/bin/env bash
# The framework's windows on a real X server: varnix-window-shots runs under
# Xvfb and writes a PNG of each window into OUTPUT_FOLDER; PIL judges each
# file (the window's size, and a picture rather than one flat colour).
# Skips (exit 77) only where Xvfb is missing or cannot start.
set -uo pipefail
bin="$1"
out="$2"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIP: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out"
log="$out/shots.log"
# In a sanitized build: the X keyboard library copies names out of the
# server's replies with strndup from buffers that carry no NUL, which the
# strict string check takes for an overflow; this run checks without it.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
# A private session bus, as every test has: the toolkit looks for one.
bus=()
if command -v dbus-run-session >/dev/null 2>&1; then bus=(dbus-run-session --); fi
"${bus[@]}" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bin" "$out" >"$log" 2>&1
status=$?
cat "$log"
if [ $status -ne 0 ]; then
  if grep -q "Xvfb failed to start" "$log"; then
    echo "SKIP: Xvfb cannot start here"
    exit 77
  fi
  echo "varnix-window-shots failed ($status)"
  exit 1
fi
/usr/bin/python3 - "$out" <<'PY'
import sys
from PIL import Image
out = sys.argv[1]
shots = {'profile-documents.png': (720, 540), 'profile-pictures.png': (720, 540),
         'destination-folder.png': (720, 540), 'destination-mail.png': (720, 540),
         'progress.png': (360, 90)}
bad = []
for name, size in shots.items():
    image = Image.open(out + '/' + name).convert('RGB')
    colours = image.getcolors(1 << 20)
    if image.size != size:
        bad.append('%s is %s, not %s' % (name, image.size, size))
    elif colours is None or len(colours) < 16:
        bad.append('%s holds %s colours: nothing drawn' % (name, len(colours or [])))
    else:
        print('%s: %d x %d, %d colours' % (name, image.size[0], image.size[1], len(colours)))
if bad:
    print('\n'.join(bad))
    sys.exit(1)
PY
