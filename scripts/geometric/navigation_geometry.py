"""Repeat signs, double bars, first and second endings around a staff, and
each staff's repeat structure.

Confidence figures are heuristic, not probabilities; whatever is doubtful
goes into review texts and "navigation_unknown" symbols.
"""

import hashlib
from pathlib import Path

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

MODULE_SHA256 = hashlib.sha256(Path(__file__).read_bytes()).hexdigest()
REVIEW = "Navegación geométrica experimental; cifras de confianza heurísticas, no probabilidades."
STYLIZED = "Puntos de repetición sobre líneas; grafía desplazada que requiere revisión."
PARTIAL_DOTS = "Puntos junto a barra doble sin pareja inequívoca; comprobar repetición."
VOLTA_UNREAD = "Casilla posible; número 1/2 ausente, ambiguo o no admitido."
OUTSIDE_MARK = "Marca fuera del pentagrama sin clasificar; puede ser cifrado o navegación."
DIGIT_FONTS = [Path("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
               Path("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf")]

INVALID_COUNT = "Número de compases o límite de pasos inválido."
NEED_LISTS = "Se requieren listas de repeticiones y casillas."
INVALID_REPEAT = "Rango o número de pasadas de repetición inválido."
CROSSED = "Repeticiones duplicadas o cruzadas; la anidación es ambigua."
INVALID_ENDING = "Rango, número o propietario de casilla inválido."
NEED_BOTH_ENDINGS = "Se requieren casillas 1 y 2 consecutivas asociadas a una repetición de dos pasadas."
OVERLAPPING_ENDINGS = "Casillas superpuestas no admitidas."
ENDING_CROSSES = "Casilla atraviesa el límite de otra repetición."
STEP_LIMIT = "Límite de pasos de navegación alcanzado; reproducción parcial."


def _rect(width, height):
    return cv2.getStructuringElement(cv2.MORPH_RECT, (max(1, int(width)), max(1, int(height))))


def _components(image, ox=0, oy=0):
    count, labels, stats, _ = cv2.connectedComponentsWithStats(image, connectivity=8)
    return [(int(x) + ox, int(y) + oy, int(w), int(h), int(a), labels, i)
            for i, (x, y, w, h, a) in enumerate(stats) if i]


def _symbol(kind, bbox, staff_index, confidence, review, evidence, number=None):
    symbol = {"kind": kind, "bbox": [int(round(v)) for v in bbox], "staff_index": staff_index,
              "confidence": {"value": round(confidence, 3), "method": "heuristic"}, "review": list(review),
              "evidence": evidence}
    if number is not None:
        symbol["number"] = number
    return symbol


def _is_augmentation_dot(x, y, w, h, s, events):
    cx, cy = x + w / 2.0, y + h / 2.0
    return w < s and h < s and any(
        e.get("dotted") and 0.65 * s <= cx - e["x"] <= 2.5 * s and abs(cy - e["y"]) <= 0.65 * s for e in events)


def _without_lines(ink, staff, y0, y1):
    s = staff.s
    band = ink[y0:y1].copy()
    mask = np.zeros_like(band)
    xs = np.arange(staff.x0, staff.x1 + 1)
    for line in staff.lines:
        points = np.stack([xs, np.round(line[xs] - y0)], axis=1).astype(np.int32)
        cv2.polylines(mask, [points], False, 255, max(3, round(0.25 * s)))
    keep = max(2, round(0.18 * s))
    above = np.zeros_like(band)
    below = np.zeros_like(band)
    above[keep:] = band[:-keep]
    below[:-keep] = band[keep:]
    band[(mask > 0) & ~((above > 0) & (below > 0))] = 0
    return band


def _bar_symbols(ink, staff, index, events):
    s = staff.s
    top, bottom = staff.line_y(0, staff.x0), staff.line_y(4, staff.x0)
    y0, y1 = max(0, int(top - 0.3 * s)), int(bottom + 0.3 * s) + 1
    opened = cv2.morphologyEx(ink[y0:y1], cv2.MORPH_OPEN, _rect(1, max(5, round(3.4 * s))))
    strokes = sorted((x, y, w, h) for x, y, w, h, _, _, _ in _components(opened, 0, y0)
                     if staff.x0 - s <= x + w / 2.0 <= staff.x1 + s and w < 1.2 * s
                     and y <= top + 0.2 * s and y + h >= bottom - 0.2 * s)
    groups = []
    for stroke in strokes:
        if groups and stroke[0] - (groups[-1][-1][0] + groups[-1][-1][2]) < 0.95 * s:
            groups[-1].append(stroke)
        else:
            groups.append([stroke])
    dy0, dy1 = max(0, int(top - 3.3 * s)), int(bottom + 3 * s) + 1
    free = _without_lines(ink, staff, dy0, dy1)
    dots = [(x + w / 2.0, y + h / 2.0) for x, y, w, h, a, _, _ in _components(free, 0, dy0)
            if 0.12 * s <= w <= s and 0.12 * s <= h <= s and 0.55 <= w / h <= 1.8 and a > 0.40 * w * h
            and not _is_augmentation_dot(x, y, w, h, s, events)]
    symbols = []
    for group in groups:
        gx0 = min(g[0] for g in group)
        gx1 = max(g[0] + g[2] for g in group)
        if len(group) < 2 or gx1 - gx0 > 2.5 * s:
            continue
        bar_x = round((gx0 + gx1) / 2.0, 2)
        sides, partial, stylized = {}, False, False
        for side, lo, hi in (("left", gx0 - 1.5 * s, gx0), ("right", gx1, gx1 + 1.5 * s)):
            near = [d for d in dots if lo <= d[0] <= hi and top - s <= d[1] <= bottom + s]
            pairs = []
            for rows, style in (((1.5, 2.5), False), ((1.0, 3.0), True)):
                uppers = [d for d in near if abs(d[1] - (top + rows[0] * s)) <= 0.3 * s]
                lowers = [d for d in near if abs(d[1] - (top + rows[1] * s)) <= 0.3 * s]
                pairs += [(u, l, style) for u in uppers for l in lowers if abs(u[0] - l[0]) <= 0.3 * s]
            if len(pairs) == 1:
                sides[side] = pairs[0]
                stylized = stylized or pairs[0][2]
            elif near:
                partial = True
        evidence = {"bar_x": bar_x, "strokes": len(group), "dot_pairs": len(sides)}
        bbox = [gx0, top, gx1 - gx0, bottom - top]
        if sides:
            kind = {frozenset(("left", "right")): "repeat_both", frozenset(("right",)): "repeat_start",
                    frozenset(("left",)): "repeat_end"}[frozenset(sides)]
            symbols.append(_symbol(kind, bbox, index, 0.76 if stylized else 0.9, [STYLIZED] if stylized else [],
                                   evidence))
        else:
            symbols.append(_symbol("double_bar", bbox, index, 0.84, [], {"bar_x": bar_x, "strokes": len(group)}))
        if partial:
            symbols.append(_symbol("navigation_unknown", bbox, index, 0.4, [PARTIAL_DOTS],
                                   {"candidate": "incomplete_repeat", "bar_x": bar_x}))
    return symbols


_DIGITS = {}


def _digit_masks():
    if not _DIGITS:
        fonts = [ImageFont.load_default()]
        for path in DIGIT_FONTS:
            if path.is_file():
                fonts.append(ImageFont.truetype(str(path), 48))
        for number in (1, 2):
            _DIGITS[number] = []
            for font in fonts:
                image = Image.new("L", (80, 80), 0)
                ImageDraw.Draw(image).text((10, 10), str(number), font=font, fill=255)
                mask = np.array(image) > 100
                ys, xs = np.nonzero(mask)
                if len(xs):
                    _DIGITS[number].append(mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1].astype(np.uint8))
    return _DIGITS


