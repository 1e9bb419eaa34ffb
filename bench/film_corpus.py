#!/usr/bin/env python3
"""A small varied film corpus scanned through the simulated scanner.

Paints strips of negatives and of positives and sets of mounted slides as
24-bit BMPs of the simulated adapter's area (4.5 x 9 inches at 300 dpi),
serves each through a copy of the simulated scanner's description
(XPANegativeImage / XPAPositiveImage), lets varnix-scan find the frames and
scores every found frame by its intersection over union with the frame
painted nearest to it.

    python3 bench/film_corpus.py build/release/bin/varnix-scan [work-folder] [--seed N] [--wide]

--seed draws another corpus of the same kinds (117 by default); --wide adds
positive strips at every gap and holders of 1 to 6 mounted slides in mounts
of grey 0, 15, 30, 45 and 60 (each +- 3), from black mounts to mounts that
let a good deal of light through.

Prints one line a film and a table: frames found / painted, mean IoU of the
found frames, and the shares of found frames with IoU >= 0.9 and >= 0.95, per
kind and in all. Pure Python, no packages beyond the standard library.
"""
import math
import os
import plistlib
import random
import re
import struct
import subprocess
import sys

DPI = 300
BED_W, BED_H = 1350, 2700  # 4.5 x 9 inches


def write_bmp(path, width, height, rows):
    """rows[y] is a bytearray of width * 3 bytes, RGB, top row first."""
    pad = (4 - width * 3 % 4) % 4
    size = 54 + (width * 3 + pad) * height
    ppm = int(DPI / 0.0254 + 0.5)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size - 54, ppm, ppm, 0, 0))
        for y in range(height - 1, -1, -1):
            r = rows[y]
            bgr = bytearray(len(r))
            bgr[0::3], bgr[1::3], bgr[2::3] = r[2::3], r[1::3], r[0::3]
            f.write(bytes(bgr) + b"\0" * pad)


class Bed:
    def __init__(self, colour):
        self.rows = [bytearray(bytes(colour) * BED_W) for _ in range(BED_H)]

    def rect(self, x0, y0, x1, y1, colour):
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(BED_W, x1), min(BED_H, y1)
        if x1 <= x0:
            return
        run = bytes(colour) * (x1 - x0)
        for y in range(y0, y1):
            self.rows[y][3 * x0:3 * x1] = run

    def picture(self, box, pic, negative, base):
        x0, y0, w, h = box
        for y in range(y0, y0 + h):
            row = self.rows[y]
            v = (y - y0 + 0.5) / h
            for x in range(x0, x0 + w):
                r, g, b = pic((x - x0 + 0.5) / w, v)
                if negative:
                    # Inverted and seen through the orange mask.
                    r = 10 + (255 - r) * base[0] / 255 * 0.9
                    g = 5 + (255 - g) * base[1] / 255 * 0.9
                    b = 3 + (255 - b) * base[2] / 255 * 0.9
                i = 3 * x
                row[i] = min(255, max(0, int(r + 0.5)))
                row[i + 1] = min(255, max(0, int(g + 0.5)))
                row[i + 2] = min(255, max(0, int(b + 0.5)))

    def noise(self, rng, amount):
        for row in self.rows:
            for i in range(rng.randrange(7), len(row), 7):
                row[i] = min(255, max(0, row[i] + rng.randint(-amount, amount)))


def make_picture(kind, rng):
    """A picture (u, v) -> RGB of one of several kinds."""
    c0 = [rng.randint(40, 220) for _ in range(3)]
    c1 = [rng.randint(40, 220) for _ in range(3)]
    cx, cy, rad = rng.uniform(0.25, 0.75), rng.uniform(0.25, 0.75), rng.uniform(0.1, 0.2)

    def blend(u, v):
        s = 1.0 - 0.3 * v
        return [(a + (b - a) * u) * s for a, b in zip(c0, c1)]

    def disc(u, v, col):
        if (u - cx) ** 2 + (v - cy) ** 2 <= rad * rad:
            return [235, 215, 70]
        return col

    if kind == "blend":
        return lambda u, v: disc(u, v, blend(u, v))
    if kind == "dark":  # a night picture: nearly black with a light or two
        return lambda u, v: disc(u, v, [18 + 10 * u, 15, 25 + 10 * v])
    if kind == "light":  # a bright sky, snow
        return lambda u, v: [230 - 15 * v, 235 - 10 * v, 240 - 5 * u]
    if kind == "vignette":  # dark towards every edge
        def vig(u, v):
            d = max(abs(u - 0.5), abs(v - 0.5)) * 2
            k = max(0.0, 1.0 - d * d) ** 2
            return [c * k for c in disc(u, v, blend(u, v))]
        return vig
    if kind == "darkband":  # a dark foreground along one end
        return lambda u, v: [20, 20, 22] if v > 0.8 else disc(u, v, blend(u, v))
    if kind == "texture":
        f = rng.uniform(8, 20)

        def tex(u, v):
            t = 0.5 + 0.5 * math.sin(f * u * 6.28) * math.sin(f * 0.7 * v * 6.28)
            return [a * t + b * (1 - t) for a, b in zip(c0, c1)]
        return tex
    raise ValueError(kind)


