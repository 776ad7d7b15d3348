"""The reader on staves drawn at known places."""

import json
import subprocess
import sys

import fitz
import numpy as np
import pytest
from PIL import Image

from staff_drawing import S, TOP, X0, Page, y_of


def run(work, *args):
    script = work / "experiments" / "classical-omr" / "read_score.py"
    return subprocess.run([sys.executable, str(script), *map(str, args)], capture_output=True, text=True, timeout=120)


def read(work, tmp_path, page, *options):
    source = page.save(tmp_path / "page.png")
    done = run(work, source, "--output", tmp_path / "out", *options)
    assert done.returncode == 0, done.stderr
    result = json.loads((tmp_path / "out" / "result.json").read_text(encoding="utf-8"))
    assert result["partial"] is False
    return result, done.stdout


def staff_of(result):
    assert len(result["pages"]) == 1
    assert len(result["pages"][0]["staves"]) == 1
    return result["pages"][0]["staves"][0]


def notes(staff):
    return [e for e in staff["events"] if e["type"] == "note"]


@pytest.mark.parametrize("args, message", [
    (["--clefs", "treble,tenor"], "Claves admitidas: treble,bass,alto (máximo 8 pentagramas simultáneos)."),
    (["--clefs", ",".join(["treble"] * 9)], "Claves admitidas: treble,bass,alto (máximo 8 pentagramas simultáneos)."),
    (["--meter", "33/4"], "Compás no válido."),
    (["--meter", "3/5"], "Compás no válido."),
    (["--dpi", "99"], "La resolución debe estar entre 100 y 400 dpi."),
    (["--dpi", "401"], "La resolución debe estar entre 100 y 400 dpi."),
])
def test_argument_errors(work, tmp_path, args, message):
    done = run(work, tmp_path / "none.png", *args)
    assert done.returncode != 0
    assert message in done.stderr


def test_page_lists(work):
    import read_score
    assert read_score.parse_list("14-16,20,15", 20) == [14, 15, 16, 20]
    for item in ("0", "21", "5-3"):
        with pytest.raises(ValueError, match=f"Rango de páginas fuera de 1-20: {item}"):
            read_score.parse_list(item, 20)


