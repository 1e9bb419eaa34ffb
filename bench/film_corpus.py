#!/usr/bin/python3
"""A varied film corpus scanned through the simulated scanner, and its scorer.

Film is drawn here as it lies in the simulated adapter (4.5 x 9 inches), as
a 24-bit BMP at 300 or 600 dpi, and served through a copy of the simulated
scanner's description (XPANegativeImage / XPAPositiveImage); varnix-scan
finds the frames, saves each, and every found frame is scored against the
frame painted under it.

Kinds of film:
  neg-holder   colour negative strips in the film holder's strip slots, whose
               windows are wider than the film: both rebates with their
               sprocket holes show, with the lamp beside the film
  neg-lid      a colour negative strip lying on the glass, lamp all round
  neg-covered  a strip in a holder that hides the rebates (no holes show)
  pos-holder, pos-lid, pos-covered
               the same with slide (positive) film
  slides-black 1 or 3 slides in black mounts in scattered slots of a slide
               holder (the empty slots open to the lamp)
  slides-white the same with white plastic mounts, which pass some light
Strips have 3 to 6 frames of 36 x 24 mm, gaps of 1 to 3.5 mm, lie along
either axis (on the glass) and up to 1.5 degrees askew; negatives have masks
from light to dense (base densities red 0.1-0.3, green 0.4-0.7, blue
0.7-1.1) that vary along the strip, thin, normal and dense exposures; every
film carries dust and grain; pictures are textured scenes, neutral (grey)
or coloured.

Score, per kind: frames found with an intersection over union of at least
0.9 with a painted frame (each painted frame matched once), the found frames'
saved size against the painted frame (each side within 3 %), and for neutral
frames the saved colour (channel means of the saved file's inner part within
8 levels of each other).

    /usr/bin/python3 bench/film_corpus.py build/release/bin/varnix-scan
    /usr/bin/python3 bench/film_corpus.py SCAN --dpi 600 --seed 7 --kinds neg-lid,pos-lid --detail
    /usr/bin/python3 bench/film_corpus.py SCAN --keep /tmp/film    # keep the beds and the saved frames

Needs python3 with numpy and PIL (Debian python3-numpy, python3-pil).
"""

import argparse
import concurrent.futures
import math
import os
import plistlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

BED_IN = (4.5, 9.0)
MM = 1.0 / 25.4
FRAME_LONG, FRAME_SHORT = 36 * MM, 24 * MM
FILM_WIDTH = 35 * MM
HOLE_PITCH = 4.75 * MM
HOLE_ALONG, HOLE_ACROSS = 2.8 * MM, 1.98 * MM
HOLE_CENTRE = 3.0 * MM  # from the film's edge
SCALE = 3.0  # the adapter's default scale
# The film holder of the simulated scanner's profile: two strip slots.
HOLDER_SLOTS = [(0.48, 0.10, 1.52, 8.80), (2.50, 0.10, 1.52, 8.80)]
KINDS = ["neg-holder", "neg-lid", "neg-covered", "pos-holder", "pos-lid", "pos-covered", "slides-black",
         "slides-white"]


# ---------------------------------------------------------------------------
# Drawing


