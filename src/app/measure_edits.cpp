// Chord and measure commands around the selection: delete, add and step
// through measures, insert a chord, change the root, accidental, tensions or
// bass of the selected chords, and open the chord menus or the section
// editor. Every change is made on a copy of the chart and handed to
// apply_edit with the selection that should follow.
//
// The current chart is read through a const reference: its bars are shared
// with the history, and a bar reached through a non-const accessor is taken
// over as written (model/bar_list.h).
#include <algorithm>
#include <array>
#include <utility>

#include "app/varovi_app.h"
#include "chord_controls/tension_rules.h"
#include "motion/motion.h"

namespace app {

namespace {

using Cell = std::pair<std::size_t, std::size_t>;

// The order matters: cycle_accidental numbers natural 0, sharp 1 and flat 2, and indexes this
// table with the result.
constexpr std::array<std::string_view, 3> kAccidentals = {"", "#", "b"};

bool is_no_chord(const model::Chord& chord) { return chord.quality == "none"; }

// The length in beats of a bar inserted at `p`: the nearest time signature
// change from bar max(p, 1) - 1 back to bar 0, else the chart's meter, else
// its beats per bar.
double new_measure_beats(const model::Chart& chart, std::size_t p) {
  // The condition decrements before the body runs, so p = 3 looks at bars 2, 1 and 0, while p = 0
  // still looks at bar 0. The clamp to the bar count keeps a large p in range, and an empty chart
  // skips the loop.
  for (std::size_t i = std::min(std::max(p, std::size_t{1}), chart.bars.size()); i-- > 0;) {
    if (const auto& meter = chart.bars[i].notation.signatures.meter) return meter->quarter_notes();
  }
  if (const auto meter = notation::TimeSignature::parse(chart.meter)) return meter->quarter_notes();
  return chart.beatsPerBar;
}

// Calls visit(bar, chord) for each selected chord of the chart, in order,
// until it returns false.
template <class Visit>
void visit_selection(const model::Chart& chart, const SheetSelection& selection, Visit&& visit) {
  // Without an anchor the selection is the one chord under the cursor. Its position is checked
  // against the chart first, so a cursor left past the end visits nothing.
  if (!selection.cursor) return;
  const auto [cursor_bar, cursor_chord] = *selection.cursor;
  if (!selection.anchor) {
    if (cursor_bar < chart.bars.size() && cursor_chord < chart.bars[cursor_bar].varovi.size()) {
      visit(cursor_bar, cursor_chord);
    }
    return;
  }
  // The anchor is a bar index, so with one set whole bars are visited and the cursor's chord index
  // is ignored. Cursor (5, 2) with anchor 3 in a chart of ten bars gives hi = 6 and visits every
  // chord of bars 3, 4 and 5.
  const std::size_t hi = std::min(std::max(cursor_bar, *selection.anchor) + 1, chart.bars.size());
  for (std::size_t bar = std::min(cursor_bar, *selection.anchor); bar < hi; ++bar) {
    for (std::size_t chord = 0; chord < chart.bars[bar].varovi.size(); ++chord) {
      if (!visit(bar, chord)) return;
    }
  }
}

// A bass that is not among the choices gives 0, the same answer as the first choice.
int bass_position(std::string_view bass) {
  const auto it = std::find(chord_controls::BASS_CHOICES.begin(), chord_controls::BASS_CHOICES.end(), bass);
  return it == chord_controls::BASS_CHOICES.end() ? 0
                                                  : static_cast<int>(it - chord_controls::BASS_CHOICES.begin());
}

}  // namespace

// The match is exact: lower case, and without the leading dot.
bool is_chart_extension(std::string_view extension) { return extension == "quillet" || extension == "json"; }

// Both ends are inclusive and in ascending order, whichever way the selection was drawn. They are
// not clipped to the chart.
std::optional<std::pair<std::size_t, std::size_t>> VaroviApp::measure_range() const {
  if (!selection.cursor || !selection.anchor) return std::nullopt;
  const std::size_t bar = selection.cursor->first;
  return std::pair{std::min(bar, *selection.anchor), std::max(bar, *selection.anchor)};
}

std::optional<std::size_t> VaroviApp::score_bar() const {
  if (score.selected_note) return score.selected_note->bar;
  if (score.selected_rest) return score.selected_rest->bar;
  return std::nullopt;
}

// Returns positions rather than pointers, so callers can collect them from the session's chart and
// then apply them to a copy of it.
std::vector<std::pair<std::size_t, std::size_t>> VaroviApp::selection_varovi() const {
  std::vector<Cell> cells;
  visit_selection(std::as_const(session).chart, selection, [&](std::size_t bar, std::size_t chord) {
    cells.emplace_back(bar, chord);
    return true;
  });
  return cells;
}

// Finds the first selected chord whose quality is not "none"; null means there is none. The
// pointer leads into the session's chart, so use it before any edit replaces that chart.
const model::Chord* VaroviApp::selected_chord() const {
  const model::Chart& chart = std::as_const(session).chart;
  const model::Chord* found = nullptr;
  visit_selection(chart, selection, [&](std::size_t bar, std::size_t chord) {
    const model::Chord& c = chart.bars[bar].varovi[chord];
    if (!is_no_chord(c)) found = &c;
    return found == nullptr;
  });
  return found;
}

// --- Measures ----------------------------------------------------------------------

void VaroviApp::delete_selection() {
  if (!editable()) return;
  if (const auto range = measure_range()) {
    replace_measures(range->first, range->second, {}, {});
    return;
  }
  const model::Chart& chart = std::as_const(session).chart;
  // The only bar of a chart is kept. This also keeps both size() - 1 computations below from
  // wrapping around.
  if (chart.bars.size() < 2) return;
  // A note or rest selected in the score wins over the cursor; with neither, the last bar goes.
  const std::size_t m = score_bar().value_or(selection.cursor ? selection.cursor->first : chart.bars.size() - 1);
  model::Chart copy = chart;
  // A refused removal affects only the copy: the session's chart stays as it was and the reason is
  // shown as the status message.
  if (auto removed = copy.remove_measure(m); !removed) {
    status_message = std::move(removed.error());
    return;
  }
  close_popovers();
  const std::size_t last = copy.bars.size() - 1;
  // The cursor lands on the bar that moved into the gap, or on the new last bar. Of eight bars,
  // deleting index 2 selects 2, and deleting index 7 selects 6.
  apply_edit(std::move(copy), SheetSelection{Cell{std::min(m, last), 0}, std::nullopt});
}

void VaroviApp::add_measure() {
  const model::Chart& chart = std::as_const(session).chart;
  if (!editable() || chart.bars.size() >= model::kMaxBars) return;
  std::size_t p = chart.bars.size();
  if (const auto bar = score_bar()) {
    p = *bar + 1;
  } else if (selection.cursor) {
    p = selection.cursor->first + 1;
  }
  // A selection may point past the end, and inserting beyond end() is undefined behaviour.
  p = std::min(p, chart.bars.size());

  model::Bar bar;
  // The new bar holds a single C major chord as long as the whole bar.
  bar.varovi.push_back(model::Chord::make("C", "major", new_measure_beats(chart, p)));
  model::Chart copy = chart;
  copy.bars.insert(copy.bars.begin() + static_cast<std::ptrdiff_t>(p), std::move(bar));
  close_popovers();
  release_focus = true;
  apply_edit(std::move(copy), SheetSelection{Cell{p, 0}, std::nullopt});
  // score_bar() takes precedence over the cursor, so a note left selected would aim the next
  // measure command at the old bar instead of the new one.
  score.clear_selection();
}

// Only the sign of step counts, and zero steps back. Without a cursor, stepping back starts at the
// last bar and stepping forward at the first.
void VaroviApp::step_measure(int step) {
  selection.anchor.reset();
  quality_wheel.active = false;
  const std::size_t bars = std::as_const(session).chart.bars.size();
  if (bars == 0) return;
  if (!selection.cursor) {
    selection.cursor = Cell{step <= 0 ? bars - 1 : 0, 0};
    return;
  }
  const std::size_t bar = selection.cursor->first;
  const std::size_t target = step <= 0 ? (bar == 0 ? 0 : bar - 1) : std::min(bar + 1, bars - 1);
  // At either end of the chart the cursor keeps its chord index: stepping back from (0, 2) leaves
  // it at (0, 2), not (0, 0).
  if (target != bar) selection.cursor = Cell{target, 0};
}

void VaroviApp::navigate_or_chord_menu(ui::Context& ctx, chord_controls::ChordMenu kind,
                                       std::optional<ui::Key> key) {
  using chord_controls::ChordMenu;
  if (!editable()) return;
  const std::size_t bars = std::as_const(session).chart.bars.size();
  if (kind == ChordMenu::PreviousMeasure || kind == ChordMenu::NextMeasure) {
    chord_menu = ChordMenu::None;
    const bool selected = selection.cursor || score.selected_note || score.selected_rest;
    const std::size_t g = score_bar().value_or(selection.cursor ? selection.cursor->first : 0);
    if (!selected) {
      selection.cursor = Cell{kind == ChordMenu::NextMeasure ? 0 : bars - 1, 0};
    } else if (kind == ChordMenu::NextMeasure && g + 1 >= bars) {
      // When the chart is already at kMaxBars, add_measure returns early and the cursor stays put.
      add_measure();  // a new last measure, selected
    } else if (kind == ChordMenu::NextMeasure) {
      selection.cursor = Cell{std::min(g + 1, bars - 1), 0};
    } else {
      selection.cursor = Cell{g == 0 ? 0 : g - 1, 0};
    }
    selection.anchor.reset();
    quality_wheel.active = false;
    score.clear_selection();
    return;
  }
  // Asking for the menu that is already open closes it.
  if (chord_menu == kind) {
    chord_menu = ChordMenu::None;
    return;
  }
  const model::Chord* chord = selected_chord();
  if (!chord) return;
  bass_cursor = bass_position(chord->bass);
  quality_wheel.active = false;
  chord_menu = kind;
  motion::trigger(ctx, ui::Id::key(kind == ChordMenu::Tensions ? "Tensions" : "Bass"), key);
}

void VaroviApp::edit_section(std::size_t bar) {
  const model::Chart& chart = std::as_const(session).chart;
  if (locked || session.zen || bar >= chart.bars.size()) return;
  close_popovers();
  section_editor = SectionEditor{bar, chart.bars[bar].section, true};
}

// --- Chords ------------------------------------------------------------------------

void VaroviApp::insert_chord_after() {
  if (!selection.cursor || !editable()) return;
  const auto [bar, chord] = *selection.cursor;
  const model::Chart& chart = std::as_const(session).chart;
  if (bar >= chart.bars.size() || chord >= chart.bars[bar].varovi.size()) return;
  if (chart.bars[bar].varovi.size() >= model::kMaxChordsPerBar) return;
  model::Chart copy = chart;
  std::vector<model::Chord>& chords = copy.bars[bar].varovi;
  // Copied out before the insert, which may reallocate the vector and would invalidate a reference
  // into it.
  model::Chord clone = chords[chord];
  clone.start.reset();  // normalisation places it
  chords.insert(chords.begin() + static_cast<std::ptrdiff_t>(chord) + 1, std::move(clone));
  close_popovers();
  apply_edit(std::move(copy), SheetSelection{Cell{bar, chord + 1}, std::nullopt});
}

void VaroviApp::apply_chord_change(const chord_controls::ChordChange& change) {
  if (!selection.cursor) return;
  model::Chart copy = std::as_const(session).chart;
  for (const auto& [bar, index] : selection_varovi()) {
    // Tested through const access so that a bar holding only skipped chords stays shared with the
    // history.
    if (is_no_chord(std::as_const(copy).bars[bar].varovi[index])) continue;
    model::Chord& chord = copy.bars[bar].varovi[index];
    if (const auto* tension = std::get_if<chord_controls::chord_change::Tension>(&change)) {
      chord_controls::toggle_tension(chord, tension->name, tension->add);
    } else {
      // Whatever is not a Tension must be a Bass; std::get throws on any other alternative.
      chord.bass = std::get<chord_controls::chord_change::Bass>(change).text;
    }
  }
  // No chord is added or removed, so the old selection still fits the edited chart.
  apply_edit(std::move(copy), selection);
}

void VaroviApp::cycle_accidental(int step) {
  if (!selection.cursor || !editable()) return;
  quality_wheel.active = false;
  model::Chart copy = std::as_const(session).chart;
  for (const auto& [bar, index] : selection_varovi()) {
    if (is_no_chord(std::as_const(copy).bars[bar].varovi[index])) continue;
    model::Chord& chord = copy.bars[bar].varovi[index];
    const int i = chord.accidental == "#" ? 1 : chord.accidental == "b" ? 2 : 0;
    // In C++ the remainder keeps the sign of its left operand, hence the added 3. Natural with
    // step -1 gives -1, then 2, which is flat; flat with step 1 gives 0, natural again.
    const int next = ((i + step) % 3 + 3) % 3;
    chord.accidental = std::string(kAccidentals[static_cast<std::size_t>(next)]);
  }
  apply_edit(std::move(copy), selection);
}

void VaroviApp::set_root(std::string_view letter) {
  if (!selection.cursor) return;
  quality_wheel.active = false;
  model::Chart copy = std::as_const(session).chart;
  for (const auto& [bar, index] : selection_varovi()) {
    model::Chord& chord = copy.bars[bar].varovi[index];
    chord.root = std::string(letter);
    // Unlike the other chord edits, this one does not skip chords of quality "none": they take the
    // root and become major. Other chords keep their quality.
    if (is_no_chord(chord)) chord.quality = "major";
  }
  apply_edit(std::move(copy), selection);
}

}  // namespace app
