#!/usr/bin/env python3
"""Draws the player's bitmaps, icons and skin into resources/, with the standard library only.

    python3 tools/make_assets.py          writes the files
    python3 tools/make_assets.py --check  fails when a file under resources/ is stale or missing

Bitmaps are 24-bit BMP files, where magenta (255, 0, 255) is the key colour of the skinned
buttons; icons are .ico files with 32-bit pixels and alpha. resources/Skin/ holds the numbered
bitmaps (bmpNNN.bmp) and icons (iconNNN.ico); korvaneplayer.ico lies in the program folder and
Styles/zune.dat is the Qt style sheet of the dark look. The output is the same, byte for byte,
on every run. After a change run the script and commit resources/ with it; the registry in
shell/assets/resource_registry.cpp lists every numbered file with its size and cell count.
"""
import math
import argparse
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = ROOT / "resources"
SKIN_DIR = "Skin"

BACKGROUND = (68, 69, 71)
TEXT = (196, 196, 196)
KEY = (255, 0, 255)
ACCENT = (72, 140, 214)
WHITE = (255, 255, 255)


# ---------------------------------------------------------------------------------------------
# Bitmaps: RGB pixels, rows top to bottom.


class Bitmap:
    def __init__(self, width, height, colour=BACKGROUND):
        self.width = width
        self.height = height
        self.pixels = [list(colour) for _ in range(width * height)]

    def get(self, x, y):
        return tuple(self.pixels[y * self.width + x])

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(colour)

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, self.height)):
            for x in range(max(x0, 0), min(x1, self.width)):
                self.pixels[y * self.width + x] = list(colour)

    def gradient(self, x0, y0, x1, y1, top, bottom):
        """Fills rows y0..y1-1 from colour top to colour bottom."""
        rows = y1 - y0
        for y in range(y0, y1):
            self.fill(x0, y, x1, y + 1, mix(top, bottom, y - y0, rows - 1))

    def paste(self, other, left, top):
        for y in range(other.height):
            for x in range(other.width):
                self.put(left + x, top + y, other.get(x, y))

    def cell(self, left, width):
        part = Bitmap(width, self.height)
        for y in range(self.height):
            for x in range(width):
                part.put(x, y, self.get(left + x, y))
        return part