def smooth_noise(rng, h, w, cells):
    """Value noise over h x w with about `cells` cells along the longer side, in 0..1."""
    gh = max(2, int(cells * h / max(h, w)) + 2)
    gw = max(2, int(cells * w / max(h, w)) + 2)
    grid = rng.random((gh, gw))
    ys = np.linspace(0, gh - 1.001, h)
    xs = np.linspace(0, gw - 1.001, w)
    y0, x0 = ys.astype(int), xs.astype(int)
    fy, fx = (ys - y0)[:, None], (xs - x0)[None, :]
    fy = fy * fy * (3 - 2 * fy)
    fx = fx * fx * (3 - 2 * fx)
    a, b = grid[y0][:, x0], grid[y0][:, x0 + 1]
    c, d = grid[y0 + 1][:, x0], grid[y0 + 1][:, x0 + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def fractal(rng, h, w, cells, octaves=4):
    total, amp, norm = np.zeros((h, w)), 1.0, 0.0
    for _ in range(octaves):
        total += amp * smooth_noise(rng, h, w, cells)
        norm += amp
        amp *= 0.5
        cells *= 2
    return total / norm


def picture(rng, h, w, neutral, style):
    """A scene h x w, linear light 0..1 (RGB): sky or backdrop, ground or
    shapes, texture; grey when `neutral`."""
    img = np.zeros((h, w, 3))
    if neutral:
        colours = [np.full(3, v) for v in rng.uniform(0.05, 0.9, 4)]
    else:
        colours = [rng.uniform(0.03, 0.9, 3) for _ in range(4)]
    ys = np.linspace(0, 1, h)[:, None]
    xs = np.linspace(0, 1, w)[None, :]
    if style == "landscape":
        horizon = rng.uniform(0.3, 0.7) + (fractal(rng, 1, w, 6, 3)[0] - 0.5) * 0.3
        t = np.clip(ys / 0.6, 0, 1)[..., None]
        img[:] = colours[0] * (1 - t) + colours[1] * t
        ground = ys >= horizon[None, :]
        tex = fractal(rng, h, w, 40, 5)[..., None]
        img[ground] = (colours[2] * (0.4 + 1.2 * tex))[ground]
    elif style == "night":
        img[:] = 0.01 + 0.02 * fractal(rng, h, w, 8, 3)[..., None]
        for _ in range(int(rng.integers(2, 7))):
            cy, cx, r = rng.uniform(0.1, 0.9), rng.uniform(0.1, 0.9), rng.uniform(0.01, 0.06)
            d = np.sqrt(((ys - cy) * h) ** 2 + ((xs - cx) * w) ** 2) / (r * max(h, w))
            img += (np.exp(-d * d) * 0.9)[..., None] * (np.ones(3) if neutral else rng.uniform(0.5, 1.0, 3))
    elif style == "snow":
        img[:] = colours[0] * 0.1 + 0.85 + 0.08 * (fractal(rng, h, w, 20, 4)[..., None] - 0.5)
    else:  # shapes on a textured backdrop
        tex = fractal(rng, h, w, 12, 5)[..., None]
        img[:] = colours[0] * (1 - tex) + colours[1] * tex
        for k in range(int(rng.integers(2, 6))):
            cy, cx = rng.uniform(0, 1), rng.uniform(0, 1)
            ry, rx = rng.uniform(0.08, 0.35), rng.uniform(0.08, 0.35)
            inside = ((ys - cy) / ry) ** 2 + ((xs - cx) / rx) ** 2 <= 1
            img[inside] = (colours[2 + k % 2] * (0.7 + 0.6 * fractal(rng, h, w, 60, 3)[..., None]))[inside]
    return np.clip(img, 0.0005, 1.0)


def encode(linear):
    """Linear transmittance 0..1 to the scanner's display-encoded 0..255."""
    return 255.0 * np.power(np.clip(linear, 0.0, 1.0), 1 / 2.2)


class Bed:
    """The adapter's area at `dpi`, as display-encoded floats."""

    def __init__(self, dpi, grey):
        self.dpi = dpi
        self.h, self.w = int(round(BED_IN[1] * dpi)), int(round(BED_IN[0] * dpi))
        self.px = np.empty((self.h, self.w, 3), dtype=np.float32)
        self.px[:] = grey

    def box(self, x, y, w, h):
        """Pixel slices of an upright box in inches, clipped to the bed."""
        d = self.dpi
        y0, y1 = max(0, int(round(y * d))), min(self.h, int(round((y + h) * d)))
        x0, x1 = max(0, int(round(x * d))), min(self.w, int(round((x + w) * d)))
        return slice(y0, max(y0, y1)), slice(x0, max(x0, x1))

    def fill(self, x, y, w, h, colour):
        self.px[self.box(x, y, w, h)] = colour

    def grain(self, rng, sigma):
        for y in range(0, self.h, 512):
            part = self.px[y:y + 512]
            part += rng.normal(0, sigma, part.shape).astype(np.float32)

    def save(self, path):
        img = np.clip(self.px + 0.5, 0, 255).astype(np.uint8)
        write_bmp(path, img, self.dpi)


def write_bmp(path, img, dpi):
    h, w, _ = img.shape
    pad = (4 - w * 3 % 4) % 4
    size = 54 + (w * 3 + pad) * h
    ppm = int(dpi / 0.0254 + 0.5)
    rows = np.zeros((h, w * 3 + pad), dtype=np.uint8)
    rows[:, :w * 3] = img[::-1, :, ::-1].reshape(h, w * 3)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, size - 54, ppm, ppm, 0, 0))
        f.write(rows.tobytes())


