#!/usr/bin/python3
"""A seeded corpus of flatbed beds for the photo finder, and its scorer.

Every bed is drawn here, procedurally, as a scanner would serve it: a lid of
white or grey with a little grain, shading and a dark strip along some bed
edges, and prints laid on it (photograph-like content with edges, fine detail,
dark and bright areas; smooth pale prints; grey prints; prints with a white
border; prints pushed into a corner; crowded blocks of prints a fraction of an
inch apart), each turned by up to 5 degrees, at 75 or 150 dpi. Later kinds
add light and soft prints on grey lids of 150-185, the lid left open (a black
surround), a lid shaded by up to 25 levels from one side, glossy prints with
glare bands and spots, and prints of every size from a wallet to 8 x 10 and
squares, alone and mixed; each kind draws from its own seed, so adding one
never changes the beds of another. Each bed knows the true corners of its
prints.

The beds are run through `varnix-scan --regions` (the main job: the pseudo
device serves the bed, the preview is analysed, the found regions are
written as JSON), and a print counts as found when a region covers it with an
intersection over union of at least 0.9 (each region matches one print at
most). The table gives recall (prints found / prints) and precision (regions
that found a print / regions) per kind of bed. Text pages are scored apart:
a page keeps its document result when the finder answers one region, on the
page and over at least half of its text, not pieces of it.

    /usr/bin/python3 bench/finder_corpus.py --scan build/release/bin/varnix-scan
    /usr/bin/python3 bench/finder_corpus.py --seeds 101-120 --kinds pale --detail
    /usr/bin/python3 bench/finder_corpus.py --write-only --keep /tmp/beds

Needs python3 with numpy and PIL (Debian python3-numpy, python3-pil).
"""

import argparse
import concurrent.futures
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image

BED_INCHES = (8.5, 11.7)  # the pseudo device's bed is as large as the image it serves
KINDS = ("photo", "pale", "crowded", "page", "light", "open", "shaded", "glare", "sizes")
KIND_TITLES = {
    "photo": "photographs, 1-4 prints (corner, grey, white border)",
    "pale": "smooth pale prints on a near-white lid",
    "crowded": "2 x 2 block of 3.5 x 5 in prints, 0.15-0.35 in apart",
    "page": "text pages (document result kept)",
    "light": "light and soft prints on a grey lid of 150-185",
    "open": "prints with the lid open (a black surround)",
    "shaded": "prints on a lid shaded by up to 25 levels from one side",
    "glare": "glossy prints with glare bands and spots",
    "sizes": "wallet to 8 x 10 and square prints, alone and mixed",
}
# Print sizes in inches (short side, long side) and how often each is drawn.
PRINT_SIZES = [((4.0, 6.0), 5), ((3.5, 5.0), 5), ((3.937, 5.906), 2), ((5.0, 7.0), 1)]
# The sizes people print, from a wallet to 8 x 10, squares among them, for
# the beds of every size.
ALL_PRINT_SIZES = [((2.5, 3.5), 4), ((3.5, 5.0), 3), ((4.0, 6.0), 3), ((5.0, 7.0), 3), ((8.0, 10.0), 2),
                   ((3.5, 3.5), 1), ((4.0, 4.0), 1), ((5.0, 5.0), 1), ((6.0, 6.0), 1), ((8.0, 8.0), 1)]
LATER_KINDS = ("light", "open", "shaded", "glare", "sizes")
SIZE_NAMES = {(2.5, 3.5): "wallet", (5.0, 7.0): "5x7", (8.0, 10.0): "8x10"}


# ---------------------------------------------------------------------------
# Drawing


