# Writes a test PDF described by a JSON text:
#   {"pages": N, "bookmarks": [[title, page], ...],
#    "index": {"page": P, "entries": [[title, printed number], ...]},
#    "scores": [first page, end page], "text": {"page": "words", ...}}
# Score pages carry five staves and a line of text; index entries are a
# title, a row of dots and a page number.
import json
import sys

import fitz

spec = json.loads(sys.argv[2])
doc = fitz.open()
first, end = spec.get("scores", [0, 0])
for number in range(spec["pages"]):
    page = doc.new_page(width=595, height=842)
    page.insert_text((72, 60), "Page %d" % number)
    if first <= number < end:
        page.insert_text((72, 90), "Medium swing tune in the style of the original recording")
        for staff in range(5):
            for line in range(5):
                y = 150 + staff * 120 + line * 9
                page.draw_line((40, y), (555, y), color=(0, 0, 0), width=3)
    for key, words in spec.get("text", {}).items():
        if int(key) == number:
            page.insert_text((72, 120), words)
index = spec.get("index")
if index:
    page = doc[index["page"]]
    for row, (title, printed) in enumerate(index["entries"]):
        y = 200 + row * 20
        page.insert_text((30, y), title)
        page.insert_text((130, y), ". " * 16)
        page.insert_text((225, y), str(printed))
if spec.get("bookmarks"):
    doc.set_toc([[1, title, page + 1] for title, page in spec["bookmarks"]])
doc.save(sys.argv[1])
