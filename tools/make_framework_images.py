#!/usr/bin/env python3
"""Draws the framework bundle's images into a resource folder.

Usage: make_framework_images.py RESOURCE_FOLDER

The pictures are simple drawings of the project's own: the info button in
its two states, the lock badge, the shortcut arrow, the profile icons (in
colour, grey and black and white), the unknown-destination and printer
pictures, the workspace's folder and program pictures and the four
automatic-cropping pictures. Images read with a fixed "tif" extension are
written as TIFF, the others as PNG. The output depends only on this script,
so a rebuild writes the same bytes.
"""

import os
import sys

from PIL import Image, ImageDraw

KINDS = ["Documents", "Negatives", "Pictures", "Slides"]


def info_button(pressed):
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    fill = (40, 110, 220, 255) if pressed else (130, 130, 130, 255)
    d.ellipse((0, 0, 15, 15), fill=fill)
    d.rectangle((7, 3, 8, 4), fill=(255, 255, 255, 255))
    d.rectangle((7, 6, 8, 12), fill=(255, 255, 255, 255))
    return img


def lock_badge():
    img = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.arc((8, 2, 23, 20), 180, 360, fill=(90, 90, 90, 255), width=3)
    d.rectangle((8, 11, 23, 12), fill=(90, 90, 90, 255))
    d.rectangle((5, 13, 26, 30), fill=(220, 170, 40, 255), outline=(120, 90, 10, 255))
    d.rectangle((15, 18, 16, 25), fill=(60, 40, 0, 255))
    return img


def shortcut_arrow():
    img = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.polygon([(16, 52), (72, 52), (72, 24), (118, 64), (72, 104), (72, 76), (16, 76)],
              fill=(255, 255, 255, 255), outline=(30, 30, 30, 255))
    return img


def profile_icon(kind):
    """A 48 x 48 colour picture of what a profile scans."""
    img = Image.new("RGB", (48, 48), (255, 255, 255))
    d = ImageDraw.Draw(img)
    if kind == "Documents":
        d.polygon([(10, 4), (32, 4), (40, 12), (40, 44), (10, 44)], fill=(250, 250, 245), outline=(60, 60, 60))
        for y in range(16, 40, 5):
            d.line((15, y, 35, y), fill=(40, 80, 200), width=2)
    elif kind == "Negatives":
        d.rectangle((2, 12, 45, 36), fill=(60, 40, 20))
        for x in range(5, 44, 6):
            d.rectangle((x, 14, x + 2, 16), fill=(230, 230, 230))
            d.rectangle((x, 32, x + 2, 34), fill=(230, 230, 230))
        d.rectangle((6, 19, 22, 29), fill=(200, 120, 40))
        d.rectangle((26, 19, 42, 29), fill=(40, 140, 200))
    elif kind == "Pictures":
        d.rectangle((4, 8, 43, 39), fill=(120, 190, 250), outline=(40, 40, 40))
        d.polygon([(5, 38), (18, 20), (28, 32), (34, 26), (42, 38)], fill=(40, 150, 60))
        d.ellipse((32, 11, 39, 18), fill=(250, 220, 40))
    elif kind == "Slides":
        d.rectangle((4, 4, 43, 43), fill=(235, 235, 225), outline=(80, 80, 80))
        d.rectangle((13, 15, 34, 32), fill=(230, 90, 60))
    else:
        d.ellipse((6, 6, 41, 41), fill=(210, 210, 210), outline=(90, 90, 90))
        d.arc((17, 12, 31, 26), 180, 90, fill=(60, 60, 60), width=3)
        d.line((24, 26, 24, 31), fill=(60, 60, 60), width=3)
        d.rectangle((23, 34, 25, 36), fill=(60, 60, 60))
    return img


def unknown_destination():
    img = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((6, 14, 41, 40), fill=(170, 190, 220, 255), outline=(70, 80, 110, 255))
    d.rectangle((6, 9, 20, 14), fill=(170, 190, 220, 255), outline=(70, 80, 110, 255))
    d.arc((17, 18, 31, 30), 180, 90, fill=(40, 40, 40, 255), width=3)
    d.line((24, 30, 24, 33), fill=(40, 40, 40, 255), width=3)
    d.rectangle((23, 35, 25, 37), fill=(40, 40, 40, 255))
    return img


