"""Signed distance functions in pixels: negative inside, positive outside."""

import math


def box(px, py, x0, y0, x1, y1):
    """Axis-aligned rectangle [x0, x1] x [y0, y1]."""
    dx = max(x0 - px, px - x1)
    dy = max(y0 - py, py - y1)
    if dx > 0.0 and dy > 0.0:
        return math.hypot(dx, dy)
    return max(dx, dy)


def round_rect(px, py, x0, y0, x1, y1, radius):
    """Rectangle [x0, x1] x [y0, y1] with circular corners of the given radius."""
    cx = (x0 + x1) * 0.5
    cy = (y0 + y1) * 0.5
    hx = (x1 - x0) * 0.5 - radius
    hy = (y1 - y0) * 0.5 - radius
    qx = abs(px - cx) - hx
    qy = abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def circle(px, py, cx, cy, radius):
    return math.hypot(px - cx, py - cy) - radius


def ring(px, py, cx, cy, radius, width):
    """A full ring whose centre line has the given radius."""
    return abs(math.hypot(px - cx, py - cy) - radius) - width * 0.5


def segment(px, py, ax, ay, bx, by, width):
    """A straight stroke from a to b with square (butt) ends."""
    dx = bx - ax
    dy = by - ay
    length = math.hypot(dx, dy)
    ux = dx / length
    uy = dy / length
    rx = px - ax
    ry = py - ay
    along = abs(rx * ux + ry * uy - length * 0.5) - length * 0.5
    across = abs(rx * uy - ry * ux) - width * 0.5
    if along > 0.0 and across > 0.0:
        return math.hypot(along, across)
    return max(along, across)


def capsule(px, py, ax, ay, bx, by, width):
    """A straight stroke from a to b with round ends."""
    dx = bx - ax
    dy = by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - width * 0.5


# Half rings keep the side of the centre named by `side`; the cut ends are square.
_HALF_AXES = {"right": (1.0, 0.0), "left": (-1.0, 0.0), "bottom": (0.0, 1.0), "top": (0.0, -1.0)}


def half_ring(px, py, cx, cy, radius, width, side):
    nx, ny = _HALF_AXES[side]
    rx = px - cx
    ry = py - cy
    ahead = rx * nx + ry * ny  # distance past the cut line, towards the kept side
    if ahead >= 0.0:
        return abs(math.hypot(rx, ry) - radius) - width * 0.5
    # Behind the cut: the nearest part is one of the two square ends on the cut line.
    lateral = rx * ny - ry * nx
    end = abs(abs(lateral) - radius) - width * 0.5
    if end > 0.0:
        return math.hypot(-ahead, end)
    return -ahead


def union(*distances):
    return min(distances)


def intersect(*distances):
    return max(distances)
