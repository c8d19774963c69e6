"""The window icon: the wordmark's B inside the spinner's arc on a dark tile
with the background's violet glow. Drawn natively at every size."""

import math
import struct

import glyphs
import raster
import shapes
import updater_atlas

TILE_TOP = (0.105, 0.098, 0.135)
TILE_BOTTOM = (0.055, 0.052, 0.075)


def _tile(n):
    """Distance function and colour of the rounded square tile."""
    margin = 0.0 if n <= 24 else n * 0.03
    radius = n * 0.22

    def distance(px, py):
        return shapes.round_rect(px, py, margin, margin, n - margin, n - margin, radius)

    def colour(px, py):
        t = py / n
        base = [a + (b - a) * t for a, b in zip(TILE_TOP, TILE_BOTTOM)]
        # A blurred violet band rising to the right, as on the window background.
        d = ((py - n * 0.5) + (px - n * 0.5) * 0.35) / n
        band = math.exp(-0.5 * (d / 0.16) ** 2)
        hue = raster.lerp(updater_atlas.BAND_LEFT, updater_atlas.BAND_RIGHT,
                          raster.clamp01(px / n))
        return [raster.clamp01(base[i] + hue[i] * band * 0.75) for i in range(3)]

    return distance, colour


def render(n):
    """The icon at n x n pixels as a canvas."""
    layer = raster.Layer(n, n)
    tile_distance, tile_colour = _tile(n)

    def tile(px, py):
        a = raster.coverage(tile_distance(px, py))
        if a <= 0.0:
            return None
        r, g, b = tile_colour(px, py)
        return (r, g, b, a)
    layer.paint(tile)

    if n >= 32:
        # A fine light edge gives the tile a border on dark task bars.
        def edge(px, py):
            d = tile_distance(px, py)
            a = raster.coverage(d) * raster.clamp01(1.5 + d)
            return (1.0, 1.0, 1.0, a * 0.10)
        layer.paint(edge)

    cap = n * (0.42 if n >= 32 else 0.62)
    scale = cap / glyphs.CAP
    glyph_w = glyphs.GLYPHS["B"][0] * scale
    ox = (n - glyph_w) * 0.5 + n * 0.01
    oy = (n - cap) * 0.5
    # A heavier B than the wordmark's, and heavier still at small sizes, so it
    # reads at a glance.
    grow = n * 0.012 + max(0.0, (32.0 - n) / 32.0) * 0.15
    cover_b = glyphs.text_coverage("B", 0.0, scale, ox, oy, grow)

    def letter(px, py):
        return (1.0, 1.0, 1.0, cover_b(px, py))
    layer.paint(letter)

    if n >= 32:
        c = n * 0.5
        width = n * 0.045
        radius = n * 0.37 - width * 0.5

        def arc(px, py):
            a = updater_atlas.arc_alpha(px, py, c, c, radius, width, math.radians(-50.0), 0.16)
            return (1.0, 1.0, 1.0, a * 0.95)
        layer.paint(arc)
    return layer.to_canvas()


def ico(images):
    """An .ico file holding PNG images [(size, png bytes)], smallest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    blobs = b""
    for size, png in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset + len(blobs))
        blobs += png
    return header + entries + blobs