class Strip:
    """A 35 mm strip: `frames` frames along its length, centred at (cx, cy)
    inches, its length along y turned by `skew` degrees (`across` True lays
    it along x)."""

    def __init__(self, rng, negative, frames, cx, cy, skew, horizontal, holes=True):
        self.rng, self.negative, self.frames = rng, negative, frames
        self.cx, self.cy, self.skew, self.horizontal, self.holes = cx, cy, skew, horizontal, holes
        self.gap = rng.uniform(1.0, 3.5) * MM
        self.lead = rng.uniform(1.5, 6.0) * MM
        self.length = frames * FRAME_LONG + (frames - 1) * self.gap + 2 * self.lead
        self.phase = rng.uniform(0, HOLE_PITCH)
        if negative:
            self.base = np.array([rng.uniform(0.1, 0.3), rng.uniform(0.4, 0.7), rng.uniform(0.7, 1.1)])
            self.drift = rng.uniform(-0.05, 0.05, 3)  # base density change end to end
            self.exposure = rng.choice(["thin", "normal", "dense"])
        else:
            self.dmax = rng.uniform(1.6, 2.8)  # the unexposed slide film's density
        self.pictures = []

    def angle(self):
        return math.radians(self.skew + (90.0 if self.horizontal else 0.0))

    def to_bed(self, u, v):
        """Strip coordinates (u along from the strip's top end, v across
        from its middle, inches) to bed inches."""
        a = self.angle()
        du, dv = u - self.length / 2, v
        # Along the strip is +y turned by the angle, across +x turned.
        x = self.cx + dv * math.cos(a) - du * math.sin(a)
        y = self.cy + dv * math.sin(a) + du * math.cos(a)
        return x, y

    def frame_truth(self):
        """Each frame: (centre x, centre y, width, height, skew) in inches,
        the width and height of the frame as it lies upright."""
        out = []
        for k in range(self.frames):
            u = self.lead + k * (FRAME_LONG + self.gap) + FRAME_LONG / 2
            x, y = self.to_bed(u, 0.0)
            w, h = (FRAME_LONG, FRAME_SHORT) if self.horizontal else (FRAME_SHORT, FRAME_LONG)
            out.append((x, y, w, h, self.skew))
        return out

    def paint(self, bed, clip=None):
        """Paints the strip onto the bed, within the upright box `clip`
        (inches) when given."""
        rng, d = self.rng, bed.dpi
        corners = [self.to_bed(u, v) for u in (0, self.length) for v in (-FILM_WIDTH / 2, FILM_WIDTH / 2)]
        xs, ys = [c[0] for c in corners], [c[1] for c in corners]
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        if clip:
            x0, y0 = max(x0, clip[0]), max(y0, clip[1])
            x1, y1 = min(x1, clip[0] + clip[2]), min(y1, clip[1] + clip[3])
        sy, sx = bed.box(x0, y0, x1 - x0, y1 - y0)
        if sy.stop <= sy.start or sx.stop <= sx.start:
            return
        # Pictures, one per frame, in frame coordinates at a modest grid.
        n = max(64, int(FRAME_LONG * min(d, 300)))
        styles = ["landscape", "shapes", "night", "snow"]
        for k in range(self.frames):
            neutral = rng.random() < 0.5
            style = styles[rng.integers(0, 4)] if rng.random() < 0.35 else ["landscape", "shapes"][k % 2]
            self.pictures.append((neutral, picture(rng, int(n * 24 / 36), n, neutral, style)))
        a = self.angle()
        ca, sa = math.cos(a), math.sin(a)
        for r0 in range(sy.start, sy.stop, 256):
            r1 = min(sy.stop, r0 + 256)
            yy = ((np.arange(r0, r1) + 0.5) / d)[:, None]
            xx = ((np.arange(sx.start, sx.stop) + 0.5) / d)[None, :]
            dx, dy = xx - self.cx, yy - self.cy
            v = dx * ca + dy * sa
            u = -dx * sa + dy * ca + self.length / 2
            film = (np.abs(v) < FILM_WIDTH / 2) & (u >= 0) & (u < self.length)
            if not film.any():
                continue
            out = bed.px[r0:r1, sx]
            shape = u.shape
            if self.negative:
                t = np.clip(u / self.length, 0, 1)[..., None]
                density = np.broadcast_to(self.base + self.drift * (t - 0.5), shape + (3,)).copy()
            else:
                density = np.full(shape + (3,), self.dmax)
            # The frames.
            for k, (neutral, pic) in enumerate(self.pictures):
                f0 = self.lead + k * (FRAME_LONG + self.gap)
                inside = (u >= f0) & (u < f0 + FRAME_LONG) & (np.abs(v) < FRAME_SHORT / 2)
                if not inside.any():
                    continue
                ph, pw = pic.shape[:2]
                # The picture's long side runs along the strip.
                iu = np.clip(((u - f0) / FRAME_LONG * pw).astype(int), 0, pw - 1)
                iv = np.clip(((v + FRAME_SHORT / 2) / FRAME_SHORT * ph).astype(int), 0, ph - 1)
                scene = pic[iv[inside], iu[inside]]
                if self.negative:
                    # Density above the base grows with the log of the
                    # exposure from the film's toe (a scene shadow of 0.02
                    # at normal exposure) up; thin negatives lose their
                    # shadows in the toe, dense ones sit higher.
                    k_exp = {"thin": 0.3, "normal": 1.0, "dense": 4.0}[self.exposure]
                    gamma = np.array([0.62, 0.6, 0.58])
                    dn = gamma * np.maximum(0.0, np.log10(scene * k_exp / 0.02)) + 0.04
                    density[inside] = density[inside] + dn
                else:
                    density[inside] = -np.log10(np.clip(scene, 10 ** -self.dmax, 1.0))
            colour = encode(np.power(10.0, -density))
            # Sprocket holes: the lamp shows through.
            if self.holes:
                edge = FILM_WIDTH / 2 - HOLE_CENTRE
                nearest = np.round((u - self.phase) / HOLE_PITCH) * HOLE_PITCH + self.phase
                along = np.abs(u - nearest)
                r = 0.5 * MM
                ea = np.maximum(along - (HOLE_ALONG / 2 - r), 0)
                ec = np.maximum(np.abs(np.abs(v) - edge) - (HOLE_ACROSS / 2 - r), 0)
                hole = (ea * ea + ec * ec <= r * r)
                colour[hole] = 253.0
            out[film] = colour[film]

    def dust(self, bed):
        """A few specks and a hair or two on the film: they block the lamp."""
        rng, d = self.rng, bed.dpi
        for _ in range(int(rng.integers(4, 14))):
            x, y = self.to_bed(rng.uniform(0, self.length), rng.uniform(-FILM_WIDTH / 2, FILM_WIDTH / 2))
            r = rng.uniform(0.002, 0.008)
            sy, sx = bed.box(x - r, y - r, 2 * r, 2 * r)
            bed.px[sy, sx] = bed.px[sy, sx] * rng.uniform(0.05, 0.4)
        for _ in range(int(rng.integers(0, 3))):
            x, y = self.to_bed(rng.uniform(0, self.length), rng.uniform(-FILM_WIDTH / 2, FILM_WIDTH / 2))
            a, n = rng.uniform(0, math.pi), int(rng.uniform(0.1, 0.4) * d)
            for s in range(n):
                px, py = int((x + s / d * math.cos(a)) * d), int((y + s / d * math.sin(a)) * d)
                a += rng.normal(0, 0.02)
                if 0 <= py < bed.h and 0 <= px < bed.w:
                    bed.px[py, px] *= 0.3


