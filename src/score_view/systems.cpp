// The score's systems
//
//   1. Geometry shared by the steps: slots, frames, regions
//   2. Preamble and reveals
//   3. One staff of a system: lines, staff buttons, marks, measures, bar lines
//   4. One measure's header: region, review, number strip, section, ending, chords
//   5. paint_systems
#include "score_view/systems.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/single_line.h"
#include "notation/spelling.h"
#include "chart_view/chord_layout.h"
#include "chart_view/sheet_colors.h"
#include "chart_view/shift_at_click.h"
#include "score_view/colors.h"
#include "score_view/import_banner.h"
#include "score_view/measure_menu.h"
#include "score_view/signature_marks.h"
#include "theme/ui_theme.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/scroll.h"

namespace score_view {

namespace {

using chart_view::RegionKind;
using paint::Rect;
using paint::Vec2;

// --- 1. Geometry -----------------------------------------------------------------------------

struct Frame {
  // The pass is held by reference, so the regions and actions pushed through the frame land in the
  // caller's vectors.
  SystemsPass& pass;
  ui::Context& ctx;
  ScoreColors colors;
  Rect visible;
  // Content origin (x0, y0), left end of the staff lines L, and u, the gap between two staff
  // lines. Nearly every size here is a multiple of u. paint_systems fills these in after
  // construction.
  float x0 = 0, y0 = 0, L = 0, u = 10;
  // Measures per system. It must stay at least 1, since the reveals and the playhead test divide
  // by it.
  std::size_t n = 1;