KINDS = ["blend", "dark", "light", "vignette", "darkband", "texture"]


def paint_strip(rng, negative, frames, gap, contents):
    """A vertical strip of `frames` 35 mm frames `gap` inches apart."""
    holder = (3, 3, 3)
    base = (rng.randint(205, 230), rng.randint(125, 145), rng.randint(65, 85)) if negative else (6, 6, 6)
    bed = Bed(holder)
    fw, fh = 0.94, 1.42
    pitch = fh + gap
    # As many frames as the adapter's 9 inches hold with the strip's leads.
    frames = min(frames, int((8.7 + gap) / pitch))
    total = frames * pitch - gap
    top = rng.uniform(0.3, max(0.3, 9.0 - total - 0.6))
    left = rng.uniform(1.2, 2.2)
    margin = 0.22
    lead = rng.uniform(0.12, 0.25)
    bed.rect(int((left - margin) * DPI), int((top - lead) * DPI), int((left + fw + margin) * DPI),
             int(min(8.95, top + total + lead) * DPI), base)
    truth = []
    for i in range(frames):
        box = (int(left * DPI + 0.5), int((top + i * pitch) * DPI + 0.5), int(fw * DPI + 0.5), int(fh * DPI + 0.5))
        bed.picture(box, make_picture(contents[i % len(contents)], rng), negative, base)
        truth.append(box)
    return bed, truth


def paint_slides(rng, count, greys=(6, 16)):
    bed = Bed((3, 3, 3))
    spots = [(0.15, 0.4), (2.35, 0.4), (0.15, 2.8), (2.35, 2.8), (0.15, 5.2), (2.35, 5.2)]
    rng.shuffle(spots)
    truth = []
    for i in range(count):
        mx, my = spots[i]
        mx += rng.uniform(-0.1, 0.1)
        my += rng.uniform(-0.1, 0.2)
        grey = rng.randint(*greys)  # 6 ... 16: a mount lets next to no light through
        bed.rect(int(mx * DPI), int(my * DPI), int((mx + 2.0) * DPI), int((my + 2.0) * DPI), (grey, grey, grey))
        upright = rng.random() < 0.5
        w, h = (0.92, 1.38) if upright else (1.38, 0.92)
        box = (int((mx + (2 - w) / 2) * DPI), int((my + (2 - h) / 2) * DPI), int(w * DPI), int(h * DPI))
        bed.picture(box, make_picture(rng.choice(KINDS), rng), False, None)
        truth.append(box)
    return bed, truth


def corpus(seed=117, wide=False):
    rng = random.Random(seed)
    films = []
    gaps = [0.04, 0.06, 0.08, 0.10, 0.12, 0.15]
    for k in range(12):
        frames = 3 + k % 4
        gap = gaps[k % len(gaps)]
        contents = [KINDS[(k + j) % len(KINDS)] for j in range(frames)] if k % 3 else ["blend"]
        films.append(("negative", "negatives %d frames, gap %.2f, %s" % (frames, gap, "/".join(contents)),
                      lambda r=random.Random(rng.random()), f=frames, g=gap, c=contents: paint_strip(r, True, f, g, c)))
    for k in range(6):
        frames = 3 + (k * 2) % 4
        gap = gaps[(k * 5) % len(gaps)]
        contents = [KINDS[(k * 2 + j) % len(KINDS)] for j in range(frames)]
        films.append(("positive", "positives %d frames, gap %.2f, %s" % (frames, gap, "/".join(contents)),
                      lambda r=random.Random(rng.random()), f=frames, g=gap, c=contents: paint_strip(r, False, f, g, c)))
    for k in range(6):
        count = 2 + k % 3
        films.append(("slides", "%d mounted slides" % count,
                      lambda r=random.Random(rng.random()), n=count: paint_slides(r, n)))
    if wide:
        # Every gap with a few frame counts, and holders of 1 to 6 slides in
        # mounts from black to mounts that let a good deal of light through.
        for k, gap in enumerate(gaps + [0.05, 0.07]):
            frames = 3 + k % 3
            contents = [KINDS[(k + j) % len(KINDS)] for j in range(frames)]
            films.append(("positive", "positives %d frames, gap %.2f, %s" % (frames, gap, "/".join(contents)),
                          lambda r=random.Random(rng.random()), f=frames, g=gap, c=contents:
                          paint_strip(r, False, f, g, c)))
        for count in range(1, 7):
            for grey in (0, 15, 30, 45, 60):
                films.append(("slides", "%d mounted slides, mounts of grey %d" % (count, grey),
                              lambda r=random.Random(rng.random()), n=count, g=grey:
                              paint_slides(r, n, (max(0, g - 3), g + 3))))
    return films