def slide_holder(rng, dpi, count, white):
    """`count` slides in scattered slots of a six-slot holder; the empty
    slots' openings show the lamp."""
    bed = Bed(dpi, rng.uniform(2, 8))
    slots = [(0.15, 0.4), (2.35, 0.4), (0.15, 3.3), (2.35, 3.3), (0.15, 6.2), (2.35, 6.2)]
    used = rng.choice(6, size=count, replace=False)
    truth = []
    for k, (mx, my) in enumerate(slots):
        if k not in used:
            # An opening a little larger than a mount's window.
            bed.fill(mx + 0.22, my + 0.45, 1.56, 1.1, 250.0)
            continue
        mx, my = mx + rng.uniform(-0.05, 0.05), my + rng.uniform(-0.05, 0.05)
        # The holder's opening under the mount, then the mount over it.
        if white:
            grey = rng.uniform(135, 175)
            sy, sx = bed.box(mx + 0.1, my + 0.1, 1.8, 1.8)
            part = bed.px[sy, sx]
            tex = smooth_noise(rng, part.shape[0], part.shape[1], 30)[..., None]
            part[:] = grey + (tex - 0.5) * 12 + np.array([2.0, 0.0, -3.0])
        else:
            bed.fill(mx, my, 2.0, 2.0, rng.uniform(5, 22))
        upright = rng.random() < 0.5
        w, h = (0.92, 1.36) if upright else (1.36, 0.92)
        x, y = mx + (2 - w) / 2, my + (2 - h) / 2
        neutral = rng.random() < 0.5
        sy, sx = bed.box(x, y, w, h)
        ph, pw = sy.stop - sy.start, sx.stop - sx.start
        style = ["landscape", "shapes", "night", "snow"][rng.integers(0, 4)] if rng.random() < 0.3 else "shapes"
        scene = picture(rng, ph, pw, neutral, style)
        bed.px[sy, sx] = encode(scene)
        truth.append(((sx.start + sx.stop) / 2 / dpi, (sy.start + sy.stop) / 2 / dpi, pw / dpi, ph / dpi, 0.0,
                      neutral))
    bed.grain(rng, 1.5)
    return bed, truth