def smooth_noise(rng, h, w, cell):
    """Value noise: a coarse random grid of cells about `cell` pixels,
    bilinearly enlarged to h x w, in 0..1."""
    gh, gw = max(2, int(h / cell) + 2), max(2, int(w / cell) + 2)
    grid = rng.random((gh, gw))
    ys = np.linspace(0, gh - 1.001, h)
    xs = np.linspace(0, gw - 1.001, w)
    y0 = ys.astype(int)
    x0 = xs.astype(int)
    fy = (ys - y0)[:, None]
    fx = (xs - x0)[None, :]
    # Smoothstep between grid points hides the grid.
    fy = fy * fy * (3 - 2 * fy)
    fx = fx * fx * (3 - 2 * fx)
    a = grid[y0][:, x0]
    b = grid[y0][:, x0 + 1]
    c = grid[y0 + 1][:, x0]
    d = grid[y0 + 1][:, x0 + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def fractal_noise(rng, h, w, cell, octaves=4):
    total = np.zeros((h, w))
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        total += amp * smooth_noise(rng, h, w, max(cell, 1.5))
        norm += amp
        amp *= 0.5
        cell /= 2.0
    return total / norm


def box_blur(img, r):
    """A (2r + 1) box blur over the first two axes."""
    if r < 1:
        return img
    out = img.astype(np.float64)
    for axis in (0, 1):
        pad = [(0, 0)] * out.ndim
        pad[axis] = (r, r)
        p = np.pad(out, pad, mode="edge")
        c = np.cumsum(p, axis=axis)
        zero_shape = list(c.shape)
        zero_shape[axis] = 1
        c = np.concatenate([np.zeros(zero_shape), c], axis=axis)
        n = out.shape[axis]
        hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
        lo = np.take(c, np.arange(0, n), axis=axis)
        out = (hi - lo) / (2 * r + 1)
    return out


def random_colour(rng, light=(0.1, 0.9), sat=(0.2, 0.9)):
    """An RGB colour in 0..1 from a random hue, saturation and lightness."""
    hue = rng.random()
    s = rng.uniform(*sat)
    v = rng.uniform(*light)
    k = np.array([5.0, 3.0, 1.0])
    f = (k + hue * 6.0) % 6.0
    rgb = v - v * s * np.clip(np.minimum(f, 4.0 - f), 0.0, 1.0)
    return rgb


def paint_ellipses(rng, img, count, light, sat, soft):
    h, w, _ = img.shape
    yy, xx = np.mgrid[0:h, 0:w]
    for _ in range(count):
        cx, cy = rng.uniform(-0.1, 1.1) * w, rng.uniform(-0.1, 1.1) * h
        rx, ry = rng.uniform(0.05, 0.35) * w, rng.uniform(0.05, 0.35) * h
        a = rng.uniform(0, math.pi)
        ca, sa = math.cos(a), math.sin(a)
        u = ((xx - cx) * ca + (yy - cy) * sa) / rx
        v = (-(xx - cx) * sa + (yy - cy) * ca) / ry
        d = np.sqrt(u * u + v * v)
        edge = max(soft * min(rx, ry), 0.6)
        alpha = np.clip((1.0 - d) * min(rx, ry) / edge, 0.0, 1.0)[..., None]
        colour = random_colour(rng, light, sat)
        img[:] = img * (1 - alpha) + colour * alpha


def paint_polygons(rng, img, count, light, sat):
    h, w, _ = img.shape
    yy, xx = np.mgrid[0:h, 0:w]
    for _ in range(count):
        cx, cy = rng.uniform(0, 1) * w, rng.uniform(0, 1) * h
        r = rng.uniform(0.05, 0.3) * min(w, h)
        n = int(rng.integers(3, 7))
        angles = np.sort(rng.uniform(0, 2 * math.pi, n))
        pts = [(cx + r * rng.uniform(0.5, 1.2) * math.cos(t), cy + r * rng.uniform(0.5, 1.2) * math.sin(t))
               for t in angles]
        inside = np.ones((h, w), dtype=bool)
        for k in range(n):
            (x0, y0), (x1, y1) = pts[k], pts[(k + 1) % n]
            inside &= (x1 - x0) * (yy - y0) - (y1 - y0) * (xx - x0) >= 0
        colour = random_colour(rng, light, sat)
        img[inside] = colour


def paint_lines(rng, img, count, light):
    """Thin straight lines (branches, wires, frames): sharp edges and fine detail."""
    h, w, _ = img.shape
    yy, xx = np.mgrid[0:h, 0:w]
    for _ in range(count):
        x0, y0 = rng.uniform(0, w), rng.uniform(0, h)
        a = rng.uniform(0, math.pi)
        width = rng.uniform(0.6, 2.5)
        d = np.abs((xx - x0) * math.sin(a) - (yy - y0) * math.cos(a))
        alpha = np.clip(width / 2 + 0.5 - d, 0, 1)[..., None]
        colour = np.full(3, rng.uniform(*light))
        img[:] = img * (1 - alpha) + colour * alpha


def photo_content(rng, h, w, dpi, style):
    """Photograph-like content h x w, RGB in 0..1.

    `style` is "textured" (a scene with sky or backdrop, shapes, edges, fine
    texture, shadows and highlights) or "smooth" (pale, soft, low texture)."""
    img = np.zeros((h, w, 3))
    if style == "smooth":
        # Soft washes of colour, from mid tones to pastel: a backdrop blending
        # two colours, a few soft blobs, faint grain.
        top = rng.uniform(0.55, 0.92)
        light = (top - 0.25, top)
        base = random_colour(rng, light, (0.1, 0.5))
        other = random_colour(rng, light, (0.1, 0.5))
        t = np.linspace(0, 1, h)[:, None, None] if rng.random() < 0.5 else np.linspace(0, 1, w)[None, :, None]
        img[:] = base * (1 - t) + other * t
        paint_ellipses(rng, img, int(rng.integers(2, 6)), (light[0] - 0.1, light[1]), (0.1, 0.55), soft=0.8)
        img += (fractal_noise(rng, h, w, dpi * 0.8, 3)[..., None] - 0.5) * 0.08
        return np.clip(img, 0, 1)
    scene = rng.choice(["landscape", "portrait", "indoor", "macro"])
    if scene == "landscape":
        horizon = rng.uniform(0.3, 0.65) * h
        sky_top = random_colour(rng, (0.65, 1.0), (0.05, 0.5))
        sky_low = np.clip(sky_top + rng.uniform(0.05, 0.25), 0, 1)
        ground = random_colour(rng, (0.15, 0.55), (0.2, 0.7))
        ys = np.arange(h)[:, None, None]
        t = np.clip(ys / max(horizon, 1), 0, 1)
        img[:] = sky_top * (1 - t) + sky_low * t
        wave = horizon + (fractal_noise(rng, 1, w, dpi * 0.6, 3)[0] - 0.5) * 0.25 * h
        below = np.arange(h)[:, None] >= wave[None, :]
        tex = fractal_noise(rng, h, w, dpi * 0.3, 5)[..., None]
        img[below] = (ground * (0.6 + 0.8 * tex))[below]
        paint_ellipses(rng, img, int(rng.integers(1, 5)), (0.05, 0.6), (0.2, 0.8), soft=0.2)
    elif scene == "portrait":
        back = random_colour(rng, (0.2, 0.9), (0.05, 0.5))
        img[:] = back
        img += (fractal_noise(rng, h, w, dpi * 1.0, 3)[..., None] - 0.5) * 0.3
        paint_ellipses(rng, img, 1, (0.35, 0.8), (0.2, 0.5), soft=0.05)  # the face
        paint_ellipses(rng, img, int(rng.integers(1, 4)), (0.02, 0.5), (0.1, 0.8), soft=0.1)
    elif scene == "indoor":
        img[:] = random_colour(rng, (0.3, 0.85), (0.05, 0.5))
        paint_polygons(rng, img, int(rng.integers(3, 9)), (0.05, 0.95), (0.0, 0.8))
        img += (fractal_noise(rng, h, w, dpi * 0.4, 4)[..., None] - 0.5) * 0.2
    else:
        img[:] = random_colour(rng, (0.1, 0.6), (0.3, 0.9))
        paint_ellipses(rng, img, int(rng.integers(4, 10)), (0.1, 1.0), (0.3, 1.0), soft=0.3)
    # Fine detail: foliage, hair or fabric grain over part of the picture.
    detail = fractal_noise(rng, h, w, dpi * 0.05, 3)
    mask = smooth_noise(rng, h, w, dpi * 1.2) > rng.uniform(0.3, 0.7)
    img += ((detail - 0.5) * rng.uniform(0.15, 0.5) * mask)[..., None]
    paint_lines(rng, img, int(rng.integers(0, 6)), (0.0, 1.0))
    # Shadows and highlights.
    if rng.random() < 0.6:
        shade = smooth_noise(rng, h, w, dpi * 1.5)
        img *= (0.55 + 0.6 * shade)[..., None]
    if rng.random() < 0.4:
        paint_ellipses(rng, img, 1, (0.93, 1.0), (0.0, 0.1), soft=0.5)  # a blown highlight
    img = box_blur(img, 1 if dpi >= 150 else 0)
    return np.clip(img, 0, 1)


def print_size(rng, size_in, dpi):
    """A print's size at the bed's resolution, in either orientation:
    (width, height) in pixels and in inches."""
    short, long_ = size_in
    w_in, h_in = (long_, short) if rng.random() < 0.5 else (short, long_)
    return (int(round(w_in * dpi)), int(round(h_in * dpi))), (w_in, h_in)


def make_print(rng, w, h, dpi, style, grey, border_in):
    """The picture of one print, w x h pixels with its border: RGB 0..255."""
    b = int(round(border_in * dpi))
    inner = photo_content(rng, h - 2 * b, w - 2 * b, dpi, style)
    if grey:
        lum = inner @ np.array([0.299, 0.587, 0.114])
        tint = np.array([1.0, 1.0, 1.0]) if rng.random() < 0.7 else np.array([1.04, 1.0, 0.9])
        inner = np.clip(lum[..., None] * tint, 0, 1)
    pic = np.empty((h, w, 3))
    pic[:] = rng.uniform(0.94, 0.99)  # the border's paper
    pic[b:h - b, b:w - b] = inner
    return pic * 255.0


def place_print(bed, pic, cx, cy, degrees, edge_shadow):
    """Lays `pic` on the bed centred at (cx, cy) pixels, turned by `degrees`
    (clockwise on screen), with anti-aliased edges and a faint shadow line
    along its edges. Returns the four corners (pixels, clockwise from top left
    before the turn)."""
    H, W, _ = bed.shape
    h, w, _ = pic.shape
    a = math.radians(degrees)
    ca, sa = math.cos(a), math.sin(a)
    reach = math.hypot(w, h) / 2 + 3
    x0, x1 = max(0, int(cx - reach)), min(W, int(cx + reach) + 1)
    y0, y1 = max(0, int(cy - reach)), min(H, int(cy + reach) + 1)
    yy, xx = np.mgrid[y0:y1, x0:x1]
    dx, dy = xx + 0.5 - cx, yy + 0.5 - cy
    # Into the print's frame: u along its width, v along its height.
    u = dx * ca + dy * sa + w / 2.0
    v = -dx * sa + dy * ca + h / 2.0
    inside_u = np.minimum(u, w - u)
    inside_v = np.minimum(v, h - v)
    dist = np.minimum(inside_u, inside_v)  # > 0 inside
    cover = np.clip(dist + 0.5, 0, 1)[..., None]
    # Bilinear sample of the picture.
    us = np.clip(u - 0.5, 0, w - 1.001)
    vs = np.clip(v - 0.5, 0, h - 1.001)
    iu, iv = us.astype(int), vs.astype(int)
    fu, fv = (us - iu)[..., None], (vs - iv)[..., None]
    sample = (pic[iv, iu] * (1 - fu) + pic[iv, iu + 1] * fu) * (1 - fv) + \
             (pic[iv + 1, iu] * (1 - fu) + pic[iv + 1, iu + 1] * fu) * fv
    region = bed[y0:y1, x0:x1]
    if edge_shadow > 0:
        # The print's edge throws a thin shadow just outside it.
        ring = np.clip(1.0 - np.abs(dist + 0.8) / 1.2, 0, 1)[..., None] * (dist < 0)[..., None]
        region[:] = region * (1 - ring * edge_shadow)
    region[:] = region * (1 - cover) + sample * cover
    corners = []
    for pu, pv in ((0, 0), (w, 0), (w, h), (0, h)):
        du, dv = pu - w / 2.0, pv - h / 2.0
        corners.append((cx + du * ca - dv * sa, cy + du * sa + dv * ca))
    return corners


def make_lid(rng, W, H, dpi, grey_lid, near_white=False):
    if near_white:
        level = rng.uniform(240, 250)
    elif grey_lid:
        level = rng.uniform(192, 222)
    else:
        level = rng.uniform(228, 248)
    bed = np.empty((H, W, 3))
    tint = rng.uniform(-2.5, 2.5, 3)
    bed[:] = level + tint
    # Uneven light across the bed, and the lid's own grain.
    shade = (smooth_noise(rng, H, W, dpi * 4.0) - 0.5) * rng.uniform(2, 8)
    bed += shade[..., None]
    grain = (fractal_noise(rng, H, W, dpi * 0.08, 2) - 0.5) * rng.uniform(0, 8)
    bed += grain[..., None]
    return bed


def dark_strips(rng, bed, dpi):
    """The bed's frame showing as dark strips along some of its edges."""
    H, W, _ = bed.shape
    if rng.random() < 0.5:
        return
    for edge in ("top", "left", "right", "bottom"):
        if rng.random() < 0.45:
            continue
        width = rng.uniform(0.03, 0.15) * dpi
        level = rng.uniform(25, 95)
        n = int(math.ceil(width)) + 2
        ramp = np.clip(width + 0.5 - np.arange(n), 0, 1)  # 1 inside the strip
        if edge in ("top", "bottom"):
            r = ramp[:, None, None]
            sl = bed[:n] if edge == "top" else bed[H - n:][::-1]
        else:
            r = ramp[None, :, None]
            sl = bed[:, :n] if edge == "left" else bed[:, W - n:][:, ::-1]
        sl[:] = sl * (1 - r) + level * r


def polygon_area(p):
    s = 0.0
    for i in range(len(p)):
        x0, y0 = p[i]
        x1, y1 = p[(i + 1) % len(p)]
        s += x0 * y1 - x1 * y0
    return abs(s) / 2.0


def clip_polygon(subject, clip):
    """Sutherland-Hodgman: `subject` clipped by the convex polygon `clip`."""
    def orient(p):
        s = 0.0
        for i in range(len(p)):
            x0, y0 = p[i]
            x1, y1 = p[(i + 1) % len(p)]
            s += x0 * y1 - x1 * y0
        return p if s > 0 else list(reversed(p))
    out = orient(list(subject))
    clip = orient(list(clip))
    for i in range(len(clip)):
        if not out:
            break
        ax, ay = clip[i]
        bx, by = clip[(i + 1) % len(clip)]
        def side(p):
            return (bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax)
        src, out = out, []
        for j in range(len(src)):
            p, q = src[j], src[(j + 1) % len(src)]
            sp, sq = side(p), side(q)
            if sp >= 0:
                out.append(p)
            if (sp >= 0) != (sq >= 0):
                t = sp / (sp - sq)
                out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
    return out


def iou(a, b):
    inter = clip_polygon(a, b)
    ai = polygon_area(inter) if len(inter) >= 3 else 0.0
    union = polygon_area(a) + polygon_area(b) - ai
    return ai / union if union > 0 else 0.0


def grown(corners, margin):
    """A rectangle's corners moved out by `margin` along its sides."""
    cx = sum(p[0] for p in corners) / 4.0
    cy = sum(p[1] for p in corners) / 4.0
    (x0, y0), (x1, y1), _, (x3, y3) = corners
    ux, uy = x1 - x0, y1 - y0
    vx, vy = x3 - x0, y3 - y0
    lu, lv = math.hypot(ux, uy), math.hypot(vx, vy)
    hu, hv = lu / 2 + margin, lv / 2 + margin
    ux, uy, vx, vy = ux / lu, uy / lu, vx / lv, vy / lv
    return [(cx - hu * ux - hv * vx, cy - hu * uy - hv * vy), (cx + hu * ux - hv * vx, cy + hu * uy - hv * vy),
            (cx + hu * ux + hv * vx, cy + hu * uy + hv * vy), (cx - hu * ux + hv * vx, cy - hu * uy + hv * vy)]


def separated(corners, placed, gap):
    """Whether a print keeps `gap` (pixels) from every print already placed."""
    mine = grown(corners, gap / 2.0)
    return all(len(clip_polygon(mine, grown(p, gap / 2.0))) < 3 for p in placed)


def within_bed(corners, W, H, margin):
    return all(margin <= x <= W - margin and margin <= y <= H - margin for x, y in corners)


def pick_size(rng, sizes=PRINT_SIZES):
    total = sum(n for _, n in sizes)
    k = rng.integers(0, total)
    for size, n in sizes:
        if k < n:
            return size
        k -= n
    return sizes[0][0]


# ---------------------------------------------------------------------------
# The kinds of bed the finder met later: light prints on grey lids, the lid
# open, a shaded lid, glare on glossy prints, prints of every size. Each is
# drawn by its own generator, so the earlier kinds draw as they always did.


def to_analysis(raw):
    """The gray the analysis sees (its 2.2 gamma) of a raw scanner value."""
    return 255.0 * (np.clip(raw, 0, 255) / 255.0) ** (1 / 2.2)


def from_analysis(gray):
    return 255.0 * (np.clip(gray, 0, 255) / 255.0) ** 2.2


def plain_lid(rng, W, H, dpi, level):
    """A lid of raw gray `level` with a faint tint, uneven light and grain."""
    bed = np.empty((H, W, 3))
    bed[:] = level + rng.uniform(-2.0, 2.0, 3)
    shade = (smooth_noise(rng, H, W, dpi * 4.0) - 0.5) * rng.uniform(2, 6)
    bed += shade[..., None]
    grain = (fractal_noise(rng, H, W, dpi * 0.08, 2) - 0.5) * rng.uniform(0, 6)
    bed += grain[..., None]
    return bed


def open_lid(rng, W, H, dpi):
    """No lid: the room beyond the glass is nearly black, a little light
    falling in from one side."""
    bed = np.empty((H, W, 3))
    bed[:] = rng.uniform(2, 28)
    side = rng.integers(0, 4)
    t = np.linspace(0, 1, W)[None, :] if side < 2 else np.linspace(0, 1, H)[:, None]
    if side % 2:
        t = 1 - t
    bed += (t * rng.uniform(0, 14))[..., None] * np.ones((H, W, 1))
    bed += ((smooth_noise(rng, H, W, dpi * 2.0) - 0.5) * rng.uniform(0, 6))[..., None]
    return bed


def shade_from_side(rng, H, W, levels):
    """How many analysis levels darker each pixel is when the lid falls off
    towards one side: `levels` at that side, nothing past a fraction of the
    bed."""
    side = rng.integers(0, 4)
    reach = rng.uniform(0.3, 1.0)
    n = W if side < 2 else H
    t = np.clip(1.0 - np.arange(n) / (reach * n), 0.0, 1.0)
    if rng.random() < 0.5:
        t = t * t * (3 - 2 * t)  # a soft shadow
    if side % 2:
        t = t[::-1]
    d = levels * (t[None, :] if side < 2 else t[:, None])
    return np.broadcast_to(d, (H, W)), ("left", "right", "top", "bottom")[side]


def darken(img, levels):
    """`img` (raw, H x W x 3) made `levels` (H x W) analysis grays darker."""
    return from_analysis(to_analysis(img) - levels[..., None])


def glare(rng, pic, dpi, band, spots):
    """A glossy print's glare on its picture (raw 0..255, h x w x 3): a
    saturated band across it parallel to one of its edges, and spots. Returns
    a note of what was drawn."""
    h, w, _ = pic.shape
    notes = []
    alpha = np.zeros((h, w))
    if band:
        across_width = rng.random() < 0.5  # the band runs from left to right
        n = h if across_width else w
        width = rng.uniform(0.08, 0.5) * dpi
        at = rng.uniform(0.15, 0.85) * n
        soft = rng.uniform(0.02, 0.08) * dpi
        d = np.abs(np.arange(n) + 0.5 - at) - width / 2
        a = np.clip(1.0 - d / max(soft, 0.5), 0.0, 1.0)
        alpha = np.maximum(alpha, a[:, None] if across_width else a[None, :])
        notes.append("band %.2f in at %.0f%%" % (width / dpi, 100 * at / n))
    yy, xx = np.mgrid[0:h, 0:w]
    for _ in range(spots):
        cx, cy = rng.uniform(0.1, 0.9) * w, rng.uniform(0.1, 0.9) * h
        r = rng.uniform(0.1, 0.5) * dpi
        d = np.hypot((xx - cx) / r, (yy - cy) / (r * rng.uniform(0.5, 1.5)))
        alpha = np.maximum(alpha, np.clip((1.2 - d) / 0.4, 0, 1))
    if spots:
        notes.append("%d spots" % spots)
    level = rng.uniform(250, 255)
    pic[:] = pic * (1 - alpha[..., None]) + level * alpha[..., None]
    return notes


def light_print(rng, w, h, dpi, lid_raw):
    """A print lighter than a grey lid: a high-key picture whose darkest
    parts come near the lid's gray and whose most lies above it. (A print
    as pale and smooth as a blank card is one: the finder drops it.)"""
    pic = photo_content(rng, h, w, dpi, "textured")
    lo = min(lid_raw / 255.0 + rng.uniform(-0.08, 0.12), 0.9)
    return (lo + (1 - lo) * pic) * 255.0


def lay_prints(rng, bed, dpi, truth, prints, gap_in=0.3, max_turn=5.0, turn_share=0.7):
    """Lays each print of `prints` on the bed where it keeps `gap_in` from the
    others: a list of (size in inches, maker(w, h) -> (picture, attributes,
    note)). A print that fits nowhere is left out."""
    H, W, _ = bed.shape
    placed = []
    for size, maker in prints:
        for _ in range(60):
            (w, h), (w_in, h_in) = print_size(rng, size, dpi)
            deg = rng.uniform(-max_turn, max_turn) if rng.random() < turn_share else 0.0
            ca, sa = abs(math.cos(math.radians(deg))), abs(math.sin(math.radians(deg)))
            ext_w, ext_h = w * ca + h * sa, w * sa + h * ca
            if ext_w > W - 0.2 * dpi or ext_h > H - 0.2 * dpi:
                continue
            cx = rng.uniform(ext_w / 2 + 0.1 * dpi, W - ext_w / 2 - 0.1 * dpi)
            cy = rng.uniform(ext_h / 2 + 0.1 * dpi, H - ext_h / 2 - 0.1 * dpi)
            corners = rect_corners(cx, cy, w, h, deg)
            if separated(corners, placed, gap_in * dpi) and within_bed(corners, W, H, 0):
                break
        else:
            continue
        pic, attributes, note = maker(w, h)
        place_print(bed, pic, cx, cy, deg, edge_shadow=rng.uniform(0, 0.3))
        placed.append(corners)
        if abs(deg) >= 0.5:
            attributes = attributes + ["turned"]
        truth["attributes"].append(attributes)
        truth["notes"].append("%.2fx%.2f%s%s" % (w_in, h_in, " " + note if note else "",
                                                 " %.1fdeg" % deg if deg else ""))
    return placed


def print_maker(rng, dpi, style=None, lid_raw=None):
    """A maker of ordinary prints: textured mostly, some smooth, some grey,
    some with a white border; light ones on a grey lid when `lid_raw`."""
    def make(w, h):
        kind = style or rng.choice(["textured", "textured", "textured", "smooth", "grey", "border"])
        if kind == "light":
            return light_print(rng, w, h, dpi, lid_raw), ["light"], "light"
        if kind == "border":
            border = rng.uniform(0.08, 0.25)
            return make_print(rng, w, h, dpi, "textured", False, border), ["border"], "border %.2f" % border
        if kind == "grey":
            return make_print(rng, w, h, dpi, "textured", True, 0.0), ["grey"], "grey"
        if kind == "smooth":
            return make_print(rng, w, h, dpi, "smooth", False, 0.0), ["soft"], "soft"
        return make_print(rng, w, h, dpi, "textured", False, 0.0), [], ""
    return make


def draw_later_kind(kind, rng, dpi, W, H, truth):
    if kind == "light":
        lid_raw = rng.uniform(150, 185)
        bed = plain_lid(rng, W, H, dpi, lid_raw)
        truth["notes"].append("lid %.0f" % lid_raw)
        count = int(rng.integers(1, 5))
        prints = []
        for _ in range(count):
            style = "light" if rng.random() < 0.6 else "smooth"
            prints.append((pick_size(rng), print_maker(rng, dpi, style, lid_raw)))
        placed = lay_prints(rng, bed, dpi, truth, prints)
        dark_strips(rng, bed, dpi)
    elif kind == "open":
        bed = open_lid(rng, W, H, dpi)
        truth["notes"].append("lid open")
        count = int(rng.integers(1, 5))
        styles = ["textured", "textured", "smooth", "grey", "border", "light"]
        prints = [(pick_size(rng), print_maker(rng, dpi, rng.choice(styles), 200.0)) for _ in range(count)]
        placed = lay_prints(rng, bed, dpi, truth, prints)
    elif kind == "shaded":
        r = rng.random()
        lid_raw = rng.uniform(228, 248) if r < 0.6 else (rng.uniform(192, 222) if r < 0.85 else rng.uniform(150, 185))
        bed = plain_lid(rng, W, H, dpi, lid_raw)
        levels, side = shade_from_side(rng, H, W, rng.uniform(8, 25))
        shadow = rng.random() < 0.5  # a lid shadow falls on the lid; lamp fall-off on everything
        truth["notes"].append("lid %.0f, %s %.0f darker from the %s" % (
            lid_raw, "shadow" if shadow else "fall-off", levels.max(), side))
        if shadow:
            bed = darken(bed, levels)
        count = int(rng.integers(1, 5))
        prints = [(pick_size(rng), print_maker(rng, dpi)) for _ in range(count)]
        placed = lay_prints(rng, bed, dpi, truth, prints)
        if not shadow:
            bed = darken(bed, levels)
        dark_strips(rng, bed, dpi)
    elif kind == "glare":
        lid_raw = rng.uniform(228, 248) if rng.random() < 0.7 else rng.uniform(192, 222)
        bed = plain_lid(rng, W, H, dpi, lid_raw)
        truth["notes"].append("lid %.0f" % lid_raw)
        count = int(rng.integers(1, 5))
        banded = int(rng.integers(0, count))  # at least one print has a band

        def glossy(k):
            plain = print_maker(rng, dpi, rng.choice(["textured", "textured", "smooth", "grey"]))

            def make(w, h):
                pic, attributes, note = plain(w, h)
                band = k == banded or rng.random() < 0.5
                spots = int(rng.integers(0, 4)) if rng.random() < 0.5 else 0
                notes = glare(rng, pic, dpi, band, spots)
                return pic, attributes + (["glare"] if band else []) + (["spots"] if spots else []), \
                    " ".join([note] + notes).strip()
            return make
        prints = [(pick_size(rng), glossy(k)) for k in range(count)]
        placed = lay_prints(rng, bed, dpi, truth, prints)
        dark_strips(rng, bed, dpi)
    else:  # sizes
        grey_lid = rng.random() < 0.4
        bed = make_lid(rng, W, H, dpi, grey_lid)
        truth["notes"].append("grey lid" if grey_lid else "white lid")
        r = rng.random()

        def named(size):
            make = print_maker(rng, dpi)

            def tagged(w, h):
                pic, attributes, note = make(w, h)
                name = SIZE_NAMES.get(size, "square" if size[0] == size[1] else "")
                return pic, attributes + ([name] if name else []), note
            return tagged
        if r < 0.4:
            size = [(2.5, 3.5), (5.0, 7.0), (8.0, 10.0), (3.5, 3.5), (4.0, 4.0), (5.0, 5.0), (6.0, 6.0),
                    (8.0, 8.0)][int(rng.integers(0, 8))]
            truth["notes"].append("alone")
            placed = lay_prints(rng, bed, dpi, truth, [(size, named(size))])
        elif r < 0.75:
            count = int(rng.integers(2, 6))
            truth["notes"].append("mixed")
            sizes = [pick_size(rng, ALL_PRINT_SIZES) for _ in range(count)]
            placed = lay_prints(rng, bed, dpi, truth, [(s, named(s)) for s in sizes])
        else:
            # A row of wallet prints laid close together, each turned a little.
            placed = []
            n = int(rng.integers(2, 5))
            gap = rng.uniform(0.15, 0.35) * dpi
            upright = rng.random() < 0.5
            pw, ph = (2.5 * dpi, 3.5 * dpi) if upright else (3.5 * dpi, 2.5 * dpi)
            cols = min(n, int((W - 0.2 * dpi + gap) // (pw + gap)))
            rows = (n + cols - 1) // cols
            bx = rng.uniform(0.1 * dpi, max(0.1 * dpi, W - cols * (pw + gap) + gap - 0.1 * dpi))
            by = rng.uniform(0.1 * dpi, max(0.1 * dpi, H - rows * (ph + gap) + gap - 0.1 * dpi))
            truth["notes"].append("wallets gap %.2f in" % (gap / dpi))
            make = named((2.5, 3.5))
            for k in range(n):
                rr, cc = divmod(k, cols)
                for _ in range(40):
                    deg = rng.uniform(-3.0, 3.0)
                    cx = bx + cc * (pw + gap) + pw / 2 + rng.uniform(-0.02, 0.02) * dpi
                    cy = by + rr * (ph + gap) + ph / 2 + rng.uniform(-0.02, 0.02) * dpi
                    corners = rect_corners(cx, cy, int(round(pw)), int(round(ph)), deg)
                    if separated(corners, placed, 0.08 * dpi) and within_bed(corners, W, H, 1):
                        break
                else:
                    continue
                pic, attributes, note = make(int(round(pw)), int(round(ph)))
                place_print(bed, pic, cx, cy, deg, edge_shadow=rng.uniform(0, 0.25))
                placed.append(corners)
                truth["attributes"].append(attributes + (["turned"] if abs(deg) >= 0.5 else []))
                truth["notes"].append("wallet %.1fdeg" % deg)
        dark_strips(rng, bed, dpi)
    bed += rng.normal(0, rng.uniform(0.8, 2.2), bed.shape)
    pixels = np.clip(bed + 0.5, 0, 255).astype(np.uint8)
    truth["prints"] = [[(x / dpi, y / dpi) for x, y in c] for c in placed]
    return pixels, truth


def draw_bed(kind, seed, dpi):
    """One bed: (pixels H x W x 3 uint8, truth). The truth holds the prints'
    corners in inches, or for a page its text box."""
    rng = np.random.default_rng([zlib.crc32(kind.encode()), seed, dpi])
    W, H = int(round(BED_INCHES[0] * dpi)), int(round(BED_INCHES[1] * dpi))
    truth = {"kind": kind, "seed": seed, "dpi": dpi, "prints": [], "attributes": [], "notes": []}
    if kind in LATER_KINDS:
        return draw_later_kind(kind, rng, dpi, W, H, truth)
    grey_lid = kind != "pale" and rng.random() < 0.4
    bed = make_lid(rng, W, H, dpi, grey_lid, near_white=kind == "pale")
    truth["notes"].append("grey lid" if grey_lid else "white lid")
    placed = []
    if kind == "page":
        draw_page(rng, bed, dpi, truth)
    elif kind == "crowded":
        gap = rng.uniform(0.15, 0.35) * dpi
        pw, ph = (3.5 * dpi, 5.0 * dpi) if rng.random() < 0.6 else (5.0 * dpi, 3.5 * dpi)
        if 2 * pw + gap > W - 0.2 * dpi or 2 * ph + gap > H - 0.2 * dpi:
            pw, ph = 3.5 * dpi, 5.0 * dpi
        block_w, block_h = 2 * pw + gap, 2 * ph + gap
        bx = rng.uniform(0.1 * dpi, W - block_w - 0.1 * dpi)
        by = rng.uniform(0.1 * dpi, H - block_h - 0.1 * dpi)
        truth["notes"].append("gap %.2f in" % (gap / dpi))
        for r in range(2):
            for c in range(2):
                for _ in range(40):
                    deg = rng.uniform(-1.2, 1.2)
                    jx, jy = rng.uniform(-0.03, 0.03) * dpi, rng.uniform(-0.03, 0.03) * dpi
                    cx = bx + c * (pw + gap) + pw / 2 + jx
                    cy = by + r * (ph + gap) + ph / 2 + jy
                    corners = rect_corners(cx, cy, int(round(pw)), int(round(ph)), deg)
                    if separated(corners, placed, 0.08 * dpi) and within_bed(corners, W, H, 1):
                        break
                pic = make_print(rng, int(round(pw)), int(round(ph)), dpi, "textured", rng.random() < 0.15, 0.0)
                place_print(bed, pic, cx, cy, deg, edge_shadow=rng.uniform(0, 0.25))
                placed.append(corners)
                truth["attributes"].append(["turned"] if abs(deg) >= 0.5 else [])
    else:
        count = int(rng.integers(1, 5))
        for k in range(count):
            grey = kind == "photo" and rng.random() < 0.25
            border = rng.uniform(0.08, 0.25) if kind == "photo" and rng.random() < 0.25 else 0.0
            size = pick_size(rng)
            style = "smooth" if kind == "pale" else "textured"
            for _ in range(60):
                (w, h), (w_in, h_in) = print_size(rng, size, dpi)
                deg = rng.uniform(-5, 5) if rng.random() < 0.7 else 0.0
                corner = kind == "photo" and rng.random() < 0.3
                ext_w = abs(w * math.cos(math.radians(deg))) + abs(h * math.sin(math.radians(deg)))
                ext_h = abs(w * math.sin(math.radians(deg))) + abs(h * math.cos(math.radians(deg)))
                if ext_w > W - 2 or ext_h > H - 2:
                    continue
                if corner:
                    # Pushed into a corner of the bed (upright against its edges).
                    deg = 0.0
                    ext_w, ext_h = w, h
                    left = rng.random() < 0.5
                    top = rng.random() < 0.5
                    off = rng.uniform(0.0, 0.04) * dpi
                    cx = off + w / 2.0 if left else W - off - w / 2.0
                    cy = off + h / 2.0 if top else H - off - h / 2.0
                else:
                    cx = rng.uniform(ext_w / 2 + 0.1 * dpi, W - ext_w / 2 - 0.1 * dpi)
                    cy = rng.uniform(ext_h / 2 + 0.1 * dpi, H - ext_h / 2 - 0.1 * dpi)
                corners = rect_corners(cx, cy, w, h, deg)
                if separated(corners, placed, 0.3 * dpi) and within_bed(corners, W, H, 0):
                    break
            else:
                continue
            pic = make_print(rng, w, h, dpi, style, grey, border)
            place_print(bed, pic, cx, cy, deg, edge_shadow=rng.uniform(0, 0.3))
            placed.append(corners)
            truth["attributes"].append([a for a, on in (("grey", grey), ("border", border), ("corner", corner),
                                                        ("turned", abs(deg) >= 0.5)) if on])
            truth["notes"].append("%.2fx%.2f%s%s%s%s" % (w_in, h_in, " grey" if grey else "",
                                                         " border" if border else "", " corner" if corner else "",
                                                         " %.1fdeg" % deg if deg else ""))
    dark_strips(rng, bed, dpi)
    bed += rng.normal(0, rng.uniform(0.8, 2.2), bed.shape)
    pixels = np.clip(bed + 0.5, 0, 255).astype(np.uint8)
    truth["prints"] = [[(x / dpi, y / dpi) for x, y in c] for c in placed]
    return pixels, truth


def rect_corners(cx, cy, w, h, degrees):
    a = math.radians(degrees)
    ca, sa = math.cos(a), math.sin(a)
    out = []
    for pu, pv in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
        out.append((cx + pu * ca - pv * sa, cy + pu * sa + pv * ca))
    return out


def draw_glyph(rng, bed, x, y, cw, xh, stroke, ink):
    """A letter-like mark of strokes in a cell cw wide, its x-height xh
    high, its baseline at y + xh."""
    x0, x1 = int(x), int(x + cw)
    y0, y1 = int(y), int(y + xh)
    asc = int(y - 0.6 * xh)
    desc = int(y + 1.5 * xh)
    marks = []
    if rng.random() < 0.75:
        top = asc if rng.random() < 0.3 else y0
        bottom = desc if rng.random() < 0.1 else y1
        marks.append((x0, top, x0 + stroke, bottom))
    if rng.random() < 0.45:
        marks.append((x1 - stroke, y0, x1, y1))
    for frac, p in ((0.0, 0.5), (0.5, 0.3), (1.0, 0.45)):
        if rng.random() < p:
            yy = int(y0 + frac * (xh - stroke))
            marks.append((x0, yy, x1, yy + stroke))
    if not marks:
        marks.append((x0, y0, x0 + stroke, y1))
    for mx0, my0, mx1, my1 in marks:
        bed[my0:my1, mx0:mx1] = ink


def draw_page(rng, bed, dpi, truth):
    """A page of text: letter paper on the bed, or a smaller page laid on it."""
    H, W, _ = bed.shape
    full = rng.random() < 0.5
    pw = W if full else int(rng.uniform(5.5, 7.5) * dpi)
    ph = H if full else int(rng.uniform(7.0, 9.5) * dpi)
    px = 0 if full else int(rng.uniform(0.2 * dpi, W - pw - 0.2 * dpi))
    py = 0 if full else int(rng.uniform(0.2 * dpi, H - ph - 0.2 * dpi))
    paper = rng.uniform(238, 252)
    bed[py:py + ph, px:px + pw] = paper
    margin = rng.uniform(0.6, 1.0) * dpi
    points = rng.uniform(9, 13)  # the type size
    xh = points / 72.0 * dpi * 0.48
    line = points / 72.0 * dpi * rng.uniform(1.15, 1.5)
    cw = xh * 0.8
    stroke = max(1, int(round(dpi * 0.012)))
    y = py + margin
    x_end = px + pw - margin
    tx0, ty0, tx1, ty1 = W, H, 0, 0
    heading = rng.random() < 0.6
    while y + line < py + ph - margin:
        scale = 1.8 if heading else 1.0
        x = px + margin
        end = x_end - (rng.uniform(0, 2.5) * dpi if rng.random() < 0.2 or heading else 0)
        ink = rng.uniform(15, 60)
        while x < end:
            letters = int(rng.integers(1, 10))
            if x + letters * cw * scale * 1.1 > end:
                break
            for _ in range(letters):
                draw_glyph(rng, bed, x, y, cw * scale, xh * scale, stroke * (2 if heading else 1), ink)
                x += cw * scale * 1.15
            tx0, ty0 = min(tx0, px + margin), min(ty0, y - 0.6 * xh * scale)
            tx1, ty1 = max(tx1, x), max(ty1, y + 1.5 * xh * scale)
            x += cw * scale * rng.uniform(0.8, 1.2)
        y += line * (scale + (1.0 if rng.random() < 0.08 else 0.0))
        heading = False
    truth["page"] = [(px / dpi, py / dpi), ((px + pw) / dpi, (py + ph) / dpi)]
    truth["text"] = [(tx0 / dpi, ty0 / dpi), (tx1 / dpi, ty1 / dpi)]
    truth["notes"].append("full page" if full else "page %.1fx%.1f" % (pw / dpi, ph / dpi))


def write_bmp(path, pixels, dpi):
    Image.fromarray(pixels, "RGB").save(path, format="BMP", dpi=(dpi, dpi))


# ---------------------------------------------------------------------------
# Running and scoring


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def run_bed(scan, work, name, truth):
    """Runs the main job on one bed; returns the found regions as polygons in
    inches, or raises with the job's message."""
    bed = os.path.join(work, name + ".bmp")
    out = os.path.join(work, name)
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ)
    tmp = os.path.join(out, "tmp")
    os.makedirs(tmp, exist_ok=True)
    env["VARNIX_TMPDIR"] = tmp + "/"
    env["VARNIX_PREFS"] = os.path.join(out, "prefs.plist")
    env.pop("VARNIX_BMP_FILE", None)
    regions = os.path.join(out, "regions.json")
    preview = os.path.join(out, "preview.png")
    cmd = [scan, "-i", bed, "-o", os.path.join(out, "scan.bmp"), "-r", "75", "--regions", regions,
           "--preview", preview]
    run = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("%s: %s" % (name, (run.stderr or run.stdout).strip()))
    with open(regions) as f:
        found = json.load(f)
    pw, ph = png_size(preview)
    sx, sy = BED_INCHES[0] / pw, BED_INCHES[1] / ph
    polys = [[(x * sx, y * sy) for x, y in r["corners"]] for r in found]
    shutil.rmtree(tmp, ignore_errors=True)
    return polys, run.stdout


def score_prints(truth, polys, threshold=0.9):
    """One-to-one matching by IoU (best pairs first): (matched, prints, regions)."""
    prints = truth["prints"]
    pairs = []
    for i, t in enumerate(prints):
        for j, p in enumerate(polys):
            v = iou(t, p)
            if v >= threshold:
                pairs.append((v, i, j))
    pairs.sort(reverse=True)
    used_t, used_p = set(), set()
    for v, i, j in pairs:
        if i in used_t or j in used_p:
            continue
        used_t.add(i)
        used_p.add(j)
    return len(used_t), len(prints), len(polys)


def score_page(truth, polys, stdout):
    """A page keeps its document result: one region, on the page, over at
    least half of the page's text (the document finder may leave faint parts
    of a page out of its box, but it never answers the page in pieces or
    beside it)."""
    if len(polys) != 1:
        return False
    (tx0, ty0), (tx1, ty1) = truth["text"]
    (px0, py0), (px1, py1) = truth["page"]
    region = polys[0]
    if any(not (px0 - 0.3 <= x <= px1 + 0.3 and py0 - 0.3 <= y <= py1 + 0.3) for x, y in region):
        return False
    text = [(tx0, ty0), (tx1, ty0), (tx1, ty1), (tx0, ty1)]
    inter = clip_polygon(text, region)
    covered = polygon_area(inter) if len(inter) >= 3 else 0.0
    return covered >= 0.5 * polygon_area(text)


def parse_range(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            seeds.extend(range(int(a), int(b) + 1))
        elif part:
            seeds.append(int(part))
    return seeds


def job(args_tuple):
    scan, work, kind, seed, dpi, keep = args_tuple
    name = "%s-%d-%d" % (kind, seed, dpi)
    pixels, truth = draw_bed(kind, seed, dpi)
    write_bmp(os.path.join(work, name + ".bmp"), pixels, dpi)
    with open(os.path.join(work, name + ".truth.json"), "w") as f:
        json.dump(truth, f)
    if scan is None:
        return name, truth, None, None
    try:
        polys, stdout = run_bed(scan, work, name, truth)
    except RuntimeError as e:
        return name, truth, None, str(e)
    if not keep:
        os.remove(os.path.join(work, name + ".bmp"))
        shutil.rmtree(os.path.join(work, name), ignore_errors=True)
    return name, truth, (polys, stdout), None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Flatbed bed corpus for the photo finder, scored by IoU >= 0.9.")
    ap.add_argument("--scan", default=os.path.join(here, "..", "build", "release", "bin", "varnix-scan"),
                    help="the varnix-scan program (default: build/release/bin/varnix-scan)")
    ap.add_argument("--kinds", default=",".join(KINDS), help="kinds of bed: " + ", ".join(KINDS))
    ap.add_argument("--seeds", default="1-12", help="seeds, e.g. 1-12 or 3,5,9 (default 1-12)")
    ap.add_argument("--dpi", default="75,150", help="bed resolutions (default 75,150)")
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--keep", help="keep beds, truths and outputs in this folder")
    ap.add_argument("--write-only", action="store_true", help="only draw the beds (with --keep)")
    ap.add_argument("--detail", action="store_true", help="a line per bed")
    ap.add_argument("--json", help="write the per-bed results here")
    ap.add_argument("--attributes", action="store_true",
                    help="recall by kind of print (grey, border, corner, turned, plain)")
    args = ap.parse_args()

    kinds = [k for k in args.kinds.split(",") if k]
    for k in kinds:
        if k not in KINDS:
            ap.error("unknown kind %s" % k)
    seeds = parse_range(args.seeds)
    dpis = [int(d) for d in args.dpi.split(",") if d]
    scan = None if args.write_only else os.path.abspath(args.scan)
    if scan is not None and not os.access(scan, os.X_OK):
        ap.error("no varnix-scan at %s (build it, or give --scan)" % scan)
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="finder-corpus-")
    os.makedirs(work, exist_ok=True)
    tasks = [(scan, work, k, s, d, bool(args.keep)) for k in kinds for s in seeds for d in dpis]
    results = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        for r in pool.map(job, tasks):
            results.append(r)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    if scan is None:
        print("wrote %d beds to %s" % (len(results), work))
        return 0

    table = {k: {"beds": 0, "prints": 0, "matched": 0, "regions": 0, "hits": 0, "pages": 0, "kept": 0,
                 "failed": 0} for k in kinds}
    per_bed = []
    by_attribute = {}
    for name, truth, outcome, error in results:
        row = table[truth["kind"]]
        row["beds"] += 1
        if error is not None:
            row["failed"] += 1
            row["prints"] += len(truth["prints"])
            print("FAILED %s" % error, file=sys.stderr)
            per_bed.append({"bed": name, "error": error})
            continue
        polys, stdout = outcome
        if truth["kind"] == "page":
            ok = score_page(truth, polys, stdout)
            row["pages"] += 1
            row["kept"] += ok
            per_bed.append({"bed": name, "page kept": ok, "regions": len(polys), "notes": truth["notes"]})
            if args.detail:
                print("%-18s %s  regions %d  %s" % (name, "kept" if ok else "LOST", len(polys), "; ".join(truth["notes"])))
            continue
        matched, prints, regions = score_prints(truth, polys)
        for t, attributes in zip(truth["prints"], truth["attributes"]):
            hit = any(iou(t, p) >= 0.9 for p in polys)
            for a in attributes or ["plain"]:
                key = (truth["kind"], a)
                got, total = by_attribute.get(key, (0, 0))
                by_attribute[key] = (got + hit, total + 1)
        row["prints"] += prints
        row["matched"] += matched
        row["regions"] += regions
        row["hits"] += matched
        best = [max((iou(t, p) for p in polys), default=0.0) for t in truth["prints"]]
        per_bed.append({"bed": name, "prints": prints, "found": matched, "regions": regions,
                        "best iou": [round(b, 3) for b in best], "notes": truth["notes"]})
        if args.detail:
            flag = "" if matched == prints == regions else "  <--"
            print("%-18s prints %d found %d regions %d  iou %s  %s%s" %
                  (name, prints, matched, regions, " ".join("%.2f" % b for b in best), "; ".join(truth["notes"]), flag))
    print("%-58s %5s %6s %7s %9s" % ("kind", "beds", "prints", "recall", "precision"))
    for k in kinds:
        row = table[k]
        if k == "page":
            kept = row["kept"] / row["pages"] if row["pages"] else 0.0
            print("%-58s %5d %6s %7.3f %9s" % (KIND_TITLES[k], row["beds"], "-", kept, "-"))
            continue
        recall = row["matched"] / row["prints"] if row["prints"] else 0.0
        precision = row["hits"] / row["regions"] if row["regions"] else 0.0
        print("%-58s %5d %6d %7.3f %9.3f" % (KIND_TITLES[k], row["beds"], row["prints"], recall, precision))
        if row["failed"]:
            print("    %d beds failed to run" % row["failed"])
    if args.attributes:
        print("recall by print (a print may count under several):")
        for (kind, a), (got, total) in sorted(by_attribute.items()):
            print("    %-8s %-7s %4d prints  recall %.3f" % (kind, a, total, got / total if total else 0.0))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(per_bed, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
