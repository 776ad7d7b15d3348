"""Staves drawn with Pillow at known places: lines, heads, stems, bar lines,
and the music font's own glyphs for clefs, rests, accidentals and digits."""

import math

from PIL import Image, ImageDraw, ImageFont

S = 20          # staff space in pixels
TOP = 200       # y of the top line
X0, X1 = 60, 1560


def y_of(step):
    """y of a staff step counted from the bottom line (0 = bottom line, 1 = first space)."""
    return TOP + 4 * S - step * S / 2


class Page:
    def __init__(self, font_path, width=1620, height=520):
        self.image = Image.new("L", (width, height), 255)
        self.draw = ImageDraw.Draw(self.image)
        self.font_path = str(font_path)
        for k in range(5):
            self.draw.line([(X0, TOP + k * S), (X1, TOP + k * S)], fill=0, width=2)

    def head(self, x, step, hollow=False, stem="up", ledger=False):
        y = y_of(step)
        self._ellipse(x, y, 0.66 * S, 0.46 * S, 0)
        if hollow:
            self._ellipse(x, y, 0.5 * S, 0.24 * S, 255)
        if ledger:
            self.draw.line([(x - 1.1 * S, y), (x + 1.1 * S, y)], fill=0, width=2)
        if stem == "up":
            self.draw.line([(x + 0.6 * S, y - 0.1 * S), (x + 0.6 * S, y - 3.5 * S)], fill=0, width=2)
            return (x + 0.6 * S, y - 3.5 * S)
        if stem == "down":
            self.draw.line([(x - 0.6 * S, y + 0.1 * S), (x - 0.6 * S, y + 3.5 * S)], fill=0, width=2)
            return (x - 0.6 * S, y + 3.5 * S)
        return None

    def _ellipse(self, x, y, a, b, fill):
        angle = math.radians(-25)
        points = []
        for i in range(48):
            t = 2 * math.pi * i / 48
            px, py = a * math.cos(t), b * math.sin(t)
            points.append((x + px * math.cos(angle) - py * math.sin(angle), y + px * math.sin(angle) + py * math.cos(angle)))
        self.draw.polygon(points, fill=fill)

    def dot(self, x, step):
        y = y_of(step) if step % 2 else y_of(step + 1)
        r = 0.2 * S
        self.draw.ellipse([x + 1.2 * S - r, y - r, x + 1.2 * S + r, y + r], fill=0)

    def barline(self, x, width=2):
        self.draw.line([(x, TOP), (x, TOP + 4 * S)], fill=0, width=width)

    def beam(self, x_from, x_to, y, thickness=0.5 * S):
        self.draw.rectangle([x_from, y, x_to, y + thickness], fill=0)

    def glyph(self, codepoint, x, y_centre, size=4 * S, right=None):
        """A glyph of the music font with its ink box centred on y_centre, left edge at x (or right edge at right)."""
        font = ImageFont.truetype(self.font_path, int(size))
        left, upper, right_edge, lower = font.getbbox(chr(codepoint))
        width = right_edge - left
        if right is not None:
            x = right - width
        self.draw.text((x - left, y_centre - (lower - upper) / 2 - upper), chr(codepoint), font=font, fill=0)
        return x, x + width

    def digit(self, digit, x, y_centre):
        """A time-signature digit at the size where the zero is two spaces high."""
        font = ImageFont.truetype(self.font_path, 100)
        left, upper, right, lower = font.getbbox(chr(0xE080))
        return self.glyph(0xE080 + digit, x, y_centre, size=100 * 2 * S / (lower - upper))

    def text(self, text, x, y, size, font_path):
        font = ImageFont.truetype(str(font_path), int(size))
        self.draw.text((x, y), text, font=font, fill=0)

    def save(self, path):
        self.image.save(path)
        return path
