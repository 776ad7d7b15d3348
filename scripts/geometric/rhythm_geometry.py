"""Triplets proposed from a written 3 under a hooked bracket.

A 3 without a bracket is left alone (a fingering or a chord extension); a
doubtful bracket is reported and changes no duration.
"""

import math
from fractions import Fraction
from pathlib import Path

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROOT = Path(__file__).resolve().parent.parent.parent
FONTS = [p for p in (ROOT / "web" / "fonts" / "Petaluma.otf",
                     Path("/Applications/MuseScore 4.app/Contents/Resources/fonts/Leland.otf")) if p.is_file()]
HYPOTHESIS = "Tresillo hipotético 3:2 por cifra y corchete; verificar grupo y duración."
AMBIGUOUS = "Corchete de tresillo ambiguo: hay varios límites posibles."
NOT_THREE = "Posible tresillo: el corchete no contiene tres notas con plica identificada."
CROSSES_BAR = "Posible tresillo: el corchete atraviesa una barra de compás."
UNEQUAL = "Posible tresillo: valores distintos, puntillos o subdivisión previa; revisar sin modificar."
VOICES = "Posible tresillo: las notas podrían pertenecer a voces simultáneas."

_DIGITS = []


def digit_templates():
    """(digit, 32 x 48 mask) for the tuplet and time-signature numerals, rendered once per run."""
    if not _DIGITS:
        for font_path in FONTS:
            for size in (32, 48, 64):
                font = ImageFont.truetype(str(font_path), size)
                for base in (0xE880, 0xE080):
                    for digit in range(10):
                        text = chr(base + digit)
                        left, upper, right, lower = font.getbbox(text)
                        image = Image.new("L", (max(1, right - left) + 4, max(1, lower - upper) + 4), 0)
                        ImageDraw.Draw(image).text((2 - left, 2 - upper), text, font=font, fill=255)
                        mask = np.array(image) > 100
                        ys, xs = np.nonzero(mask)
                        if len(xs):
                            crop = mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1].astype(np.uint8)
                            _DIGITS.append((digit, cv2.resize(crop, (32, 48), interpolation=cv2.INTER_NEAREST)))
    return _DIGITS


def dice(a, b):
    total = float(a.sum() + b.sum())
    return 2.0 * float((a * b).sum()) / total if total else 0.0


def is_three(mask):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return False, 0.0
    crop = (mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1] > 0).astype(np.uint8)
    crop = cv2.resize(crop, (32, 48), interpolation=cv2.INTER_NEAREST)
    best = {}
    for digit, template in digit_templates():
        best[digit] = max(best.get(digit, 0.0), dice(crop, template))
    three = best.get(3, 0.0)
    others = max((v for d, v in best.items() if d != 3), default=0.0)
    return three >= 0.83 and three - others >= 0.075, three


def _hooked(ink, x, segment_top, s):
    rows = ink[int(segment_top + 0.15 * s):int(segment_top + 0.7 * s) + 1,
               max(0, int(x - 0.15 * s)):int(x + 0.15 * s) + 1]
    return rows.size and (rows > 0).any(axis=1).sum() >= 0.28 * s


