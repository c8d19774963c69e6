"""The "updater" atlas: window background, wordmark and spinner (1024 x 1024)."""

import math

import glyphs
import layout
import raster
import shapes

# 4 x 4 ordered dither, centred on zero, so that the smooth gradients of the
# background do not band after quantisation to 8 bits.
_BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5]
_DITHER = [(v + 0.5) / 16.0 - 0.5 for v in _BAYER]

BASE_TOP = (0.090, 0.086, 0.112)
BASE_BOTTOM = (0.047, 0.045, 0.062)
BAND_LEFT = (0.34, 0.22, 0.96)  # blue-violet
BAND_RIGHT = (0.60, 0.22, 0.88)  # red-violet
GLOW = (0.20, 0.10, 0.42)


def _hash01(ix, iy, seed):
    """A repeatable pseudo-random value in [0, 1) for a lattice point."""
    h = (ix * 374761393 + iy * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFFFF) / float(0x1000000)


def _value_noise(x, y, cell, seed):
    """Smoothly interpolated lattice noise in [0, 1) with the given cell size."""
    fx = x / cell
    fy = y / cell
    ix = int(fx // 1)
    iy = int(fy // 1)
    tx = fx - ix
    ty = fy - iy
    tx = tx * tx * (3.0 - 2.0 * tx)
    ty = ty * ty * (3.0 - 2.0 * ty)
    a = _hash01(ix, iy, seed)
    b = _hash01(ix + 1, iy, seed)
    c = _hash01(ix, iy + 1, seed)
    d = _hash01(ix + 1, iy + 1, seed)
    return (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty


def mist_grid(w, h, step):
    """Soft cloud-like variation sampled every `step` pixels (two octaves,
    stretched along the band), bilinearly read back per pixel."""
    cols = w // step + 3
    rows = h // step + 3
    grid = []
    for j in range(rows):
        y = (j - 1) * step
        grid.append([0.65 * _value_noise(x * 0.45, y, 90.0, 1) +
                     0.35 * _value_noise(x * 0.45, y, 36.0, 2)
                     for x in ((i - 1) * step for i in range(cols))])
    return grid


def paint_background(canvas, rect):
    """Dark grey field with a soft, misty violet band across the middle.

    The picture is painted one pixel beyond the region on every side (edge
    colours continued) so that bilinear sampling at the region's border never
    mixes in the transparent gutter.
    """
    rx, ry, w, h = rect
    cx = w * 0.5
    step = 8
    mist = mist_grid(w, h, step)
    # Per column (the bleed columns repeat the edge ones): centre line of the
    # band, its strength, its hue, the horizontal vignette and the mist lookup.
    cols = []
    for x in range(-1, w + 1):
        xc = min(max(x, 0), w - 1) + 0.5
        t = xc / w
        centre = h * 0.5 - (xc - cx) * 0.07 + 16.0 * math.sin(t * 2.0 * math.pi * 0.9 + 0.8)
        strength = 0.42 + 0.58 * math.exp(-((xc - cx) / (w * 0.42)) ** 2)
        hue = raster.lerp(BAND_LEFT, BAND_RIGHT, raster.smoothstep(0.0, 1.0, t))
        vignette = 1.0 - 0.30 * ((xc - cx) / cx) ** 2
        gx = xc / step + 1.0
        gi = int(gx)
        cols.append((centre, strength, hue[0] * 0.62, hue[1] * 0.62, hue[2] * 0.62, vignette,
                     gi, gx - gi, (x + rx) & 3))
    # Gaussian profiles across the band, tabulated at quarter pixels.
    core_sigma = 58.0
    glow_sigma = 150.0
    reach = 4 * (h + 64)
    core_lut = [math.exp(-0.5 * ((k / 4.0 - h - 64) / core_sigma) ** 2) for k in range(2 * reach)]
    glow_lut = [math.exp(-0.5 * ((k / 4.0 - h - 64) / glow_sigma) ** 2) * 0.55
                for k in range(2 * reach)]
    offset_lut = 4.0 * (h + 64)
    gr, gg, gb = GLOW
    stride = canvas.width * 4
    for y in range(-1, h + 1):
        yc = min(max(y, 0), h - 1) + 0.5
        gy = yc / step + 1.0
        gj = int(gy)
        fy = gy - gj
        mist_a = mist[gj]
        mist_b = mist[gj + 1]
        br, bg, bb = raster.lerp(BASE_TOP, BASE_BOTTOM, yc / h)
        vy = 1.0 - 0.25 * ((yc - h * 0.5) / (h * 0.5)) ** 2
        # Dither offsets in 8-bit steps, plus the 0.5 that makes int() round.
        dither_row = [d + 0.5 for d in _DITHER[((y + ry) & 3) * 4:((y + ry) & 3) * 4 + 4]]
        row = bytearray(b"\xff" * ((w + 2) * 4))
        k = 0
        for centre, strength, hr, hg, hb, vignette, gi, fx, dx in cols:
            li = int((yc - centre) * 4.0 + offset_lut)
            m = ((mist_a[gi] * (1.0 - fx) + mist_a[gi + 1] * fx) * (1.0 - fy) +
                 (mist_b[gi] * (1.0 - fx) + mist_b[gi + 1] * fx) * fy)
            core = core_lut[li] * strength * (0.55 + 0.9 * m)
            glow = glow_lut[li] * strength
            shade = vignette * vy
            dither = dither_row[dx]
            r = int((br * shade + hr * core + gr * glow) * 255.0 + dither)
            g = int((bg * shade + hg * core + gg * glow) * 255.0 + dither)
            b = int((bb * shade + hb * core + gb * glow) * 255.0 + dither)
            row[k] = r if r < 255 else 255
            row[k + 1] = g if g < 255 else 255
            row[k + 2] = b if b < 255 else 255
            k += 4
        offset = (ry + y) * stride + (rx - 1) * 4
        canvas.pixels[offset:offset + len(row)] = row


def paint_wordmark(canvas, rect):
    """The product name in the stroke alphabet, white on transparent, centred.

    Drawn at one pixel per design unit and placed on whole pixels, so stems and
    bars are crisp at the natural size the screens use.
    """
    rx, ry, w, h = rect
    tracking = 18.0
    _, text_w = glyphs.layout(layout.PRODUCT_NAME, tracking)
    ox = (w - int(text_w)) // 2
    oy = (h - int(glyphs.CAP)) // 2
    cover = glyphs.text_coverage(layout.PRODUCT_NAME, tracking, 1.0, ox, oy)
    for y in range(h):
        for x in range(w):
            a = cover(x + 0.5, y + 0.5)
            if a > 0.0:
                canvas.set(rx + x, ry + y, 255, 255, 255, raster.to_byte(a))


SPINNER_STROKE = 5.0
SPINNER_INSET = 5.5  # from the region's edge to the ring's centre line
SPINNER_TRACK = 0.13
SPINNER_TAIL = math.pi * 1.6


def arc_alpha(px, py, cx, cy, radius, width, head_angle, track=SPINNER_TRACK):
    """Opacity at a point of a faint full ring plus an arc that fades behind its head.

    Angles grow clockwise on screen (y points down), the direction in which
    the update screen turns the spinner, so the bright head leads and the
    tail fades behind it, counter-clockwise.
    """
    tail = SPINNER_TAIL
    dist = math.hypot(px - cx, py - cy)
    band = raster.coverage(abs(dist - radius) - width * 0.5)
    behind = (head_angle - math.atan2(py - cy, px - cx)) % (2.0 * math.pi)
    arc = band * (1.0 - behind / tail) ** 1.6 if behind <= tail else 0.0
    # Round head: a disc at the arc's leading end.
    hx = cx + radius * math.cos(head_angle)
    hy = cy + radius * math.sin(head_angle)
    head = raster.coverage(shapes.circle(px, py, hx, hy, width * 0.5))
    lit = max(arc, head)
    return lit + band * track * (1.0 - lit)


def paint_spinner(canvas, rect):
    """The spinner with its head at twelve o'clock; the clear margin keeps the
    turned image from being cut by its own square."""
    rx, ry, w, h = rect
    c = w * 0.5
    for y in range(h):
        for x in range(w):
            a = arc_alpha(x + 0.5, y + 0.5, c, c, c - SPINNER_INSET, SPINNER_STROKE,
                          -math.pi * 0.5)
            if a > 0.0:
                canvas.set(rx + x, ry + y, 255, 255, 255, raster.to_byte(a))


def build():
    canvas = raster.Canvas(*layout.UPDATER_SIZE, fill=raster.CLEAR)
    regions = layout.UPDATER_REGIONS
    paint_background(canvas, regions["background"].rect)
    paint_wordmark(canvas, regions["wordmark"].rect)
    paint_spinner(canvas, regions["spinner"].rect)
    return canvas