def strip_bed(rng, dpi, kind):
    negative = kind.startswith("neg")
    place = kind.split("-")[1]
    strips = []
    if place == "holder":
        bed = Bed(dpi, rng.uniform(2, 7))
        used = [0, 1] if rng.random() < 0.4 else [int(rng.integers(0, 2))]
        for s in used:
            sx, sy, sw, sh = HOLDER_SLOTS[s]
            bed.fill(sx, sy, sw, sh, 252.0)  # the lamp through the window
            frames = int(rng.integers(3, 7))
            skew = rng.uniform(-1.0, 1.0) if rng.random() < 0.6 else 0.0
            strip = Strip(rng, negative, frames, 0, 0, skew, False)
            while strip.length * math.cos(math.radians(skew)) > sh - 0.05 and strip.frames > 3:
                strip = Strip(rng, negative, strip.frames - 1, 0, 0, skew, False)
            # Within the slot, the strip's sideways drift kept in the window.
            room = max(0.0, (sw - FILM_WIDTH) / 2 - abs(math.sin(math.radians(skew))) * strip.length / 2)
            strip.cx = sx + sw / 2 + rng.uniform(-room, room) * 0.8
            strip.cy = sy + sh / 2 + rng.uniform(-1, 1) * max(0.0, (sh - strip.length) / 2 - 0.02)
            strip.paint(bed, clip=(sx, sy, sw, sh))
            strips.append((strip, (sx, sy, sw, sh)))
    elif place == "lid":
        bed = Bed(dpi, 253.0)
        horizontal = rng.random() < 0.25
        skew = rng.uniform(-1.5, 1.5) if rng.random() < 0.7 else 0.0
        if horizontal:
            strip = Strip(rng, negative, 3, 0, 0, max(-0.5, min(0.5, skew)), True)
            strip.cx = BED_IN[0] / 2 + rng.uniform(-0.02, 0.02)
            strip.cy = rng.uniform(1.0, BED_IN[1] - 1.0)
        else:
            strip = Strip(rng, negative, int(rng.integers(3, 7)), 0, 0, skew, False)
            while strip.length + 0.1 > BED_IN[1]:
                strip = Strip(rng, negative, strip.frames - 1, 0, 0, skew, False)
            half = strip.length / 2 * abs(math.cos(math.radians(skew))) + 0.05
            strip.cy = rng.uniform(half, BED_IN[1] - half) if BED_IN[1] > 2 * half else BED_IN[1] / 2
            strip.cx = rng.uniform(1.0, BED_IN[0] - 1.0)
        strip.paint(bed)
        strips.append((strip, None))
    else:  # covered: the holder hides the rebates and the lamp
        bed = Bed(dpi, rng.uniform(2, 6))
        frames = int(rng.integers(3, 7))
        strip = Strip(rng, negative, frames, 0, 0, 0.0, False, holes=False)
        while strip.length + 0.4 > BED_IN[1]:
            strip = Strip(rng, negative, strip.frames - 1, 0, 0, 0.0, False, holes=False)
        strip.cx = rng.uniform(1.2, BED_IN[0] - 1.2)
        strip.cy = rng.uniform(strip.length / 2 + 0.1, BED_IN[1] - strip.length / 2 - 0.1)
        margin = rng.uniform(0.06, 0.2)
        window = (strip.cx - FRAME_SHORT / 2 - margin, strip.cy - strip.length / 2 - 0.3, FRAME_SHORT + 2 * margin,
                  strip.length + 0.6)
        strip.paint(bed, clip=window)
        strips.append((strip, window))
    truth = []
    for strip, clip in strips:
        strip.dust(bed)
        for (x, y, w, h, skew), (neutral, _) in zip(strip.frame_truth(), strip.pictures):
            truth.append((x, y, w, h, skew, neutral))
    bed.grain(rng, 1.5)
    return bed, truth


