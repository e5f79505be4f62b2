#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets that have no files of their own:
fuzz_giflzw (GIF LZW data), fuzz_shellpidl (item ID lists and name masks),
fuzz_utf7, fuzz_utf8 and fuzz_unistrings (texts).  Run it in this folder; the
GIF seeds need ImageMagick's convert."""
import os
import struct
import subprocess
import tempfile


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
