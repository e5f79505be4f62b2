#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets that have no files of their own:
fuzz_giflzw (GIF LZW data), fuzz_shellpidl (item ID lists and name masks),
fuzz_utf7, fuzz_utf8 and fuzz_unistrings (texts), and the image reader targets'
structures that no conformance fixture has (imaging_io_*_fuzz: DNGs with a pixel
aspect, TIFF strips and tiles without byte counts, interlaced PNGs with alpha,
arithmetic-coded JPEGs, run-length BMPs with deltas, an icon sized by its bitmap
header, TIFF pages with one tile side, GIF data that ends or breaks early or goes on
past a full table without Clear, big-endian 16-bit TIFF pages with horizontal
differencing, JPEG 2000 code streams of many components or behind many boxes or with code-blocks sized per tile, run-length TGAs with alpha).  Run it in this folder; the GIF seeds need ImageMagick's convert, the
arithmetic-coded JPEGs libjpeg-turbo's jpegtran."""
import os
import random
import struct
import subprocess
import tempfile
import zlib


def write(target, name, data):
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, name), 'wb') as f:
        f.write(data)


def gif_raster(path):
    """The LZW data of a GIF's first image: code size byte, sub-blocks, terminator."""
    b = open(path, 'rb').read()
    flags = b[10]
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    while b[at] == 0x21:  # extensions
        at += 2
        while b[at]:
            at += b[at] + 1
        at += 1
    assert b[at] == 0x2C
    local = b[at + 9]
    interlaced = bool(local & 0x40)
    at += 10 + (3 << ((local & 7) + 1) if local & 0x80 else 0)
    start = at
    at += 1
    while b[at]:
        at += b[at] + 1
    return b[start:at + 1], interlaced


# fuzz_giflzw: byte 0 picks the depth (0: 1 bit, 1: 4 bits, 2: 8 bits), bit 2 the
# interlace and bits 5-7 the colour table's exponent less one; bytes 1 and 2 are
# the width and height less one; the LZW data follows.
with tempfile.TemporaryDirectory() as tmp:
    for name, colours, depth, interlace in (('bw', 2, 0, False), ('16', 16, 1, False), ('256', 256, 2, False),
                                            ('256i', 256, 2, True)):
        gif = os.path.join(tmp, name + '.gif')
        cmd = ['convert', '-size', '13x9', 'plasma:fractal', '-seed', '7', '-colors', str(colours)]
        if colours == 2:
            cmd += ['-monochrome']
        if interlace:
            cmd += ['-interlace', 'GIF']
        subprocess.run(cmd + [gif], check=True)
        data, interlaced = gif_raster(gif)
        bits = {2: 1, 16: 4, 256: 8}[colours]
        head = bytes([depth | (4 if interlaced else 0) | ((bits - 1) << 5), 12, 8])
        write('fuzz_giflzw', 'gif-' + name, head + data)

# fuzz_shellpidl: item ID lists (a 16-bit size per item, the size counting itself,
# a zero size at the end); the same bytes are also read as a name and a mask.
def pidl(*items):
    return b''.join(struct.pack('<H', len(i) + 2) + i for i in items) + b'\0\0'


write('fuzz_shellpidl', 'empty', b'\0\0')
write('fuzz_shellpidl', 'one-item', pidl(b'/\0'))
write('fuzz_shellpidl', 'folders', pidl(b'\x1fP\xe0O\xd0 \xea:i\x10\xa2\xd8\x08\x00+00\x9d', b'/home\0',
                                        b'user\0', b'pictures\0'))
write('fuzz_shellpidl', 'name-and-mask', 'holiday photo.jpeg*.jp?g'.encode('utf-16-le'))
write('fuzz_shellpidl', 'masks', '*a*b*c*d*e*[*]?*'.encode('utf-16-le') + pidl(b'x' * 40))

