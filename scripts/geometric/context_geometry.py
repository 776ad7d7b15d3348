"""Clef, key signature and time signature at the start of a staff, by geometry.

Every answer is a hypothesis with its evidence box and review texts; nothing
is inferred from the music (no key means unknown, not C major).
"""

import math
from collections import OrderedDict
from pathlib import Path

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROOT = Path(__file__).resolve().parent.parent.parent
FONTS = [p for p in (ROOT / "web" / "fonts" / "Petaluma.otf",
                     Path("/Applications/MuseScore 4.app/Contents/Resources/fonts/Leland.otf")) if p.is_file()]
NOT_FOUND = "No se identificó con evidencia suficiente."
SHARP_PATTERN = (0, 1.5, -0.5, 1, 2.5, 0.5, 2)
FLAT_PATTERN = (2, 0.5, 2.5, 1, 3, 1.5, 3.5)
HANDWRITTEN_FLATS = (0, -1.5, 0.5, -1, 1, -0.5, 1.5)

_TEMPLATES = OrderedDict()


def _render(font_path, codepoint, size):
    font = ImageFont.truetype(str(font_path), max(12, int(round(size))))
    text = chr(codepoint)
    left, upper, right, lower = font.getbbox(text)
    image = Image.new("L", (max(1, right - left) + 4, max(1, lower - upper) + 4), 0)
    ImageDraw.Draw(image).text((2 - left, 2 - upper), text, font=font, fill=255)
    mask = np.array(image) > 100
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    return (mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1] * 255).astype(np.uint8)


def templates(s):
    """Glyph templates for one staff size, cached for up to 128 sizes."""
    key = round(s, 1)
    if key in _TEMPLATES:
        _TEMPLATES.move_to_end(key)
        return _TEMPLATES[key]
    found = {"treble": [], "bass": [], "sharp": [], "flat": []}
    found.update({str(d): [] for d in range(10)})
    for font in FONTS:
        for scale in (0.9, 1.0, 1.1):
            for name, codepoint in (("treble", 0xE050), ("bass", 0xE062), ("sharp", 0xE262), ("flat", 0xE260)):
                glyph = _render(font, codepoint, 4 * s * scale)
                if glyph is not None:
                    found[name].append(glyph)
            # Digits 2 s and 3 s high, measured on the zero, whatever the
            # font's own proportions; each digit keeps its height against it.
            zero = _render(font, 0xE080, 8 * s)
            for digit in range(10):
                glyph = _render(font, 0xE080 + digit, 8 * s)
                if glyph is None or zero is None:
                    continue
                for height in (2 * s, 3 * s):
                    rows = max(12, int(round(height * scale * glyph.shape[0] / zero.shape[0])))
                    cols = max(1, int(round(glyph.shape[1] * rows / glyph.shape[0])))
                    scaled = cv2.resize(glyph, (cols, rows), interpolation=cv2.INTER_AREA)
                    found[str(digit)].append(np.where(scaled > 100, 255, 0).astype(np.uint8))
    _TEMPLATES[key] = found
    if len(_TEMPLATES) > 128:
        _TEMPLATES.popitem(last=False)
    return found


