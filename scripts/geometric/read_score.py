#!/usr/bin/env python3
"""Geometric score reader: a single-staff score from a PDF or an image.

Reads by image geometry alone (no learned weights, no OCR service): staves
from the row profile, heads, stems, beams, rests and accidentals from
morphology and template shapes rendered from the music font. Writes
result.json (checkpointed after every page), the page images, preview.mid
and report.html into the output folder.

Thresholds are in staff spaces (s) unless pixels are named. Review texts are
shown to the user with the recognised bars, so they are Spanish.

Sections: start-up, arguments, pages, staves, one staff, measures, outputs.
"""

import importlib
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
LIBRARIES = ("cv2", "numpy", "scipy.ndimage", "scipy.signal", "PIL.ImageFont", "fitz")


# --- start-up -------------------------------------------------------------------------------

def ensure_libraries():
    try:
        for name in LIBRARIES:
            importlib.import_module(name)
        return
    except ImportError:
        pass
    if os.environ.get("CLASSICAL_OMR_REEXEC") != "1":
        running = os.path.abspath(sys.executable)
        for candidate in (ROOT / ".venv" / "bin" / "python",
                          Path.home() / "Library/Application Support/Quillet/Import/handwritten-venv/bin/python"):
            if candidate.is_file() and os.path.abspath(candidate) != running:
                env = dict(os.environ, CLASSICAL_OMR_REEXEC="1")
                os.execve(str(candidate), [str(candidate), str(Path(__file__).resolve()), *sys.argv[1:]], env)
    sys.exit("Faltan dependencias. Instala requirements.txt en un entorno Python local.")


if __name__ == "__main__":
    ensure_libraries()

import argparse  # noqa: E402
import base64  # noqa: E402
import hashlib  # noqa: E402
import html  # noqa: E402
import json  # noqa: E402
import math  # noqa: E402
import time  # noqa: E402
from fractions import Fraction  # noqa: E402

import cv2  # noqa: E402
import fitz  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402
from scipy.ndimage import gaussian_filter1d  # noqa: E402
from scipy.signal import find_peaks  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import context_geometry  # noqa: E402
import navigation_geometry  # noqa: E402
import rhythm_geometry  # noqa: E402

cv2.setNumThreads(2)

MAX_PIXELS = 32_000_000
FONTS = [p for p in (ROOT / "web" / "fonts" / "Petaluma.otf",
                     Path("/Applications/MuseScore 4.app/Contents/Resources/fonts/Leland.otf")) if p.is_file()]
GLYPHS = {"quarter_rest": 0xE4E5, "eighth_rest": 0xE4E6, "16th_rest": 0xE4E7,
          "flat": 0xE260, "natural": 0xE261, "sharp": 0xE262, "g_clef": 0xE050, "f_clef": 0xE062}
CLEF_BOTTOM_STEP = {"treble": 30, "bass": 18, "alto": 24}
LETTERS = "CDEFGAB"
SEMITONES = (0, 2, 4, 5, 7, 9, 11)
REST_VALUES = {"whole_rest": 4.0, "half_rest": 2.0, "quarter_rest": 1.0, "eighth_rest": 0.5, "16th_rest": 0.25}
NOTE_VALUES = {"whole": 4.0, "half": 2.0, "quarter": 1.0, "eighth": 0.5, "16th": 0.25}

UNRESOLVED_MEASURE = "Contexto desconocido: clave, armadura o métrica no resueltas; no usar alturas ni tiempos supuestos."
UNRESOLVED_EVENT = "Contexto desconocido; altura y duración son hipótesis sin resolver."
NAVIGATION_PENDING = "Navegación pendiente de revisión; MIDI lineal parcial, sin desarrollar repeticiones ni casillas."
UNKNOWN_REASON = "Símbolo sin clasificar: posible alteración, silencio o fragmento."


# --- arguments ------------------------------------------------------------------------------

def parse_list(text, count):
    """Page or staff numbers from "15" or "14-16,20", ascending, without repeats."""
    chosen = set()
    for item in str(text).split(","):
        item = item.strip()
        if "-" in item:
            first, last = item.split("-", 1)
            start, end = int(first), int(last)
        else:
            start = end = int(item)
        if start < 1 or end > count or start > end:
            raise ValueError(f"Rango de páginas fuera de 1-{count}: {item}")
        chosen.update(range(start, end + 1))
    return sorted(chosen)


def clef_list(text):
    clefs = [c.strip() for c in text.split(",")]
    if len(clefs) > 8 or any(c not in CLEF_BOTTOM_STEP for c in clefs):
        raise argparse.ArgumentTypeError("Claves admitidas: treble,bass,alto (máximo 8 pentagramas simultáneos).")
    return clefs


def meter_value(text):
    numerator, denominator = text.split("/")
    n, d = int(numerator), int(denominator)
    if not 1 <= n <= 32 or d not in (1, 2, 4, 8, 16):
        raise argparse.ArgumentTypeError("Compás no válido.")
    return (n, d)


def dpi_value(text):
    value = int(text)
    if not 100 <= value <= 400:
        raise argparse.ArgumentTypeError("La resolución debe estar entre 100 y 400 dpi.")
    return value


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Lectura geométrica de partituras de un pentagrama.")
    parser.add_argument("source", type=Path)
    parser.add_argument("--pages", default="1")
    parser.add_argument("--context", choices=("manual", "auto"), default="manual")
    parser.add_argument("--staves", default=None)
    parser.add_argument("--clefs", type=clef_list, default=["treble"])
    parser.add_argument("--key", type=int, choices=range(-7, 8), default=0)
    parser.add_argument("--meter", type=meter_value, default=(4, 4))
    parser.add_argument("--dpi", type=dpi_value, default=300)
    parser.add_argument("--output", type=Path, default=ROOT / "output" / "pdf" / "classical-omr")
    return parser.parse_args(argv)


# --- pages ----------------------------------------------------------------------------------

