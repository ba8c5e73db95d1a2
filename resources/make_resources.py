#!/usr/bin/env python3
"""Generates the console's own sounds and pictures.

msg.wav / ring.wav   short sine chimes (8 kHz, 16-bit mono PCM)
pbxconsole.svg/.png  the program icon: a small status board with its lamp
act0..act5.png       pictures of the activity buttons (0, 2, 3, 4, 5)

Run from anywhere; the files are written beside this script. Only the
standard library is used, so the outputs are reproducible on any machine.
"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 8000


def chime(name, notes, gap=0.04):
    """notes: list of (frequency Hz, seconds); each note decays exponentially."""
    frames = bytearray()
    for freq, secs in notes:
        n = int(RATE * secs)
        for i in range(n):
            t = i / RATE
            env = math.exp(-4.0 * t / secs) * min(1.0, i / 40.0)
            v = 0.6 * env * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t))
            frames += struct.pack('<h', int(max(-1.0, min(1.0, v)) * 32767 * 0.7))
        frames += b'\0\0' * int(RATE * gap)
    with wave.open(os.path.join(HERE, name), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


# --- pictures: a tiny rasteriser over rectangles, circles and triangles ---

def inside(shape, x, y):
    kind = shape[0]
    if kind == 'rect':
        _, x0, y0, w, h, r, _c = shape
        if not (x0 <= x <= x0 + w and y0 <= y <= y0 + h):
            return False
        cx = min(max(x, x0 + r), x0 + w - r)
        cy = min(max(y, y0 + r), y0 + h - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == 'circle':
        _, cx, cy, r, _c = shape
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == 'tri':
        _, pts, _c = shape
        (ax, ay), (bx, by), (qx, qy) = pts
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - qx) * (by - qy) - (bx - qx) * (y - qy)
        d3 = (x - ax) * (qy - ay) - (qx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    raise ValueError(kind)


def png(name, size, view, shapes, ss=4):
    """Rasterises shapes given in a view x view coordinate box to size x size."""
    rows = bytearray()
    for py in range(size):
        rows.append(0)
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    x = (px + (sx + 0.5) / ss) * view / size
                    y = (py + (sy + 0.5) / ss) * view / size
                    col = None
                    for s in shapes:
                        if inside(s, x, y):
                            col = s[-1]
                    if col:
                        acc[0] += col[0]
                        acc[1] += col[1]
                        acc[2] += col[2]
                        acc[3] += 255
            k = ss * ss
            a = acc[3] / k
            if a:
                rows += bytes([int(acc[0] / (acc[3] / 255)), int(acc[1] / (acc[3] / 255)),
                               int(acc[2] / (acc[3] / 255)), int(a)])
            else:
                rows += b'\0\0\0\0'

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)

    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    out += chunk(b'IDAT', zlib.compress(bytes(rows), 9)) + chunk(b'IEND', b'')
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(out)


def hexcol(c):
    return '#%02x%02x%02x' % c


def svg(name, view, shapes):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (view, view, view, view)]
    for s in shapes:
        if s[0] == 'rect':
            _, x, y, w, h, r, c = s
            parts.append('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (x, y, w, h, r, hexcol(c)))
        elif s[0] == 'circle':
            _, cx, cy, r, c = s
            parts.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, hexcol(c)))
        else:
            _, pts, c = s
            parts.append('<polygon points="%s" fill="%s"/>' % (' '.join('%g,%g' % p for p in pts), hexcol(c)))
    parts.append('</svg>\n')
    with open(os.path.join(HERE, name), 'w') as f:
        f.write('\n'.join(parts))


TEAL = (0, 64, 64)
NAVY = (0, 0, 128)
YELLOW = (255, 221, 0)
LIME = (0, 255, 0)
WHITE = (255, 255, 255)


def program_icon():
    shapes = [('rect', 2, 2, 60, 60, 10, TEAL), ('rect', 8, 8, 48, 36, 4, NAVY)]
    for r in range(3):
        for c in range(4):
            on = (r * 4 + c) % 3 != 1
            shapes.append(('rect', 12 + c * 11, 12 + r * 10, 8, 6, 1, YELLOW if on else (40, 40, 170)))
    shapes += [('rect', 8, 48, 34, 8, 3, (200, 200, 200)), ('circle', 51, 52, 6, LIME)]
    svg('pbxconsole.svg', 64, shapes)
    png('pbxconsole.png', 64, 64, shapes)


def activity_pictures():
    disc = lambda c: ('circle', 10, 10, 9, c)
    pics = {
        0: [disc((0, 150, 60)), ('tri', ((6, 5), (16, 10), (6, 15)), WHITE)],          # outgoing call
        2: [disc((30, 90, 200)), ('circle', 6.5, 10, 2.5, WHITE), ('circle', 13.5, 10, 2.5, WHITE)],  # internal talk
        3: [disc((230, 120, 0)), ('tri', ((14, 5), (4, 10), (14, 15)), WHITE)],        # incoming trunk call
        4: [disc((120, 120, 120)), ('circle', 10, 10, 3.5, WHITE)],                     # new activity
        5: [disc((200, 30, 30)), ('rect', 5, 8, 10, 4, 1, WHITE)],                      # answering
    }
    for n, shapes in pics.items():
        png('act%d.png' % n, 20, 20, shapes)


if __name__ == '__main__':
    chime('msg.wav', [(880, 0.18), (1320, 0.35)])
    chime('ring.wav', [(660, 0.25), (880, 0.25), (660, 0.25), (880, 0.25)], gap=0.06)
    program_icon()
    activity_pictures()
