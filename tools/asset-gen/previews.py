"""Preview pictures for docs/: atlases on a checkerboard, skins in use, a mock screen.

Nothing here is loaded by the program; the pictures only let a person judge
the artwork without running the updater.
"""

import math

import layout
import raster

CHECK_LIGHT = (58, 58, 66, 255)
CHECK_DARK = (40, 40, 46, 255)
PAGE = (24, 23, 30, 255)


def filled(width, height, rgba):
    c = raster.Canvas(width, height)
    c.pixels[:] = bytes(rgba) * (width * height)
    return c


def checkerboard(width, height, cell=8):
    c = raster.Canvas(width, height)
    light = bytes(CHECK_LIGHT)
    dark = bytes(CHECK_DARK)
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += light if ((x // cell) + (y // cell)) & 1 == 0 else dark
        c.pixels[y * width * 4:(y + 1) * width * 4] = row
    return c


def scaled(src, factor):
    """Nearest-neighbour enlargement, so single pixels stay visible."""
    out = raster.Canvas(src.width * factor, src.height * factor)
    for y in range(src.height):
        row = bytearray()
        for x in range(src.width):
            row += bytes(src.pixels[(y * src.width + x) * 4:(y * src.width + x) * 4 + 4]) * factor
        for k in range(factor):
            dst = ((y * factor + k) * out.width) * 4
            out.pixels[dst:dst + len(row)] = row
    return out


def halved(src):
    """2 x 2 box-filtered reduction (premultiplied), for overview pictures."""
    w = src.width // 2
    h = src.height // 2
    out = raster.Canvas(w, h)
    p = src.pixels
    for y in range(h):
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for dy in (0, 1):
                for dx in (0, 1):
                    i = ((2 * y + dy) * src.width + 2 * x + dx) * 4
                    a = p[i + 3]
                    acc[0] += p[i] * a
                    acc[1] += p[i + 1] * a
                    acc[2] += p[i + 2] * a
                    acc[3] += a
            if acc[3] > 0:
                out.set(x, y, int(acc[0] / acc[3] + 0.5), int(acc[1] / acc[3] + 0.5),
                        int(acc[2] / acc[3] + 0.5), int(acc[3] / 4 + 0.5))
    return out


def on_checkerboard(src, cell=8):
    bg = checkerboard(src.width, src.height, cell)
    raster.composite_over(bg, src, 0, 0)
    return bg


def colour_of(value):
    """(r, g, b, a) floats of a 0xAABBGGRR theme colour."""
    return (value & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, \
        ((value >> 16) & 0xFF) / 255.0, ((value >> 24) & 0xFF) / 255.0


def fill_rect(dst, rect, value):
    """What ControlsPainter.fillRect shows: the white patch tinted by the colour."""
    patch = filled(rect[2], rect[3], (255, 255, 255, 255))
    raster.composite_over(dst, patch, rect[0], rect[1], colour_of(value))


def draw_nine_patch(dst, atlas, slices, corner, rect, value):
    """Nearest-sample nine-slice drawing, tinted by a 0xAABBGGRR colour."""
    x, y, w, h = rect
    xs = [(x, corner), (x + corner, w - 2 * corner), (x + w - corner, corner)]
    ys = [(y, corner), (y + corner, h - 2 * corner), (y + h - corner, corner)]
    tint = colour_of(value)
    for row in range(3):
        for col in range(3):
            sx, sy, sw, sh = slices[row * 3 + col]
            dx, dw = xs[col]
            dy, dh = ys[row]
            if dw <= 0 or dh <= 0:
                continue
            piece = raster.Canvas(dw, dh)
            for j in range(dh):
                v = sy + j * sh // dh
                for i in range(dw):
                    u = sx + i * sw // dw
                    piece.set(i, j, *atlas.get(u, v))
            raster.composite_over(dst, piece, dx, dy, tint)


def draw_rotated(dst, src, cx, cy, angle):
    """Bilinear rotation of src about its centre, drawn centred at (cx, cy)."""
    ca = math.cos(angle)
    sa = math.sin(angle)
    half_w = src.width * 0.5
    half_h = src.height * 0.5
    reach = int(math.hypot(half_w, half_h)) + 2
    out = raster.Canvas(2 * reach, 2 * reach)
    for y in range(2 * reach):
        for x in range(2 * reach):
            ox = x + 0.5 - reach
            oy = y + 0.5 - reach
            # Inverse rotation into the source, pixel centres at +0.5.
            u = ca * ox + sa * oy + half_w - 0.5
            v = -sa * ox + ca * oy + half_h - 0.5
            x0 = math.floor(u)
            y0 = math.floor(v)
            fx = u - x0
            fy = v - y0
            acc = [0.0, 0.0, 0.0, 0.0]
            for (sx, sy, wgt) in ((x0, y0, (1 - fx) * (1 - fy)), (x0 + 1, y0, fx * (1 - fy)),
                                  (x0, y0 + 1, (1 - fx) * fy), (x0 + 1, y0 + 1, fx * fy)):
                if 0 <= sx < src.width and 0 <= sy < src.height and wgt > 0.0:
                    r, g, b, a = src.get(sx, sy)
                    acc[0] += r * a * wgt
                    acc[1] += g * a * wgt
                    acc[2] += b * a * wgt
                    acc[3] += a * wgt
            if acc[3] > 0.0:
                out.set(x, y, int(acc[0] / acc[3] + 0.5), int(acc[1] / acc[3] + 0.5),
                        int(acc[2] / acc[3] + 0.5), int(acc[3] + 0.5))
    raster.composite_over(dst, out, int(cx) - reach, int(cy) - reach)


BUTTON_DEFAULT = 0xFFD4B916  # theme "button-default"
HOVER = 0xFF3E78FB  # the screens' hover background
WHITE = 0xFFFFFFFF
FOCUS = 0x60FFFFFF


def draw_outline(dst, rect, thickness, value):
    """ControlsPainter.drawOutline with no gap: four bars of the solid patch."""
    x, y, w, h = rect
    t = thickness
    for bar in ((x, y, w, t), (x, y + h, w, t), (x, y, t, h), (x + w, y, t, h + t)):
        fill_rect(dst, bar, value)


GUIDE = (0.35, 0.85, 1.0, 0.55)


def _guide_box(dst, rect, zoom):
    """A one-pixel outline around an enlarged atlas rectangle."""
    x, y, w, h = (v * zoom for v in rect)
    line = filled(1, 1, (255, 255, 255, 255))
    for i in range(w + 1):
        raster.composite_over(dst, line, x + i, y - 1, GUIDE)
        raster.composite_over(dst, line, x + i, y + h, GUIDE)
    for j in range(h + 1):
        raster.composite_over(dst, line, x - 1, y + j, GUIDE)
        raster.composite_over(dst, line, x + w, y + j, GUIDE)


def _slice_guides(dst, zoom):
    """Outlines of every nine-patch slice, the solid patch and the check mark."""
    for origins, corner in ((layout.BUTTON_ORIGINS, layout.BUTTON_CORNER),
                            (layout.FRAME_ORIGINS, layout.FRAME_CORNER)):
        for look in layout.LOOKS:
            for rect in layout.nine_slices(origins[look], corner):
                _guide_box(dst, rect, zoom)
    _guide_box(dst, layout.SOLID_PATCH, zoom)
    _guide_box(dst, layout.CHECK_MARK, zoom)


def controls_preview(atlas):
    """The used corner of the atlas enlarged, then every skin drawn as the toolkit would."""
    band = atlas.crop(0, 0, 288, 48)
    zoom = 4
    top = on_checkerboard(scaled(band, zoom), cell=16)
    _slice_guides(top, zoom)
    bw, bh = 150, 44
    gap = 24
    rows_h = 3 * (bh + gap) + gap
    page = filled(top.width, top.height + 24 + rows_h, PAGE)
    raster.composite_over(page, top, 0, 0)
    y0 = top.height + 24
    col = [24, 24 + (bw + 40), 24 + 2 * (bw + 40), 24 + 3 * (bw + 40), 24 + 4 * (bw + 40)]
    for i, look in enumerate(layout.LOOKS):
        y = y0 + i * (bh + gap)
        # Skinned button (not flat) tinted with "button-default".
        draw_nine_patch(page, atlas, layout.nine_slices(layout.BUTTON_ORIGINS[look],
                                                         layout.BUTTON_CORNER),
                        layout.BUTTON_CORNER, (col[0], y, bw, bh), BUTTON_DEFAULT)
        # Flat button with frame skin: fill, then the frame grown by one pixel.
        fill = HOVER if look != "idle" else 0x40FFFFFF
        shift = 1 if look == "pressed" else 0
        r = (col[1] + shift, y + shift, bw, bh)
        fill_rect(page, r, fill)
        draw_nine_patch(page, atlas, layout.nine_slices(layout.FRAME_ORIGINS[look],
                                                         layout.FRAME_CORNER),
                        layout.FRAME_CORNER, (r[0] - 1, r[1] - 1, bw + 2, bh + 2), WHITE)
        # Flat outlined button as the screens draw it: transparent or orange, white outline.
        r = (col[2] + shift, y + shift, bw, bh)
        if look != "idle":
            fill_rect(page, r, HOVER)
        draw_outline(page, r, 1, WHITE)
        if look == "hover":
            # Focus marker over a label-sized box in the middle.
            fill_rect(page, (r[0] + 55, r[1] + 14, 40, 16), FOCUS)
    # Check marks, tinted.
    check = atlas.crop(*layout.CHECK_MARK)
    for i, value in enumerate((WHITE, BUTTON_DEFAULT, HOVER)):
        raster.composite_over(page, scaled(check, 2), col[3], y0 + i * (bh + gap) + 6,
                              colour_of(value))
    return page


def updater_preview(atlas):
    """The whole atlas on a checkerboard at half size."""
    return on_checkerboard(halved(atlas), cell=8)


def screen_mock(updater, angle=0.6):
    """The update screen's images placed as the screen places them (no text)."""
    w, h = 860, 545
    page = updater.crop(1, 1, w, h)
    logo = updater.crop(1, 556, 510, 50)
    raster.composite_over(page, logo, (w - 510) // 2, h // 3 - 25)
    spinner = updater.crop(863, 1, 98, 98)
    draw_rotated(page, spinner, w // 2, (h // 3) * 2 + 25, angle)
    return page


def firewall_mock(updater):
    """The consent screen's images and its two outlined buttons, the second hovered."""
    w, h = 860, 545
    page = updater.crop(1, 1, w, h)
    logo = updater.crop(1, 556, 510, 50)
    raster.composite_over(page, logo, (w - 510) // 2, h // 3 - 25)
    y = (h // 3) * 2
    x = (w - (2 * 220 + 20)) // 2
    fill_rect(page, (x + 240, y, 220, 55), HOVER)
    draw_outline(page, (x, y, 220, 55), 1, WHITE)
    draw_outline(page, (x + 240, y, 220, 55), 1, WHITE)
    return page


def icon_preview(render, sizes):
    """Every icon size at natural size on a dark and a light strip, plus 16 and 32 enlarged."""
    gap = 16
    width = sum(sizes) + gap * (len(sizes) + 1)
    tall = max(sizes)
    small = [s for s in sizes if s <= 32]
    zoom_h = 8 * 32
    page = filled(width, 2 * (tall + 2 * gap) + zoom_h + gap, PAGE)
    light = filled(width, tall + 2 * gap, (226, 226, 232, 255))
    page.paste(light, 0, tall + 2 * gap)
    images = {s: render(s) for s in sizes}
    x = gap
    for s in sizes:
        for strip in (0, 1):
            y = strip * (tall + 2 * gap) + gap + (tall - s) // 2
            raster.composite_over(page, images[s], x, y)
        x += s + gap
    x = gap
    y = 2 * (tall + 2 * gap)
    for s in small:
        big = scaled(images[s], 8 if s <= 16 else 6)
        if x + big.width > width:
            break
        raster.composite_over(page, big, x, y)
        x += big.width + gap
    return page