LINE = re.compile(r"^(?:frame|slide) \d+: ([-\d.]+), ([-\d.]+) in, ([\d.]+) x ([\d.]+) in", re.M)


def iou(a, b):
    ax0, ay0, ax1, ay1 = a
    bx0, by0, bx1, by1 = b
    iw = max(0.0, min(ax1, bx1) - max(ax0, bx0))
    ih = max(0.0, min(ay1, by1) - max(ay0, by0))
    inter = iw * ih
    union = (ax1 - ax0) * (ay1 - ay0) + (bx1 - bx0) * (by1 - by0) - inter
    return inter / union if union > 0 else 0.0


def main():
    args = sys.argv[1:]
    seed, wide = 117, False
    if "--wide" in args:
        args.remove("--wide")
        wide = True
    if "--seed" in args:
        at = args.index("--seed")
        seed = int(args[at + 1])
        del args[at:at + 2]
    scan = os.path.abspath(args[0])
    work = os.path.abspath(args[1] if len(args) > 1 else "film-corpus")
    os.makedirs(work, exist_ok=True)
    resources = os.path.join(os.path.dirname(os.path.dirname(scan)),
                             "lib/varnixscan/Bundles/ZQSimScanner.bundle/Contents/Resources")
    with open(os.path.join(resources, "Simulation.plist"), "rb") as f:
        description = plistlib.load(f)
    with open(os.path.join(resources, "SimulationProfile.txt"), "rb") as f:
        profile = f.read()
    with open(os.path.join(work, "SimulationProfile.txt"), "wb") as f:
        f.write(profile)
    totals = {}
    for n, (kind, what, paint) in enumerate(corpus(seed, wide)):
        bed, truth = paint()
        bed.noise(random.Random(n), 2)
        name = "film%02d" % n
        write_bmp(os.path.join(work, name + ".bmp"), BED_W, BED_H, bed.rows)
        d = dict(description)
        d["XPANegativeImage" if kind == "negative" else "XPAPositiveImage"] = name + ".bmp"
        plist = os.path.join(work, name + ".plist")
        with open(plist, "wb") as f:
            plistlib.dump(d, f)
        env = dict(os.environ, VARNIX_ATTACHED_PIDS="0x2505", VARNIX_SIM_DESCRIPTION=plist)
        media = "negative" if kind == "negative" else "slide"
        out = subprocess.run([scan, "-q", "--device", "2505", "--media", media, "-r", "75", "-o",
                              os.path.join(work, name + ".tif")], env=env, capture_output=True, text=True)
        found = [tuple(float(g) for g in m.groups()) for m in LINE.finditer(out.stdout)]
        true_boxes = [(x / DPI, y / DPI, (x + w) / DPI, (y + h) / DPI) for x, y, w, h in truth]
        scores, errors = [], []
        for fx, fy, fw, fh in found:
            box = (fx, fy, fx + fw, fy + fh)
            best = max(true_boxes, key=lambda t: iou(box, t)) if true_boxes else None
            scores.append(iou(box, best) if best else 0.0)
            if best:
                errors.append(sum(abs(a - b) for a, b in zip(box, best)) / 4)
        t = totals.setdefault(kind, [0, 0, [], []])
        t[0] += len(found)
        t[1] += len(truth)
        t[2] += scores
        t[3] += errors
        print("%-9s %-58s found %d/%d  IoU %s%s" % (
            kind, what[:58], len(found), len(truth), " ".join("%.2f" % s for s in scores),
            "" if out.returncode == 0 else "  (exit %d: %s)" % (out.returncode, out.stderr.strip()[:80])))
    print()
    print("| film | found / painted | mean IoU | IoU >= 0.9 | IoU >= 0.95 | mean edge error (in) |")
    print("|---|---|---|---|---|---|")
    alls = [0, 0, [], []]

    def row(name, f, p, s, e):
        mean = sum(s) / len(s) if s else 0.0
        share = lambda bar: 100.0 * sum(1 for v in s if v >= bar) / len(s) if s else 0.0
        print("| %s | %d / %d | %.3f | %.0f %% | %.0f %% | %.3f |" % (name, f, p, mean, share(0.9), share(0.95),
                                                                    sum(e) / len(e) if e else 0.0))

    for kind in ("negative", "positive", "slides"):
        t = totals.get(kind, [0, 0, [], []])
        for k in range(4):
            alls[k] += t[k]
        row(kind, *t)
    row("all", *alls)


if __name__ == "__main__":
    main()
