"""A small geometric stroke alphabet for the product wordmark.

Glyphs are built on a design grid (top of the capitals at y = 0, baseline at
y = CAP) from strokes of one weight: boxes, straight strokes with square ends and
half rings. Each glyph is clipped to its own box, so strokes that run past a
corner or vertex end flat on the cap line, the baseline or the side bearing.
"""

import shapes

# Design grid: capitals 36 units tall, strokes 5 units wide. At one unit per
# pixel the stems and bars of the wordmark fall on whole pixels.
CAP = 36.0
STROKE = 5.0
_H = STROKE * 0.5
_JOIN = 1.0  # bars reach this far into the curve they meet, so the joint has no seam


def _stem(x):
    return ("box", x, 0.0, x + STROKE, CAP)


def _bar(x0, x1, centre_y):
    return ("box", x0, centre_y - _H, x1, centre_y + _H)


def _bowl(right, top_y, bottom_y):
    """A bowl on the stem: two bars joined by a right half ring.

    top_y and bottom_y are the centre lines of the bars; right is the outer
    right edge of the ring.
    """
    radius = (bottom_y - top_y) * 0.5
    cx = right - radius - _H
    return [_bar(0.0, cx + _JOIN, top_y), _bar(0.0, cx + _JOIN, bottom_y),
            ("half", cx, (top_y + bottom_y) * 0.5, radius, "right")]


def _stroke(ax, ay, bx, by, extend_a=0.0, extend_b=0.0):
    """A straight stroke from a to b, lengthened past a and past b."""
    dx = bx - ax
    dy = by - ay
    length = (dx * dx + dy * dy) ** 0.5
    ux = dx / length
    uy = dy / length
    return ("seg", ax - ux * extend_a, ay - uy * extend_a, bx + ux * extend_b, by + uy * extend_b)


def _glyph_b():
    width = 22.0
    mid = 17.0
    return width, [_stem(0.0)] + _bowl(width - 2.0, _H, mid) + _bowl(width, mid, CAP - _H)


def _glyph_r():
    width = 22.0
    mid = 19.0
    # The leg starts inside the bowl's lower bar and runs out through the baseline.
    return width, [_stem(0.0)] + _bowl(width - 1.0, _H, mid) + [
        _stroke(10.0, mid, 21.5, CAP, extend_b=10.0)]


def _glyph_u():
    width = 24.0
    radius = (width - STROKE) * 0.5
    cy = CAP - _H - radius
    return width, [("box", 0.0, 0.0, STROKE, cy + _JOIN),
                   ("box", width - STROKE, 0.0, width, cy + _JOIN),
                   ("half", width * 0.5, cy, radius, "bottom")]


def _glyph_m():
    width = 30.0
    # Diagonals from the stem tops meet on the baseline; the glyph box cuts
    # their ends flat.
    return width, [_stem(0.0), _stem(width - STROKE),
                   _stroke(_H, 0.0, width * 0.5, CAP, 12.0, 12.0),
                   _stroke(width - _H, 0.0, width * 0.5, CAP, 12.0, 12.0)]


def _glyph_e():
    width = 19.0
    return width, [_stem(0.0), _bar(0.0, width, _H), _bar(0.0, width - 2.0, CAP * 0.5),
                   _bar(0.0, width, CAP - _H)]


def _glyph_w():
    width = 38.0
    xs = [2.5, 11.0, 19.0, 27.0, 35.5]
    parts = []
    for i in range(4):
        y0, y1 = (0.0, CAP) if i % 2 == 0 else (CAP, 0.0)
        parts.append(_stroke(xs[i], y0, xs[i + 1], y1, 12.0, 12.0))
    return width, parts


def _glyph_l():
    width = 18.0
    return width, [_stem(0.0), _bar(0.0, width, CAP - _H)]


GLYPHS = {"B": _glyph_b(), "R": _glyph_r(), "U": _glyph_u(), "M": _glyph_m(),
          "E": _glyph_e(), "W": _glyph_w(), "L": _glyph_l()}


def _part_distance(part, u, v):
    kind = part[0]
    if kind == "box":
        return shapes.box(u, v, part[1], part[2], part[3], part[4])
    if kind == "seg":
        return shapes.segment(u, v, part[1], part[2], part[3], part[4], STROKE)
    return shapes.half_ring(u, v, part[1], part[2], part[3], STROKE, part[4])


def glyph_distance(letter, u, v):
    """Signed distance in design units from (u, v) to the glyph's outline."""
    width, parts = GLYPHS[letter]
    d = min(_part_distance(p, u, v) for p in parts)
    return max(d, shapes.box(u, v, 0.0, 0.0, width, CAP))


def layout(text, tracking):
    """[(letter, x offset)] and the total width, in design units."""
    placed = []
    x = 0.0
    for i, letter in enumerate(text):
        if i:
            x += tracking
        placed.append((letter, x))
        x += GLYPHS[letter][0]
    return placed, x


def text_coverage(text, tracking, scale, origin_x, origin_y, grow=0.0):
    """A function (px, py) -> coverage of the text set at the given pixel origin.

    origin is the top-left of the first capital; scale is pixels per design
    unit; grow thickens every stroke by that many pixels on each side. Each
    glyph is only evaluated inside its own box grown by a pixel.
    """
    placed, _ = layout(text, tracking)
    boxes = []
    for letter, ux in placed:
        width = GLYPHS[letter][0]
        x0 = origin_x + ux * scale
        boxes.append((letter, x0, x0 - 1.0 - grow, x0 + width * scale + 1.0 + grow))
    y_lo = origin_y - 1.0 - grow
    y_hi = origin_y + CAP * scale + 1.0 + grow

    def cover(px, py):
        if py < y_lo or py > y_hi:
            return 0.0
        best = 0.0
        for letter, x0, lo, hi in boxes:
            if lo <= px <= hi:
                d = glyph_distance(letter, (px - x0) / scale, (py - origin_y) / scale) * scale
                d -= grow
                c = 0.5 - d
                if c > best:
                    best = 1.0 if c >= 1.0 else c
        return best

    return cover
