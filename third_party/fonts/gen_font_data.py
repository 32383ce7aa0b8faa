#!/usr/bin/env python3
"""Generates pc/bios/font_data.cpp, the ROM fonts in code page 437 order.

Sources (see README.md for packages, versions and licences):
  5x8.pcf.gz               8x8 font (5-pixel glyphs centred in the 8-pixel cell)
  ter-u14n_unicode.pcf.gz  8x14 font
  ter-u16n_unicode.pcf.gz  8x16 font

Usage: gen_font_data.py [--preview DIR]
  Writes ../../pc/bios/font_data.cpp next to this script's folder; with
  --preview also writes one PNG sheet per font (16x16 glyphs) into DIR.
"""
import gzip
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', '..', 'pc', 'bios', 'font_data.cpp')

# --- code page 437 -----------------------------------------------------------
# 00h-1Fh and 7Fh show pictures on a PC screen; the rest is the usual code page.
CONTROL_PICTURES = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]


def cp437_to_unicode():
    table = list(CONTROL_PICTURES)
    table += [ord(c) for c in bytes(range(0x20, 0x7F)).decode('cp437')]
    table.append(0x2302)
    table += [ord(c) for c in bytes(range(0x80, 0x100)).decode('cp437')]
    assert len(table) == 256
    return table


# --- PCF reader --------------------------------------------------------------
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8


