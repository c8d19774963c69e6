"""RGBA canvases and float layers with source-over compositing.

Pixel centres sit at (x + 0.5, y + 0.5); shape functions are signed distances in
pixels (negative inside), so coverage = clamp(0.5 - distance) gives one pixel of
anti-aliasing without supersampling.
"""


# The field of both atlases: transparent, but coloured white. Bilinear
# filtering of straight-alpha textures mixes in the colour of transparent
# neighbours, and white is what every piece is made of, so edges do not darken.
CLEAR = (255, 255, 255, 0)


def clamp01(v):
    return 0.0 if v < 0.0 else (1.0 if v > 1.0 else v)


def coverage(distance):
    """Area estimate of a pixel covered by a shape from its signed distance."""
    return clamp01(0.5 - distance)


def lerp(a, b, t):
    """Component-wise mix of two colours (tuples)."""
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(e0, e1, v):
    t = clamp01((v - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def to_byte(v):
    v = int(v * 255.0 + 0.5)
    return 0 if v < 0 else (255 if v > 255 else v)


class Canvas:
    """An 8-bit straight-alpha RGBA image, the format written to PNG."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = bytearray(bytes(fill) * (width * height))

    def set(self, x, y, r, g, b, a):
        i = (y * self.width + x) * 4
        self.pixels[i:i + 4] = bytes((r, g, b, a))

    def get(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.pixels[i:i + 4])

    def crop(self, x, y, w, h):
        out = Canvas(w, h)
        for row in range(h):
            src = ((y + row) * self.width + x) * 4
            out.pixels[row * w * 4:(row + 1) * w * 4] = self.pixels[src:src + w * 4]
        return out

    def put(self, other, x, y):
        """Copies the visible pixels of another canvas in (alpha 0 is skipped)."""
        for row in range(other.height):
            for col in range(other.width):
                i = (row * other.width + col) * 4
                if other.pixels[i + 3]:
                    self.set(x + col, y + row, *other.pixels[i:i + 4])

    def paste(self, other, x, y):
        """Copies another canvas in, replacing the pixels (no blending)."""
        for row in range(other.height):
            dst = ((y + row) * self.width + x) * 4
            src = row * other.width * 4
            self.pixels[dst:dst + other.width * 4] = other.pixels[src:src + other.width * 4]


class Layer:
    """A float RGBA layer with premultiplied alpha, used to build up one piece."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        n = width * height
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    def paint(self, shader):
        """Composites shader(px, py) -> (r, g, b, alpha) or None over every pixel.

        The colour is straight (not premultiplied); px, py are pixel centres.
        """
        w = self.width
        for y in range(self.height):
            py = y + 0.5
            for x in range(w):
                c = shader(x + 0.5, py)
                if c is None:
                    continue
                r, g, b, a = c
                if a <= 0.0:
                    continue
                i = y * w + x
                k = 1.0 - a
                self.r[i] = r * a + self.r[i] * k
                self.g[i] = g * a + self.g[i] * k
                self.b[i] = b * a + self.b[i] * k
                self.a[i] = a + self.a[i] * k

    def erase(self, mask):
        """Multiplies the layer by 1 - mask(px, py): cuts holes with soft edges."""
        w = self.width
        for y in range(self.height):
            for x in range(w):
                m = mask(x + 0.5, y + 0.5)
                if m > 0.0:
                    i = y * w + x
                    k = 1.0 - clamp01(m)
                    self.r[i] *= k
                    self.g[i] *= k
                    self.b[i] *= k
                    self.a[i] *= k

    def to_canvas(self):
        out = Canvas(self.width, self.height)
        px = out.pixels
        for i in range(self.width * self.height):
            a = self.a[i]
            ab = to_byte(a)
            if ab == 0:
                continue
            px[i * 4] = to_byte(self.r[i] / a)
            px[i * 4 + 1] = to_byte(self.g[i] / a)
            px[i * 4 + 2] = to_byte(self.b[i] / a)
            px[i * 4 + 3] = ab
        return out


def composite_over(dst, src, x0, y0, tint=(1.0, 1.0, 1.0, 1.0)):
    """Draws canvas src onto canvas dst at (x0, y0), multiplied by tint (r, g, b, a)."""
    tr, tg, tb, ta = tint
    for y in range(src.height):
        dy = y0 + y
        if dy < 0 or dy >= dst.height:
            continue
        for x in range(src.width):
            dx = x0 + x
            if dx < 0 or dx >= dst.width:
                continue
            si = (y * src.width + x) * 4
            sa = src.pixels[si + 3] / 255.0 * ta
            if sa <= 0.0:
                continue
            di = (dy * dst.width + dx) * 4
            da = dst.pixels[di + 3] / 255.0
            oa = sa + da * (1.0 - sa)
            for c, t in ((0, tr), (1, tg), (2, tb)):
                sc = src.pixels[si + c] / 255.0 * t
                dc = dst.pixels[di + c] / 255.0
                dst.pixels[di + c] = to_byte((sc * sa + dc * da * (1.0 - sa)) / oa)
            dst.pixels[di + 3] = to_byte(oa)
