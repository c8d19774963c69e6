"""The "controls" atlas: skin pieces that ControlsPainter tints and stretches.

Every piece is white or grey, so the colour the painter sets decides the hue;
the greys only shade it (lighter when hovered, darker when pressed). Black
with low alpha gives shadows, which stay dark whatever the tint.
"""

import layout
import raster
import shapes

BUTTON_RADIUS = 5.0
FRAME_RADIUS = 3.0

# Per look: body grey, top highlight alpha, drop shadow alpha, inner shadow alpha.
BUTTON_LOOKS = {
    "idle": (0.82, 0.45, 0.30, 0.0),
    "hover": (0.97, 0.70, 0.36, 0.0),
    "pressed": (0.68, 0.0, 0.0, 0.34),
}

# Per look: ring alpha, inner glow alpha (white), inner shadow alpha (black).
FRAME_LOOKS = {
    "idle": (0.62, 0.0, 0.0),
    "hover": (1.0, 0.20, 0.0),
    "pressed": (0.92, 0.0, 0.36),
}


def button_piece(look):
    """One 24 x 24 nine-patch tile: a rounded body with light and shadow.

    The body leaves the bottom row for a one-pixel drop shadow; the middle
    four rows and columns are uniform along their stretch direction.
    """
    grey, highlight, drop, inner = BUTTON_LOOKS[look]
    size = layout.BUTTON_TILE
    r = BUTTON_RADIUS
    body = (0.0, 0.0, float(size), size - 1.0)
    layer = raster.Layer(size, size)

    def body_distance(px, py, dy=0.0):
        return shapes.round_rect(px, py - dy, body[0], body[1], body[2], body[3], r)

    if drop > 0.0:
        def shadow(px, py):
            d = body_distance(px, py, 1.0)
            a = drop * raster.clamp01(0.5 - d / 1.5)
            return (0.0, 0.0, 0.0, a)
        layer.paint(shadow)

    def fill(px, py):
        a = raster.coverage(body_distance(px, py))
        return (grey, grey, grey, a)
    layer.paint(fill)

    if highlight > 0.0:
        # A one-pixel light rim along the top: inside the body, outside the
        # body moved down by a pixel.
        def rim(px, py):
            inside = raster.coverage(body_distance(px, py))
            a = inside * raster.clamp01(0.5 + body_distance(px, py, 1.0))
            return (1.0, 1.0, 1.0, a * highlight)
        layer.paint(rim)

        def base_line(px, py):
            # and a faint dark line along the bottom edge.
            inside = raster.coverage(body_distance(px, py))
            a = inside * raster.clamp01(0.5 + body_distance(px, py, -1.0))
            return (0.0, 0.0, 0.0, a * 0.16)
        layer.paint(base_line)

    if inner > 0.0:
        # Sunken: a shadow under the top edge that fades over three pixels.
        def sunken(px, py):
            inside = raster.coverage(body_distance(px, py))
            depth = raster.clamp01((0.5 + body_distance(px, py, 3.0)) / 3.0)
            return (0.0, 0.0, 0.0, inside * depth * inner)
        layer.paint(sunken)
    return layer.to_canvas()


def frame_piece(look):
    """One 44 x 44 nine-patch tile: a one-pixel rounded ring on the tile's edge.

    Button draws it over its filled rectangle grown by one pixel, so the ring
    lies just outside the fill; the inside stays transparent apart from a soft
    glow (hover) or shadow (pressed) along the ring.
    """
    ring_alpha, glow, shade = FRAME_LOOKS[look]
    size = layout.FRAME_TILE
    r = FRAME_RADIUS
    layer = raster.Layer(size, size)

    def outer(px, py):
        return shapes.round_rect(px, py, 0.0, 0.0, float(size), float(size), r)

    def inner_distance(px, py):
        # Depth inside the ring's inner edge, in pixels (0 at the edge).
        return -shapes.round_rect(px, py, 1.0, 1.0, size - 1.0, size - 1.0, r - 1.0)

    if glow > 0.0:
        def halo(px, py):
            depth = inner_distance(px, py)
            if depth <= 0.0:
                return None
            return (1.0, 1.0, 1.0, glow * (1.0 - raster.smoothstep(0.0, 4.0, depth)))
        layer.paint(halo)

    if shade > 0.0:
        def sunken(px, py):
            depth = -shapes.round_rect(px, py, 1.0, 3.0, size - 1.0, size + 2.0, r)
            inside = raster.clamp01(inner_distance(px, py) + 0.5)
            a = (1.0 - raster.smoothstep(-3.0, 2.0, depth)) * inside
            return (0.0, 0.0, 0.0, shade * a)
        layer.paint(sunken)

    def ring(px, py):
        d = outer(px, py)
        a = raster.coverage(d) * raster.clamp01(1.5 + d)  # inside, but not one pixel in
        return (1.0, 1.0, 1.0, a * ring_alpha)
    layer.paint(ring)
    return layer.to_canvas()


def check_mark():
    w = layout.CHECK_MARK[2]
    layer = raster.Layer(w, w)

    def tick(px, py):
        d = min(shapes.capsule(px, py, 3.5, 8.5, 6.5, 11.5, 2.2),
                shapes.capsule(px, py, 6.5, 11.5, 12.5, 4.5, 2.2))
        return (1.0, 1.0, 1.0, raster.coverage(d))
    layer.paint(tick)
    return layer.to_canvas()


def build():
    canvas = raster.Canvas(*layout.CONTROLS_SIZE, fill=raster.CLEAR)
    bx, by, bw, bh = layout.SOLID_BLOCK
    for y in range(by, by + bh):
        for x in range(bx, bx + bw):
            canvas.set(x, y, 255, 255, 255, 255)
    for look in layout.LOOKS:
        canvas.put(button_piece(look), *layout.BUTTON_ORIGINS[look])
        canvas.put(frame_piece(look), *layout.FRAME_ORIGINS[look])
    canvas.put(check_mark(), layout.CHECK_MARK[0], layout.CHECK_MARK[1])
    return canvas