def _dice(candidate, template, size, pad):
    a = cv2.resize(candidate.astype(np.float32), size, interpolation=cv2.INTER_AREA)
    b = cv2.resize(template.astype(np.float32), size, interpolation=cv2.INTER_AREA)
    padded = np.pad(a, pad)
    best = 0.0
    for dy in range(3):
        for dx in range(3):
            window = padded[dy:dy + size[1], dx:dx + size[0]]
            if window.shape != b.shape:
                continue
            total = float((window ** 2).sum() + (b ** 2).sum())
            if total > 0:
                best = max(best, 2 * float((window * b).sum()) / total)
    return best


def _volta_symbols(ink, staff, index):
    s = staff.s
    top = staff.line_y(0, staff.x0)
    y0, y1 = max(0, int(top - 3.3 * s)), max(0, int(top - 0.35 * s))
    band = ink[y0:y1]
    if band.size == 0:
        return []
    opened = cv2.morphologyEx(band, cv2.MORPH_OPEN, _rect(max(8, round(3 * s)), 1))
    symbols = []
    for x, y, w, h, _, _, _ in _components(opened, 0, y0):
        if not (staff.x0 - s <= x <= staff.x1 and w > 3 * s and h < 0.3 * s):
            continue
        hook = ink[y:int(y + 1.6 * s) + 1, max(0, int(x - 0.2 * s)):int(x + 0.3 * s) + 1]
        if hook.size == 0 or ((hook > 0).sum(axis=0).max() < max(3, round(0.5 * s))):
            continue
        evidence = {"candidate": "volta", "x0": x, "x1": x + w, "bracket_y": y}
        region_x0, region_y0 = int(x + 0.15 * s), int(y + 0.1 * s)
        region = ink[region_y0:int(y + 1.8 * s) + 1, region_x0:int(x + 2.2 * s) + 1].copy()
        read = []
        for cx, cy, cw, ch, _, labels, i in _components(region):
            if not (0.12 * s <= cw <= 1.3 * s and 0.5 * s <= ch <= 1.6 * s):
                continue
            mask = (labels[cy:cy + ch, cx:cx + cw] == i).astype(np.uint8)
            scores = {}
            for number, masks in _digit_masks().items():
                best = 0.0
                for template in masks:
                    ratio = (cw / ch) / (template.shape[1] / template.shape[0])
                    if 0.65 <= ratio <= 1.5:
                        best = max(best, _dice(mask, template, (24, 40), 1))
                scores[number] = best
            number = max(scores, key=scores.get)
            other = 3 - number
            if scores[number] >= 0.78 and scores[number] - scores[other] >= 0.08:
                read.append((number, scores[number]))
        bbox = [x, y, w, max(h, int(1.6 * s))]
        if len(read) == 1:
            symbols.append(_symbol("volta", bbox, index, read[0][1], [], evidence, number=read[0][0]))
        else:
            symbols.append(_symbol("navigation_unknown", bbox, index, 0.4, [VOLTA_UNREAD], evidence))
    return symbols