# fuzz_utf7: texts of RFC 2152 and our own, direct, shifted and broken.
for name, text in (('plain', b'Hi Mom -+Jjo--!'), ('japanese', b'+ZeVnLIqe-'), ('math', b'A+ImIDkQ.'),
                   ('plus', b'1 +- 1 = 2, a+-b'), ('long', b'+AGEAYgBj-' * 20 + b'end'),
                   ('unterminated', b'+2D3cAQ'), ('surrogates', b'+2D3eAA-'), ('bad-base64', b'+!!!-')):
    write('fuzz_utf7', name, text)

# fuzz_utf8: valid text of each length, and the classic faults.
for name, text in (('ascii', b'plain text\r\n'), ('latin', 'h\u00e9llo w\u00f6rld'.encode()),
                   ('cjk', '\u65e5\u672c\u8a9e'.encode()), ('astral', '\U0001F600\U00010348'.encode()),
                   ('overlong', b'\xc0\xaf\xe0\x80\xaf'), ('surrogate', b'\xed\xa0\x80\xed\xbf\xbf'),
                   ('cut', b'ab\xe6\x97'), ('stray', b'\x80\xbf\xfe\xff')):
    write('fuzz_utf8', name, text)

# fuzz_unistrings: lists as files hold them, with and without byte-order marks.
lines = 'first line\r\nzweite Zeile \u00e4\u00f6\u00fc\r\n\r\n\u65e5\u672c\u8a9e\nlast'
write('fuzz_unistrings', 'utf8-bom', b'\xef\xbb\xbf' + lines.encode())
write('fuzz_unistrings', 'utf16le-bom', b'\xff\xfe' + lines.encode('utf-16-le'))
write('fuzz_unistrings', 'utf16be-bom', b'\xfe\xff' + lines.encode('utf-16-be'))
write('fuzz_unistrings', 'ansi', b'one\ntwo\r\nthree\rfour')
write('fuzz_unistrings', 'empty-lines', b'\r\n\r\n\n')


# imaging_io_metafile_fuzz: an enhanced metafile framed 64 x 48 pixels whose shapes
# reach a million pixels past the frame: thirty ellipses (filled, thin outlines) and
# a zigzag of a 3-pixel pen, 980 bytes. Drawing them costs the pixels inside the
# frame; scan-converting their whole extent took tens of seconds.
def emf_record(kind, body):
    return struct.pack('<II', kind, 8 + len(body)) + body


def emf(records, w, h):
    frame = (0, 0, round(w * 2540 / 96), round(h * 2540 / 96))
    head = struct.pack('<II4i4iIIIIHHIII2i2i', 1, 88, 0, 0, w - 1, h - 1, *frame, 0x464D4520, 0x10000, 0, 0,
                       0, 0, 0, 0, 0, 1920, 960, 508, 254)
    body = b''.join(records) + emf_record(14, struct.pack('<III', 0, 0, 20))
    return head[:48] + struct.pack('<I', 88 + len(body)) + head[52:] + body


records = []
for i in range(30):
    # Each ellipse about two million pixels across; every third one's edge runs through the frame.
    cx, cy = (1000000 + 10 - 3 * i, 24) if i % 3 == 0 else (-400000 + 27000 * i, 300000 - 23000 * i)
    r = 999990 - 5 * i
    records.append(emf_record(42, struct.pack('<4i', cx - r, cy - r, cx + r, cy + r)))
records.append(emf_record(38, struct.pack('<5I', 1, 0, 3, 0, 0x0000FF)))  # pen 1: solid, 3 wide, red
records.append(emf_record(37, struct.pack('<I', 1)))
records.append(emf_record(35, struct.pack('<6f', 60, 0, 0, 60, 0, 0)))  # world transform: 60 times
zigzag = [(-16000 if k % 2 else 16000, -16000 + 2700 * k) for k in range(13)]
records.append(emf_record(87, struct.pack('<4iI', 0, 0, 0, 0, len(zigzag)) +
                          b''.join(struct.pack('<hh', x, y) for x, y in zigzag)))