def printer():
    img = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((12, 4, 35, 18), fill=(255, 255, 255, 255), outline=(80, 80, 80, 255))
    d.rectangle((4, 16, 43, 34), fill=(150, 150, 160, 255), outline=(60, 60, 70, 255))
    d.rectangle((12, 28, 35, 44), fill=(255, 255, 255, 255), outline=(80, 80, 80, 255))
    d.ellipse((36, 20, 39, 23), fill=(40, 200, 60, 255))
    return img


def workspace_folder():
    """The picture the workspace stand-in shows for any folder."""
    img = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((4, 10, 20, 16), fill=(120, 170, 230, 255), outline=(40, 80, 140, 255))
    d.rectangle((4, 15, 43, 40), fill=(120, 170, 230, 255), outline=(40, 80, 140, 255))
    return img


def workspace_application():
    """The picture the workspace stand-in shows for a program."""
    img = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((4, 6, 43, 41), fill=(60, 60, 70, 255), outline=(20, 20, 30, 255))
    d.rectangle((4, 6, 43, 12), fill=(200, 200, 210, 255), outline=(20, 20, 30, 255))
    d.line((10, 20, 16, 25, 10, 30), fill=(90, 230, 110, 255), width=2)
    d.line((19, 31, 28, 31), fill=(90, 230, 110, 255), width=2)
    return img


def crop_picture(mode):
    """The scanner bed with what automatic cropping finds on it."""
    img = Image.new("RGB", (64, 64), (225, 225, 230))
    d = ImageDraw.Draw(img)
    d.rectangle((2, 2, 61, 61), outline=(90, 90, 100))
    photos = {"SinglePhoto": [(8, 8, 40, 32)],
              "MultiPhoto": [(6, 6, 28, 26), (34, 8, 58, 30), (10, 36, 36, 58)],
              "BoundBox": [(8, 8, 26, 24), (30, 30, 54, 52)],
              "EntireBed": []}[mode]
    for box in photos:
        d.rectangle(box, fill=(120, 180, 230), outline=(40, 60, 90))
    red = (220, 30, 30)
    if mode == "BoundBox":
        d.rectangle((6, 6, 56, 54), outline=red)
    elif mode == "EntireBed":
        d.rectangle((4, 4, 59, 59), outline=red)
    else:
        for box in photos:
            d.rectangle((box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2), outline=red)
    return img


def save(img, folder, name, ext):
    path = os.path.join(folder, name + "." + ext)
    tmp = path + ".part"
    if ext == "tif":
        img.save(tmp, format="TIFF", compression="tiff_lzw")
    else:
        img.save(tmp, format="PNG", optimize=False)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_framework_images.py RESOURCE_FOLDER\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    save(info_button(False), out, "BB_Info-N", "tif")
    save(info_button(True), out, "BB_Info-H", "tif")
    save(lock_badge(), out, "Locked", "png")
    save(shortcut_arrow(), out, "ShortcutArrow128", "png")
    for kind in KINDS:
        colour = profile_icon(kind)
        save(colour, out, "Profile_" + kind, "tif")
        save(colour.convert("L"), out, "Profile_" + kind + "-Gray", "tif")
        save(colour.convert("L").point(lambda v: 255 if v > 160 else 0).convert("1"), out,
             "Profile_" + kind + "-BW", "tif")
    save(profile_icon("Unknown"), out, "Profile_Unknown", "tif")
    save(unknown_destination(), out, "Destination_Unknown", "png")
    save(printer(), out, "PrintFaxPref", "png")
    save(workspace_folder(), out, "Workspace_Folder", "png")
    save(workspace_application(), out, "Workspace_Application", "png")
    for mode in ["SinglePhoto", "MultiPhoto", "BoundBox", "EntireBed"]:
        save(crop_picture(mode), out, "Crop_" + mode, "tif")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
