#!/usr/bin/env python3
# Splits a PDF book of tunes into one PDF per tune, by its bookmarks or by
# its printed index, and writes the manifest "book.json".
#   split-book.py SOURCE.pdf PIECES_FOLDER MANIFEST.json [--force]
import argparse
import hashlib
import json
import os
import re
import sys

import fitz
from PIL import Image

MAX_PAGES = 2048
SHORT_PDF = 32
INDEX_PAGES = 24
INDEX_ENTRIES_PER_PAGE = 8
INDEX_ENTRIES = 8
SCORE_SEARCH = 17
SCORE_LETTERS = 30
PREVIEW_SCALE = 0.65
CROP_LEFT = 0.12
CROP_RIGHT = 0.88
DARK_LEVEL = 160
DARK_ROW_SHARE = 0.45
STAFF_ROWS = 20
LATEST_FIRST_SCORE = 32
LONGEST_EXCERPT = 8
LONGEST_TITLE = 180
COLUMN_SPLIT = 0.43
SAME_LINE = 4
WORD_GAP = 1.6
SHORTEST_TITLE = 4

INDEX_REASON = ("Separación obtenida del índice y de la numeración; "
                "comprueba el título y las páginas con el original.")
UNSURE_REVIEW = ("No se pudo identificar con seguridad el inicio de cada tema. "
                 "Revisa la separación de páginas.")
LEFTOVER_REVIEW = "Página no identificada con seguridad en el índice; revisa la separación."
FRONT_TITLE = "Portada e índice"
FRONT_REVIEW = "Páginas auxiliares del libro; consulta el original."

LEADERS = re.compile(r"(?:[.·•…]\s*){2,}")
ENTRY = re.compile(r"(.+?)(?:[.·•…]\s*){2,}[^A-Za-z]*?([0-9][0-9 OolI-]{0,7})[,.;]?$")
LEADER_RUN = re.compile(r"[.·•…]+")
SPACES = re.compile(r"\s+")
NOT_DIGIT = re.compile(r"[^0-9]")


def page_title(page):
    return "Página %04d" % (page + 1)


def bookmark_starts(doc):
    starts = {}
    for entry in doc.get_toc(simple=False):
        page = entry[2] - 1
        title = (entry[1] or "").strip()
        if page < 0 or page >= doc.page_count or not title:
            continue
        if page not in starts:
            starts[page] = (title, "")
    return starts


def spatial_lines(page):
    # PyMuPDF's y grows downward: the top of a box is its smaller y.
    width = page.rect.width
    columns = ([], [])
    for block in page.get_text("rawdict")["blocks"]:
        for line in block.get("lines", []):
            for span in line["spans"]:
                for char in span["chars"]:
                    text = char["c"]
                    left, top, right, bottom = char["bbox"]
                    if not text.strip() or bottom <= top or right <= left:
                        continue
                    columns[1 if left > COLUMN_SPLIT * width else 0].append((left, top, right, bottom, text))
    lines = []
    for chars in columns:
        ordered = sorted(chars, key=lambda c: (c[1] + c[3]) / 2)
        rows = []
        row_centre = None
        for char in ordered:
            centre = (char[1] + char[3]) / 2
            if row_centre is None or abs(centre - row_centre) > SAME_LINE:
                rows.append([])
                row_centre = centre
            rows[-1].append(char)
        for row in rows:
            text = ""
            previous = None
            for char in sorted(row, key=lambda c: (c[0], c[2], c[4])):
                if previous is not None and char[0] > previous[2] + WORD_GAP:
                    text += " "
                text += char[4]
                previous = char
            lines.append(text)
    return lines


def name_key(text):
    return SPACES.sub("", text).upper()


def read_index(doc):
    entries = {}
    index_pages = set()
    for number in range(min(INDEX_PAGES, doc.page_count)):
        page = doc[number]
        lines = spatial_lines(page)
        raw = {}
        for line in page.get_text("text").splitlines():
            name = LEADERS.split(line, 1)[0].strip()
            raw[name_key(name)] = name
        found = []
        for line in lines:
            match = ENTRY.match(line)
            if not match:
                continue
            title = LEADER_RUN.sub(" ", match.group(1)).strip()
            title = raw.get(name_key(title), title)
            digits = NOT_DIGIT.sub("", match.group(2))
            if len(title) < SHORTEST_TITLE or not digits or not 1 <= int(digits) <= doc.page_count:
                continue
            found.append((int(digits), title))
        if len(found) >= INDEX_ENTRIES_PER_PAGE:
            index_pages.add(number)
            for printed, title in found:
                entries.setdefault(printed, title)
    return entries, index_pages