  // Left edge of slot j, past the room for the signatures at the system start. With
  // system_start_width 60 and measure_width 200, slot 2 begins at L + 460. j may equal the measure
  // count, which gives the right end of the staff lines.
  float slot_left(std::size_t j) const {
    return L + pass.layout.system_start_width + static_cast<float>(j) * pass.layout.measure_width;
  }
  // Publishes only the part of r inside the visible rectangle, so scrolled-out parts cannot be
  // hit. Nothing is added when no area is left.
  void region(RegionKind kind, std::size_t bar, std::optional<std::size_t> index, const Rect& r) {
    const Rect part = r.intersect(visible);
    if (!part.is_positive()) return;
    pass.regions.push_back({index, kind, bar, part.min.x, part.min.y, part.width(), part.height()});
  }
};

// The diatonic step that sits on the bottom staff line. Each step above it is half a u higher, so
// step 34 in treble lies 4 steps or 2u above the bottom line, on the middle line. Values without a
// case of their own get the treble number.
int clef_bottom(notation::Clef c) {
  switch (c.value) {
    case notation::Clef::Bass: return 18;
    case notation::Clef::Alto: return 24;
    case notation::Clef::Treble: break;
  }
  return 30;
}

// Null when the layout holds no signatures for m. Callers must test it; clef_at and key_at fall
// back to treble and to key 0.
const MeasureSignatures* signatures_at(const ScoreLayout& l, std::size_t m) {
  return m < l.signatures.size() ? &l.signatures[m] : nullptr;
}

notation::Clef clef_at(const ScoreLayout& l, std::size_t m, std::size_t k) {
  const MeasureSignatures* s = signatures_at(l, m);
  return s && k < s->clefs.size() ? s->clefs[k] : notation::Clef::Treble;
}

// A staff without an entry of its own takes the measure's global key.
std::int8_t key_at(const ScoreLayout& l, std::size_t m, std::size_t k) {
  const MeasureSignatures* s = signatures_at(l, m);
  if (!s) return 0;
  return k < s->keys.size() ? s->keys[k] : s->global_key;
}

// The frame of measure m (slot j of its system) on the staff whose top line
// is at y; staff-independent parts only when `sys` is null.
MeasureFrame measure_frame(const Frame& f, std::size_t m, std::size_t j, float y, const ScoreSystem* sys,
                           std::size_t k) {
  // m must be a valid bar that the layout also covers: bars, change_widths and anchors are indexed
  // unchecked.
  const model::Bar& bar = f.pass.chart.bars[m];
  const float u = f.u;
  const float X = f.slot_left(j);
  // Room for the repeat sign and then for a signature change. paint_staff computes r1 and w in the
  // same way to place the change marks, so both places must change together. With X 100, u 10, a
  // repeat start and a change width of 3, the music begins at 100 + 15 + 30 = 145.
  const float r1 = bar.notation.repeatStart ? 1.5f * u : 0;
  // Slot 0 keeps no room for a change, because the marks at the system start already show the
  // settings of its measure.
  const float w = j == 0 ? 0 : f.pass.layout.change_widths[m] * u;
  const float r2 = bar.notation.repeatEnd ? 1.4f * u : 0;
  MeasureFrame frame;
  frame.anchors = f.pass.layout.anchors[m];
  frame.left = X + r1 + w;
  frame.top = y;
  frame.right = X + f.pass.layout.measure_width - r2;
  frame.bottom = y + 4 * u;
  frame.u = u;
  frame.ticks = f.pass.chart.measure_ticks_at(m);
  // Chord cells pass a null system, and their frame keeps the default values here.
  if (sys && k < sys->above.size()) {
    frame.above = sys->above[k];
    frame.below = sys->below[k];
  }
  frame.clef_offset = static_cast<std::uint16_t>(
      k < f.pass.chart.notation.staves.size() ? clef_bottom(clef_at(f.pass.layout, m, k)) : 30);
  return frame;
}

// Both ends of the range count as inside, and without a range no measure does.
bool in_range(const SystemsPass& pass, std::size_t m) {
  return pass.range && pass.range->first <= m && m <= pass.range->last;
}

// At most one action per header widget and frame: a drag that starts on it,
// else a double click without Shift, else a click.
void click_rules(ui::Context& ctx, const ui::Response& r, ScoreAction on_double, ScoreAction on_click,
                 std::size_t bar, std::vector<ScoreAction>& actions) {
  // The button test leaves out drags made without the primary button. A drag selects the measure,
  // whichever header widget it starts on.
  if (r.drag_started && ctx.input().button(ui::PointerButton::Primary).down) {
    actions.push_back(action::SelectMeasure{bar});
  } else if (r.double_clicked && !chart_view::shift_at_click(ctx)) {
    // A double click with Shift held fails this test and can still act as a plain click below.
    actions.push_back(on_double);
  } else if (r.clicked) {
    actions.push_back(on_click);
  }
}

// --- 2. Preamble and reveals -------------------------------------------------------------------

void reveal_selection(Frame& f) {
  SystemsPass& pass = f.pass;
  // Scrolls only in a pass where the selection changed, so the user can scroll away from a
  // standing selection afterwards.
  if (pass.zen || !pass.selection_changed || !pass.selection) return;
  // While a range is being dragged, drag_autoscroll moves the view, and a second scroll request
  // would compete with it.
  if (pass.range && pass.range->dragging) return;
  // Systems hold n measures each, so with n = 4 bar 9 is in system 2, counted from 0.
  const std::size_t s = pass.selection->first / f.n;
  if (s >= pass.layout.systems.size()) return;
  const float top = f.y0 + pass.layout.systems[s].top;
  // Eight u from the system's top reach down to the lower edge of the chord cells, so the chord
  // symbol comes into view with the header.
  ui::scroll_to_rect(f.ctx, {{f.L, top}, {f.L + f.u, top + 8 * f.u}});
}

void reveal_note(Frame& f) {
  SystemsPass& pass = f.pass;
  if (!pass.reveal_note || !pass.edit.selected_note) return;
  const auto [b, i] = *pass.edit.selected_note;
  // The selected note is a pair of indexes, so both are checked against the chart before use.
  if (b >= pass.chart.bars.size() || i >= pass.chart.bars[b].notation.notes.size()) return;
  const notation::MidiNote& note = pass.chart.bars[b].notation.notes[i];
  const std::size_t s = b / f.n;
  if (s >= pass.layout.systems.size()) return;
  const ScoreSystem& sys = pass.layout.systems[s];
  const std::size_t k = static_cast<std::size_t>(note.staff);
  // The layout may have fewer staves than the note's staff number asks for; this keeps
  // staff_tops[k] in range.
  if (note.staff >= sys.staff_tops.size()) return;
  const ScoreLayout& l = pass.layout;
  const float u = f.u;
  // At least 1, as the note's start is divided by it below.
  const std::uint32_t T = std::max<std::uint32_t>(pass.chart.measure_ticks_at(b), 1);
  const std::size_t j = b % f.n;
  // An estimate that spreads ticks evenly and does not use the anchors. In slot 0 with
  // measure_width 200 and u 10, a note halfway through the measure lands at 16.5 + 167 / 2 = 100
  // from the slot's left edge.
  const float x = f.slot_left(j) + (j == 0 ? 0 : l.change_widths[b] * u) + 1.65f * u +
                  (l.measure_width - 3.3f * u) * static_cast<float>(note.start) / static_cast<float>(T);
  // A spelling stored on the note wins; otherwise the step is worked out from the pitch and the
  // key in force on that staff.
  const int step = note.spelling ? *note.spelling : notation::spell_pitch(note.pitch, key_at(l, b, k));
  // y grows downwards, so the count starts at the bottom line, 4u below the staff top, and goes up
  // half a u per step.
  const float y = f.y0 + sys.top + sys.staff_tops[k] + 4 * u -
                  0.5f * u * static_cast<float>(step - clef_bottom(clef_at(l, b, k)));
  ui::scroll_to_rect(f.ctx, Rect::from_center_size({x, y}, {5 * u, 9 * u}));
}

// --- 3. One staff ------------------------------------------------------------------------------

void staff_button(Frame& f, std::size_t s, std::size_t k, std::size_t first, bool add, float y) {
  // The chart keeps between one staff and kMaxStaves. At either limit the button stays visible but
  // faded, and senses hover only, so its label can still be read.
  const bool enabled = add ? f.pass.chart.notation.staves.size() < notation::kMaxStaves
                           : f.pass.chart.notation.staves.size() > 1;
  const std::string_view label = add ? "Add staff" : "Remove staff";
  const Rect rect = Rect::from_min_size({f.L - 30, y}, {24, 24});
  f.region(add ? RegionKind::AddStaff : RegionKind::RemoveStaff, first, k, rect);
  const ui::Response r =
      ui::interact(f.ctx, ui::widget_id(add ? "add_staff" : "remove_staff", static_cast<std::int64_t>(s),
                                        static_cast<std::int64_t>(k)),
                   rect, enabled ? ui::Sense::click_only() : ui::Sense::hover());
  ui::hover_text(f.ctx, r, label);
  ui::AccessNode& node = f.ctx.describe_in_place();
  node.id = r.id;
  node.label.assign(label);
  node.enabled = enabled;
  node.rect = rect;
  paint::Painter p = ui::painter(f.ctx);
  p.rect_filled(rect, 7, r.hovered ? f.colors.button_hovered : f.colors.button);
  const paint::Color icon = enabled ? f.colors.ink : chart_view::faded(f.colors.muted, 0.4f);
  const Vec2 c = rect.center();
  p.line_segment({c.x - 5, c.y}, {c.x + 5, c.y}, {1.4f, icon});
  if (add) p.line_segment({c.x, c.y - 5}, {c.x, c.y + 5}, {1.4f, icon});
  if (enabled && r.clicked) {
    // AddStaff carries no position, so the button does the same beside each staff, while
    // RemoveStaff names the staff it stands beside.
    if (add) {
      f.pass.actions.push_back(action::AddStaff{});
    } else {
      f.pass.actions.push_back(action::RemoveStaff{static_cast<std::uint64_t>(k)});
    }
  }
}

void staff_buttons(Frame& f, std::size_t s, std::size_t k, std::size_t first, float yk) {
  if (f.pass.zen) return;
  const auto pointer = f.ctx.input().pointer_pos();
  if (!pointer) return;
  // The buttons appear while the pointer is in a band from the content's left edge to the end of
  // the first measure, a little taller than the staff. Clipping to the visible part keeps a
  // pointer outside the view from raising them.
  const Rect band = Rect{{f.x0, yk - 2.4f * f.u}, {f.slot_left(1), yk + 6.4f * f.u}}.intersect(f.visible);
  if (!band.contains(*pointer)) return;
  staff_button(f, s, k, first, true, yk - 6);
  // Each button is 24 high and they are 27 apart, which leaves a gap of 3.
  staff_button(f, s, k, first, false, yk - 6 + 27);
}

void bar_line(paint::Painter& p, const Frame& f, const model::Bar& bar, float X, float yk) {
  const float u = f.u;
  const float x = X + f.pass.layout.measure_width;
  const paint::Stroke stroke{1.1f, f.colors.ink};
  p.line_segment({x, yk}, {x, yk + 4 * u}, stroke);
  // The second line of a double bar stands inside this measure, so the first stays on the slot
  // edge.
  if (bar.barline == model::Barline::Double) p.line_segment({x - 0.45f * u, yk}, {x - 0.45f * u, yk + 4 * u}, stroke);
}

// The repeat sign against the slot's edge at `edge`, facing inwards (`dir`
// +1 at the left edge, -1 at the right).
void repeat_sign(paint::Painter& p, const Frame& f, float edge, float dir, float yk) {
  const float u = f.u;
  // Going inwards: thick line, thin line, dots. With u 10, an edge at 100 and dir -1 they fall at
  // 98.2, 93.2 and 88. The dots end 1.37u from the edge, within the 1.5u and 1.4u that
  // measure_frame leaves free at the start and end.
  const float thick = edge + dir * 0.18f * u, thin = edge + dir * 0.68f * u, dots = edge + dir * 1.2f * u;
  p.line_segment({thick, yk}, {thick, yk + 4 * u}, {0.3f * u, f.colors.ink});
  p.line_segment({thin, yk}, {thin, yk + 4 * u}, {1.2f, f.colors.ink});
  // The two dots sit in the spaces just above and below the middle line.
  p.circle_filled({dots, yk + 1.5f * u}, 0.17f * u, f.colors.ink);
  p.circle_filled({dots, yk + 2.5f * u}, 0.17f * u, f.colors.ink);
}

// pass.playhead must be set; paint_staff tests it before the call.
void paint_playhead(paint::Painter& p, const Frame& f, const MeasureFrame& frame, float top, float B) {
  const float progress = std::clamp(f.pass.playhead->progress, 0.0f, 1.0f);
  // Progress becomes a tick first, then an x, so the line follows the same anchors as the chord
  // cells. Progress 0.5 in a measure of 1920 ticks gives tick 960.
  const auto tick = static_cast<std::uint32_t>(static_cast<double>(progress) * frame.ticks);
  const float x = tick_to_x(frame, tick);
  p.line_segment({x, top + 3.4f * f.u}, {x, B + 0.8f * f.u}, {1.8f, f.colors.playhead});
  p.circle_filled({x, top + 3.4f * f.u}, 3, f.colors.playhead);
}

void paint_staff(Frame& f, std::size_t s, const ScoreSystem& sys, std::size_t k, float top, float B) {
  SystemsPass& pass = f.pass;
  const float u = f.u;
  const float yk = top + sys.staff_tops[k];
  const std::size_t first = sys.first_measure, count = sys.measure_count;
  {
    paint::Painter p = ui::painter(f.ctx);
    const float right = f.slot_left(count);
    // The staff lines are drawn first, so that marks and notes lie over them.
    for (int i = 0; i < 5; ++i) {
      const float y = yk + static_cast<float>(i) * u;
      p.line_segment({f.L, y}, {right, y}, {0.8f, f.colors.staff_line});
    }
  }
  staff_buttons(f, s, k, first, yk);
  // The area is exactly the room slot_left skips before slot 0, and the settings come from the
  // layout's walk.
  signature_marks(f.ctx, pass.chart, pass.layout.signatures, k, {{f.L, yk}, {f.L + pass.layout.system_start_width, yk + 4 * u}},
                  pass.edit, pass.zen, pass.regions, pass.actions, u, first, true);
  for (std::size_t j = 0; j < count; ++j) {
    const std::size_t m = first + j;
    const model::Bar& bar = pass.chart.bars[m];
    const float X = f.slot_left(j);
    const float r1 = bar.notation.repeatStart ? 1.5f * u : 0;
    const float w = j == 0 ? 0 : pass.layout.change_widths[m] * u;
    // A change inside the system, drawn between the repeat sign and the music. Slot 0 is left out,
    // as its marks were drawn above.
    if (j > 0 && w > 0) {
      signature_marks(f.ctx, pass.chart, pass.layout.signatures, k, {{X + r1, yk}, {X + r1 + w, yk + 4 * u}},
                      pass.edit, pass.zen, pass.regions, pass.actions, u, m, false);
    }
    const MeasureFrame frame = measure_frame(f, m, j, yk, &sys, k);
    paint_measure(f.ctx, pass.chart, m, k, frame, pass.edit, pass.zen, pass.regions, pass.actions);
    paint::Painter p = ui::painter(f.ctx);
    bar_line(p, f, bar, X, yk);
    if (bar.notation.repeatStart) repeat_sign(p, f, X, 1, yk);
    if (bar.notation.repeatEnd) repeat_sign(p, f, X + pass.layout.measure_width, -1, yk);
    // Drawn with the first staff only, since one line spans the system down to B; otherwise each
    // further staff would draw it again.
    if (k == 0 && pass.playhead && pass.playhead->bar == m) paint_playhead(p, f, frame, top, B);
  }
}

// --- 4. One measure's header ------------------------------------------------------------------

void review(Frame& f, std::size_t m, float X, float R, float top, float B) {
  const model::Bar& bar = f.pass.chart.bars[m];
  // Without review notes the measure gets neither frame nor badge.
  if (bar.notation.review.empty()) return;
  const float u = f.u;
  const Rect frame{{X + 3, top + 3}, {R - 3, B - 3}};
  paint::Painter p = ui::painter(f.ctx);
  p.rect_stroke(frame, 4, {1.5f, f.colors.review});
  f.region(RegionKind::Review, m, std::nullopt, frame);
  const Rect badge{{X + 3, top + 3}, {R - 3, top + 3 + 1.8f * u}};
  // In Zen Mode the badge senses hover only: the notes can still be read, but no menu opens.
  const ui::Response r = ui::interact(f.ctx, ui::widget_id("review_badge", static_cast<std::int64_t>(m)), badge,
                                      f.pass.zen ? ui::Sense::hover() : ui::Sense::click_only());
  // Measures are counted from 0 in code and from 1 on screen, so m = 0 reads "Review measure 1".
  // Each note goes on its own line.
  std::string hover = "Review measure " + std::to_string(m + 1) + "\n";
  for (std::size_t i = 0; i < bar.notation.review.size(); ++i) {
    if (i > 0) hover += "\n";
    hover += bar.notation.review[i];
  }
  ui::hover_text(f.ctx, r, hover);
  if (!f.pass.zen) context_menu(f.ctx, r, f.pass.chart, m, std::nullopt, f.pass.edit, f.pass.actions);
  auto text = paint::layout_shared(f.ctx.measurer(), "Review", {paint::FontFamily::Proportional, u, f.colors.review});
  paint::Painter clipped = ui::painter(f.ctx, badge);
  // The position is computed before the text is moved into the call below, because it needs the
  // text's size.
  const Vec2 at = badge.center() - text->size * 0.5f;
  clipped.text(at, std::move(text));
}

void number_strip(Frame& f, std::size_t m, std::size_t j, float X, float R, float top) {
  const float u = f.u;
  const Rect strip{{X, top + 2 * u}, {R, top + 3.3f * u}};
  // Only the first measure of a system shows its number, but each measure gets a strip that can be
  // clicked, and the region kind tells the two apart.
  if (j == 0) {
    auto number = paint::layout_shared(f.ctx.measurer(), std::to_string(m + 1),
                                       {paint::FontFamily::Proportional, u, f.colors.muted});
    paint::Painter p = ui::painter(f.ctx);
    const Vec2 at{X + 0.5f * u, top + 2.65f * u - number->size.y / 2};
    p.text(at, std::move(number));
  }
  f.region(j == 0 ? RegionKind::Number : RegionKind::MeasureHeader, m, std::nullopt, strip);
  if (f.pass.zen) return;
  const ui::Response r = ui::interact(f.ctx, ui::widget_id("measure_strip", static_cast<std::int64_t>(m)), strip,
                                      ui::Sense::click_and_drag());
  // A click selects the measure's first chord and a double click edits the section.
  click_rules(f.ctx, r, action::EditSection{m}, action::SelectChord{m, 0}, m, f.pass.actions);
  context_menu(f.ctx, r, f.pass.chart, m, std::nullopt, f.pass.edit, f.pass.actions);
}

void section_label(Frame& f, std::size_t m, float X, float top) {
  const model::Bar& bar = f.pass.chart.bars[m];
  if (bar.section.empty()) return;
  const float u = f.u;
  // Longest text width: the slot less 3u, less the 0.8u of padding the box adds, never below 1.
  // With measure_width 200 and u 10 that is 170 - 8 = 162, so a box of full width ends at 192,
  // inside the slot.
  const float limit = std::max(std::max(f.pass.layout.measure_width - 3 * u, 1.0f) - 0.8f * u, 1.0f);
  auto text = app::single_line_job(f.ctx.measurer(), bar.section, {paint::FontFamily::Proportional, 1.2f * u, f.colors.ink},
                                   limit);
  const Rect box = Rect::from_min_size({X + 2.2f * u, top + 0.95f * u}, text->size + Vec2{0.8f * u, 0.4f * u});
  paint::Painter p = ui::painter(f.ctx);
  // The order matters: the offset shadow first, then the paper fill that covers most of it, then
  // border and text.
  p.rect_filled(box.translate({0.3f * u, 0.3f * u}), 0, f.colors.ink);
  p.rect_filled(box, 0, f.colors.paper);
  p.rect_stroke(box, 0, {1.6f, f.colors.ink});
  p.text(box.min + Vec2{0.4f * u, 0.2f * u}, std::move(text));
  f.region(RegionKind::Section, m, std::nullopt, box);
}

void ending(Frame& f, std::size_t m, std::size_t j, float X, float R, float top) {
  const auto& bars = f.pass.chart.bars;
  const auto e = bars[m].notation.ending;
  if (!e) return;
  const float u = f.u;
  // The number and left hook appear where the ending begins and again at each system start, so a
  // bracket that runs on stays labelled. Testing m == 0 first keeps bars[m - 1] in range.
  const bool starts = m == 0 || j == 0 || bars[m - 1].notation.ending != e;
  const bool continues = m + 1 < bars.size() && bars[m + 1].notation.ending == e;
  paint::Painter p = ui::painter(f.ctx);
  const paint::Stroke stroke{1.0f, f.colors.ink};
  const float y = top + 0.7f * u;
  p.line_segment({X, y}, {R, y}, stroke);
  if (starts) {
    p.line_segment({X, y}, {X, top + 1.9f * u}, stroke);
    p.text({X + 0.5f * u, top + 0.9f * u},
           paint::layout_shared(f.ctx.measurer(), std::to_string(*e) + ".",
                                {paint::FontFamily::Proportional, 1.2f * u, f.colors.ink}));
  }
  // The right hook is drawn only on the ending's last measure, and only if a repeat closes there;
  // otherwise the bracket stays open.
  if (!continues && bars[m].notation.repeatEnd) p.line_segment({R, y}, {R, top + 1.9f * u}, stroke);
}

void chords(Frame& f, std::size_t m, std::size_t j, float R, float top, bool ranged) {
  const model::Bar& bar = f.pass.chart.bars[m];
  if (bar.varovi.empty()) return;
  const float u = f.u;
  // No system is passed because only the horizontal values are used: left edge, ticks and anchors.
  const MeasureFrame frame = measure_frame(f, m, j, top, nullptr, 0);
  const std::size_t count = bar.varovi.size();
  // The first cell starts where the music starts. Later cells start one u before their chord's
  // tick, which makes up for the inset of the symbol inside the cell.
  auto cell_left = [&](std::size_t i) {
    return i == 0 ? frame.left : tick_to_x(frame, bar.chord_start(i, frame.ticks)) - u;
  };
  const ui::Selection& selection = f.ctx.style().visuals.selection;
  float left = cell_left(0);
  for (std::size_t i = 0; i < count; ++i) {
    // Each cell runs up to the next one, and the last to the slot's edge, so the cells leave no
    // gaps.
    const float right_edge = i + 1 < count ? cell_left(i + 1) : R;
    const float width = std::max(right_edge - left, 1.0f);
    const Rect cell{{left, top + 3.2f * u}, {left + width, top + 8 * u}};
    const bool selected = f.pass.selection && f.pass.selection->first == m && f.pass.selection->second == i;
    paint::Painter p = ui::painter(f.ctx);
    // Inside a range the band from paint_system marks the whole measure, so the single chord gets
    // no frame of its own. Zen Mode counts as ranged for the same effect.
    if (selected && !ranged) {
      p.rect(cell.shrink(1), 3, selection.bg_fill.premultiplied(),
             {selection.stroke.width, selection.stroke.color.premultiplied()});
    }
    const model::Chord& chord = bar.varovi[i];
    chart_view::ChordLayout symbol = chart_view::chord_layout_job(f.ctx.measurer(), chord, 4.2f * u, f.colors.ink);
    const float room = std::max(width - u - 6, 1.0f);
    // A symbol that is too wide is laid out again at a size scaled by the ratio. With room 60 and
    // a width of 80 the size becomes 4.2u * 0.75. The clip below cuts whatever still sticks out.
    if (symbol.size.x > room) {
      symbol = chart_view::chord_layout_job(f.ctx.measurer(), chord, 4.2f * u * room / symbol.size.x, f.colors.ink);
    }
    const Vec2 at{cell.min.x + 0.5f * u + 3, cell.center().y - symbol.size.y / 2};
    paint::Painter clipped = p.with_clip_rect(Rect{{cell.min.x + 0.5f * u, cell.min.y}, {cell.max.x - 0.5f * u, cell.max.y}});
    for (const chart_view::ChordPiece& piece : symbol.pieces) clipped.text(at + piece.offset, piece.layout);
    f.region(RegionKind::Chord, m, i, cell);
    if (!f.pass.zen) {
      const ui::Response r = ui::interact(
          f.ctx, ui::widget_id("score_chord", static_cast<std::int64_t>(m), static_cast<std::int64_t>(i)), cell,
          ui::Sense::click_and_drag());
      click_rules(f.ctx, r, action::EditChord{m, i}, action::SelectChord{m, i}, m, f.pass.actions);
    }
    left = right_edge;
  }
}

void measure_header(Frame& f, std::size_t m, std::size_t j, float top, float B) {
  const float X = f.slot_left(j), R = X + f.pass.layout.measure_width;
  f.region(RegionKind::Bar, m, std::nullopt, {{X, top}, {R, B}});
  const bool ranged = f.pass.zen || in_range(f.pass, m);
  review(f, m, X, R, top, B);
  number_strip(f, m, j, X, R, top);
  section_label(f, m, X, top);
  ending(f, m, j, X, R, top);
  chords(f, m, j, R, top, ranged);
}

// --- 5. One system ----------------------------------------------------------------------------

void paint_system(Frame& f, std::size_t s) {
  SystemsPass& pass = f.pass;
  const ScoreSystem& sys = pass.layout.systems[s];
  const float u = f.u;
  const float top = f.y0 + sys.top, bottom = top + sys.height;
  // The bottom line of the lowest staff. Without staves it falls 4u below the system's top.
  const float B = top + (sys.staff_tops.empty() ? 0 : sys.staff_tops.back()) + 4 * u;
  // This must come before the visibility test below, because a system out of view is the very one
  // that needs the scroll.
  if (pass.playhead_changed && pass.playhead && pass.playhead->bar / f.n == s) {
    // The height asked for is capped at the view's height, so a system taller than the view does
    // not request more than can be shown.
    ui::scroll_to_rect(f.ctx, {{f.L, top}, {f.L + pass.layout.available_width, std::min(bottom, top + f.visible.height())}});
  }
  const Rect area{{f.L, top}, {f.L + pass.layout.available_width, bottom}};
  // Systems out of view stop here, so they add no widgets, regions or actions.
  if (!area.intersects(f.visible) || !area.intersect(f.visible).is_positive()) return;

  // The range band is filled before the staves are painted, so the music stays on top of it.
  if (!pass.zen && pass.range) {
    paint::Painter p = ui::painter(f.ctx);
    const ui::Selection& selection = f.ctx.style().visuals.selection;
    for (std::size_t j = 0; j < sys.measure_count; ++j) {
      if (!in_range(pass, sys.first_measure + j)) continue;
      const Rect r{{f.slot_left(j) + 1, top + 1}, {f.slot_left(j) + pass.layout.measure_width - 1, B - 1}};
      p.rect(r, 3, chart_view::faded(selection.bg_fill.premultiplied(), 0.45f),
             {selection.stroke.width, selection.stroke.color.premultiplied()});
    }
  }
  // The line at the left that joins the staves needs at least two of them.
  if (sys.staff_tops.size() >= 2) {
    paint::Painter p = ui::painter(f.ctx);
    p.line_segment({f.L + 1, top + sys.staff_tops[0]}, {f.L + 1, B}, {1.6f, f.colors.ink});
  }
  for (std::size_t k = 0; k < sys.staff_tops.size(); ++k) paint_staff(f, s, sys, k, top, B);
  // Headers follow all staves, so the section box and chord symbols lie over the staff painting.
  for (std::size_t j = 0; j < sys.measure_count; ++j) measure_header(f, sys.first_measure + j, j, top, B);
}

}  // namespace

void paint_systems(SystemsPass& pass, ui::Context& ctx) {
  // Rounds the inset to a multiple of 1/32: 10.02 becomes 321 / 32 = 10.03125.
  ui::add_space(ctx, std::round(pass.top_inset * 32) / 32);
  child_ui(ctx, pass.chart, pass.actions);
  Frame f{pass, ctx, score_colors(theme::current(ctx)), ui::visible_rect(ctx)};
  // Read only after the inset and child_ui, so the systems start at the cursor those two leave
  // behind.
  const Vec2 origin = ui::cursor(ctx);
  f.x0 = origin.x;
  f.y0 = origin.y;
  f.L = f.x0 + pass.layout.margin;
  f.u = pass.layout.u;
  f.n = std::max<std::size_t>(pass.layout.measures_per_system, 1);
  const Rect content = Rect::from_min_size(origin, {pass.layout.available_width, pass.layout.content_height});
  if (pass.zen) {
    // The full content height is claimed in both branches, even though only visible systems are
    // painted, so the scroll range covers the whole score.
    ui::allocate(ctx, content.size());
    const Rect shown = content.intersect(f.visible);
    if (shown.is_positive()) ctx.add_drag_rect(shown);
  } else {
    if (pass.range) chart_view::drag_autoscroll(pass.range->dragging, ctx, content.min.y, content.max.y);
    ui::allocate(ctx, content.size());
    ui::interact(ctx, ui::widget_id("notation_sheet_area"), content, ui::Sense::hover());
  }
  // The note's reveal is requested after that of the chart selection, and both before any system
  // is painted.
  reveal_selection(f);
  reveal_note(f);
  for (std::size_t s = 0; s < pass.layout.systems.size(); ++s) paint_system(f, s);
}

}  // namespace score_view