write('imaging_io_metafile_fuzz', 'shapes-far-past-the-frame.emf', emf(records, 64, 48))
# Seventeen clip paths of rectangles two million pixels across, by turns copied and
# intersected (a region of two million rows each, once).
records = []
for i in range(17):
    records += [emf_record(59, b''), emf_record(43, struct.pack('<4i', -1000000, -1000000, 1000000 + i, 1000000)),
                emf_record(60, b''), emf_record(67, struct.pack('<I', 1 if i % 2 else 5))]
write('imaging_io_metafile_fuzz', 'clip-paths-far-past-the-frame.emf', emf(records, 64, 48))
# DIB blits (STRETCHDIBITS) of every depth the player draws, bottom-up and top-down, a 2 x 2
# picture of 24 bits stretched over the frame, an 8-bit one mirrored across, 4- and 1-bit
# ones upside down, and a 32-bit one pixel: each DIB's source rectangle lies inside it.


def stretch_dib(dst, src, width, height, bits, colours, rows):
    """Destination and source (left, top, width, height), the DIB's header, colour table and rows."""
    table = b''.join(struct.pack('<I', c) for c in colours)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, 0, 0, 0, len(colours), 0) + table
    data = b''.join(r + bytes(-len(r) % 4) for r in rows)
    fields = struct.pack('<4i2i4i', 0, 0, 63, 47, dst[0], dst[1], *src) + struct.pack(
        '<6I2i', 80, len(header), 80 + len(header), len(data), 0, 0x00CC0020, dst[2], dst[3])
    return emf_record(81, fields + header + data)


records = [
    stretch_dib((0, 0, 64, 48), (0, 0, 2, 2), 2, 2, 24, [], [bytes([0, 0, 255, 0, 255, 0]), bytes([255, 0, 0, 9, 9, 9])]),
    stretch_dib((8, 4, 30, 20), (2, 0, -3, 2), 3, -2, 8, [0xFF0000, 0x00FF00, 0x0000FF], [bytes([0, 1, 2]), bytes([2, 1, 0])]),
    stretch_dib((40, 30, 16, 12), (0, 1, 4, -2), 4, 2, 4, [0x000000, 0xFFFFFF], [bytes([0x01, 0x10]), bytes([0x11, 0x00])]),
    stretch_dib((2, 30, 20, 16), (0, 0, 9, 1), 9, 1, 1, [0x00FFFF, 0xFF00FF], [bytes([0xA5, 0x80])]),
    stretch_dib((50, 2, 10, 10), (0, 0, 1, 1), 1, 1, 32, [], [bytes([7, 8, 9, 0])]),
]
write('imaging_io_metafile_fuzz', 'dib-blits.emf', emf(records, 64, 48))

# ---- Image readers -------------------------------------------------------------------
FIXTURES = os.path.join('..', '..', 'data', 'imaging', 'io')


def tiff(entries, data, big_endian=False):
    """A TIFF of one directory, then the values that do not fit an entry, then the data.
    Entries are (tag, type, values), types BYTE 1, SHORT 3, LONG 4, RATIONAL 5 (values
    in pairs); a value ('data', n) stands for the data's position plus n."""
    e = '>' if big_endian else '<'
    size = {1: 1, 3: 2, 4: 4, 5: 4}
    code = {1: 'B', 3: 'H', 4: 'I', 5: 'I'}
    entries = sorted(entries)
    values_at = 8 + 2 + 12 * len(entries) + 4
    outside = sum(len(v) * size[t] + (len(v) * size[t] & 1) for _, t, v in entries if len(v) * size[t] > 4)
    data_at = values_at + outside
    ifd, values = struct.pack(e + 'H', len(entries)), b''
    for tag, typ, vals in entries:
        vals = [data_at + v[1] if isinstance(v, tuple) else v for v in vals]
        packed = struct.pack(e + code[typ] * len(vals), *vals)
        count = len(vals) // 2 if typ == 5 else len(vals)
        if len(packed) <= 4:
            ifd += struct.pack(e + 'HHI', tag, typ, count) + packed.ljust(4, b'\0')
        else:
            ifd += struct.pack(e + 'HHII', tag, typ, count, values_at + len(values))
            values += packed + b'\0' * (len(packed) & 1)
    head = (b'MM' if big_endian else b'II') + struct.pack(e + 'HI', 42, 8)
    return head + ifd + struct.pack(e + 'I', 0) + values + data