def match(image, x0, y0, x1, y1, glyphs, minimum):
    """Up to 8 maxima per template in the window, best first: (score, box)."""
    x0, y0 = max(0, int(x0)), max(0, int(y0))
    window = image[y0:max(y0, int(y1)), x0:max(x0, int(x1))].astype(np.float32)
    found = []
    for glyph in glyphs:
        th, tw = glyph.shape
        if window.shape[0] < th or window.shape[1] < tw:
            continue
        scores = cv2.matchTemplate(window, glyph.astype(np.float32), cv2.TM_CCORR_NORMED)
        for _ in range(8):
            _, best, _, (bx, by) = cv2.minMaxLoc(scores)
            if best < minimum:
                break
            found.append((float(best), [bx + x0, by + y0, tw, th]))
            scores[max(0, by - th // 2):by + th // 2 + 1, max(0, bx - tw // 2):bx + tw // 2 + 1] = -1
    return sorted(found, key=lambda f: -f[0])


def hypothesis(value=None, bbox=None, review=None):
    return {"value": value, "bbox": bbox, "source": "geometry", "review": review or [NOT_FOUND]}


def _loops(component_mask):
    contours, hierarchy = cv2.findContours(component_mask, cv2.RETR_CCOMP, cv2.CHAIN_APPROX_SIMPLE)
    if hierarchy is None:
        return []
    return [cv2.boundingRect(c) for c, link in zip(contours, hierarchy[0]) if link[3] >= 0]


def shape_treble_clef(evidence, ox, oy, staff, top, bottom):
    s = staff.s
    closed = cv2.morphologyEx(evidence, cv2.MORPH_CLOSE, cv2.getStructuringElement(cv2.MORPH_RECT, (1, max(3, round(0.3 * s)))))
    count, labels, stats, _ = cv2.connectedComponentsWithStats(closed, connectivity=8)
    second = staff.line_y(3, staff.x0)
    best = None
    for i in range(1, count):
        x, y, w, h, area = (int(v) for v in stats[i])
        x, y = x + ox, y + oy
        if not (x <= staff.x0 + 2 * s and x + w >= staff.x0 and y <= top - 1.2 * s and y + h >= bottom + 1.2 * s
                and 0.7 * s <= w <= 5 * s and area >= s * s):
            continue
        mask = (labels == i).astype(np.uint8) * 255
        band = mask[max(0, int(top - 2.5 * s - oy)):max(0, int(top - 0.6 * s - oy))]
        ys, xs = np.nonzero(band)
        if len(xs) < 0.5 * s:
            continue
        upper = float(np.median(xs)) + ox
        lower_loop = upper_loop = False
        for lx, ly, lw, lh in _loops(mask):
            cx, cy = lx + lw / 2.0 + ox, ly + lh / 2.0 + oy
            if 0.25 * s <= lw <= 2.5 * s and 0.25 * s <= lh <= 2.5 * s and abs(cy - second) <= 0.8 * s and cx < upper + s:
                lower_loop = True
            if 0.2 * s <= lw <= 2 * s and 0.25 * s <= lh <= 2.5 * s and top - 3 * s <= cy <= top - 0.25 * s \
                    and abs(cx - upper) <= s:
                upper_loop = True
        if lower_loop and upper_loop and (best is None or area > best[0]):
            right = min(x + w, int(upper + 1.55 * s))
            best = (area, [x, y, right - x, h])
    return best[1] if best else None


def detect_context(ink, staff):
    s = float(staff.s)
    result = {"clef": hypothesis(), "key_fifths": hypothesis(), "meter": hypothesis()}
    if not math.isfinite(s) or s <= 0:
        return result
    top, bottom = staff.line_y(0, staff.x0), staff.line_y(4, staff.x0)
    middle = staff.line_y(2, staff.x0)
    rx0, rx1 = max(0, int(staff.x0 - s)), int(min(staff.x0 + 15 * s, staff.x1))
    ry0, ry1 = max(0, int(top - 3 * s)), int(bottom + 3 * s)
    region = ink[ry0:ry1, rx0:rx1]
    if region.size == 0:
        return result
    lines = cv2.morphologyEx(region, cv2.MORPH_OPEN, cv2.getStructuringElement(cv2.MORPH_RECT, (max(3, round(3 * s)), 1)))
    evidence = cv2.subtract(region, lines)
    full = np.zeros_like(ink)
    full[ry0:ry0 + evidence.shape[0], rx0:rx0 + evidence.shape[1]] = evidence
    glyphs = templates(s)

    # Clef
    clef, clef_box = None, None
    matches = {name: match(full, staff.x0 - 0.5 * s, ry0, staff.x0 + 5 * s + 4 * s, ry1, glyphs[name], 0.70)
               for name in ("treble", "bass")}
    best = {name: (m[0] if m else (0.0, None)) for name, m in matches.items()}
    name = max(best, key=lambda n: best[n][0])
    other = "bass" if name == "treble" else "treble"
    if best[name][1] is not None and best[name][1][0] <= staff.x0 + 5 * s and best[name][0] - best[other][0] >= 0.035:
        clef, clef_box = name, best[name][1]
        result["clef"] = hypothesis(clef, clef_box, [f"Hipótesis por forma ({best[name][0]:.2f}); verificar clave."])
    else:
        clef_box = shape_treble_clef(evidence, rx0, ry0, staff, top, bottom)
        if clef_box is not None:
            clef = "treble"
            result["clef"] = hypothesis(clef, clef_box, [
                "Clave de sol hipotética: trazo alto y bucle junto a la línea de sol; verificar."])
    if clef is None:
        return result
    header_end = clef_box[0] + clef_box[2]
    result["observed_header_end"] = float(header_end)

    # Key signature
    start = header_end + 0.05 * s
    window_end = min(start + 8 * s, rx1)
    found = []
    for kind in ("sharp", "flat"):
        for score, b in match(full, start, top - 2 * s, window_end, bottom + 2 * s, glyphs[kind], 0.77):
            found.append((score, b, kind))
    kept = []
    for score, b, kind in sorted(found, key=lambda f: -f[0]):
        cx = b[0] + b[2] / 2.0
        if all(abs(cx - (k[1][0] + k[1][2] / 2.0)) >= 0.55 * s for k in kept):
            kept.append((score, b, kind))
    kept.sort(key=lambda k: k[1][0])
    fifths = None
    if kept and kept[0][1][0] - start <= 2.2 * s:
        run = [kept[0]]
        for item in kept[1:]:
            if item[2] != run[0][2] or item[1][0] - run[-1][1][0] > 2.0 * s:
                break
            run.append(item)
        run = run[:7]
        pattern = SHARP_PATTERN if run[0][2] == "sharp" else FLAT_PATTERN
        first_y = run[0][1][1] + run[0][1][3] / 2.0
        if all(abs((m[1][1] + m[1][3] / 2.0 - first_y) / s - (pattern[i] - pattern[0])) <= 0.55
               for i, m in enumerate(run)):
            fifths = len(run) if run[0][2] == "sharp" else -len(run)
            x_end = max(m[1][0] + m[1][2] for m in run)
            y0 = min(m[1][1] for m in run)
            y1 = max(m[1][1] + m[1][3] for m in run)
            result["key_fifths"] = hypothesis(fifths, [run[0][1][0], y0, x_end - run[0][1][0], y1 - y0],
                                              ["Armadura hipotética; comprobar posición y cantidad de alteraciones."])
            header_end = start = x_end
    if fifths is None and clef == "treble":
        flats = handwritten_flats(full, start, window_end, top, bottom, middle, s)
        if len(flats) >= 2:
            x_end = max(b[0] + b[2] for b in flats)
            result["key_fifths"] = hypothesis(-len(flats), [flats[0][0], min(b[1] for b in flats),
                                                            x_end - flats[0][0], max(b[3] for b in flats)],
                                              ["Bemoles hipotéticos por trazo, bucles y posición; verificar armadura."])
            header_end = start = x_end

    # Time signature
    digits = {}
    for d in "23468":
        digits[d] = match(full, start, top - s, window_end, bottom + s, glyphs[d], 0.78)
    numerators, denominators = [], []
    for d, found_digits in digits.items():
        for score, b in found_digits:
            cy = b[1] + b[3] / 2.0
            if not 1.35 * s <= b[3] <= 2.5 * s:
                continue
            if top - 0.3 * s <= cy <= middle + 0.15 * s:
                numerators.append((score, b, int(d)))
            if d in "248" and middle - 0.15 * s <= cy <= bottom + 0.3 * s:
                denominators.append((score, b, int(d)))
    pairs = []
    for ns, nb, n in numerators:
        for ds, db, d in denominators:
            if abs((db[0] + db[2] / 2.0) - (nb[0] + nb[2] / 2.0)) <= 0.5 * s and db[1] >= nb[1] + nb[3] - 0.2 * s:
                pairs.append((min(ns, ds), nb, db, n, d))
    chosen = choose_meter(pairs)
    if chosen is not None:
        score, nb, db, n, d = chosen
        x0, y0 = min(nb[0], db[0]), nb[1]
        x1, y1 = max(nb[0] + nb[2], db[0] + db[2]), db[1] + db[3]
        result["meter"] = hypothesis([n, d], [x0, y0, x1 - x0, y1 - y0], ["Métrica hipotética; verificar ambos números."])
        header_end = x1
    result["observed_header_end"] = float(header_end)
    return result


def choose_meter(pairs):
    """The best (score, numerator box, denominator box, numerator, denominator),
    or None when a pair reading other numbers scores within 0.03 of it."""
    if not pairs:
        return None
    ranked = sorted(pairs, key=lambda p: -p[0])
    best = ranked[0]
    if any(p[0] >= best[0] - 0.03 and (p[3], p[4]) != (best[3], best[4]) for p in ranked[1:]):
        return None
    return best


def handwritten_flats(full, start, window_end, top, bottom, middle, s):
    window = full[max(0, int(top - 2 * s)):int(bottom + 2 * s), max(0, int(start)):int(window_end)]
    if window.size == 0:
        return []
    oy, ox = max(0, int(top - 2 * s)), max(0, int(start))
    closed = cv2.morphologyEx(window, cv2.MORPH_CLOSE, cv2.getStructuringElement(cv2.MORPH_RECT, (1, max(3, round(0.3 * s)))))
    count, labels, stats, _ = cv2.connectedComponentsWithStats(closed, connectivity=8)
    shapes = []
    for i in range(1, count):
        x, y, w, h, area = (int(v) for v in stats[i])
        if not (0.35 * s <= w <= 1.8 * s and 1.7 * s <= h <= 4.5 * s and area >= 0.20 * s * s):
            continue
        mask = (labels[y:y + h, x:x + w] == i).astype(np.uint8) * 255
        loop = None
        for lx, ly, lw, lh in _loops(mask):
            if lw >= 0.15 * s and lh >= 0.2 * s and ly + lh / 2.0 >= 0.48 * h and lx + lw / 2.0 >= 0.35 * w:
                loop = (lx + lw / 2.0 + x + ox, ly + lh / 2.0 + y + oy)
                break
        upper_left = (mask[:h // 2, :int(0.55 * w)] > 0).sum()
        if loop and upper_left >= 0.12 * area:
            shapes.append(([x + ox, y + oy, w, h], loop))
    shapes.sort(key=lambda sh: sh[0][0])
    run = []
    for b, loop in shapes:
        if len(run) >= 7:
            break
        if not run and b[0] - start > 1.5 * s:
            break
        if run and b[0] - (run[-1][0] + run[-1][2]) > 0.8 * s:
            break
        if abs(loop[1] - (middle + HANDWRITTEN_FLATS[len(run)] * s)) > 0.55 * s:
            break
        run.append(b)
    return run
