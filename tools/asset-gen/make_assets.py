#!/usr/bin/env python3
"""Draws the updater's theme images: the "controls" and "updater" atlases and
the window icon, plus the README that lists every atlas rectangle.

    make_assets.py --out gui/assets          write the images
    make_assets.py --check gui/assets        regenerate into a temporary folder
                                             and compare with the committed files
    make_assets.py --docs docs               write the preview pictures

Python 3 standard library only; the output is deterministic.
"""

import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True

import controls_atlas  # noqa: E402
import icon  # noqa: E402
import layout  # noqa: E402
import pngio  # noqa: E402
import previews  # noqa: E402
import readme  # noqa: E402
import updater_atlas  # noqa: E402


def asset_files():
    """{file name: bytes} of everything that goes into gui/assets."""
    controls = controls_atlas.build()
    updater = updater_atlas.build()
    files = {
        "controls.png": pngio.encode(controls.width, controls.height, controls.pixels),
        "updater.png": pngio.encode(updater.width, updater.height, updater.pixels),
    }
    icons = []
    for size in layout.ICON_SIZES:
        image = icon.render(size)
        png = pngio.encode(size, size, image.pixels)
        files["icon-%d.png" % size] = png
        icons.append((size, png))
    files["icon.ico"] = icon.ico(icons)
    files["README.md"] = readme.text().encode("utf-8")
    return files


def write_files(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(files.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def same_pixels(a, b):
    try:
        return pngio.decode(a) == pngio.decode(b)
    except Exception:  # any file we cannot decode is simply not the same image
        return False


def check(folder):
    """0 when every generated file matches the one in folder, else 1."""
    with tempfile.TemporaryDirectory(prefix="asset-gen-") as scratch:
        write_files(scratch, asset_files())
        failures = 0
        for name in sorted(os.listdir(scratch)):
            with open(os.path.join(scratch, name), "rb") as f:
                fresh = f.read()
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                print("missing: %s" % path)
                failures += 1
                continue
            with open(path, "rb") as f:
                committed = f.read()
            if committed == fresh:
                continue
            if name.endswith(".png") and same_pixels(committed, fresh):
                # Another zlib build may compress differently; the image is what counts.
                print("note: %s has the same pixels but different compressed bytes" % name)
                continue
            print("differs: %s (regenerate with make_assets.py --out %s)" % (path, folder))
            failures += 1
    if failures == 0:
        print("assets up to date")
    return 1 if failures else 0


def write_docs(folder):
    os.makedirs(folder, exist_ok=True)
    controls = controls_atlas.build()
    updater = updater_atlas.build()
    pictures = {
        "atlas-controls.png": previews.controls_preview(controls),
        "atlas-updater.png": previews.updater_preview(updater),
        "screen-update-mock.png": previews.screen_mock(updater),
        "screen-firewall-mock.png": previews.firewall_mock(updater),
        "icon-preview.png": previews.icon_preview(icon.render, layout.ICON_SIZES),
    }
    for name, canvas in sorted(pictures.items()):
        pngio.write(os.path.join(folder, name), canvas.width, canvas.height, canvas.pixels)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="folder to write the images into")
    parser.add_argument("--check", help="folder whose images must match a fresh generation")
    parser.add_argument("--docs", help="folder to write the preview pictures into")
    args = parser.parse_args()
    if not (args.out or args.check or args.docs):
        parser.error("give --out, --check or --docs")
    status = 0
    if args.out:
        write_files(args.out, asset_files())
    if args.docs:
        write_docs(args.docs)
    if args.check:
        status = check(args.check)
    return status


if __name__ == "__main__":
    sys.exit(main())