def grey_ramp(w, h):
    return bytes((x * 255 // max(w - 1, 1) + y * 7) & 0xFF for y in range(h) for x in range(w))


# imaging_io_tiff_fuzz: strips and tiles whose byte counts are missing or 0 (each block
# then ends where the next begins), tiles larger than the page.
W, H = 8, 48
pixels = grey_ramp(W, H)
base = [(256, 4, [W]), (257, 4, [H]), (258, 3, [8]), (259, 3, [1]), (262, 3, [1]), (277, 3, [1])]
strips = [(273, 4, [('data', y * W) for y in range(H)]), (278, 4, [1])]
write('imaging_io_tiff_fuzz', 'strips-without-counts.tif', tiff(base + strips, pixels))
write('imaging_io_tiff_fuzz', 'strips-counts-zero.tif', tiff(base + strips + [(279, 4, [0] * H)], pixels))
write('imaging_io_tiff_fuzz', 'strips-without-counts-be.tif', tiff(base + strips, pixels, big_endian=True))
TW, TH = 16, 16
tiles = b''
for ty in range(0, H, TH):
    for tx in range(0, W, TW):
        tiles += bytes(pixels[(ty + r) * W + tx + c] if ty + r < H and tx + c < W else 0
                       for r in range(TH) for c in range(TW))
n_tiles = len(tiles) // (TW * TH)
tiled = base + [(322, 4, [TW]), (323, 4, [TH]), (324, 4, [('data', i * TW * TH) for i in range(n_tiles)])]
write('imaging_io_tiff_fuzz', 'tiles-without-counts.tif', tiff(tiled, tiles))
write('imaging_io_tiff_fuzz', 'tiles-with-counts.tif', tiff(tiled + [(325, 4, [TW * TH] * n_tiles)], tiles))


# imaging_io_raw_fuzz: DNGs of 16-bit samples behind a colour filter array, with and
# without a pixel aspect (DefaultScale, horizontal and vertical scale).
def dng(side, scale=None):
    samples = b''.join(struct.pack('<H', 256 + ((x * 37 + y * 11) & 0x3FF)) for y in range(side) for x in range(side))
    tags = [(254, 4, [0]), (256, 4, [side]), (257, 4, [side]), (258, 3, [16]), (259, 3, [1]), (262, 3, [32803]),
            (273, 4, [('data', 0)]), (277, 3, [1]), (278, 4, [side]), (279, 4, [len(samples)]),
            (33421, 3, [2, 2]), (33422, 1, [0, 1, 1, 2]), (50706, 1, [1, 4, 0, 0])]
    if scale:
        tags.append((50718, 5, [scale[0], 1, scale[1], 1]))
    return tiff(tags, samples)


write('imaging_io_raw_fuzz', 'dng-square.dng', dng(16))
write('imaging_io_raw_fuzz', 'dng-defaultscale-2-1.dng', dng(16, (2, 1)))
write('imaging_io_raw_fuzz', 'dng-defaultscale-1-3.dng', dng(16, (1, 3)))


# imaging_io_png_fuzz: interlaced pictures whose rows carry alpha (RGBA, grey with alpha,
# a palette with transparency), which the reader holds whole while the passes arrive.
def png(w, h, colour_type, depth, rows, extra=b''):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bpp = channels * depth
    raw = b''
    # Adam7: each pass's sub-image, rows with filter byte 0.
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                           (0, 1, 1, 2)):
        xs = list(range(x0, w, dx))
        if not xs:
            continue
        for y in range(y0, h, dy):
            bits = ''.join(format(v, '0%db' % depth) for x in xs for v in rows(x, y))
            bits += '0' * (-len(bits) % 8)
            raw += b'\0' + int(bits, 2).to_bytes(len(bits) // 8, 'big') if bits else b'\0'
    ihdr = struct.pack('>IIBBBBB', w, h, depth, colour_type, 0, 0, 1)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + extra + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


write('imaging_io_png_fuzz', 'interlaced-rgba.png',
      png(13, 9, 6, 8, lambda x, y: (x * 19 & 255, y * 28 & 255, (x + y) * 9 & 255, 255 - x * 19)))
write('imaging_io_png_fuzz', 'interlaced-grey-alpha.png', png(11, 7, 4, 8, lambda x, y: (x * 23 & 255, y * 36)))
write('imaging_io_png_fuzz', 'interlaced-palette-trns.png',
      png(10, 10, 3, 4, lambda x, y: ((x + y) & 15,),
          chunk(b'PLTE', bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, 128))) +
          chunk(b'tRNS', bytes(i * 17 for i in range(16)))))