def paint(kind, seed, dpi):
    rng = np.random.default_rng(seed)
    if kind.startswith("slides"):
        return slide_holder(rng, dpi, 1 if rng.random() < 0.5 else 3, kind == "slides-white")
    return strip_bed(rng, dpi, kind)


# ---------------------------------------------------------------------------
# Scoring


def corners(cx, cy, w, h, skew):
    """The four corners of a w x h box centred at (cx, cy) turned by `skew`
    degrees, as the scan tool turns a found region."""
    a = math.radians(skew)
    c, s = math.cos(a), math.sin(a)
    return [(cx + ox * c - oy * s, cy + ox * s + oy * c) for ox, oy in
            ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2))]


def area(poly):
    return abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]))) / 2


def clip_polygon(subject, clip):
    """Sutherland-Hodgman: the part of convex `subject` inside convex `clip`."""
    def inside(p, a, b):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) >= 0

    def cross(p, q, a, b):
        dx, dy = q[0] - p[0], q[1] - p[1]
        ex, ey = b[0] - a[0], b[1] - a[1]
        den = dx * ey - dy * ex
        if den == 0:
            return q
        t = ((a[0] - p[0]) * ey - (a[1] - p[1]) * ex) / den
        return (p[0] + t * dx, p[1] + t * dy)

    # Both polygons clockwise on screen (y down) are counter-clockwise in
    # the usual sense; make the clip's orientation agree with `inside`.
    if sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(clip, clip[1:] + clip[:1])) < 0:
        clip = clip[::-1]
    out = subject
    for a, b in zip(clip, clip[1:] + clip[:1]):
        if not out:
            break
        src, out = out, []
        for p, q in zip(src, src[1:] + src[:1]):
            if inside(q, a, b):
                if not inside(p, a, b):
                    out.append(cross(p, q, a, b))
                out.append(q)
            elif inside(p, a, b):
                out.append(cross(p, q, a, b))
    return out