def mix(a, b, step, steps):
    """Colour step of steps between a (0) and b (steps), in integers so every run agrees."""
    if steps <= 0:
        return tuple(a)
    return tuple((ca * (steps - step) + cb * step + steps // 2) // steps for ca, cb in zip(a, b))


def encode_bmp(bitmap):
    row_bytes = (bitmap.width * 3 + 3) // 4 * 4
    body = bytearray()
    for y in range(bitmap.height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(bitmap.width):
            r, g, b = bitmap.get(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        body += row
    info = struct.pack("<IiiHHIIiiII", 40, bitmap.width, bitmap.height, 1, 24, 0, len(body),
                       2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    return header + info + bytes(body)


# ---------------------------------------------------------------------------------------------
# Button strips: five cells (normal, hover, disabled, pressed, spare) with a one-pixel frame
# and key-coloured corners, cut into state images by the buttons' nine-part rule.


def button_cell(width, height, frame, top, bottom, bar=None):
    cell = Bitmap(width, height)
    cell.fill(0, 0, width, height, frame)
    cell.gradient(1, 1, width - 1, height - 1, top, bottom)
    cell.fill(1, 1, width - 1, 2, mix(top, WHITE, 1, 6))  # a light top edge
    if bar:
        cell.fill(1, height - 4, width - 1, height - 1, bar)
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        cell.put(x, y, KEY)
    return cell


def button_strip(width, height, styles):
    strip = Bitmap(width * len(styles), height)
    for index, style in enumerate(styles):
        strip.paste(button_cell(width, height, *style), index * width, 0)
    return strip


def tab_strip():
    return button_strip(88, 34, [
        ((30, 31, 33), (70, 71, 75), (50, 51, 54)),  # normal
        ((58, 60, 64), (96, 99, 106), (66, 68, 73)),  # hover
        ((40, 41, 43), (56, 57, 59), (56, 57, 59)),  # disabled
        ((30, 31, 33), (100, 102, 108), BACKGROUND, ACCENT),  # pressed: the page shown
        ((30, 31, 33), (82, 78, 70), (58, 55, 50)),  # spare
    ])


def page_button_strip(normal_top, normal_bottom):
    return button_strip(80, 24, [
        ((36, 37, 39), normal_top, normal_bottom),  # normal
        (ACCENT, mix(normal_top, WHITE, 1, 5), mix(normal_bottom, WHITE, 1, 5)),  # hover
        ((58, 59, 61), (76, 77, 79), (76, 77, 79)),  # disabled
        (ACCENT, (46, 48, 52), (64, 66, 70)),  # pressed
        ((150, 150, 150), mix(normal_top, BACKGROUND, 1, 2), normal_bottom),  # spare
    ])


# ---------------------------------------------------------------------------------------------
# Other bitmaps.


def header_strip():
    """Bitmap 140, 440 x 33: behind the main dialog's tab buttons."""
    strip = Bitmap(440, 33)
    strip.gradient(0, 0, 440, 32, (62, 63, 66), (38, 39, 41))
    strip.fill(0, 32, 440, 33, (28, 29, 31))
    return strip


def toolbar_strip():
    """Bitmap 141, 424 x 36: the same in every column, so any part continues the gradient."""
    strip = Bitmap(424, 36)
    strip.gradient(0, 1, 424, 35, (84, 86, 90), (50, 51, 54))
    strip.fill(0, 0, 424, 1, (104, 106, 110))
    strip.fill(0, 35, 424, 36, (34, 35, 37))
    return strip


def slider_strip(groove_top, groove_bottom):
    """Bitmaps 144 (the channel after the thumb) and 146 (the fill before it), 2000 x 16."""
    strip = Bitmap(2000, 16)
    strip.fill(0, 5, 2000, 11, (36, 37, 39))
    strip.gradient(0, 6, 2000, 10, groove_top, groove_bottom)
    return strip


def thumb_strip():
    """Bitmap 145, 18 x 12: three 6 x 12 frames, normal, hover and pressed."""
    strip = Bitmap(18, 12)
    looks = [((40, 41, 43), (214, 214, 214), (160, 160, 160)),
             ((40, 41, 43), (255, 255, 255), (200, 206, 214)),
             ((24, 40, 64), (150, 196, 240), ACCENT)]
    for index, (frame, top, bottom) in enumerate(looks):
        left = index * 6
        strip.fill(left, 0, left + 6, 12, frame)
        strip.gradient(left + 1, 1, left + 5, 11, top, bottom)
        for x, y in ((0, 0), (5, 0), (0, 11), (5, 11)):
            strip.put(left + x, y, BACKGROUND)
    return strip


def cut_track():
    """Bitmap 175, 2000 x 20: the track of the cut-mark strip, with small ticks."""
    track = Bitmap(2000, 20, (52, 53, 56))
    track.fill(0, 0, 2000, 1, (36, 37, 39))
    track.fill(0, 9, 2000, 11, (100, 102, 106))
    for x in range(0, 2000, 20):
        track.fill(x, 13, x + 1, 16 if x % 100 else 18, (110, 112, 116))
    return track


def cut_mark():
    """Bitmap 176, 12 x 12: a mark pointing down at its time; pixel (1, 1) is the key colour."""
    mark = Bitmap(12, 12, KEY)
    outline, body = (120, 30, 10), (240, 96, 40)
    for y in range(8):  # a triangle from the top edge down to the stem
        half = (8 - y) * 4 // 8
        mark.fill(6 - half - 1, y, 6 + half + 1, y + 1, outline)
        if y < 7:
            mark.fill(6 - half, y, 6 + half, y + 1, body)
    mark.fill(2, 0, 10, 1, outline)
    mark.fill(5, 7, 7, 12, outline)
    return mark


def window_count_images():
    """Bitmap 198: 27-pixel cells of 1, 4, 6, 8 and 9 windows; white is transparent."""
    images = Bitmap(27 * 5, 27, WHITE)
    layouts = [
        [(0, 0, 3, 3)],
        [(0, 0, 1, 1), (1, 0, 2, 1), (0, 1, 1, 2), (1, 1, 2, 2)],
        [(0, 0, 2, 2), (2, 0, 3, 1), (2, 1, 3, 2), (0, 2, 1, 3), (1, 2, 2, 3), (2, 2, 3, 3)],
        [(0, 0, 3, 3), (3, 0, 4, 1), (3, 1, 4, 2), (3, 2, 4, 3), (0, 3, 1, 4), (1, 3, 2, 4),
         (2, 3, 3, 4), (3, 3, 4, 4)],
        [(x, y, x + 1, y + 1) for y in range(3) for x in range(3)],
    ]
    grids = [3, 2, 3, 4, 3]
    for index, panes in enumerate(layouts):
        left, size = index * 27 + 3, 21
        unit = size / grids[index]
        for x0, y0, x1, y1 in panes:
            px0, py0 = left + round(x0 * unit), 3 + round(y0 * unit)
            px1, py1 = left + round(x1 * unit), 3 + round(y1 * unit)
            images.fill(px0, py0, px1 + 1, py1 + 1, ACCENT)
            images.fill(px0 + 1, py0 + 1, px1, py1, (200, 220, 242))
    return images


# ---------------------------------------------------------------------------------------------
# Icons: shapes on a unit square, rendered with 4 x 4 samples per pixel.


def polygon(*points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        dx = x - min(max(x, x0 + r), x1 - r)
        dy = y - min(max(y, y0 + r), y1 - r)
        return dx * dx + dy * dy <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r


def segment(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x - (x0 + t * dx), y - (y0 + t * dy)
        return px * px + py * py <= width * width / 4
    return inside


def unit(angle):
    """Direction of an angle in degrees (y up), rounded so that no libm's last bit matters."""
    a = math.radians(angle)
    return round(math.cos(a), 9), round(math.sin(a), 9)


def arc(cx, cy, r, width, start, end):
    """Ring part from angle start to end (degrees, counter-clockwise, 0 pointing right)."""
    sx, sy = unit(start)
    ex, ey = unit(end)
    wide = (end - start) % 360 > 180
    low, high = (r - width / 2) * (r - width / 2), (r + width / 2) * (r + width / 2)

    def inside(x, y):
        vx, vy = x - cx, cy - y
        if not low <= vx * vx + vy * vy <= high:
            return False
        after_start = sx * vy - sy * vx >= 0
        before_end = vx * ey - vy * ex >= 0
        return (after_start or before_end) if wide else (after_start and before_end)
    return inside


def arrow_head(cx, cy, r, angle, size):
    """A triangle on a circle at angle, pointing clockwise along it."""
    c, s = unit(angle)
    px, py = cx + r * c, cy - r * s
    tx, ty = s, c  # clockwise tangent on the screen
    nx, ny = c, -s  # outwards
    return polygon((px + tx * size, py + ty * size), (px + nx * size, py + ny * size),
                   (px - nx * size, py - ny * size))


def glyph(*parts):
    """parts: shapes to add, or ('-', shape) to cut out, applied in order."""
    def inside(x, y):
        hit = False
        for part in parts:
            if isinstance(part, tuple):
                if hit and part[1](x, y):
                    hit = False
            elif part(x, y):
                hit = True
        return hit
    return inside


def cut(shape):
    return ("-", shape)


SAMPLES = 4


def render_icon(size, layers):
    """layers: (colour with alpha, shape) drawn over a transparent square, in order."""
    pixels = []
    for y in range(size):
        for x in range(size):
            r = g = b = a = 0.0
            for (lr, lg, lb, la), shape in layers:
                hits = 0
                for j in range(SAMPLES):
                    for i in range(SAMPLES):
                        if shape((x + (i + 0.5) / SAMPLES) / size,
                                 (y + (j + 0.5) / SAMPLES) / size):
                            hits += 1
                if not hits:
                    continue
                alpha = la / 255 * hits / (SAMPLES * SAMPLES)
                out = alpha + a * (1 - alpha)
                r = (lr * alpha + r * a * (1 - alpha)) / out
                g = (lg * alpha + g * a * (1 - alpha)) / out
                b = (lb * alpha + b * a * (1 - alpha)) / out
                a = out
            pixels.append((round(r), round(g), round(b), round(a * 255)))
    return size, pixels


def encode_ico(images):
    """images: (size, RGBA pixels top-down); 32-bit DIB entries with their AND masks."""
    entries = bytearray()
    blobs = bytearray()
    offset = 6 + 16 * len(images)
    for size, pixels in images:
        colour = bytearray()
        mask = bytearray()
        mask_row = (size + 31) // 32 * 4
        for y in range(size - 1, -1, -1):
            bits = bytearray(mask_row)
            for x in range(size):
                r, g, b, a = pixels[y * size + x]
                colour += bytes((b, g, r, a))
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                           len(colour) + len(mask), 0, 0, 0, 0)
        blob = info + colour + mask
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob),
                               offset)
        offset += len(blob)
        blobs += blob
    return struct.pack("<HHH", 0, 1, len(images)) + bytes(entries) + bytes(blobs)


# Glyphs of the player panel's buttons.
PLAY = polygon((0.30, 0.20), (0.80, 0.50), (0.30, 0.80))
PAUSE = glyph(rect(0.27, 0.22, 0.43, 0.78), rect(0.57, 0.22, 0.73, 0.78))
STOP = rect(0.25, 0.25, 0.75, 0.75)
STEP = glyph(polygon((0.22, 0.22), (0.62, 0.50), (0.22, 0.78)), rect(0.66, 0.22, 0.78, 0.78))
FAST = glyph(polygon((0.14, 0.25), (0.50, 0.50), (0.14, 0.75)),
             polygon((0.50, 0.25), (0.86, 0.50), (0.50, 0.75)))
SLOW = glyph(polygon((0.86, 0.25), (0.50, 0.50), (0.86, 0.75)),
             polygon((0.50, 0.25), (0.14, 0.50), (0.50, 0.75)))
NORMAL_SPEED = glyph(arc(0.5, 0.5, 0.27, 0.10, 60, 350), arrow_head(0.5, 0.5, 0.27, 60, 0.13),
                     polygon((0.43, 0.37), (0.64, 0.50), (0.43, 0.63)))
SCISSORS = glyph(circle(0.30, 0.74, 0.13), cut(circle(0.30, 0.74, 0.065)),
                 circle(0.70, 0.74, 0.13), cut(circle(0.70, 0.74, 0.065)),
                 segment(0.37, 0.63, 0.74, 0.14, 0.08), segment(0.63, 0.63, 0.26, 0.14, 0.08))
OPEN = glyph(polygon((0.12, 0.24), (0.40, 0.24), (0.47, 0.32), (0.88, 0.32), (0.88, 0.80),
                     (0.12, 0.80)), cut(rect(0.12, 0.40, 0.88, 0.45)))
SNAP = glyph(round_rect(0.12, 0.32, 0.88, 0.80, 0.06), rect(0.36, 0.22, 0.62, 0.33),
             cut(circle(0.5, 0.56, 0.17)), circle(0.5, 0.56, 0.10))
FULL_SCREEN = glyph(*[rect(*r) for r in (
    (0.16, 0.16, 0.42, 0.25), (0.16, 0.16, 0.25, 0.42), (0.58, 0.16, 0.84, 0.25),
    (0.75, 0.16, 0.84, 0.42), (0.16, 0.75, 0.42, 0.84), (0.16, 0.58, 0.25, 0.84),
    (0.58, 0.75, 0.84, 0.84), (0.75, 0.58, 0.84, 0.84))])
ASPECT = glyph(rect(0.10, 0.24, 0.90, 0.76), cut(rect(0.17, 0.31, 0.83, 0.69)),
               rect(0.32, 0.38, 0.68, 0.62))
MAP_PIN = glyph(circle(0.5, 0.40, 0.24), polygon((0.29, 0.50), (0.71, 0.50), (0.5, 0.88)),
                cut(circle(0.5, 0.40, 0.10)))
GSENSOR = glyph(segment(0.16, 0.14, 0.16, 0.84, 0.07), segment(0.16, 0.84, 0.88, 0.84, 0.07),
                *[segment(*a, *b, 0.07) for a, b in zip(
                    [(0.24, 0.60), (0.37, 0.30), (0.50, 0.66), (0.63, 0.28), (0.76, 0.52)],
                    [(0.37, 0.30), (0.50, 0.66), (0.63, 0.28), (0.76, 0.52), (0.86, 0.40)])])
WINDOWS = glyph(rect(0.16, 0.16, 0.46, 0.46), rect(0.54, 0.16, 0.84, 0.46),
                rect(0.16, 0.54, 0.46, 0.84), rect(0.54, 0.54, 0.84, 0.84))
EQUALIZER = glyph(segment(0.26, 0.14, 0.26, 0.86, 0.06), rect(0.16, 0.56, 0.36, 0.68),
                  segment(0.50, 0.14, 0.50, 0.86, 0.06), rect(0.40, 0.28, 0.60, 0.40),
                  segment(0.74, 0.14, 0.74, 0.86, 0.06), rect(0.64, 0.44, 0.84, 0.56))
SOUND = glyph(polygon((0.12, 0.38), (0.28, 0.38), (0.48, 0.20), (0.48, 0.80), (0.28, 0.62),
                      (0.12, 0.62)),
              arc(0.48, 0.5, 0.16, 0.07, 310, 50), arc(0.48, 0.5, 0.30, 0.07, 312, 48))

HOVER_BACKDROP = round_rect(0.02, 0.02, 0.98, 0.98, 0.18)


def normal_icon(size, shape, colour=TEXT):
    return render_icon(size, [((*colour, 255), shape)])


def hover_icon(size, shape, colour=WHITE):
    return render_icon(size, [((255, 255, 255, 44), HOVER_BACKDROP), ((*colour, 255), shape)])


def app_icon(size):
    return render_icon(size, [
        ((40, 42, 46, 255), round_rect(0.04, 0.04, 0.96, 0.96, 0.2)),
        ((*ACCENT, 255), glyph(circle(0.5, 0.5, 0.36), cut(circle(0.5, 0.5, 0.29)))),
        ((255, 255, 255, 255), polygon((0.41, 0.33), (0.68, 0.50), (0.41, 0.67))),
    ])


# (normal id, hover id, size, shape) of the player panel's buttons.
BUTTON_ICONS = [
    (147, 148, 24, OPEN), (149, 150, 36, PLAY), (151, 153, 36, PAUSE), (154, 155, 36, STOP),
    (156, 157, 36, STEP), (158, 159, 24, SNAP), (160, 161, 36, FAST), (162, 163, 36, SLOW),
    (171, 172, 36, NORMAL_SPEED), (184, 185, 24, ASPECT), (186, 187, 24, FULL_SCREEN),
    (193, 194, 24, MAP_PIN), (200, 199, 24, WINDOWS), (211, 212, 24, GSENSOR),
    (215, 216, 24, EQUALIZER), (219, 220, 24, SOUND),
]


# ---------------------------------------------------------------------------------------------
# The skin: a Qt style sheet. Containers are matched by type; standard controls only by class
# selectors (a leading dot), which leave their subclasses, the owner-drawn controls, alone.

STYLE_SHEET = """\
/* Dark look of the player's pages and dialogs. Standard controls are matched with class
   selectors (.QLabel): a subclass, such as an owner-drawn control, is left to paint itself. */

QDialog, QMainWindow {
    background-color: rgb(68, 69, 71);
    color: rgb(196, 196, 196);
}

.QLabel, .QCheckBox, .QRadioButton {
    color: rgb(196, 196, 196);
    background: transparent;
}

.QCheckBox:disabled, .QRadioButton:disabled, .QLabel:disabled {
    color: rgb(120, 121, 124);
}

.QCheckBox::indicator, .QRadioButton::indicator {
    width: 11px;
    height: 11px;
    border: 1px solid rgb(130, 132, 136);
    background-color: rgb(48, 49, 51);
}

.QRadioButton::indicator {
    border-radius: 6px;
}

.QCheckBox::indicator:checked, .QRadioButton::indicator:checked {
    background-color: rgb(72, 140, 214);
    border-color: rgb(196, 196, 196);
}

.QGroupBox {
    color: rgb(196, 196, 196);
    border: 1px solid rgb(100, 102, 106);
    border-radius: 2px;
    margin-top: 8px;
    padding-top: 4px;
}

.QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 3px;
}

.QLineEdit, .QComboBox, .QSpinBox, .QDateTimeEdit, .QDateEdit, .QTimeEdit, .QTextEdit,
.QPlainTextEdit {
    background-color: rgb(48, 49, 51);
    color: rgb(196, 196, 196);
    border: 1px solid rgb(100, 102, 106);
    selection-background-color: rgb(72, 140, 214);
    selection-color: rgb(255, 255, 255);
}

.QLineEdit:disabled, .QComboBox:disabled, .QSpinBox:disabled, .QDateTimeEdit:disabled {
    color: rgb(120, 121, 124);
    background-color: rgb(60, 61, 63);
}

.QComboBox QAbstractItemView {
    background-color: rgb(48, 49, 51);
    color: rgb(196, 196, 196);
    selection-background-color: rgb(72, 140, 214);
}

.QPushButton {
    background-color: rgb(84, 86, 90);
    color: rgb(196, 196, 196);
    border: 1px solid rgb(36, 37, 39);
    padding: 3px 10px;
}

.QPushButton:hover {
    background-color: rgb(100, 103, 110);
    border-color: rgb(72, 140, 214);
}

.QPushButton:pressed {
    background-color: rgb(52, 54, 58);
}

.QPushButton:disabled {
    color: rgb(120, 121, 124);
    background-color: rgb(74, 75, 77);
}

.QListWidget, .QListView, .QTreeWidget, .QTreeView, .QTableWidget, .QTableView {
    background-color: rgb(68, 69, 71);
    alternate-background-color: rgb(74, 75, 78);
    color: rgb(196, 196, 196);
    gridline-color: rgb(96, 98, 102);
    border: 1px solid rgb(100, 102, 106);
    selection-background-color: rgb(72, 140, 214);
    selection-color: rgb(255, 255, 255);
}

.QHeaderView {
    background-color: rgb(56, 57, 60);
}

.QHeaderView::section {
    background-color: rgb(56, 57, 60);
    color: rgb(196, 196, 196);
    border: 0;
    border-right: 1px solid rgb(96, 98, 102);
    border-bottom: 1px solid rgb(96, 98, 102);
    padding: 2px 4px;
}

QTableCornerButton::section {
    background-color: rgb(56, 57, 60);
    border: 0;
}

.QScrollBar {
    background-color: rgb(52, 53, 56);
    border: 0;
}

.QScrollBar:horizontal {
    height: 12px;
}

.QScrollBar:vertical {
    width: 12px;
}

.QScrollBar::handle {
    background-color: rgb(100, 102, 106);
    min-width: 20px;
    min-height: 20px;
}

.QScrollBar::add-line, .QScrollBar::sub-line {
    width: 0;
    height: 0;
}

.QMenu {
    background-color: rgb(56, 57, 60);
    color: rgb(196, 196, 196);
    border: 1px solid rgb(100, 102, 106);
}

.QMenu::item:selected {
    background-color: rgb(72, 140, 214);
    color: rgb(255, 255, 255);
}

.QMenu::item:disabled {
    color: rgb(120, 121, 124);
}

.QProgressBar {
    background-color: rgb(48, 49, 51);
    color: rgb(196, 196, 196);
    border: 1px solid rgb(100, 102, 106);
    text-align: center;
}

.QProgressBar::chunk {
    background-color: rgb(72, 140, 214);
}

.QToolTip {
    background-color: rgb(40, 41, 43);
    color: rgb(214, 214, 214);
    border: 1px solid rgb(100, 102, 106);
}
"""


# ---------------------------------------------------------------------------------------------


def self_check(bitmaps):
    """Design rules the controls rely on; a failure here is a fault of this script."""
    strips = {139: 5, 142: 5, 143: 5, 145: 3, 198: 5}
    for number, cells in strips.items():
        bitmap = bitmaps[number]
        width = bitmap.width // cells
        parts = [bitmap.cell(i * width, width).pixels for i in range(cells)]
        for i in range(cells):
            for j in range(i):
                if parts[i] == parts[j]:
                    sys.exit(f"bitmap {number}: cells {j} and {i} look the same")
    if bitmaps[176].get(1, 1) != KEY:
        sys.exit("bitmap 176: pixel (1, 1) must be the key colour")


def build():
    """Every output file: relative path -> bytes."""
    bitmaps = {
        139: tab_strip(),
        140: header_strip(),
        141: toolbar_strip(),
        142: page_button_strip((96, 98, 102), (66, 67, 70)),
        143: page_button_strip((84, 92, 104), (58, 63, 72)),
        144: slider_strip((60, 61, 64), (80, 82, 86)),
        145: thumb_strip(),
        146: slider_strip((110, 170, 230), (54, 110, 178)),
        175: cut_track(),
        176: cut_mark(),
        198: window_count_images(),
    }
    self_check(bitmaps)
    files = {}
    for number, bitmap in bitmaps.items():
        files[f"{SKIN_DIR}/bmp{number}.bmp"] = encode_bmp(bitmap)
    for normal, hover, size, shape in BUTTON_ICONS:
        files[f"{SKIN_DIR}/icon{normal}.ico"] = encode_ico([normal_icon(size, shape)])
        files[f"{SKIN_DIR}/icon{hover}.ico"] = encode_ico([hover_icon(size, shape)])
    files[f"{SKIN_DIR}/icon177.ico"] = encode_ico([normal_icon(36, SCISSORS)])
    files[f"{SKIN_DIR}/icon178.ico"] = encode_ico([hover_icon(36, SCISSORS, (255, 178, 92))])
    files[f"{SKIN_DIR}/icon132.ico"] = encode_ico([app_icon(32)])
    files["korvaneplayer.ico"] = encode_ico([app_icon(48), app_icon(32), app_icon(16)])
    files["Styles/zune.dat"] = STYLE_SHEET.encode("utf-8")
    return files


def main():
    parser = argparse.ArgumentParser(description="Writes the bitmaps, icons and style sheet under resources/.")
    parser.add_argument("--check", action="store_true",
                        help="only compare with the files in the repository; exit 1 when stale")
    check = parser.parse_args().check
    files = build()
    if check:
        stale = [name for name, data in files.items()
                 if not (OUTPUT / name).is_file() or (OUTPUT / name).read_bytes() != data]
        extra = [str(path.relative_to(OUTPUT)) for path in sorted((OUTPUT / SKIN_DIR).glob("*"))
                 if str(path.relative_to(OUTPUT)) not in files]
        if stale or extra:
            for name in stale:
                print(f"stale or missing: resources/{name}", file=sys.stderr)
            for name in extra:
                print(f"not made by this script: resources/{name}", file=sys.stderr)
            sys.exit("resources/ is out of date: run python3 tools/make_assets.py")
        return
    for name, data in files.items():
        path = OUTPUT / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.is_file() or path.read_bytes() != data:
            path.write_bytes(data)


if __name__ == "__main__":
    main()