# imaging_io_jpeg_fuzz: arithmetic-coded files, sequential and progressive.
for name in ('jpeggrey', 'jpeg420'):
    for mode in ((), ('-progressive',)):
        data = subprocess.run(['jpegtran', '-arithmetic', *mode, os.path.join(FIXTURES, name + '.jpg')],
                              check=True, capture_output=True).stdout
        write('imaging_io_jpeg_fuzz', name + '-arithmetic' + ''.join(mode) + '.jpg', data)


# imaging_io_bmp_fuzz: run-length bitmaps with deltas, ends of lines, the end of the
# bitmap before the last row, and absolute runs (8 and 4 bits a pixel).
def bmp_rle(bits, w, h, codes):
    colours = 1 << bits
    table = b''.join(bytes((i * 255 // (colours - 1), 255 - i * 255 // (colours - 1), 64, 0)) for i in range(colours))
    offset = 14 + 40 + len(table)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 1 if bits == 8 else 2, len(codes), 2835, 2835, colours, 0)
    return b'BM' + struct.pack('<IHHI', offset + len(codes), 0, 0, offset) + info + table + codes


rle8 = bytes([4, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 2, 1, 3, 5, 0, 0, 2, 0, 0, 0, 0, 6, 7, 0, 1])
write('imaging_io_bmp_fuzz', 'rle8-deltas.bmp', bmp_rle(8, 12, 6, rle8))
rle4 = bytes([6, 0x12, 0, 4, 0x34, 0x56, 0, 0, 0, 2, 1, 1, 3, 0x78, 0, 0, 0, 1])
write('imaging_io_bmp_fuzz', 'rle4-deltas.bmp', bmp_rle(4, 10, 5, rle4))

# imaging_io_ico_fuzz: an icon whose directory gives no size (0), so the bitmap header's
# width and height count.
w = h = 8
xor = b''.join(bytes((x * 30, y * 30, 100)) for y in range(h) for x in range(w))
and_mask = b'\0\0\0\0' * h
header = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 24, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
image = header + xor + and_mask
write('imaging_io_ico_fuzz', 'icon-sized-by-header.ico',
      struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 24, len(image), 22) + image)


# imaging_io_tiff_fuzz: a tile side beside the strips (read as strips), a tile side with
# tile offsets alone (refused), a deflated page of one strip (decoded band by band).
strips8 = [(273, 4, [('data', 0), ('data', 8 * W)]), (278, 4, [8]), (279, 4, [8 * W, 8 * W])]
write('imaging_io_tiff_fuzz', 'tile-width-beside-strips.tif',
      tiff(base[:1] + [(257, 4, [16])] + base[2:] + strips8 + [(322, 4, [16])], pixels[:16 * W]))
write('imaging_io_tiff_fuzz', 'tile-length-with-tile-offsets.tif',
      tiff(base + [(323, 4, [16]), (324, 4, [('data', 0)]), (325, 4, [W * H])], pixels))
deflated = zlib.compress(pixels, 9)
write('imaging_io_tiff_fuzz', 'deflate-one-strip.tif',
      tiff([(256, 4, [W]), (257, 4, [H]), (258, 3, [8]), (259, 3, [8]), (262, 3, [1]), (277, 3, [1]),
            (273, 4, [('data', 0)]), (279, 4, [len(deflated)])], deflated))


# imaging_io_gif_fuzz: frames whose data ends inside the first row, ends after it, or
# holds a code past the table after two rows (code size 2: 3-bit codes, 4 bits from the
# eighth table entry on).
def gif_file(w, h, image_data):
    """A GIF of one w x h frame of four colours holding image_data (code size, sub-blocks, terminator)."""
    head = b'GIF89a' + struct.pack('<HHBBB', w, h, 0x81, 0, 0) + bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255])
    return head + b',' + struct.pack('<HHHHB', 0, 0, w, h, 0) + image_data + b';'