def iou(p, q):
    inter = clip_polygon(p, q)
    i = area(inter) if len(inter) >= 3 else 0.0
    u = area(p) + area(q) - i
    return i / u if u > 0 else 0.0


LINE = re.compile(r"^(?:frame|slide|photo) \d+: ([-\d.]+), ([-\d.]+) in, ([\d.]+) x ([\d.]+) in, skew ([-\d.]+) "
                  r"degrees.*?(?:-> (\S+) \((\d+) x (\d+) pixels\))?$", re.M)


def run_one(job):
    kind, seed, dpi, scan, work, resources, resolution = job
    name = "%s-%d-%d" % (kind, dpi, seed)
    bed, truth = paint(kind, seed, dpi)
    bmp = os.path.join(work, name + ".bmp")
    bed.save(bmp)
    with open(os.path.join(resources, "Simulation.plist"), "rb") as f:
        description = plistlib.load(f)
    description["XPANegativeImage" if kind.startswith("neg") else "XPAPositiveImage"] = name + ".bmp"
    description["SPF"] = {"File": os.path.join(resources, "SimulationProfile.txt")}
    plist = os.path.join(work, name + ".plist")
    with open(plist, "wb") as f:
        plistlib.dump(description, f)
    env = dict(os.environ, VARNIX_ATTACHED_PIDS="0x2505", VARNIX_SIM_DESCRIPTION=plist)
    env["VARNIX_TMPDIR"] = tempfile.mkdtemp(prefix=name + "-tmp-", dir=work)
    media = "negative" if kind.startswith("neg") else "slide"
    out = subprocess.run([scan, "-q", "--device", "2505", "--media", media, "-r", str(resolution), "-o",
                          os.path.join(work, name + ".tif")], env=env, capture_output=True, text=True)
    shutil.rmtree(env["VARNIX_TMPDIR"], ignore_errors=True)
    found = []
    for m in LINE.finditer(out.stdout):
        left, top, w, h, skew = (float(g) for g in m.groups()[:5])
        found.append({"poly": corners(left + w / 2, top + h / 2, w, h, skew), "size": (w, h),
                      "file": m.group(6), "pixels": (int(m.group(7)), int(m.group(8))) if m.group(7) else None})
    painted = [{"poly": corners(x, y, w, h, s), "size": (w, h), "neutral": n} for x, y, w, h, s, n in truth]
    # Each painted frame takes the found frame of best overlap, once.
    pairs = sorted(((iou(f["poly"], t["poly"]), i, j) for i, f in enumerate(found) for j, t in enumerate(painted)),
                   reverse=True)
    taken_f, taken_t, matches = set(), set(), []
    for score, i, j in pairs:
        if score <= 0 or i in taken_f or j in taken_t:
            continue
        taken_f.add(i)
        taken_t.add(j)
        matches.append((score, found[i], painted[j]))
    result = {"kind": kind, "name": name, "painted": len(painted), "found": len(found), "good": 0, "sized": 0,
              "sized_of": 0, "neutral": 0, "neutral_ok": 0, "ious": [], "exit": out.returncode,
              "stderr": out.stderr.strip()}
    for score, f, t in matches:
        result["ious"].append(score)
        if score < 0.9:
            continue
        result["good"] += 1
        if f["pixels"]:
            result["sized_of"] += 1
            tw, th = t["size"]
            ok = all(abs(p / (s * resolution * SCALE) - 1) <= 0.03 for p, s in zip(f["pixels"], (tw, th)))
            result["sized"] += ok
        if t["neutral"] and f["file"]:
            path = os.path.join(work, f["file"])
            try:
                with Image.open(path) as im:
                    a = np.asarray(im.convert("RGB"), dtype=np.float64)
                h, w = a.shape[:2]
                inner = a[h // 10:h - h // 10, w // 10:w - w // 10].reshape(-1, 3).mean(axis=0)
                result["neutral"] += 1
                result["neutral_ok"] += (inner.max() - inner.min()) <= 8
            except OSError:
                pass
    for f in found:
        if f["file"] and not work_kept(work):
            try:
                os.remove(os.path.join(work, f["file"]))
            except OSError:
                pass
    if not work_kept(work):
        for ext in (".bmp", ".plist"):
            os.remove(os.path.join(work, name + ext))
    return result


def work_kept(work):
    return os.path.exists(os.path.join(work, ".keep"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("scan", help="the varnix-scan program")
    ap.add_argument("--seed", type=int, default=119, help="first seed (default 119)")
    ap.add_argument("--count", type=int, default=8, help="films per kind (default 8)")
    ap.add_argument("--dpi", default="300", help="bed resolutions, comma-separated (300,600)")
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--resolution", type=int, default=75, help="scan resolution of the saved frames")
    ap.add_argument("-j", "--jobs", type=int, default=5)
    ap.add_argument("--keep", help="a folder to keep the beds and saved frames in")
    ap.add_argument("--detail", action="store_true", help="one line a film")
    args = ap.parse_args()
    scan = os.path.abspath(args.scan)
    resources = os.path.join(os.path.dirname(os.path.dirname(scan)),
                             "lib/varnixscan/Bundles/ZQSimScanner.bundle/Contents/Resources")
    if args.keep:
        work = os.path.abspath(args.keep)
        os.makedirs(work, exist_ok=True)
        open(os.path.join(work, ".keep"), "w").close()
    else:
        work = tempfile.mkdtemp(prefix="film-corpus-")
    kinds = [k for k in args.kinds.split(",") if k]
    for k in kinds:
        if k not in KINDS:
            sys.exit("unknown kind %s (kinds: %s)" % (k, ", ".join(KINDS)))
    dpis = [int(d) for d in args.dpi.split(",")]
    jobs = [(k, args.seed + n, d, scan, work, resources, args.resolution) for d in dpis for k in kinds
            for n in range(args.count)]
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(run_one, jobs))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    if args.detail:
        for r in results:
            print("%-24s found %d/%d  IoU %s%s" % (r["name"], r["found"], r["painted"],
                                                   " ".join("%.2f" % s for s in r["ious"]),
                                                   "" if r["exit"] == 0 else "  (exit %d: %s)" % (
                                                       r["exit"], r["stderr"][:80])))
        print()
    print("| film | dpi | frames | found (IoU >= 0.9) | extra found | saved size within 3 % | neutral kept neutral |")
    print("|---|---|---|---|---|---|---|")
    for d in dpis:
        for k in kinds + ["all"]:
            rs = [r for r, j in zip(results, jobs) if j[2] == d and (k == "all" or j[0] == k)]
            painted = sum(r["painted"] for r in rs)
            good = sum(r["good"] for r in rs)
            extra = sum(max(0, r["found"] - r["good"]) for r in rs)
            sized, sized_of = sum(r["sized"] for r in rs), sum(r["sized_of"] for r in rs)
            neutral, neutral_ok = sum(r["neutral"] for r in rs), sum(r["neutral_ok"] for r in rs)
            share = lambda a, b: "%d/%d (%.2f)" % (a, b, a / b if b else 0.0)
            print("| %s | %d | %d | %s | %d | %s | %s |" % (k, d, painted, share(good, painted), extra,
                                                           share(sized, sized_of), share(neutral_ok, neutral)))


if __name__ == "__main__":
    main()
