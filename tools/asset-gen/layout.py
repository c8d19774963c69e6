"""Where every piece lives in the two atlases; the single source for the
generator, the previews and the rectangle tables of gui/assets/README.md."""

from collections import namedtuple

Region = namedtuple("Region", "name rect purpose")

PRODUCT_NAME = "BRUMEWELL"

# --- "controls" (512 x 512) -------------------------------------------------

CONTROLS_SIZE = (512, 512)

# The patch that fillRect stretches; it sits inside a larger opaque block so
# that bilinear filtering at the patch's border still reads pure white.
SOLID_PATCH = (137, 7, 4, 4)
SOLID_BLOCK = (133, 3, 12, 12)

BUTTON_TILE = 24  # 10 + 4 + 10
BUTTON_CORNER = 10
FRAME_TILE = 44  # 20 + 4 + 20
FRAME_CORNER = 20
EDGE = 4

LOOKS = ("idle", "hover", "pressed")
BUTTON_ORIGINS = {"idle": (1, 1), "hover": (27, 1), "pressed": (53, 1)}
FRAME_ORIGINS = {"idle": (147, 1), "hover": (193, 1), "pressed": (239, 1)}
CHECK_MARK = (79, 1, 16, 16)

SLICE_NAMES = ("top-left", "top", "top-right", "left", "centre", "right",
               "bottom-left", "bottom", "bottom-right")


def nine_slices(origin, corner, edge=EDGE):
    """The nine source rectangles of a nine-patch tile, in SLICE_NAMES order."""
    ox, oy = origin
    cols = [(ox, corner), (ox + corner, edge), (ox + corner + edge, corner)]
    rows = [(oy, corner), (oy + corner, edge), (oy + corner + edge, corner)]
    return [(x, y, w, h) for (y, h) in rows for (x, w) in cols]


def tile_rect(origin, size):
    return (origin[0], origin[1], size, size)


# --- "updater" (1024 x 1024) ------------------------------------------------

UPDATER_SIZE = (1024, 1024)

UPDATER_REGIONS = {
    "background": Region("background", (1, 1, 860, 553),
                         "window background: dark grey with a soft violet band across the "
                         "middle; opaque"),
    "wordmark": Region("wordmark", (1, 556, 510, 50),
                       "the product wordmark, white on transparent, centred in the region"),
    "spinner": Region("spinner", (863, 1, 98, 98),
                      "spinner: a faint full ring and a white arc fading behind its head "
                      "(head at twelve o'clock, tail counter-clockwise, so it leads when "
                      "turned clockwise); transparent inside"),
}

# --- window icon ------------------------------------------------------------

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