def gif_frame(w, h, codes):
    acc = bits = 0
    data = b''
    for code, width in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            data += bytes([acc & 0xFF])
            acc >>= 8
            bits -= 8
    if bits:
        data += bytes([acc])
    return gif_file(w, h, bytes([2, len(data)]) + data + b'\0')


write('imaging_io_gif_fuzz', 'data-ends-in-first-row.gif', gif_frame(4, 2, [(4, 3), (1, 3), (1, 3), (5, 3)]))
write('imaging_io_gif_fuzz', 'data-ends-after-first-row.gif', gif_frame(2, 3, [(4, 3), (1, 3), (1, 3), (5, 3)]))
write('imaging_io_gif_fuzz', 'code-past-the-table.gif',
      gif_frame(2, 4, [(4, 3), (1, 3), (1, 3), (1, 3), (1, 4), (15, 4)]))


# imaging_io_gif_fuzz: a frame whose encoder keeps its full table and never sends Clear
# again (codes go on at 12 bits).
def lzw_without_clear(pixels, min_size):
    clear, table, nxt, width = 1 << min_size, {}, (1 << min_size) + 2, min_size + 1
    acc = bits = 0
    out = bytearray()

    def put(code):
        nonlocal acc, bits
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    def put_data(code):
        nonlocal width
        put(code)
        if nxt == 1 << width and width < 12:
            width += 1

    put(clear)
    prefix = pixels[0]
    for p in pixels[1:]:
        if (prefix, p) in table:
            prefix = table[(prefix, p)]
            continue
        put_data(prefix)
        if nxt < 4096:
            table[(prefix, p)] = nxt
            nxt += 1
        prefix = p
    put_data(prefix)
    put(clear + 1)
    if bits:
        out.append(acc & 0xFF)
    blocks = b''.join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes([min_size]) + blocks + b'\0'


rng = random.Random(7)
noise = bytes(rng.getrandbits(2) for _ in range(128 * 256))
write('imaging_io_gif_fuzz', 'full-table-without-clear.gif', gif_file(128, 256, lzw_without_clear(noise, 2)))

# imaging_io_tiff_fuzz: big-endian 16-bit RGB, deflated with horizontal differencing (the
# sums carry from the low byte into the high one).
rgb16 = b''
for y in range(8):
    for x in range(16):
        for c in range(3):
            value, before = (x * 0x1F7 + y * 0x81 + c * 0x4000) & 0xFFFF, ((x - 1) * 0x1F7 + y * 0x81 + c * 0x4000) & 0xFFFF
            rgb16 += struct.pack('>H', (value - before) & 0xFFFF if x else value)
deflated16 = zlib.compress(rgb16, 9)
write('imaging_io_tiff_fuzz', 'deflate-rgb16-predictor-be.tif',
      tiff([(256, 4, [16]), (257, 4, [8]), (258, 3, [16, 16, 16]), (259, 3, [8]), (262, 3, [2]), (277, 3, [3]),
            (273, 4, [('data', 0)]), (279, 4, [len(deflated16)]), (317, 3, [2])], deflated16, big_endian=True))


