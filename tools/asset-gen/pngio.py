"""Minimal PNG reading and writing for 8-bit RGBA images (zlib + struct only).

The writer is deterministic: the same pixels always give the same bytes for a
given zlib build, so the committed images can be checked by regenerating them.
"""

import struct
import zlib

_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_COMPRESSION_LEVEL = 6  # level 9 takes ten times longer on dithered gradients for 20 % less


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _bytewise_sub(a, b, length):
    """(a - b) mod 256 for every byte of two equally long byte strings.

    Works on whole rows at once through big-integer arithmetic: the high bit of
    each byte is handled separately so that no borrow crosses a byte boundary.
    """
    if length == 0:
        return b""
    high = int.from_bytes(b"\x80" * length, "big")
    low = high >> 7
    low = low * 0x7F
    x = int.from_bytes(a, "big")
    y = int.from_bytes(b, "big")
    diff = ((x | high) - (y & low)) ^ ((x ^ ~y) & high)
    return (diff & ((1 << (8 * length)) - 1)).to_bytes(length, "big")


def _filtered_rows(pixels, width, height):
    """Yields each scanline with the filter (none, sub or up) that compresses best."""
    stride = width * 4
    previous = bytes(stride)
    for y in range(height):
        row = bytes(pixels[y * stride:(y + 1) * stride])
        if not any(row) and not any(previous):
            yield b"\x00" + row
            previous = row
            continue
        candidates = [b"\x00" + row,
                      b"\x01" + _bytewise_sub(row, bytes(4) + row[:-4], stride),
                      b"\x02" + _bytewise_sub(row, previous, stride)]
        yield min(candidates, key=lambda c: (len(zlib.compress(c, 1)), c[0]))
        previous = row


def encode(width, height, pixels):
    """PNG file bytes of straight-alpha RGBA pixels (bytes-like, row-major)."""
    if len(pixels) != width * height * 4:
        raise ValueError("pixel buffer does not match the image size")
    raw = b"".join(_filtered_rows(pixels, width, height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (_SIGNATURE + _chunk(b"IHDR", header) +
            _chunk(b"IDAT", zlib.compress(raw, _COMPRESSION_LEVEL)) + _chunk(b"IEND", b""))


def write(path, width, height, pixels):
    with open(path, "wb") as f:
        f.write(encode(width, height, pixels))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    """(width, height, RGBA bytearray) of an 8-bit RGBA, non-interlaced PNG."""
    if data[:8] != _SIGNATURE:
        raise ValueError("not a PNG file")
    pos = 8
    idat = []
    width = height = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                raise ValueError("only 8-bit RGBA non-interlaced PNGs are read")
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if width is None:
        raise ValueError("PNG without IHDR")
    raw = zlib.decompress(b"".join(idat))
    stride = width * 4
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upleft = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(left, up, upleft)) & 0xFF
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return width, height, out