def load_pages(source, pages, dpi):
    """Yields (page number, grey image) for the selected pages."""
    if source.suffix.lower() == ".pdf":
        document = fitz.open(str(source))
        numbers = list(range(1, document.page_count + 1)) if pages == "all" else parse_list(pages, document.page_count)
        zoom = dpi / 72.0
        for number in numbers:
            page = document[number - 1]
            if page.rect.width * page.rect.height * zoom * zoom > MAX_PIXELS:
                raise RuntimeError("Página demasiado grande; reduce --dpi antes de rasterizar.")
            pix = page.get_pixmap(matrix=fitz.Matrix(zoom, zoom), colorspace=fitz.csGRAY, alpha=False)
            grey = np.frombuffer(pix.samples, dtype=np.uint8).reshape(pix.height, pix.stride)[:, :pix.width]
            yield number, check_size(grey.copy())
        return
    with Image.open(source) as image:
        if image.width * image.height > MAX_PIXELS:
            raise RuntimeError("Imagen demasiado grande; reduce --dpi.")
        if image.mode in ("RGBA", "LA", "P"):
            image = image.convert("RGBA")
            white = Image.new("RGBA", image.size, (255, 255, 255, 255))
            image = Image.alpha_composite(white, image)
        yield 1, check_size(np.array(image.convert("L")))


def check_size(grey):
    if grey.shape[0] * grey.shape[1] > MAX_PIXELS:
        raise RuntimeError("Imagen demasiado grande; reduce --dpi.")
    return grey


def threshold(grey):
    _, ink = cv2.threshold(grey, 0, 255, cv2.THRESH_BINARY_INV | cv2.THRESH_OTSU)
    return ink