def _outside_marks(ink, staff, index, symbols, events):
    s = staff.s
    top, bottom = staff.line_y(0, staff.x0), staff.line_y(4, staff.x0)
    y0, y1 = max(0, int(top - 3.3 * s)), int(bottom + 3 * s) + 1
    x0, x1 = max(0, int(staff.x0 - 3 * s)), int(staff.x1 + 3 * s) + 1
    region = ink[y0:y1, x0:x1].copy()
    band_top, band_bottom = int(top - 0.2 * s) - y0, int(bottom + 0.2 * s) - y0 + 1
    region[max(0, band_top):max(0, band_bottom)] = 0
    boxes = [sym["bbox"] for sym in symbols if sym["staff_index"] == index]
    for event in events:
        boxes.append(event["bbox"])
        if event.get("stem"):
            boxes.append(event["stem"])
    found = []
    for x, y, w, h, a, _, _ in _components(region, x0, y0):
        above = y + h <= top - 0.2 * s
        below = y >= bottom + 0.2 * s
        if not (above or below) or a < 0.04 * s * s or w > 6 * s or h > 3.4 * s:
            continue
        if _is_augmentation_dot(x, y, w, h, s, events):
            continue
        if any(x < b[0] + b[2] and b[0] < x + w and y < b[1] + b[3] and b[1] < y + h for b in boxes):
            continue
        found.append(_symbol("navigation_unknown", [x, y, w, h], index, 0.2, [OUTSIDE_MARK],
                             {"candidate": "unclassified_outside_staff_mark"}))
    return found