def test_pitches_values_onsets_and_bar_lines(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    # Measure 1 (4/4): E4 G4 B4 quarters, D5 quarter. Measure 2: F5 half, C5 dotted quarter... kept simple:
    # a half, a dotted quarter and an eighth-less quarter rest filler is avoided; values are read directly.
    for x, step in ((300, 0), (380, 2), (460, 4), (540, 6)):
        page.head(x, step)
    page.barline(620)
    page.head(680, 8, hollow=True)                      # F5 half
    page.head(800, 5)                                   # C5 dotted quarter
    page.dot(800, 5)
    page.head(900, -2, ledger=True)                     # C4 on its ledger line, an eighth with a beam...
    page.head(980, -2)                                  # ...and the same place without a ledger: D4 proposed
    page.beam(900 + 0.6 * S - 1, 980 + 0.6 * S + 1, y_of(-2) - 3.5 * S)
    page.barline(1060)
    page.head(1150, 3, hollow=True, stem=None)          # A4 whole
    result, stdout = read(work, tmp_path, page)
    staff = staff_of(result)
    assert staff["barlines"] == pytest.approx([620, 1060], abs=1.5)
    got = [(n["pitch"], n["midi"], n["duration_quarters"], n["measure"], n["onset_quarters"]) for n in notes(staff)]
    assert got == [
        ("E4", 64, 1.0, 1, 0.0), ("G4", 67, 1.0, 1, 1.0), ("B4", 71, 1.0, 1, 2.0), ("D5", 74, 1.0, 1, 3.0),
        ("F5", 77, 2.0, 2, 0.0), ("C5", 72, 1.5, 2, 2.0), ("C4", 60, 0.5, 2, 3.5), ("D4", 62, 0.5, 2, 4.0),
        ("A4", 69, 4.0, 3, 0.0)]
    d4 = notes(staff)[7]
    assert d4["alternative_staff_steps"] == [-2, -1]
    assert "Posición ambigua sin línea adicional: se propone la nota del espacio inferior; comprobar." in d4["review"]
    assert notes(staff)[5]["dotted"] is True
    measures = staff["measures"]
    assert [m["review"][:1] for m in measures[:1]] == [[]]
    assert "Duración detectada 4.5; se esperan 4 pulsos según el compás indicado." in measures[1]["review"]
    assert json.loads(stdout.splitlines()[0]) == {"page": 1, "staves": 1, "notes": 9, "rests": 0,
                                                  "seconds": result["pages"][0]["elapsed_seconds"]}
    assert stdout.splitlines()[-1].startswith("Revisión: ")
    midi = (tmp_path / "out" / "preview.mid").read_bytes()
    assert midi[:14] == b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0"
    assert result["summary"]["midi_notes"] == 5  # the flagged second bar stays out of the preview
    assert (tmp_path / "out" / "page-001.png").is_file()
    assert "Lectura geométrica de partituras" in (tmp_path / "out" / "report.html").read_text(encoding="utf-8")


def test_rests(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    page.head(300, 1)
    page.glyph(0xE4E5, 380, y_of(4))                      # quarter rest
    page.head(460, 1)
    result, _ = read(work, tmp_path, page)
    events = staff_of(result)["events"]
    assert [(e["type"], e["figure"], e["onset_quarters"]) for e in events] == [
        ("note", "quarter", 0.0), ("rest", "quarter_rest", 1.0), ("note", "quarter", 2.0)]
    assert events[1]["shape_match"] > 0.62


def test_accidentals_carry_through_a_measure(work):
    import read_score

    def note(x, letter, octave, detected=None):
        n = {"x": x, "_letter": "CDEFGAB".index(letter), "_octave": octave, "review": []}
        read_score.set_alteration(n, 1 if detected == "sharp" else 0)
        if detected:
            n["accidental_detected"] = detected
        return n

    notes = [note(300, "F", 4, "sharp"), note(460, "F", 4), note(540, "F", 5), note(600, "G", 4)]
    read_score.apply_measure_accidentals(notes)
    assert [n["pitch"] for n in notes] == ["F#4", "F#4", "F5", "G4"]
    assert notes[1]["accidental_inherited_from_x"] == 300
    assert "accidental_inherited_from_x" not in notes[2]


def test_accidentals_read_from_the_image(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    page.glyph(0xE262, 0, y_of(1), right=300 - 1.2 * S)   # sharp before F4
    page.head(300, 1)
    page.glyph(0xE4E5, 380, y_of(4))                      # a rest between: the sharp still holds
    page.head(460, 1)                                     # F4 again
    page.head(540, 8)                                     # F5: another octave
    page.barline(620)
    page.head(700, 1)                                     # the next measure starts from the key
    result, _ = read(work, tmp_path, page)
    events = staff_of(result)["events"]
    assert [(e["type"], e.get("pitch")) for e in events] == [
        ("note", "F#4"), ("rest", None), ("note", "F#4"), ("note", "F5"), ("note", "F4")]
    assert events[0]["accidental_detected"] == "sharp"
    assert events[2]["accidental_inherited_from_x"] == events[0]["x"]
    assert staff_of(result)["unknown"] == []


def header(page, sharps=(8, 5, 9), meter=(3, 4)):
    page.glyph(0xE050, X0 + 0.4 * S, y_of(2) - 0.5 * S)           # G clef
    x = X0 + 4.2 * S
    for step in sharps:
        left, _ = page.glyph(0xE262, x, y_of(step))
        x = left + 1.2 * S
    x += 1.4 * S
    page.digit(meter[0], x, y_of(6))
    page.digit(meter[1], x, y_of(2) + 0.2 * S)  # its crossbar clear of a staff line
    return x + 3 * S


def test_context_from_the_header(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    x = header(page)
    page.head(x + 2 * S, 4)                                      # B4
    page.head(x + 6 * S, 1)                                      # F#4 by the key
    result, _ = read(work, tmp_path, page, "--context", "auto")
    staff = staff_of(result)
    observed = staff["context_observed"]
    assert observed["clef"]["value"] == "treble"
    assert observed["clef"]["review"][0].startswith("Hipótesis por forma (")
    assert observed["key_fifths"]["value"] == 3
    assert observed["key_fifths"]["review"] == ["Armadura hipotética; comprobar posición y cantidad de alteraciones."]
    assert observed["meter"]["value"] == [3, 4]
    assert staff["context_effective"] == {"clef": "treble", "key_fifths": 3, "meter": "3/4",
                                          "source": "geometry-hypothesis"}
    assert staff["context_unresolved"] is False
    assert [n["pitch"] for n in notes(staff)] == ["B4", "F#4"]
    assert staff["measures"][0]["duration_expected"] == 3.0


def test_without_a_key_signature_the_context_is_unresolved(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    x = header(page, sharps=())
    page.head(x + 2 * S, 4)
    result, _ = read(work, tmp_path, page, "--context", "auto")
    staff = staff_of(result)
    # No key signature is no key, not C major.
    assert staff["context_observed"]["key_fifths"] == {"value": None, "bbox": None, "source": "geometry",
                                                       "review": ["No se identificó con evidencia suficiente."]}
    assert staff["context_unresolved"] is True
    assert "Contexto desconocido; altura y duración son hipótesis sin resolver." in notes(staff)[0]["review"]
    assert ("Contexto desconocido: clave, armadura o métrica no resueltas; no usar alturas ni tiempos supuestos."
            in staff["measures"][0]["review"])


def test_close_meters_give_none(work):
    from context_geometry import choose_meter
    box = [0, 0, 1, 1]
    assert choose_meter([(0.90, box, box, 3, 4), (0.88, box, box, 3, 8)]) is None
    assert choose_meter([(0.90, box, box, 3, 4), (0.86, box, box, 3, 8)])[3:] == (3, 4)
    assert choose_meter([(0.90, box, box, 3, 4), (0.89, box, box, 3, 4)])[3:] == (3, 4)
    assert choose_meter([]) is None


def test_a_checkpoint_is_left_after_each_page(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    page.head(300, 0)
    png = page.save(tmp_path / "page.png")
    pdf = fitz.open()
    first = pdf.new_page(width=1620 * 72 / 150, height=520 * 72 / 150)
    first.insert_image(first.rect, filename=str(png))
    pdf.new_page(width=5000, height=5000)                        # too large at 150 dpi
    pdf.save(tmp_path / "book.pdf")
    done = run(work, tmp_path / "book.pdf", "--pages", "all", "--dpi", "150", "--output", tmp_path / "out")
    assert done.returncode != 0
    assert "Página demasiado grande; reduce --dpi antes de rasterizar." in done.stderr
    result = json.loads((tmp_path / "out" / "result.json").read_text(encoding="utf-8"))
    assert result["partial"] is True
    assert [p["page"] for p in result["pages"]] == [1]
    assert not (tmp_path / "out" / "result.json.new").exists()


def test_an_image_is_one_page_whatever_the_list(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    page.head(300, 0)
    result, _ = read(work, tmp_path, page, "--pages", "3-5")
    assert [p["page"] for p in result["pages"]] == [1]


def triplet(page, with_bracket=True):
    """Three beamed eighths on G4 under a 3, with or without its hooked bracket."""
    for x in (400, 460, 520):
        page.head(x, 2)
    page.beam(400 + 0.6 * S - 1, 520 + 0.6 * S + 1, y_of(2) - 3.5 * S)
    y = TOP - 2.5 * S
    digit_left, digit_right = page.glyph(0xE883, 458, y, size=2.4 * S)
    if with_bracket:
        page.draw.line([(388, y), (digit_left - 0.3 * S, y)], fill=0, width=2)
        page.draw.line([(digit_right + 0.3 * S, y), (544, y)], fill=0, width=2)
        page.draw.line([(388, y), (388, y + 0.8 * S)], fill=0, width=2)
        page.draw.line([(544, y), (544, y + 0.8 * S)], fill=0, width=2)


def test_triplets_need_the_digit_and_a_hooked_bracket(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    triplet(page)
    result, _ = read(work, tmp_path, page)
    staff = staff_of(result)
    assert [(n["duration_quarters_rational"], n["onset_quarters"]) for n in notes(staff)] == [
        ([1, 3], 0.0), ([1, 3], pytest.approx(1 / 3)), ([1, 3], pytest.approx(2 / 3))]
    assert all(n["duration_before_tuplet_quarters"] == 0.5 for n in notes(staff))
    assert "Tresillo hipotético 3:2 por cifra y corchete; verificar grupo y duración." in notes(staff)[0]["review"]
    (evidence,) = staff["tuplets"]
    assert evidence["state"] == "hypothesis" and (evidence["actual"], evidence["normal"]) == (3, 2)
    assert 4 * S <= evidence["bbox"][2] <= 18 * S

    lone = Page(work / "web" / "fonts" / "Petaluma.otf")
    triplet(lone, with_bracket=False)
    (tmp_path / "lone").mkdir()
    result, _ = read(work, tmp_path / "lone", lone)
    staff = staff_of(result)
    assert [n["duration_quarters"] for n in notes(staff)] == [0.5, 0.5, 0.5]
    assert staff["tuplets"] == []


def repeat_bar(page, x, dots_left, dots_right):
    page.barline(x, width=2)
    page.draw.rectangle([x + 5, TOP, x + 5 + 0.5 * S, TOP + 4 * S], fill=0)
    r = 0.25 * S
    for side, dx in ((dots_left, -0.7 * S), (dots_right, 5 + 0.5 * S + 0.7 * S)):
        if side:
            for y in (TOP + 1.5 * S, TOP + 2.5 * S):
                page.draw.ellipse([x + dx - r, y - r, x + dx + r, y + r], fill=0)


def volta(page, x0, x1, number):
    y = TOP - 2 * S
    page.draw.line([(x0, y), (x1, y)], fill=0, width=2)
    page.draw.line([(x0, y), (x0, y + 1.2 * S)], fill=0, width=2)
    page.text(str(number), x0 + 0.5 * S, y + 0.2 * S, 1.4 * S,
              "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf")


def test_repeats_and_voltas_make_a_structure(work, tmp_path):
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    # Right of the first quarter of the staff, where bar lines no longer end the header.
    repeat_bar(page, 600, False, True)
    page.barline(760)
    volta(page, 762, 900, 1)
    repeat_bar(page, 905, True, False)
    volta(page, 922, 1075, 2)
    page.barline(1080)
    result, _ = read(work, tmp_path, page)
    navigation = result["pages"][0]["navigation"]
    kinds = sorted((s["kind"], s.get("number")) for s in navigation["symbols"])
    assert kinds == [("repeat_end", None), ("repeat_start", None), ("volta", 1), ("volta", 2)]
    assert [m["index"] for m in staff_of(result)["measures"]] == [1, 2, 3, 4, 5]
    (structure,) = navigation["structure"]["by_staff"]
    assert structure == {"staff_index": 1, "measure_count": 5, "repeats": [{"start": 2, "end": 3, "times": 2}],
                         "endings": [{"start": 3, "end": 3, "number": 1, "repeat_index": 0},
                                     {"start": 4, "end": 4, "number": 2, "repeat_index": 0}],
                         "review": [], "local_order": [1, 2, 3, 2, 4, 5], "complete": True}
    assert staff_of(result)["navigation_review"] == [
        "Navegación pendiente de revisión; MIDI lineal parcial, sin desarrollar repeticiones ni casillas."]


def test_missing_libraries_re_execute_once(work, tmp_path):
    import shutil
    import venv
    root = tmp_path / "root"
    shutil.copytree(work / "experiments", root / "experiments")
    shutil.copytree(work / "web", root / "web")
    venv.create(tmp_path / "bare", with_pip=False)          # sees none of Debian's modules
    bare = tmp_path / "bare" / "bin" / "python"
    page = Page(work / "web" / "fonts" / "Petaluma.otf")
    page.head(300, 0)
    source = page.save(tmp_path / "page.png")
    env = {"HOME": str(tmp_path / "home"), "PATH": "/usr/bin:/bin"}
    command = [str(bare), str(root / "experiments" / "classical-omr" / "read_score.py"), str(source),
               "--output", str(tmp_path / "out")]
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode != 0
    assert "Faltan dependencias. Instala requirements.txt en un entorno Python local." in done.stderr

    (root / ".venv" / "bin").mkdir(parents=True)
    (root / ".venv" / "bin" / "python").symlink_to(sys.executable)
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    assert json.loads((tmp_path / "out" / "result.json").read_text(encoding="utf-8"))["partial"] is False

    # The re-executed copy does not try again.
    done = subprocess.run(command, capture_output=True, text=True, env=dict(env, CLASSICAL_OMR_REEXEC="1"), timeout=120)
    assert "Faltan dependencias." in done.stderr