class PcfFont:
    """Fixed-cell bitmap font read from an X11 PCF file (glyphs up to 8 wide)."""

    def __init__(self, path):
        d = gzip.open(path).read()
        if d[:4] != b'\x01fcp':
            raise ValueError(path + ': not a PCF file')
        (count,) = struct.unpack_from('<I', d, 4)
        tables = {}
        for i in range(count):
            kind, fmt, size, off = struct.unpack_from('<4I', d, 8 + 16 * i)
            tables[kind] = off
        self.d = d

        def header(kind):
            off = tables[kind]
            (fmt,) = struct.unpack_from('<I', d, off)
            return fmt, off + 4, ('>' if fmt & 4 else '<')

        fmt, p, be = header(PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in tables
                            else PCF_ACCELERATORS)
        self.ascent, self.descent = struct.unpack_from(be + 'ii', d, p + 8)
        self.height = self.ascent + self.descent

        fmt, p, be = header(PCF_METRICS)
        self.metrics = []
        if fmt & 0x100:  # compressed metrics
            (n,) = struct.unpack_from(be + 'H', d, p)
            p += 2
            for _ in range(n):
                self.metrics.append(tuple(x - 0x80 for x in d[p:p + 5]))
                p += 5
        else:
            (n,) = struct.unpack_from(be + 'I', d, p)
            p += 4
            for _ in range(n):
                self.metrics.append(struct.unpack_from(be + '5h', d, p))
                p += 12

        fmt, p, be = header(PCF_BITMAPS)
        (n,) = struct.unpack_from(be + 'I', d, p)
        p += 4
        self.offsets = struct.unpack_from(be + '%dI' % n, d, p)
        p += 4 * n
        sizes = struct.unpack_from(be + '4I', d, p)
        p += 16
        self.pad = 1 << (fmt & 3)
        self.msb_bit_first = bool(fmt & 8)
        self.bitmaps = d[p:p + sizes[fmt & 3]]

        fmt, p, be = header(PCF_BDF_ENCODINGS)
        min_c, max_c, min_b, max_b, _default = struct.unpack_from(be + '5H', d, p)
        p += 10
        cols = max_c - min_c + 1
        index = struct.unpack_from(be + '%dH' % (cols * (max_b - min_b + 1)), d, p)
        self.encoding = {}
        for b1 in range(min_b, max_b + 1):
            for b2 in range(min_c, max_c + 1):
                g = index[(b1 - min_b) * cols + (b2 - min_c)]
                if g != 0xFFFF:
                    self.encoding[(b1 << 8) | b2] = g

    def has(self, code):
        return code in self.encoding

    def glyph(self, code, x_offset=0):
        """Rows of the glyph in the font's cell, bit 7 leftmost, moved right by x_offset."""
        g = self.encoding[code]
        left, right, _width, ascent, descent = self.metrics[g]
        width = right - left
        stride = ((width + 7) // 8 + self.pad - 1) // self.pad * self.pad
        rows = [0] * self.height
        for y in range(ascent + descent):
            start = self.offsets[g] + y * stride
            raw = self.bitmaps[start:start + stride]
            for x in range(width):
                byte = raw[x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if self.msb_bit_first else (byte >> (x % 8)) & 1
                px = left + x + x_offset
                ry = self.ascent - ascent + y
                if bit and 0 <= px < 8 and 0 <= ry < self.height:
                    rows[ry] |= 0x80 >> px
        return rows


# --- the three fonts ------------------------------------------------------------
BOX_CHARS = range(0xB3, 0xDB)  # single and double line drawing characters


def font_8x8(path, table):
    src = PcfFont(path)
    assert src.height == 8
    glyphs = []
    for c, u in enumerate(table):
        rows = src.glyph(u, x_offset=1) if c and src.has(u) else [0] * 8
        if c in BOX_CHARS:
            # The source glyphs are 5 wide: carry strokes that touch the glyph's
            # left or right edge on to the cell's edges so that lines join.
            orig = src.glyph(u)
            for y in range(8):
                if orig[y] & 0x80:
                    rows[y] |= 0x80
                if orig[y] & 0x08:
                    rows[y] |= 0x03
        glyphs.append(rows)
    # Shades and half blocks fill the whole 8x8 cell.
    glyphs[0xB0] = [0x88, 0x22] * 4
    glyphs[0xB1] = [0xAA, 0x55] * 4
    glyphs[0xB2] = [0x77, 0xDD] * 4
    glyphs[0xDB] = [0xFF] * 8
    glyphs[0xDC] = [0x00] * 4 + [0xFF] * 4
    glyphs[0xDD] = [0xF0] * 8
    glyphs[0xDE] = [0x0F] * 8
    glyphs[0xDF] = [0xFF] * 4 + [0x00] * 4
    return glyphs


def font_plain(path, table, height):
    src = PcfFont(path)
    assert src.height == height
    return [src.glyph(u) if c else [0] * height for c, u in enumerate(table)]


# --- output -----------------------------------------------------------------
def emit(name, glyphs, height, source):
    lines = ['// %s: 256 glyphs of %d rows, from %s.' % (name, height, source),
             'const std::array<uint8_t, %d> %s = {' % (256 * height, name)]
    for c, rows in enumerate(glyphs):
        assert len(rows) == height
        lines.append('    ' + ', '.join('0x%02X' % r for r in rows) + ',  // %02Xh' % c)
    lines.append('};')
    return '\n'.join(lines)


def write_png(path, glyphs, height, scale=3):
    w, h = 16 * 9 * scale, 16 * (height + 1) * scale
    pix = [[0] * w for _ in range(h)]
    for c, rows in enumerate(glyphs):
        gx, gy = (c % 16) * 9, (c // 16) * (height + 1)
        for y, r in enumerate(rows):
            for x in range(8):
                if r & (0x80 >> x):
                    for dy in range(scale):
                        for dx in range(scale):
                            pix[(gy + y) * scale + dy][(gx + x) * scale + dx] = 255
    raw = b''.join(b'\x00' + bytes(row) for row in pix)

    def chunk(tag, data):
        return (struct.pack('>I', len(data)) + tag + data
                + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def main(argv):
    table = cp437_to_unicode()
    f8 = font_8x8(os.path.join(HERE, '5x8.pcf.gz'), table)
    f14 = font_plain(os.path.join(HERE, 'ter-u14n_unicode.pcf.gz'), table, 14)
    f16 = font_plain(os.path.join(HERE, 'ter-u16n_unicode.pcf.gz'), table, 16)
    text = '\n'.join([
        '// The ROM font bitmaps in code page 437 order. Generated by',
        '// third_party/fonts/gen_font_data.py: do not edit by hand.',
        '// kFont8x8 is derived from the public-domain misc-fixed 5x8 font; kFont8x14 and',
        '// kFont8x16 are derived from Terminus Font, Copyright (c) 2010-2014 Dimitar',
        '// Toshkov Zhekov, under the SIL Open Font License 1.1 (third_party/fonts/OFL.txt).',
        '#include "pc/bios/font_data.h"',
        '',
        'namespace pc {',
        '',
        emit('kFont8x8', f8, 8, '5x8.pcf.gz, centred, line drawing joined to the cell edges'),
        '',
        emit('kFont8x14', f14, 14, 'ter-u14n_unicode.pcf.gz'),
        '',
        emit('kFont8x16', f16, 16, 'ter-u16n_unicode.pcf.gz'),
        '',
        '}  // namespace pc',
        '',
    ])
    with open(OUT, 'w') as f:
        f.write(text)
    if len(argv) == 3 and argv[1] == '--preview':
        for name, glyphs, height in (('font8x8', f8, 8), ('font8x14', f14, 14), ('font8x16', f16, 16)):
            write_png(os.path.join(argv[2], name + '.png'), glyphs, height)
    elif len(argv) != 1:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