def _add(review, text):
    if text not in review:
        review.append(text)


def _measure_at(measures, x, key, s):
    best = None
    for m in measures:
        d = abs(m[key] - x)
        if d <= 1.6 * s and (best is None or d < best[0]):
            best = (d, m["index"])
    return best[1] if best else None


def _staff_structure(index, symbols, result, s):
    measures = result.get("measures", [])
    review = []
    mine = [sym for sym in symbols if sym["staff_index"] == index]
    for sym in mine:
        for text in sym["review"]:
            _add(review, text)
    repeats, open_starts = [], []
    for sym in sorted((m for m in mine if m["kind"].startswith("repeat_")), key=lambda m: m["evidence"]["bar_x"]):
        bar_x = sym["evidence"]["bar_x"]
        if sym["kind"] in ("repeat_end", "repeat_both"):
            end = _measure_at(measures, bar_x, "x1", s)
            text = None
            if not open_starts:
                text = "Cierre sin inicio en este pentagrama; resolver el alcance entre sistemas."
            else:
                start = open_starts.pop()
                if end is None or start > end:
                    text = "Cierre de repetición sin límites de compás inequívocos."
                else:
                    repeats.append({"start": start, "end": end, "times": 2})
            if text:
                sym["review"].append(text)
                _add(review, text)
        if sym["kind"] in ("repeat_start", "repeat_both"):
            start = _measure_at(measures, bar_x, "x0", s)
            if start is None:
                text = "Inicio de repetición sin compás asociado."
                sym["review"].append(text)
                _add(review, text)
            else:
                open_starts.append(start)
    if open_starts:
        _add(review, "Inicio de repetición sin cierre en este pentagrama; puede continuar en otro sistema.")
    endings = []
    for sym in (m for m in mine if m["kind"] == "volta"):
        start = _measure_at(measures, sym["evidence"]["x0"], "x0", s)
        end = _measure_at(measures, sym["evidence"]["x1"], "x1", s)
        owners = []
        if start is not None and end is not None:
            for i, r in enumerate(repeats):
                if (sym["number"] == 1 and end == r["end"] and start >= r["start"]) or \
                        (sym["number"] == 2 and start == r["end"] + 1):
                    owners.append(i)
        if len(owners) == 1:
            endings.append({"start": start, "end": end, "number": sym["number"], "repeat_index": owners[0]})
        else:
            text = "Casilla sin rango o repetición asociada inequívocos."
            sym["review"].append(text)
            _add(review, text)
    expanded = expand_navigation(len(measures), repeats, endings)
    for text in expanded["review"]:
        _add(review, text)
    complete = not review and expanded["complete"]
    return {"staff_index": index, "measure_count": len(measures), "repeats": repeats, "endings": endings,
            "review": review, "local_order": expanded["order"] if not review else [], "complete": complete}


def detect_navigation(ink, staves, staff_results):
    if getattr(ink, "ndim", 0) != 2 or len(staves) != len(staff_results):
        raise ValueError("Expected a 2-D ink image and matching staff/result lists.")
    symbols, structure = [], []
    for staff, result in zip(staves, staff_results):
        index = result.get("index")
        events = [dict(e) for e in result.get("events", [])]
        found = _bar_symbols(ink, staff, index, events) + _volta_symbols(ink, staff, index)
        found += _outside_marks(ink, staff, index, found, events)
        symbols += found
    for staff, result in zip(staves, staff_results):
        structure.append(_staff_structure(result.get("index"), symbols, result, staff.s))
    return {"engine": "navigation-geometry-v1", "module_sha256": MODULE_SHA256, "symbols": symbols,
            "structure": {"by_staff": structure}, "review": [REVIEW]}