def annotate_tuplets(ink, staff, data):
    s = float(staff.s)
    if not math.isfinite(s) or s <= 0:
        return data
    line_top = float(staff.lines[0][staff.x0:staff.x1 + 1].min())
    y0, y1 = max(0, int(line_top - 7 * s)), max(0, int(line_top - 0.15 * s))
    x0, x1 = max(0, staff.x0), staff.x1 + 1
    region = ink[y0:y1, x0:x1]
    if region.size == 0:
        return data
    opened = cv2.morphologyEx(region, cv2.MORPH_OPEN, cv2.getStructuringElement(cv2.MORPH_RECT, (max(3, round(1.4 * s)), 1)))
    count, _, stats, _ = cv2.connectedComponentsWithStats(opened, connectivity=8)
    segments = [(x + x0, y + y0, w, h) for x, y, w, h, _ in stats[1:count] if w >= 1.4 * s and h <= 0.25 * s]
    count, labels, stats, _ = cv2.connectedComponentsWithStats(region, connectivity=8)
    recorded = [t["number_bbox"] for t in data.setdefault("tuplets", [])]
    for i in range(1, count):
        x, y, w, h, _ = (int(v) for v in stats[i])
        if not (0.35 * s <= w <= 1.5 * s and 0.6 * s <= h <= 2.2 * s):
            continue
        number_bbox = [x + x0, y + y0, w, h]
        if number_bbox in recorded:
            continue
        three, score = is_three((labels[y:y + h, x:x + w] == i).astype(np.uint8))
        if not three:
            continue
        dx0, dy0 = x + x0, y + y0
        centre = dy0 + h / 2.0
        lefts = [g for g in segments if 0 <= dx0 - (g[0] + g[2]) <= 0.9 * s and abs(g[1] + g[3] / 2.0 - centre) <= 0.45 * s]
        rights = [g for g in segments if 0 <= g[0] - (dx0 + w) <= 0.9 * s and abs(g[1] + g[3] / 2.0 - centre) <= 0.45 * s]
        brackets = []
        for left in lefts:
            for right in rights:
                span = right[0] + right[2] - left[0]
                if abs(left[1] - right[1]) <= 0.25 * s and 4 * s <= span <= 18 * s \
                        and _hooked(ink, left[0], left[1], s) and _hooked(ink, right[0] + right[2] - 1, right[1], s):
                    brackets.append((left, right))
        if not brackets:
            continue
        left, right = brackets[0]
        bx0, bx1 = left[0], right[0] + right[2]
        by0 = min(dy0, left[1], right[1])
        by1 = max(dy0 + h, left[1] + 0.75 * s, right[1] + 0.75 * s)
        bracket = [round(float(bx0), 2), round(float(by0), 2), round(float(bx1 - bx0), 2), round(float(by1 - by0), 2)]
        events = [e for e in data["events"] if bx0 - 0.6 * s <= e["x"] <= bx1 + 0.6 * s]
        reason = None
        if len(brackets) > 1:
            reason = AMBIGUOUS
        elif len(events) != 3 or any(e["type"] != "note" or not e.get("stem") for e in events):
            reason = NOT_THREE
        elif any(bx0 + 0.3 * s < b < bx1 - 0.3 * s for b in data.get("barlines", [])):
            reason = CROSSES_BAR
        else:
            values = [Fraction(str(e["duration_quarters"])) for e in events]
            if len(set(values)) != 1 or values[0] <= 0 or any(e.get("dotted") or e.get("tuplet") for e in events):
                reason = UNEQUAL
            elif any(b["x"] - a["x"] < 0.8 * s for a, b in zip(events, events[1:])):
                reason = VOICES
        evidence = {"actual": 3, "normal": 2, "bbox": bracket, "number_bbox": number_bbox,
                    "shape_score": round(score, 4), "source": "geometric_digit_and_hooked_bracket",
                    "state": "ambiguous" if reason else "hypothesis", "event_x": [e["x"] for e in events],
                    "review": [reason or HYPOTHESIS]}
        if reason:
            data.setdefault("unknown", []).append({"bbox": bracket, "reason": reason})
        else:
            for event in events:
                value = Fraction(str(event["duration_quarters"])) * Fraction(2, 3)
                event["duration_before_tuplet_quarters"] = event["duration_quarters"]
                event["duration_quarters_rational"] = [value.numerator, value.denominator]
                event["duration_quarters"] = float(value)
                event["tuplet"] = {"actual": 3, "normal": 2, "number_bbox": number_bbox, "bracket_bbox": bracket}
                if HYPOTHESIS not in event["review"]:
                    event["review"].append(HYPOTHESIS)
        data["tuplets"].append(evidence)
    return data