# imaging_io_j2k_fuzz: a code stream of 1024 tiles of 300 components (refused for the coding
# states the decoder would set up) and a small picture behind 100 empty JP2 boxes.
def j2k(w, h, tw, th, components):
    siz = struct.pack('>HIIIIIIIIH', 0, w, h, 0, 0, tw, th, 0, 0, components) + b'\x07\x01\x01' * components
    cod = b'\0\0' + struct.pack('>H', 1) + b'\0\0\x04\x04\0\x01'
    return (b'\xff\x4f' + b'\xff\x51' + struct.pack('>H', 2 + len(siz)) + siz + b'\xff\x52' +
            struct.pack('>H', 2 + len(cod)) + cod + b'\xff\x5c\x00\x04\x20\x40' + b'\xff\x90' +
            struct.pack('>HHIBB', 10, 0, 14, 0, 1) + b'\xff\x93\xff\xd9')


def box(kind, body):
    return struct.pack('>I', 8 + len(body)) + kind + body


write('imaging_io_j2k_fuzz', 'tiles-of-many-components.j2k', j2k(32, 32, 1, 1, 300))
stream = open(os.path.join(FIXTURES, 'j2k_grey.j2k'), 'rb').read()
jp2 = (box(b'jP  ', b'\r\n\x87\n') + box(b'ftyp', b'jp2 \0\0\0\0jp2 ') +
       box(b'jp2h', box(b'ihdr', struct.pack('>IIHBBBB', 16, 24, 1, 7, 7, 0, 0)) +
           box(b'colr', b'\x01\0\0' + struct.pack('>I', 17))) +
       box(b'free', b'') * 100 + box(b'jp2c', stream))
write('imaging_io_j2k_fuzz', 'behind-many-boxes.jp2', jp2)


# imaging_io_j2k_fuzz: blank tiles whose code-blocks are sized by the main header, by a COC
# and by a tile-part header (precincts of 2 x 2 there, so blocks of one sample above the lowest
# resolution): the code-blocks the decoder sets up are counted before it does.
def coding_style(levels, block, precinct=None):
    body = bytes([levels, block - 2, block - 2, 0, 1])
    return body + (bytes([precinct * 0x11]) * (levels + 1) if precinct is not None else b'')


def segment(marker, body):
    return bytes([0xff, marker]) + struct.pack('>H', 2 + len(body)) + body


def blank_tiles(side, tile, tile_cods):
    siz = struct.pack('>HIIIIIIIIH', 0, side, side, 0, 0, tile, tile, 0, 0, 1) + b'\x07\x01\x01'
    d = (b'\xff\x4f' + segment(0x51, siz) + segment(0x52, b'\0\0\0\x01\0' + coding_style(5, 6)) +
         segment(0x53, b'\0\0' + coding_style(5, 2)) + segment(0x5c, b'\x40' + b'\x48' * 16))
    for t in range((side // tile) ** 2):
        header = b''
        if t in tile_cods:
            levels, block, precinct = tile_cods[t]
            header = segment(0x52, b'\x01\0\0\x01\0' + coding_style(levels, block, precinct))
        body = header + b'\xff\x93' + bytes(4)
        d += segment(0x90, struct.pack('>HIBB', t, 12 + len(body), 0, 1)) + body
    return d + b'\xff\xd9'


write('imaging_io_j2k_fuzz', 'blocks-sized-per-tile.j2k', blank_tiles(256, 128, {2: (3, 6, 1)}))


# imaging_io_tga_fuzz: run-length 32-bit pixels with alpha (the alpha goes row by row
# into the bitmap's alpha channel).
tga = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 20, 12, 32, 8)
for i in range(0, 20 * 12, 16):
    tga += bytes([0x80 | 15, i & 0xFF, 40, 200, 255 - i])
write('imaging_io_tga_fuzz', 'rle-32-alpha.tga', tga)