# --- expansion -----------------------------------------------------------------------------

def _integer(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _validate(count, repeats, endings):
    for r in repeats:
        if not (isinstance(r, dict) and all(_integer(r.get(k)) for k in ("start", "end", "times"))
                and 1 <= r["start"] <= r["end"] <= count and 2 <= r["times"] <= 8):
            return [INVALID_REPEAT]
    review = []
    for i, a in enumerate(repeats):
        for b in repeats[i + 1:]:
            same = (a["start"], a["end"]) == (b["start"], b["end"])
            crossed = a["start"] < b["start"] <= a["end"] < b["end"] or b["start"] < a["start"] <= b["end"] < a["end"]
            if same or crossed:
                _add(review, CROSSED)
    for e in endings:
        if not (isinstance(e, dict) and all(_integer(e.get(k)) for k in ("start", "end", "number", "repeat_index"))
                and 1 <= e["start"] <= e["end"] <= count and e["number"] in (1, 2)
                and 0 <= e["repeat_index"] < len(repeats)):
            _add(review, INVALID_ENDING)
    if review:
        return review
    for i, r in enumerate(repeats):
        own = [e for e in endings if e["repeat_index"] == i]
        if not own:
            continue
        first = [e for e in own if e["number"] == 1]
        second = [e for e in own if e["number"] == 2]
        if (len(first) != 1 or len(second) != 1 or len(own) != 2 or r["times"] != 2
                or not (r["start"] <= first[0]["start"] and first[0]["end"] == r["end"])
                or second[0]["start"] != r["end"] + 1):
            _add(review, NEED_BOTH_ENDINGS)
    for i, a in enumerate(endings):
        for b in endings[i + 1:]:
            if a["start"] <= b["end"] and b["start"] <= a["end"]:
                _add(review, OVERLAPPING_ENDINGS)
    for e in endings:
        own = repeats[e["repeat_index"]]
        for j, r in enumerate(repeats):
            if j == e["repeat_index"]:
                continue
            overlap = e["start"] <= r["end"] and r["start"] <= e["end"]
            contains = e["start"] <= r["start"] and r["end"] <= e["end"]
            encloses_own = r["start"] <= own["start"] and own["end"] <= r["end"]
            if overlap and not contains and not (encloses_own and e["end"] <= r["end"]):
                _add(review, ENDING_CROSSES)
    return review


def expand_navigation(measure_count, repeats, endings, max_steps=4096):
    if not _integer(measure_count) or measure_count < 0 or not _integer(max_steps) or max_steps < 1:
        return {"order": [], "complete": False, "review": [INVALID_COUNT]}
    if not isinstance(repeats, list) or not isinstance(endings, list):
        return {"order": [], "complete": False, "review": [NEED_LISTS]}
    review = _validate(measure_count, repeats, endings)
    if review:
        return {"order": [], "complete": False, "review": review}
    passes = {}
    order, pc, steps = [], 1, 0
    while pc <= measure_count:
        steps += 1
        if steps > max_steps:
            return {"order": order, "complete": False, "review": [STEP_LIMIT]}
        for i, r in enumerate(repeats):
            if r["start"] == pc and i not in passes:
                passes[i] = 1
        skip = next((e for e in endings if e["start"] <= pc <= e["end"]
                     and e["number"] != passes.get(e["repeat_index"], 1)), None)
        if skip is not None:
            pc = skip["end"] + 1
            continue
        order.append(pc)
        jumped = False
        for i, r in sorted(((i, r) for i, r in enumerate(repeats) if r["end"] == pc), key=lambda ir: -ir[1]["start"]):
            if passes.get(i, 1) < r["times"]:
                passes[i] = passes.get(i, 1) + 1
                for j, inner in enumerate(repeats):
                    if j != i and r["start"] <= inner["start"] and inner["end"] <= r["end"]:
                        passes.pop(j, None)
                pc = r["start"]
                jumped = True
                break
        if not jumped:
            pc += 1
    return {"order": order, "complete": True, "review": []}