def deskew(grey):
    ink = threshold(grey)
    h, w = ink.shape
    segments = cv2.HoughLinesP(ink, 1, np.pi / 1800, max(70, w // 10), minLineLength=w / 3, maxLineGap=w / 30)
    angles = []
    for x1, y1, x2, y2 in ([] if segments is None else segments[:, 0]):
        angle = math.degrees(math.atan2(y2 - y1, x2 - x1))
        if abs(angle) <= 4:
            angles.append(angle)
    angle = float(np.median(angles)) if angles else 0.0
    matrix = np.array([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]])
    if abs(angle) > 0.025:
        matrix = cv2.getRotationMatrix2D((w / 2.0, h / 2.0), angle, 1.0)
        grey = cv2.warpAffine(grey, matrix, (w, h), flags=cv2.INTER_LINEAR, borderValue=255)
    return grey, round(angle, 4), [[round(float(v), 6) for v in row] for row in matrix]


# --- staves ---------------------------------------------------------------------------------

class Staff:
    """Five tracked lines (a y for every column), the ends x0, x1 and the space s."""

    def __init__(self, lines, x0, x1, s):
        self.lines, self.x0, self.x1, self.s = lines, int(x0), int(x1), float(s)

    def line_y(self, k, x):
        return float(self.lines[k][int(min(max(x, 0), len(self.lines[k]) - 1))])

    @property
    def top(self):
        return float(min(line[self.x0:self.x1 + 1].min() for line in self.lines))

    @property
    def bottom(self):
        return float(max(line[self.x0:self.x1 + 1].max() for line in self.lines))


def rect(width, height):
    return cv2.getStructuringElement(cv2.MORPH_RECT, (int(width), int(height)))


def find_staves(ink):
    h, w = ink.shape
    horizontal = cv2.morphologyEx(ink, cv2.MORPH_OPEN, rect(max(24, w // 45), 1))
    profile = gaussian_filter1d((horizontal > 0).sum(axis=1).astype(float), 1)
    peaks, _ = find_peaks(profile, height=0.12 * w, prominence=0.025 * w, distance=5)
    candidates = []
    for i, p in enumerate(peaks):
        for q in peaks[i + 1:]:
            d = q - p
            if d > 65:
                break
            if d < 6:
                continue
            rows = [int(peaks[np.argmin(np.abs(peaks - (p + k * d)))]) for k in range(5)]
            gaps = np.diff(rows)
            if len(set(rows)) != 5 or np.any(np.abs(gaps - d) > 0.30 * d):
                continue
            score = profile[rows].sum() / (1 + np.std(gaps) / d)
            candidates.append((score, rows, float(np.median(gaps))))
    chosen = []
    for score, rows, space in sorted(candidates, key=lambda c: -c[0]):
        if all(abs(rows[2] - other[0][2]) > 4.5 * space for other in chosen):
            chosen.append((rows, space))
    staves = []
    for rows, s in sorted(chosen, key=lambda c: c[0][0]):
        band = horizontal[max(0, int(rows[0] - 0.4 * s)):int(rows[4] + 0.4 * s) + 1]
        columns = np.nonzero((band > 0).sum(axis=0) >= 5)[0]
        if len(columns) == 0:
            continue
        x0, x1 = np.percentile(columns, 1), np.percentile(columns, 99)
        lines = [track_line(horizontal, row, x0, x1, s) for row in rows]
        staves.append(Staff(lines, x0, x1, s))
    return staves


def track_line(horizontal, row, x0, x1, s):
    h, w = horizontal.shape
    step = max(24, round(3 * s))
    knots_x, knots_y = [], []
    for x in range(int(x0), int(x1) + 1, step):
        top = max(0, int(row - 0.4 * s))
        window = horizontal[top:int(row + 0.4 * s) + 1, max(0, int(x - 2 * s)):int(x + 2 * s) + 1] > 0
        if window.sum() > 2 * s:
            ys = np.nonzero(window)[0] + top
            knots_x.append(x)
            knots_y.append(float(ys.mean()))
    if not knots_x:
        return np.full(w, float(row))
    return np.interp(np.arange(w), knots_x, knots_y)


def staff_crop(ink, staff):
    s = staff.s
    top = max(0, int(staff.top - 2.4 * s))
    bottom = min(ink.shape[0], int(math.ceil(staff.bottom + 2.4 * s)) + 1)
    return ink[top:bottom].copy(), top


def remove_staff(crop, staff, top, thickness=None, keep=None):
    """The crop without its staff lines; strokes crossing a line survive."""
    s = staff.s
    thickness = thickness or max(3, round(0.22 * s))
    keep = keep or max(3, round(0.18 * s))
    mask = np.zeros_like(crop)
    xs = np.arange(staff.x0, staff.x1 + 1)
    for line in staff.lines:
        points = np.stack([xs, np.round(line[xs] - top)], axis=1).astype(np.int32)
        cv2.polylines(mask, [points], False, 255, thickness)
    above = np.zeros_like(crop)
    below = np.zeros_like(crop)
    above[keep:] = crop[:-keep]
    below[:-keep] = crop[keep:]
    erase = (mask > 0) & (crop > 0) & ~((above > 0) & (below > 0))
    out = crop.copy()
    out[erase] = 0
    return out


def get_barlines(crop, staff, top):
    s = staff.s
    y_top, y_bottom = staff.top - top, staff.bottom - top
    band_top = max(0, int(y_top - 0.25 * s))
    band = crop[band_top:int(y_bottom + 0.25 * s) + 1]
    opened = cv2.morphologyEx(band, cv2.MORPH_OPEN, rect(max(1, round(0.07 * s)), max(5, round(3.5 * s))))
    count, _, stats, _ = cv2.connectedComponentsWithStats(opened, connectivity=8)
    centres = []
    for x, y, w, h, _ in stats[1:count]:
        y, cx = y + band_top, x + w / 2.0
        if (w < 0.75 * s and h > 3.4 * s and y <= y_top + 0.2 * s and y + h >= y_bottom - 0.2 * s
                and staff.x0 - s <= cx <= staff.x1 + s):
            centres.append(cx)
    return merge_close(sorted(centres), 0.6 * s)


def merge_close(values, distance):
    groups = []
    for v in values:
        if groups and v - groups[-1][-1] < distance:
            groups[-1].append(v)
        else:
            groups.append([v])
    return [round(float(np.mean(g)), 2) for g in groups]


# --- shapes ---------------------------------------------------------------------------------

_GLYPH_CACHE = {}


def render_glyph(font_path, codepoint, size):
    font = ImageFont.truetype(str(font_path), int(size))
    text = chr(codepoint)
    left, upper, right, lower = font.getbbox(text)
    image = Image.new("L", (max(1, right - left) + 4, max(1, lower - upper) + 4), 0)
    ImageDraw.Draw(image).text((2 - left, 2 - upper), text, font=font, fill=255)
    mask = np.array(image) > 100
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    return (mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1] * 255).astype(np.uint8)


def glyph_masks(name, s):
    size = max(24, round(4 * s))
    key = (name, size)
    if key not in _GLYPH_CACHE:
        masks = [render_glyph(path, GLYPHS[name], size) for path in FONTS]
        _GLYPH_CACHE[key] = [m for m in masks if m is not None]
    return _GLYPH_CACHE[key]


def shape_score(candidate, template):
    """Best Dice coefficient of the two masks at 32 x 64 over 9 small offsets."""
    if candidate is None or template is None or not candidate.any() or not template.any():
        return 0.0
    a = cv2.resize((candidate > 0).astype(np.float32), (32, 64), interpolation=cv2.INTER_AREA)
    b = cv2.resize((template > 0).astype(np.float32), (32, 64), interpolation=cv2.INTER_AREA)
    padded = np.pad(a, 2)
    best = 0.0
    for dy in range(3):
        for dx in range(3):
            window = padded[dy:dy + 64, dx:dx + 32]
            denominator = float((window ** 2).sum() + (b ** 2).sum())
            if denominator > 0:
                best = max(best, 2.0 * float((window * b).sum()) / denominator)
    return best


def best_template(mask, names, s, low, high):
    h, w = mask.shape
    best_name, best = None, 0.0
    for name in names:
        for template in glyph_masks(name, s):
            th, tw = template.shape
            ratio = (w / h) / (tw / th)
            if low <= ratio <= high:
                score = shape_score(mask, template)
                if score > best:
                    best_name, best = name, score
    return best_name, best


# --- one staff ------------------------------------------------------------------------------

def components(image):
    count, labels, stats, centroids = cv2.connectedComponentsWithStats(image, connectivity=8)
    return [(int(x), int(y), int(w), int(h), int(a), labels, i) for i, (x, y, w, h, a) in enumerate(stats) if i]


def find_holes(image, s, min_area, min_height):
    contours, hierarchy = cv2.findContours(image, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_NONE)
    holes = []
    if hierarchy is None:
        return holes
    for contour, link in zip(contours, hierarchy[0]):
        if link[3] < 0:
            continue
        area = cv2.contourArea(contour)
        x, y, w, h = cv2.boundingRect(contour)
        if (min_area * s * s <= area <= 0.8 * s * s and 0.2 * s <= w <= 1.5 * s and min_height * s <= h <= s
                and w > 1.1 * h):
            holes.append({"x": x + w / 2.0, "y": y + h / 2.0, "box": (x, y, w, h), "contour": contour})
    return holes


def join_split_holes(holes, s):
    """A staff line through a hollow head splits its hole in two: one hole again."""
    joined = []
    for hole in sorted(holes, key=lambda h: h["y"]):
        other = next((j for j in joined if abs(j["x"] - hole["x"]) <= 0.5 * s and abs(j["y"] - hole["y"]) <= 0.75 * s), None)
        if other is None:
            joined.append(dict(hole))
            continue
        x0 = min(other["box"][0], hole["box"][0])
        y0 = min(other["box"][1], hole["box"][1])
        x1 = max(other["box"][0] + other["box"][2], hole["box"][0] + hole["box"][2])
        y1 = max(other["box"][1] + other["box"][3], hole["box"][1] + hole["box"][3])
        other.update({"x": (x0 + x1) / 2.0, "y": (y0 + y1) / 2.0, "box": (x0, y0, x1 - x0, y1 - y0),
                      "contour": np.array([[[x0, y0]], [[x1 - 1, y0]], [[x1 - 1, y1 - 1]], [[x0, y1 - 1]]], np.int32)})
    return joined


def near(a, b, dx, dy):
    return abs(a["x"] - b["x"]) <= dx and abs(a["y"] - b["y"]) <= dy


def find_stem(stems, free, cx, cy, s):
    best, best_cost = None, None
    for x, y, w, h in stems:
        sx = x + w / 2.0
        end = min(abs(y - cy), abs(y + h - cy))
        if abs(sx - cx) <= 0.95 * s and end <= 0.8 * s:
            cost = end + abs(sx - cx)
            if best_cost is None or cost < best_cost:
                best, best_cost = (x, y, w, h), cost
    if best is not None:
        return best
    x_lo, y_lo = max(0, int(cx - s)), max(0, int(cy - 4 * s))
    window = free[y_lo:int(cy + 4 * s) + 1, x_lo:int(cx + s) + 1]
    if window.size == 0:
        return None
    segments = cv2.HoughLinesP(window, 1, np.pi / 360, max(8, round(s)), minLineLength=round(1.7 * s),
                               maxLineGap=max(2, round(0.18 * s)))
    best, best_end = None, None
    for x1, y1, x2, y2 in ([] if segments is None else segments[:, 0]):
        tall, wide = abs(y2 - y1), abs(x2 - x1)
        if tall < 1.7 * s or wide > 0.22 * tall:
            continue
        y_a, y_b = min(y1, y2) + y_lo, max(y1, y2) + y_lo
        end = min(abs(y_a - cy), abs(y_b - cy))
        if end <= 0.85 * s and (best_end is None or end < best_end):
            best = (min(x1, x2) + x_lo, y_a, max(1, wide), y_b - y_a)
            best_end = end
    return best


def count_beams(free, stem, cy, s):
    x, y, w, h = stem
    up = y + h / 2.0 < cy
    end = y if up else y + h
    # The beams lie on the stem's far end, towards the head.
    rows = (end - 0.4 * s, end + 0.9 * s) if up else (end - 0.9 * s, end + 0.4 * s)
    sx = x + w / 2.0
    region = free[max(0, int(rows[0])):int(rows[1]) + 1, max(0, int(sx - 1.8 * s)):int(sx + 1.8 * s) + 1]
    full = (region > 0).sum(axis=1) > 1.55 * s
    groups, run = 0, 0
    for value in list(full) + [False]:
        if value:
            run += 1
        else:
            if run > 0.12 * s:
                groups += 1
            run = 0
    return groups, up, end, sx


def has_flag(free, up, end, sx, cy, s, barlines=()):
    if up:
        rows = (end + 0.1 * s, min(cy - 0.85 * s, end + 2.5 * s))
        cols = (sx + 0.15 * s, sx + 1.4 * s)
    else:
        rows = (max(cy + 0.85 * s, end - 2.5 * s), end - 0.1 * s)
        cols = (sx - 1.4 * s, sx - 0.15 * s)
    if rows[1] <= rows[0]:
        return False
    left = max(0, int(cols[0]))
    region = free[max(0, int(rows[0])):int(rows[1]) + 1, left:int(cols[1]) + 1].copy()
    for b in barlines:  # a bar line beside the stem is no flag
        region[:, max(0, int(b - 0.3 * s) - left):max(0, int(b + 0.3 * s) + 1 - left)] = 0
    return (region > 0).sum() > 0.17 * s * s


def box(x, y, w, h, top=0):
    return [int(x), int(y + top), int(w), int(h)]


def identify_pitch(crop, staff, top, x, y, clef, key):
    s = staff.s
    bottom = staff.line_y(4, x) - top
    half = float(np.median(np.diff([staff.line_y(k, x) for k in range(5)]))) / 2.0
    position = (bottom - y) / half
    step = int(round(position))
    review, alternatives = [], None
    if -2.5 <= position <= -1.5:
        ledger_y = bottom + 2 * half
        opened = cv2.morphologyEx(crop, cv2.MORPH_OPEN, rect(max(3, round(1.8 * s)), 1))
        window = opened[max(0, int(ledger_y - 0.3 * s)):int(ledger_y + 0.3 * s) + 1,
                        max(0, int(x - 1.6 * s)):int(x + 1.6 * s) + 1]
        if not window.any():
            step, alternatives = -1, [-2, -1]
            review.append("Posición ambigua sin línea adicional: se propone la nota del espacio inferior; comprobar.")
    error = abs(position - step)
    if error > 0.28:
        review.append("La cabeza está entre dos posiciones; comprobar altura.")
    absolute = CLEF_BOTTOM_STEP.get(clef, 30) + step
    letter, octave = absolute % 7, absolute // 7
    note = {"_letter": letter, "_octave": octave, "_key_alter": key_alteration(LETTERS[letter], key),
            "step": step, "position_error": round(error, 3)}
    set_alteration(note, note["_key_alter"])
    if alternatives:
        note["alternative_staff_steps"] = alternatives
    return note, review


def key_alteration(letter, key):
    if key > 0 and letter in "FCGDAEB"[:key]:
        return 1
    if key < 0 and letter in "BEADGCF"[:-key]:
        return -1
    return 0


def set_alteration(note, alter):
    letter, octave = note["_letter"], note["_octave"]
    note["_alter"] = alter
    note["midi"] = 12 * (octave + 1) + SEMITONES[letter] + alter
    note["pitch"] = LETTERS[letter] + {1: "#", -1: "b"}.get(alter, "") + str(octave)


def detect_staff(ink, staff, clef, key, observed_header_end=None, first=True):
    s = staff.s
    crop, top = staff_crop(ink, staff)
    free = remove_staff(crop, staff, top)
    closed = cv2.morphologyEx(free, cv2.MORPH_CLOSE, np.ones((3, 3), np.uint8))
    barlines = get_barlines(crop, staff, top)

    holes = find_holes(closed, s, 0.04, 0.12)
    filled = closed.copy()
    for hole in join_split_holes(find_holes(crop, s, 0.035, 0.1), s):
        if not any(near(hole, known, 0.6 * s, 0.5 * s) for known in holes):
            holes.append(hole)
    for hole in holes:
        cv2.drawContours(filled, [hole["contour"]], -1, 255, -1)

    kernel = np.zeros((max(3, round(0.7 * s)), max(3, round(0.95 * s))), np.uint8)
    cv2.ellipse(kernel, (kernel.shape[1] // 2, kernel.shape[0] // 2),
                (max(1, round(0.37 * s)), max(1, round(0.20 * s))), -25, 0, 360, 1, -1)
    head_mask = cv2.morphologyEx(filled, cv2.MORPH_OPEN, kernel)

    stem_image = cv2.morphologyEx(free, cv2.MORPH_OPEN, rect(max(1, round(0.07 * s)), max(5, round(1.6 * s))))
    stems = [(x, y, w, h) for x, y, w, h, _, _, _ in components(stem_image) if w < 0.6 * s and h >= 1.6 * s]
    owned = cv2.morphologyEx(free, cv2.MORPH_CLOSE, rect(3, max(3, round(0.32 * s))))
    parts = [(x, y, w, h, a) for x, y, w, h, a, _, _ in components(owned)]

    header_end = staff.x0 + (6.5 + 0.9 * abs(key)) * s if first else staff.x0 + 0.6 * s
    if first:
        early = [b for b in barlines if staff.x0 + 5 * s <= b <= staff.x0 + 0.23 * (staff.x1 - staff.x0)]
        if early:
            header_end = early[-1] + 0.5 * s
    if observed_header_end is not None:
        header_end = observed_header_end + 0.25 * s

    candidates = []
    for x, y, w, h, a, _, _ in components(head_mask):
        if 0.55 * s <= w <= 2.0 * s and 0.4 * s <= h <= 1.5 * s and a > 0.22 * s * s:
            candidates.append({"x": x + w / 2.0, "y": y + h / 2.0})
    for hole in holes:
        if not any(near(hole, c, 0.7 * s, 0.5 * s) for c in candidates):
            candidates.append({"x": hole["x"], "y": hole["y"]})

    notes = []
    for candidate in candidates:
        note = read_head(candidate, holes, stems, parts, free, crop, staff, top, clef, key, header_end, barlines)
        if note is not None:
            notes.append(note)
    notes = drop_flag_loops(notes, s)

    rests, unknown = find_rests(free, staff, top, header_end, barlines, notes)
    notes = [n for n in notes if not n.get("_removed")]
    apply_accidentals(notes, unknown, free, staff, top)
    events = sorted(notes + rests, key=lambda e: e["x"])
    for event in events:
        for key_name in ("_hole", "_stem", "_owner"):
            event.pop(key_name, None)
    lines = [[[int(x), round(float(line[x]), 2)] for x in range(staff.x0, staff.x1 + 1, max(1, round(2 * s)))]
             for line in staff.lines]
    height = staff.bottom - staff.top
    return {"index": None, "clef_supplied": clef, "key_fifths_supplied": key, "space": round(s, 2),
            "bbox": [staff.x0, int(round(staff.top - s)), staff.x1 - staff.x0, int(round(height + 2 * s))],
            "lines": lines, "barlines": barlines, "header_end": round(float(header_end), 2),
            "events": events, "unknown": unknown, "crop_top": int(top)}


def read_head(candidate, holes, stems, parts, free, crop, staff, top, clef, key, header_end, barlines):
    s = staff.s
    cx, cy = candidate["x"], candidate["y"]
    if not header_end <= cx <= staff.x1 - 0.15 * s or any(abs(cx - b) < 0.65 * s for b in barlines):
        return None
    hole = next((h for h in holes if abs(h["x"] - cx) <= 0.6 * s and abs(h["y"] - cy) <= 0.45 * s), None)
    if hole is not None:
        cx, cy = hole["x"], hole["y"]
    containing = [p for p in parts if p[0] <= cx < p[0] + p[2] and p[1] <= cy < p[1] + p[3]]
    owner = min(containing, key=lambda p: p[4]) if containing else None
    if hole is not None and owner is not None and owner[2] < 0.8 * s:
        return None
    if hole is not None and owner is not None and is_accidental(free, owner, s):
        return None  # the hole inside a sharp, flat or natural is no head
    stem = find_stem(stems, free, cx, cy, s)
    if stem is None and hole is None:
        return None
    review, beams = [], 0
    if hole is not None:
        figure = "half" if stem is not None else "whole"
    else:
        figure = "quarter"
        beams, up, end, sx = count_beams(free, stem, cy, s)
        if beams == 1:
            figure = "eighth"
        elif beams >= 2:
            figure = "16th"
        elif has_flag(free, up, end, sx, cy, s, barlines):
            figure = "eighth"
            review.append("Bandera aislada detectada; comprobar subdivisión.")
    if owner is not None and owner[2] > 4.5 * s and owner[3] > 2 * s and beams == 0:
        return None
    value, dotted = NOTE_VALUES[figure], False
    for x, y, w, h, a in parts:
        dx, dy = x + w / 2.0 - cx, y + h / 2.0 - cy
        if (0.65 * s <= dx <= 2.5 * s and abs(dy) <= 0.65 * s and 0.10 * s <= w <= 0.7 * s
                and 0.12 * s <= h <= 0.85 * s and a < 0.4 * s * s):
            value, dotted = value * 1.5, True
            break
    pitch, pitch_review = identify_pitch(crop, staff, top, cx, cy, clef, key)
    note = {"type": "note", "x": round(cx, 2), "y": round(cy + top, 2),
            "bbox": [round(cx - 0.8 * s), round(cy + top - 0.6 * s), round(1.6 * s), round(1.2 * s)]}
    note.update(pitch)
    note.update({"duration_quarters": value, "figure": figure, "dotted": dotted,
                 "stem": box(*stem, top=top) if stem else None,
                 "component_bbox": box(*owner[:4], top=top) if owner else None,
                 "review": pitch_review + review, "_owner": owner})
    return note


def is_accidental(free, part, s):
    x, y, w, h, _ = part
    _, score = best_template(free[y:y + h, x:x + w], ("flat", "natural", "sharp"), s, 0.7, 1.4)
    return score >= 0.78


def drop_flag_loops(notes, s):
    kept = []
    for note in notes:
        loop = note["figure"] == "whole" and any(
            other is not note and other["figure"] in ("eighth", "16th") and other["_owner"] == note["_owner"]
            and note["_owner"] is not None and abs(other["y"] - note["y"]) > 1.3 * s for other in notes)
        if not loop:
            kept.append(note)
    return kept


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def find_rests(free, staff, top, header_end, barlines, notes):
    s = staff.s
    closed = cv2.morphologyEx(free, cv2.MORPH_CLOSE, rect(max(3, round(0.35 * s)), max(3, round(0.5 * s))))
    line = [staff.line_y(k, (staff.x0 + staff.x1) / 2) - top for k in range(5)]
    rests, unknown = [], []
    for x, y, w, h, area, labels, index in components(closed):
        cx, cy = x + w / 2.0, y + h / 2.0
        if (area < 0.10 * s * s or not header_end <= cx <= staff.x1 - 0.3 * s
                or any(abs(cx - b) < 0.7 * s for b in barlines) or not line[0] - 0.3 * s <= cy <= line[4] + 0.4 * s):
            continue
        page_box = [x, y + top, w, h]
        if w < s and h < s and any(n["dotted"] and 0.65 * s <= cx - n["x"] <= 2.5 * s
                                   and abs(cy + top - n["y"]) <= 0.65 * s for n in notes):
            continue  # a note's augmentation dot
        name, score = None, 0.0
        mask = (labels[y:y + h, x:x + w] == index).astype(np.uint8) * 255
        if 0.45 * s <= w <= 1.6 * s and 0.25 * s <= h <= 0.75 * s and mask.mean() / 255 > 0.68:
            if abs(y - line[1]) <= 0.24 * s:
                name, score = "whole_rest", 0.85
            elif abs(y + h - line[2]) <= 0.24 * s:
                name, score = "half_rest", 0.85
        elif 0.45 * s <= w <= 2 * s and 0.9 * s <= h <= 3.7 * s:
            name, score = best_template(mask, ("quarter_rest", "eighth_rest", "16th_rest"), s, 0.65, 1.5)
        near_notes = [n for n in notes if overlaps([x - 0.2 * s, y + top - 0.2 * s, w + 0.4 * s, h + 0.4 * s], n["bbox"])]
        if name is not None and score > 0.62:
            if near_notes and not (name == "quarter_rest" and score >= 0.69):
                continue
            for n in near_notes:
                n["_removed"] = True
            rests.append({"type": "rest", "x": round(cx, 2), "y": round(cy + top, 2), "bbox": page_box,
                          "duration_quarters": REST_VALUES[name], "figure": name, "shape_match": round(score, 3),
                          "review": ["La forma del silencio requiere revisión."] if score < 0.75 else []})
            continue
        if (not any(overlaps(page_box, n["bbox"]) for n in notes) and 0.18 * s <= w <= 2.2 * s
                and 0.35 * s <= h <= 4.5 * s):
            unknown.append({"bbox": page_box, "reason": UNKNOWN_REASON, "_mask": mask})
    return rests, unknown


def apply_accidentals(notes, unknown, free, staff, top):
    s = staff.s
    for note in sorted(notes, key=lambda n: n["x"]):
        marks = [u for u in unknown if 0 <= note["x"] - (u["bbox"][0] + u["bbox"][2]) <= 1.5 * s
                 and abs(u["bbox"][1] + u["bbox"][3] / 2.0 - note["y"]) <= 1.6 * s]
        if len(marks) != 1:
            continue
        name, score = best_template(marks[0]["_mask"], ("flat", "natural", "sharp"), s, 0.7, 1.4)
        if name is not None and score >= 0.78:
            set_alteration(note, {"flat": -1, "natural": 0, "sharp": 1}[name])
            note["accidental_detected"] = name
            unknown.remove(marks[0])
    for note in notes:
        if any(0 <= note["x"] - (u["bbox"][0] + u["bbox"][2]) <= 1.5 * s
               and abs(u["bbox"][1] + u["bbox"][3] / 2.0 - note["y"]) <= 1.6 * s for u in unknown):
            note["review"].append("Símbolo a la izquierda; comprobar alteración antes de usar esta altura.")
    for mark in unknown:
        mark.pop("_mask", None)


# --- measures -------------------------------------------------------------------------------

def number_text(value):
    return f"{value:g}"


def apply_measure_accidentals(notes):
    carried = {}
    for note in sorted(notes, key=lambda n: n["x"]):
        place = (note["_letter"], note["_octave"])
        if "accidental_detected" in note:
            carried[place] = (note["_alter"], note)
        elif place in carried:
            alter, source = carried[place]
            set_alteration(note, alter)
            note["accidental_inherited_from_x"] = source["x"]
            if source["review"]:
                note["review"].append("La alteración heredada procede de una nota que requiere revisión.")


def make_measures(data, meter, s):
    events, unknown = data["events"], data["unknown"]
    expected = meter[0] * 4.0 / meter[1]
    right = data["bbox"][0] + data["bbox"][2]
    bounds = merge_close(sorted([data["header_end"]] + [b for b in data["barlines"] if b > data["header_end"]]
                                + [right]), 0.6 * s)
    measures = []
    for left, right_edge in zip(bounds, bounds[1:]):
        if right_edge - left < 1.5 * s:
            continue
        index = len(measures) + 1
        inside = sorted((e for e in events if left <= e["x"] < right_edge), key=lambda e: e["x"])
        clock, previous, chord_start = 0.0, None, 0.0
        for event in inside:
            if (event["type"] == "note" and previous is not None and previous["type"] == "note"
                    and event["x"] - previous["x"] <= 0.5 * s):
                onset = chord_start
                event["review"].append("Notas simultáneas: comprobar voces y duraciones.")
            else:
                onset = clock
                chord_start = onset
            event["onset_quarters"] = onset
            event["measure"] = index
            clock = max(clock, onset + event["duration_quarters"])
            previous = event
        apply_measure_accidentals([e for e in inside if e["type"] == "note"])
        review = []
        if abs(clock - expected) > 0.01:
            review.append(f"Duración detectada {number_text(round(clock, 6))}; se esperan "
                          f"{number_text(expected)} pulsos según el compás indicado.")
        if any(left <= u["bbox"][0] < right_edge for u in unknown):
            review.append("Contiene símbolos sin clasificar.")
        if any(e["review"] for e in inside):
            review.append("Contiene eventos que requieren revisión.")
        measures.append({"index": index, "x0": left, "x1": right_edge, "duration_detected": round(clock, 6),
                         "duration_expected": expected, "review": review})
    data["measures"] = measures
    for event in events:
        for name in ("_letter", "_octave", "_alter", "_key_alter"):
            event.pop(name, None)
    return measures


# --- outputs --------------------------------------------------------------------------------

def sha256_of(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def write_json(result, output, final):
    temporary = output / "result.json.new"
    with open(temporary, "w", encoding="utf-8") as f:
        if final:
            json.dump(result, f, ensure_ascii=False, indent=2)
        else:
            json.dump(result, f, ensure_ascii=False, separators=(",", ":"))
    os.replace(temporary, output / "result.json")


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def write_midi(result, path, clefs, meter):
    group = max(1, len(clefs))
    measure_ticks = meter[0] * 4 * 480 // meter[1]
    staves = [staff for page in result["pages"] for staff in page["staves"]]
    events, cursor, written = [], 0, 0
    for start in range(0, len(staves), group):
        members = staves[start:start + group]
        count = max((len(st["measures"]) for st in members), default=0)
        for channel, staff in enumerate(members):
            flagged = {m["index"] for m in staff["measures"] if m["review"]}
            for event in staff["events"]:
                if event["type"] != "note" or "measure" not in event or event["measure"] in flagged:
                    continue
                on = cursor + (event["measure"] - 1) * measure_ticks + round(event["onset_quarters"] * 480)
                off = on + round(event["duration_quarters"] * 480)
                pitch = min(127, max(0, int(event["midi"])))
                events.append((on, 0x90 | channel, pitch, 80))
                events.append((off, 0x80 | channel, pitch, 0))
                written += 1
        cursor += count * measure_ticks
    events.sort(key=lambda e: (e[0], e[1] & 0xF0, e[1]))
    track = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20")
    now = 0
    for tick, status, pitch, velocity in events:
        track += vlq(tick - now) + bytes((status, pitch, velocity))
        now = tick
    track += b"\x00\xff\x2f\x00"
    header = b"MThd" + (6).to_bytes(4, "big") + (0).to_bytes(2, "big") + (1).to_bytes(2, "big") + (480).to_bytes(2, "big")
    Path(path).write_bytes(header + b"MTrk" + len(track).to_bytes(4, "big") + bytes(track))
    return written


def write_report(result, output):
    parts = ["<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Lectura geométrica de partituras</title>",
             "<style>body{font-family:sans-serif}svg{border:1px solid #ccc}table{border-collapse:collapse}"
             "td,th{border:1px solid #ddd;padding:2px 6px}.nolines .staffline,.nolabels .label,"
             ".nounknown .unknown{display:none}</style></head><body>",
             "<h1>Lectura geométrica de partituras</h1>",
             "<p><a href=\"result.json\">result.json</a> · <a href=\"preview.mid\">preview.mid</a></p>",
             "<p><label><input type=checkbox onchange=\"document.body.classList.toggle('nolines',!this.checked)\" checked>"
             " Líneas</label> <label><input type=checkbox onchange=\"document.body.classList.toggle('nolabels',"
             "!this.checked)\" checked> Etiquetas</label> <label><input type=checkbox onchange=\"document.body."
             "classList.toggle('nounknown',!this.checked)\" checked> Marcas sin clasificar</label> <label>Zoom "
             "<input type=range min=100 max=250 value=100 oninput=\"for(const s of document.querySelectorAll('svg'))"
             "s.style.width=this.value+'%'\"></label></p>"]
    for page in result["pages"]:
        image = base64.b64encode((output / page["image"]).read_bytes()).decode("ascii")
        w, h = page["width"], page["height"]
        parts.append(f"<h2>Página {page['page']}</h2><svg viewBox=\"0 0 {w} {h}\" style=\"width:100%\">"
                     f"<image href=\"data:image/png;base64,{image}\" width=\"{w}\" height=\"{h}\"/>")
        rows = []
        for staff in page["staves"]:
            for line in staff["lines"]:
                points = " ".join(f"{x},{y}" for x, y in line)
                parts.append(f"<polyline class=\"staffline\" points=\"{points}\" fill=\"none\" stroke=\"#2196f3\"/>")
            for event in staff["events"]:
                colour = "#c56a06" if event["review"] else "#087f5b"
                x, y, bw, bh = event["bbox"]
                label = event.get("pitch", "silencio") if event["type"] == "note" else "silencio"
                beats = number_text(event["duration_quarters"])
                parts.append(f"<rect x=\"{x}\" y=\"{y}\" width=\"{bw}\" height=\"{bh}\" fill=\"none\" stroke=\"{colour}\"/>"
                             f"<text class=\"label\" x=\"{x}\" y=\"{y - 4}\" fill=\"{colour}\" font-size=\"14\">"
                             f"{html.escape(label)} {beats} pulsos</text>")
                rows.append((staff["index"], event.get("measure", ""), label, beats,
                             "; ".join(event["review"]) or "Comprobar en el original"))
            for mark in staff["unknown"]:
                x, y, bw, bh = mark["bbox"]
                parts.append(f"<rect class=\"unknown\" x=\"{x}\" y=\"{y}\" width=\"{bw}\" height=\"{bh}\" fill=\"none\" "
                             f"stroke=\"#c56a06\" stroke-dasharray=\"4 3\"/>")
                rows.append((staff["index"], "", "marca", "", mark["reason"]))
        parts.append("</svg><table><tr><th>Pentagrama</th><th>Compás</th><th>Elemento</th><th>Pulsos</th>"
                     "<th>Revisión</th></tr>")
        for row in rows:
            parts.append("<tr>" + "".join(f"<td>{html.escape(str(cell))}</td>" for cell in row) + "</tr>")
        parts.append("</table>")
    parts.append("</body></html>")
    path = output / "report.html"
    path.write_text("".join(parts), encoding="utf-8")
    return path


# --- the run --------------------------------------------------------------------------------

def staff_context(args, ink, staff, k):
    if args.context == "manual":
        clef = args.clefs[k % len(args.clefs)]
        effective = {"clef": clef, "key_fifths": args.key, "meter": f"{args.meter[0]}/{args.meter[1]}",
                     "source": "user-supplied"}
        return None, effective, None
    observed = context_geometry.detect_context(ink, staff)
    meter = observed["meter"]["value"]
    effective = {"clef": observed["clef"]["value"], "key_fifths": observed["key_fifths"]["value"],
                 "meter": f"{meter[0]}/{meter[1]}" if meter else None, "source": "geometry-hypothesis"}
    return observed, effective, observed.get("observed_header_end")


def read_page(args, number, grey, output):
    started = time.monotonic()
    grey, angle, matrix = deskew(grey)
    ink = threshold(grey)
    staves = find_staves(ink)
    if args.staves:
        staves = [staves[i - 1] for i in parse_list(args.staves, len(staves))] if staves else []
    image_name = f"page-{number:03d}.png"
    cv2.imwrite(str(output / image_name), grey)
    records = []
    for k, staff in enumerate(staves):
        observed, effective, header_end = staff_context(args, ink, staff, k)
        unresolved = effective["clef"] is None or effective["key_fifths"] is None or effective["meter"] is None
        clef = effective["clef"] or "treble"
        key = effective["key_fifths"] if effective["key_fifths"] is not None else 0
        use_header = header_end if args.context == "auto" and not unresolved else None
        data = detect_staff(ink, staff, clef, key, use_header, first=k == 0)
        data["index"] = k + 1
        rhythm_geometry.annotate_tuplets(ink, staff, data)
        meter = tuple(int(v) for v in effective["meter"].split("/")) if effective["meter"] else args.meter
        make_measures(data, meter, staff.s)
        data["context_observed"] = observed
        data["context_effective"] = effective
        data["context_unresolved"] = unresolved
        if unresolved:
            for measure in data["measures"]:
                measure["review"].append(UNRESOLVED_MEASURE)
            for event in data["events"]:
                event["review"].append(UNRESOLVED_EVENT)
        records.append(data)
    navigation = navigation_geometry.detect_navigation(ink, staves, records)
    referred = {symbol["staff_index"] for symbol in navigation["symbols"]}
    for data in records:
        if data["index"] in referred:
            data["navigation_review"] = [NAVIGATION_PENDING]
    return {"page": number, "width": int(grey.shape[1]), "height": int(grey.shape[0]), "deskew_degrees": angle,
            "source_to_image_affine": matrix, "image": image_name, "staves": records, "navigation": navigation,
            "elapsed_seconds": round(time.monotonic() - started, 4)}


def main(argv=None):
    args = parse_arguments(argv)
    output = args.output
    output.mkdir(parents=True, exist_ok=True)
    here = Path(__file__).resolve().parent
    result = {
        "schema_version": 1, "prototype": True, "source_sha256": sha256_of(args.source),
        "context_mode": args.context,
        "module_sha256": {name: sha256_of(here / name)
                          for name in ("context_geometry.py", "navigation_geometry.py", "rhythm_geometry.py")},
        "engine": "classical-geometry-v1", "engine_sha256": sha256_of(Path(__file__).resolve()),
        "uses_learned_weights": False, "source_name": args.source.name,
        "context": {"clefs": args.clefs, "key_fifths": args.key, "meter": f"{args.meter[0]}/{args.meter[1]}",
                    "staff_selection": args.staves or "all", "source": "user-supplied, not recognized"},
        "pages": [], "partial": True,
    }
    for number, grey in load_pages(args.source, args.pages, args.dpi):
        page = read_page(args, number, grey, output)
        result["pages"].append(page)
        write_json(result, output, final=False)
        staves = page["staves"]
        print(json.dumps({"page": number, "staves": len(staves),
                          "notes": sum(e["type"] == "note" for st in staves for e in st["events"]),
                          "rests": sum(e["type"] == "rest" for st in staves for e in st["events"]),
                          "seconds": page["elapsed_seconds"]}, ensure_ascii=False), flush=True)
    midi_notes = write_midi(result, output / "preview.mid", args.clefs, args.meter)
    staves = [st for page in result["pages"] for st in page["staves"]]
    result["summary"] = {"staves": len(staves),
                         "notes": sum(e["type"] == "note" for st in staves for e in st["events"]),
                         "rests": sum(e["type"] == "rest" for st in staves for e in st["events"]),
                         "unknown": sum(len(st["unknown"]) for st in staves), "midi_notes": midi_notes}
    result["partial"] = False
    write_json(result, output, final=True)
    report = write_report(result, output)
    print(f"Revisión: {report}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