def looks_like_score(page):
    letters = sum(1 for c in page.get_text("text") if c.isalpha())
    if letters < SCORE_LETTERS:
        return False
    pix = page.get_pixmap(matrix=fitz.Matrix(PREVIEW_SCALE, PREVIEW_SCALE), colorspace=fitz.csRGB, alpha=False)
    image = Image.frombytes("RGB", (pix.width, pix.height), pix.samples).convert("L")
    left = int(image.width * CROP_LEFT)
    right = int(image.width * CROP_RIGHT)
    image = image.crop((left, 0, right, image.height))
    pixels = image.load()
    recorded = 0
    last = None
    for y in range(image.height):
        dark = sum(1 for x in range(image.width) if pixels[x, y] < DARK_LEVEL)
        if dark > DARK_ROW_SHARE * image.width and (last is None or y > last + 1):
            recorded += 1
            last = y
    return recorded >= STAFF_ROWS


def first_score_page(doc, index_pages):
    if not index_pages:
        return None
    after = max(index_pages) + 1
    for number in range(after, min(after + SCORE_SEARCH, doc.page_count)):
        if looks_like_score(doc[number]):
            return number
    return None


def index_starts(doc):
    entries, index_pages = read_index(doc)
    first = first_score_page(doc, index_pages)
    starts = {}
    if first is not None and len(entries) >= INDEX_ENTRIES and first <= LATEST_FIRST_SCORE:
        for printed, title in entries.items():
            start = printed + first - 1
            if 0 <= start < doc.page_count and start not in index_pages and start not in starts:
                starts[start] = (title, INDEX_REASON)
    return starts


def excerpt(title, pages, review, recognize):
    return {"title": title, "pages": pages, "review": review, "recognize": recognize}


def plan(doc):
    starts = bookmark_starts(doc)
    if len(starts) < 2:
        starts = index_starts(doc)
        if not starts:
            return [excerpt(page_title(p), [p], UNSURE_REVIEW, True) for p in range(doc.page_count)]
    ordered = sorted(starts)
    excerpts = []
    if ordered[0] > 0:
        excerpts.append(excerpt(FRONT_TITLE, list(range(ordered[0])), FRONT_REVIEW, False))
    for i, start in enumerate(ordered):
        end = ordered[i + 1] if i + 1 < len(ordered) else doc.page_count
        stop = min(end, start + LONGEST_EXCERPT)
        title, reason = starts[start]
        excerpts.append(excerpt(title[:LONGEST_TITLE], list(range(start, stop)), reason, True))
        for page in range(stop, end):
            excerpts.append(excerpt(page_title(page), [page], LEFTOVER_REVIEW, True))
    return excerpts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("pieces")
    parser.add_argument("manifest")
    parser.add_argument("--force", action="store_true")
    args = parser.parse_args()

    doc = fitz.open(args.source)
    if not 1 <= doc.page_count <= MAX_PAGES:
        sys.exit("El libro debe tener entre 1 y %d páginas." % MAX_PAGES)
    if doc.page_count <= SHORT_PDF and not args.force:
        manifest = {"book": False, "scores": []}
    else:
        os.mkdir(args.pieces)
        excerpts = plan(doc)
        for i, item in enumerate(excerpts):
            item["file"] = "%04d.pdf" % i
            piece = fitz.open()
            for page in item["pages"]:
                piece.insert_pdf(doc, from_page=page, to_page=page)
            piece.save(os.path.join(args.pieces, item["file"]))
        with open(args.source, "rb") as source:
            digest = hashlib.sha256(source.read()).hexdigest()
        manifest = {"book": True, "page_count": doc.page_count, "source_sha256": digest, "scores": excerpts}
    with open(args.manifest, "w", encoding="utf-8") as out:
        json.dump(manifest, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
