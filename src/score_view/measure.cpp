// The notes and rests of one measure on one staff, and their pointer editing.
//
// Index of this file:
// [SECTION] Frame of one call: colours, geometry, regions
// [SECTION] Incoming ties and slurs
// [SECTION] Rests: implied and stored
// [SECTION] Notes: heads, accidentals, marks, ties
// [SECTION] Stems, flags, beams, triplet brackets
// [SECTION] Pointer editing: notes, rests, the staff area and the draw tool
// [SECTION] paint_measure
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/single_line.h"
#include "chart_view/shift_at_click.h"
#include "notation/spelling.h"
#include "score_view/colors.h"
#include "score_view/measure.h"
#include "score_view/measure_menu.h"
#include "score_view/music_glyph.h"
#include "score_view/rests.h"
#include "score_view/systems.h"
#include "theme/ui_theme.h"
#include "ui/paint.h"
#include "ui/response.h"

namespace score_view {

namespace {

using chart_view::HitRegion;
using chart_view::RegionKind;
using notation::NoteDuration;
using paint::Color;
using paint::Rect;
using paint::Vec2;

//-----------------------------------------------------------------------------
// [SECTION] Frame of one call: colours, geometry, regions
//-----------------------------------------------------------------------------

struct Colors {
  // Muted is for what the notation does not store, the implied rests and the block of an empty
  // voice. Accent replaces ink on the selected note or rest.
  Color ink, accent, muted, paper;
};

// The working state of one paint_measure call, passed to each helper below. It holds references to
// the caller's chart, frame, edit state and output vectors, so it must not outlive that call. The
// aggregate is filled by position, so a new member has to go in the same place in the initialiser.
struct Call {
  ui::Context& ctx;
  const model::Chart& chart;
  std::size_t measure, staff;
  const MeasureFrame& f;
  ScoreEditState& edit;
  bool zen;
  std::vector<HitRegion>& regions;
  std::vector<ScoreAction>& actions;
  paint::Painter p;
  Rect clip;
  Colors colors;
  std::int8_t key = 0;
  const notation::MeasureNotation& notation;
  std::vector<Rect> items;             // clickable notes and rests
  // Filled once the edit voice has been painted. If that voice has no notes here the vector stays
  // empty, and the draw tool has no chord to snap to.
  std::vector<ChordGroup> draw_groups;  // the edit voice's groups

  float u() const { return f.u; }
  // A diatonic step is half a staff space and y grows downwards. With clef_offset 30 and u = 10,
  // step 34 lies 4 * 10 / 2 = 20 above the bottom line, which is the middle line.
  float y(int step) const { return f.bottom - static_cast<float>(step - f.clef_offset) * f.u / 2; }
  // Clips the rectangle to the visible part before recording it, and drops it when nothing
  // remains, so a recorded region never reaches outside the painter's clip.
  void region(RegionKind kind, std::size_t index, const Rect& r) {
    const Rect part = r.intersect(clip);
    if (!part.is_positive()) return;
    regions.push_back({index, kind, measure, part.min.x, part.min.y, part.width(), part.height()});
  }
  // While the Draw tool is active, notes and rests of other voices are painted but take no pointer
  // input, so a click on them can insert into the edit voice.
  bool drawing_other_voice(std::uint8_t v) const { return edit.tool == ScoreTool::Draw && v != edit.voice; }
};

// The value without dot or triplet, as a number that grows as notes get shorter. Class 0 gets no
// stem; classes from 3 up get flags or beams.
int value_class(NoteDuration v) { return v.base().value; }
// This test and the next depend on the declaration order of the NoteDuration values: plain, then
// dotted, then triplet. Reordering them would break both.
bool is_dotted(NoteDuration v) { return v.value >= NoteDuration::DottedWhole && v.value < NoteDuration::TripletWhole; }
bool is_triplet(NoteDuration v) { return v.value >= NoteDuration::TripletWhole; }
// Class 3 gives one beam, class 4 two; class 2 and below give none because of the clamp at zero.
int beam_count(NoteDuration v) { return std::max(value_class(v) - 2, 0); }
// Scales with the staff but never gets thinner than 0.8: u = 10 gives 1.4, while u = 5 would give
// 0.7 and is raised.
float line_width(float u) { return std::max(0.14f * u, 0.8f); }

// The rest position of a value at a tick inside the voice's band.
Vec2 rest_at(const Call& c, std::uint32_t tick, NoteDuration value, float band_shift) {
  Vec2 pos = rest_position(c.f, tick, value);
  pos.y += band_shift;
  return pos;
}

// One cubic with its control points 20% and 80% of the way across. The curve does not reach the
// bend values: with level ends its middle gets three quarters of the way, so a bend 1.9u away
// shows as an arch of about 1.4u.
void curve(Call& c, Vec2 a, Vec2 b, float ya_bend, float yb_bend, Color color) {
  c.p.cubic_bezier({a, Vec2{a.x + 0.2f * (b.x - a.x), ya_bend}, Vec2{b.x - 0.2f * (b.x - a.x), yb_bend}, b}, false,
                   Color::transparent(), {line_width(c.u()), color});
}

//-----------------------------------------------------------------------------
// [SECTION] Incoming ties and slurs
//-----------------------------------------------------------------------------

void incoming_ties(Call& c) {
  // Draws the second half of a tie or slur that crosses the barline, from the left edge of this
  // measure to the target head. The first half is drawn by outgoing_ties in the previous measure,
  // which stops at its right edge. Just the directly preceding bar is searched.
  if (c.measure == 0) return;
  const float u = c.u();
  const std::size_t prev = c.measure - 1;
  for (const auto& n : c.chart.bars[prev].notation.notes) {
    if (n.staff != c.staff) continue;
    for (const bool tie : {true, false}) {
      if (tie ? !n.tie : !n.slur) continue;
      const auto found = c.chart.following_note(prev, n, tie);
      if (!found || found->bar != c.measure) continue;
      // A tie to a head below the middle line (clef_offset + 4) hangs under it and bends down;
      // otherwise it sits above. Slurs go above in either case, further out at 1.65u.
      const int s = note_step(found->note, c.key);
      const bool below = s < c.f.clef_offset + 4;
      const float d = tie && below ? 1.0f : -1.0f;
      const float o = !tie ? -1.65f * u : below ? 0.72f * u : -0.72f * u;
      const float xe = tick_to_x(c.f, found->note.start) - 0.35f * u;
      const float len = xe - c.f.left;
      const float y = c.y(s) + o;
      if (len <= 0) continue;
      // The arch grows with length up to a limit: a curve 3u long bends by 1.08u, one 10u long by
      // 1.9u instead of 3.6u.
      const float bend = y + d * std::min(0.36f * len, 1.9f * u);
      curve(c, {c.f.left, y}, {xe, y}, bend, bend, c.colors.ink);
    }
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Rests: implied and stored
//-----------------------------------------------------------------------------

float band_shift(std::uint8_t v, bool several, float u) {
  // Rests of a lone voice keep their normal place. With several, even voices move up and odd ones
  // down, each pair further out: voices 0 to 3 shift by -1.9u, +1.9u, -4.0u and +4.0u.
  if (!several) return 0;
  const float d = (static_cast<float>(v / 2) * 2.1f + 1.9f) * u;
  return v % 2 == 0 ? -d : d;
}

// A whole-rest block with a short line along its top edge, centred in the measure. It is used when
// a voice has neither notes nor stored rests, in place of splitting the silence into beats.
void empty_voice_placeholder(Call& c) {
  const float u = c.u();
  const Vec2 centre{(c.f.left + c.f.right) / 2, c.f.top + 1.25f * u};
  const Rect block = Rect::from_center_size(centre, {1.2f * u, 0.44f * u});
  c.p.rect_filled(block, 0, c.colors.muted);
  c.p.line_segment({centre.x - 0.9f * u, block.min.y}, {centre.x + 0.9f * u, block.min.y}, {1, c.colors.muted});
}

// Fills the gaps between the voice's chords and stored rests with muted rests that exist on screen
// alone. It walks the items in time order with a cursor at the end of the last one. In a measure
// of 1920 ticks with one quarter (480) at tick 480, the gaps are 0 to 480 and 960 to 1920.
void implied_rests(Call& c, const VoiceModel& vm, std::uint32_t beat, float shift) {
  struct Item {
    std::uint32_t tick;
    std::uint32_t length;
    int order;
  };
  std::vector<Item> items;
  items.reserve(vm.groups.size() + 4);
  for (const auto& g : vm.groups) items.push_back({g.start, g.value.ticks(), 0});
  for (const auto& r : c.notation.rests) {
    if (r.staff == c.staff && r.voice == vm.voice) items.push_back({r.start, r.duration.ticks(), 1});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  // A zero-length item at the measure's end makes the loop fill the last gap too. It is added
  // after the sort so that it stays last whatever the other start ticks are.
  items.push_back({c.f.ticks, 0, 2});
  std::uint32_t cursor = 0;
  const float size = 2.5f * c.u();
  for (const Item& it : items) {
    each_rest(cursor, it.tick, beat, [&](std::uint32_t start, NoteDuration value) {
      draw_rest_symbol(c.p, c.ctx.measurer(), value, c.colors.muted, rest_at(c, start, value, shift), size);
    });
    // Added in 64 bits and capped, since a 32-bit sum could wrap round to a small tick and make
    // occupied time look silent.
    const std::uint64_t next = static_cast<std::uint64_t>(it.tick) + it.length;
    cursor = static_cast<std::uint32_t>(std::min<std::uint64_t>(next, std::numeric_limits<std::uint32_t>::max()));
  }
}

void rest_widget(Call& c, std::size_t index, const Rect& rect, NoteDuration value);

// Paints the voice's own rests in ink, on top of the same band shift as the implied ones, and
// makes them selectable. The index passed on is the position in the measure's rest list, which the
// selection and the actions use as the rest's identity.
void stored_rests(Call& c, std::uint8_t v, float shift) {
  const float u = c.u();
  const auto& rests = c.notation.rests;
  for (std::size_t i = 0; i < rests.size(); ++i) {
    const auto& r = rests[i];
    if (r.staff != c.staff || r.voice != v) continue;
    const Vec2 pos = rest_at(c, r.start, r.duration, shift);
    const bool selected = !c.zen && c.edit.selected_rest == NotationRef{c.measure, i};
    draw_rest_symbol(c.p, c.ctx.measurer(), r.duration, selected ? c.colors.accent : c.colors.ink, pos, 2.5f * u);
    const Rect rect = Rect::from_center_size(pos, {1.8f * u, 3.0f * u});
    c.region(RegionKind::Rest, i, rect);
    if (c.drawing_other_voice(v)) continue;
    // The rectangle is remembered even in Zen Mode, where no widget is made; staff_area and
    // draw_tool test it so that a click on a rest is not also taken as a click on the staff.
    c.items.push_back(rect);
    if (!c.zen) rest_widget(c, i, rect, r.duration);
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Notes: heads, accidentals, marks, ties
//-----------------------------------------------------------------------------

struct AccidentalGlyph {
  // Width, height and dy are in staff spaces and get multiplied by u. dy moves the glyph's centre
  // from the head's y, with negative values upwards, as the flat needs because its bowl sits low
  // in its box.
  std::string_view text;
  float w, h, dy;
};

AccidentalGlyph accidental_glyph(int alteration) {
  switch (alteration) {
    case -2: return {"\uE264", 1.8f, 3.0f, 0};
    case -1: return {"\uE260", 0.84f, 2.72f, -0.528f};
    case 0: return {"\uE261", 0.854f, 3.672f, -0.012f};
    case 1: return {"\uE262", 1.648f, 3.068f, 0.002f};
    // Takes a double sharp and also any alteration outside -2 to 1.
    default: return {"\uE263", 1.8f, 3.0f, 0};
  }
}

// x and ya are the centre of the mark. An empty or unknown kind draws nothing, so callers need not
// test for one.
void articulation(Call& c, std::string_view kind, float x, float ya, Color color) {
  const float u = c.u();
  const paint::Stroke s{line_width(u), color};
  if (kind == "tenuto") {
    c.p.line_segment({x - 0.48f * u, ya}, {x + 0.48f * u, ya}, s);
  } else if (kind == "accent") {
    c.p.line_segment({x - 0.5f * u, ya + 0.33f * u}, {x + 0.5f * u, ya}, s);
    c.p.line_segment({x - 0.5f * u, ya - 0.33f * u}, {x + 0.5f * u, ya}, s);
  } else if (kind == "marcato") {
    c.p.line_segment({x + 0.33f * u, ya + 0.5f * u}, {x, ya - 0.5f * u}, s);
    c.p.line_segment({x - 0.33f * u, ya + 0.5f * u}, {x, ya - 0.5f * u}, s);
  } else if (kind == "staccato") {
    c.p.circle_filled({x, ya}, 0.17f * u, color);
  }
}

std::string_view dynamic_glyph(std::string_view d) {
  if (d == "p") return "\uE520";
  if (d == "f") return "\uE522";
  if (d == "pp") return "\uE52B";
  if (d == "mp") return "\uE52C";
  if (d == "mf") return "\uE52D";
  if (d == "ff") return "\uE52F";
  // A marking not listed above becomes a blank, so it takes no visible space but raises no error.
  return " ";
}

float dynamic_y(const Call& c, std::uint8_t voice) {
  return c.f.bottom + std::max(c.f.below, c.u()) + (static_cast<float>(voice) * 3.1f + 2.1f) * c.u();
}

void lyric(Call& c, const notation::MidiNote& n, float note_x, Color color) {
  const float u = c.u();
  const float xs = tick_to_x(c.f, n.start);
  const float xe = tick_to_x(c.f, n.end());
  // The text may be as wide as the note lasts, but at least 1.3u, so that a very short note still
  // gets some room.
  auto text = app::single_line_job(c.ctx.measurer(), n.lyric.view(), {paint::FontFamily::Proportional, 1.32f * u, color},
                                   std::max(xe - xs, 1.3f * u));
  if (text->rows.empty()) return;
  // Centred under the head, unless that would push a wide syllable more than 1.1u left of the
  // note's start and into its neighbour.
  const float left = std::max(note_x - text->size.x / 2, xs - 1.1f * u);
  c.p.text({left, dynamic_y(c, n.voice) + 0.75f * u}, std::move(text));
}

void outgoing_ties(Call& c, const notation::MidiNote& n, bool stem_up, float note_x, float note_y, Color color) {
  const float u = c.u();
  for (const bool tie : {true, false}) {
    if (tie ? !n.tie : !n.slur) continue;
    const auto found = c.chart.following_note(c.measure, n, tie);
    if (!found) continue;
    const float o = !tie ? -1.65f * u : stem_up ? 0.72f * u : -0.72f * u;
    const float d = tie && stem_up ? 1.0f : -1.0f;
    const Vec2 s{note_x + 0.35f * u, note_y + o};
    // The end defaults to the right edge of the measure, level with the start, which suits a
    // target in a later bar. A target in this bar replaces it with the place of its own head.
    Vec2 e{c.f.right, s.y};
    if (found->bar == c.measure) {
      const std::int8_t key = c.chart.key_at(c.measure, found->note.staff);
      e = {tick_to_x(c.f, found->note.start) - 0.35f * u, c.y(note_step(found->note, key)) + o};
    }
    // A target at or left of the start leaves no room for a curve, so none is drawn.
    const float len = e.x - s.x;
    if (len <= 0) continue;
    const float bend = d * std::min(0.36f * len, 1.9f * u);
    curve(c, s, e, s.y + bend, e.y + bend, color);
  }
}

void note_widget(Call& c, std::size_t index, const Rect& rect);

// Paints the heads of one chord with all that hangs on them. The accidental memory is shared by
// the voice's chords and must see them in time order, because what it has already written decides
// whether a later sign is shown.
void paint_notes(Call& c, const ChordGroup& g, AccidentalMemory& memory) {
  const float u = c.u();
  const float dir = g.stem_up ? 1.0f : -1.0f;
  const auto placed = place_notes(g, u);
  float least_offset = 0;
  // The leftmost head may be displaced to the left of the chord's x; accidentals are placed from
  // it so they clear all heads.
  for (const auto& pn : placed) least_offset = std::min(least_offset, pn.offset);
  int accidentals = 0;
  for (const PlacedNote& pn : placed) {
    const auto& n = c.notation.notes[pn.note];
    const float x = g.x + pn.offset, y = c.y(pn.step);
    const int p = pn.step - c.f.clef_offset;
    const bool selected = !c.zen && c.edit.selected_note == NotationRef{c.measure, pn.note};
    const Color color = selected ? c.colors.accent : c.colors.ink;
    // With the Draw tool the target is 0.45u high, less than the 0.5u between neighbouring steps,
    // so the pointer can still reach the staff just above or below a head. Other tools get an
    // easier 1.25u.
    const float half_h = (c.edit.tool == ScoreTool::Draw ? 0.225f : 0.625f) * u;
    const Rect rect{{x - 0.825f * u, y - half_h}, {x + 0.825f * u, y + half_h}};
    const bool recorded = !c.drawing_other_voice(g.voice);
    if (recorded) c.items.push_back(rect);
    if (selected) c.p.circle_filled({x, y}, 0.96f * u, at_opacity(c.colors.accent, 13));
    ledger_lines(c.p, c.f, pn.step, color, x);
    const auto& drag = c.edit.note_drag;
    const bool moved = drag && drag->bar == c.measure && drag->note == pn.note && drag->step != drag->start_step;
    // While a note is dragged its stored pitch is still the old one, but its step has moved.
    // Comparing the two would show false signs: pitch 60 on a step whose natural pitch is 62 would
    // read as a double flat. The key's alteration for the new step is used, as note_widget does
    // when it checks the pitch.
    const int alteration = moved ? key_alteration(pn.step, c.key) : n.pitch - natural_pitch(pn.step);
    if (const auto shown = memory.write(pn.step, static_cast<std::int8_t>(alteration), c.key)) {
      const AccidentalGlyph a = accidental_glyph(*shown);
      // Each sign shown moves the next one 0.9u further left: 1.25u, then 2.15u, then 3.05u from
      // the leftmost head. Hidden signs use up no column.
      const float ax = g.x + least_offset - (1.25f + 0.9f * static_cast<float>(accidentals)) * u;
      paint_music_glyph(c.p, c.ctx.measurer(), a.text, Rect::from_center_size({ax, y + a.dy * u}, {a.w * u, a.h * u}),
                        color);
      ++accidentals;
    }
    paint_notehead(c.p, g.value, color, {x, y}, u, c.colors.paper);
    if (is_dotted(g.value)) {
      // An even p is a staff line, where the dot would be lost, so it is raised by half a space.
      // In a space it stays level with the head.
      c.p.circle_filled({x + 1.1f * u, p % 2 != 0 ? y : y - 0.5f * u}, 0.14f * u, color);
    }
    // The mark goes on the side away from the stem: below the head when the stem is up, above when
    // it is down.
    articulation(c, n.articulation.view(), x, y + dir * 1.15f * u, color);
    if (!n.dynamic.empty()) {
      paint_music_glyph(c.p, c.ctx.measurer(), dynamic_glyph(n.dynamic.view()),
                        Rect::from_center_size({x, dynamic_y(c, n.voice)}, {2.7f * u, 1.35f * u}), color);
    }
    if (!n.lyric.empty()) lyric(c, n, x, color);
    outgoing_ties(c, n, g.stem_up, x, y, color);
    c.region(RegionKind::Note, pn.note, rect);
    if (!c.zen && recorded) note_widget(c, pn.note, rect);
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Stems, flags, beams, triplet brackets
//-----------------------------------------------------------------------------

float stem_end(const Call& c, const ChordGroup& g, const std::vector<Beam>& beams) {
  const float u = c.u();
  const float dir = g.stem_up ? 1.0f : -1.0f;
  const float sx = g.x + dir * 0.53f * u;
  if (g.beam) return beams[*g.beam].y_at(sx);
  const int lo = *std::min_element(g.steps.begin(), g.steps.end());
  const int hi = *std::max_element(g.steps.begin(), g.steps.end());
  return g.stem_up ? c.y(hi) - 3.3f * u : c.y(lo) + 3.3f * u;
}

void stem_and_flags(Call& c, const ChordGroup& g, const std::vector<Beam>& beams) {
  if (value_class(g.value) == 0) return;
  const float u = c.u();
  const float dir = g.stem_up ? 1.0f : -1.0f;
  const float sx = g.x + dir * 0.53f * u;
  const int lo = *std::min_element(g.steps.begin(), g.steps.end());
  const int hi = *std::max_element(g.steps.begin(), g.steps.end());
  // The stem belongs to the whole chord, so it takes the accent colour when any of its notes is
  // selected, while the heads are coloured one by one.
  const bool selected = !c.zen && c.edit.selected_note && c.edit.selected_note->bar == c.measure &&
                        std::find(g.notes.begin(), g.notes.end(), c.edit.selected_note->index) != g.notes.end();
  const Color color = selected ? c.colors.accent : c.colors.ink;
  const float end = stem_end(c, g, beams);
  // Starts at the head furthest from the free end, so that the stem runs through the whole chord.
  c.p.line_segment({sx, c.y(g.stem_up ? lo : hi)}, {sx, end}, {std::max(0.12f * u, 1.0f), color});
  if (g.beam) return;
  const float d = dir * u;
  for (int k = 0; k < beam_count(g.value); ++k) {
    // Extra flags are stacked from the stem's end back towards the heads, 0.6u apart; d carries
    // the sign for the stem's direction.
    const float yk = end + static_cast<float>(k) * 0.6f * d;
    c.p.cubic_bezier({Vec2{sx, yk}, Vec2{sx + 1.7f * u, yk + 1.1f * d}, Vec2{sx + 0.6f * u, yk + 2.3f * d},
                      Vec2{sx + 0.6f * u, yk + 2.5f * d}},
                     false, Color::transparent(), {0.28f * u, color});
  }
}

// One bar between two x positions, following the beam's slope. Levels are 0.66u apart and a bar is
// 0.43u thick, both measured towards the heads, which leaves a gap of 0.23u.
void beam_bar(Call& c, const Beam& b, float x0, float x1, int level) {
  const float u = c.u();
  const float dir = b.stem_up ? 1.0f : -1.0f;
  const float off = static_cast<float>(level) * 0.66f * u * dir;
  const float t = 0.43f * u * dir;
  const float y0 = b.y_at(x0) + off, y1 = b.y_at(x1) + off;
  c.p.convex_polygon({{x0, y0}, {x1, y1}, {x1, y1 + t}, {x0, y0 + t}}, c.colors.ink, {});
}

void paint_beams(Call& c, const VoiceModel& vm) {
  const float u = c.u();
  for (const Beam& b : vm.beams) {
    const float dir = b.stem_up ? 1.0f : -1.0f;
    auto sx = [&](std::size_t k) { return vm.groups[b.groups[k]].x + dir * 0.53f * u; };
    int levels = 0;
    for (std::size_t gi : b.groups) levels = std::max(levels, beam_count(vm.groups[gi].value));
    // Each level is drawn as runs of neighbouring chords that have more beams than the level
    // number. For an eighth and two sixteenths (1, 2, 2 beams), level 0 spans all three and level
    // 1 joins just the last two.
    for (int level = 0; level < levels; ++level) {
      std::size_t k = 0;
      while (k < b.groups.size()) {
        if (beam_count(vm.groups[b.groups[k]].value) <= level) {
          ++k;
          continue;
        }
        std::size_t e = k;
        while (e + 1 < b.groups.size() && beam_count(vm.groups[b.groups[e + 1]].value) > level) ++e;
        if (e > k) {
          beam_bar(c, b, sx(k), sx(e), level);
        } else {
          // A chord alone at its level gets a stub 0.95u long. It points right, except on the last
          // chord, where it points left to stay inside the group: a dotted eighth and a sixteenth
          // give a left stub on the sixteenth.
          const bool last = k + 1 == b.groups.size();
          const float x = sx(k);
          beam_bar(c, b, last ? x - 0.95f * u : x, last ? x : x + 0.95f * u, level);
        }
        k = e + 1;
      }
    }
  }
}

void triplet_brackets(Call& c, const VoiceModel& vm) {
  const float u = c.u();
  const auto& gs = vm.groups;
  std::size_t i = 0;
  // The highest point a bracket has to clear for one chord: the top head if the stem points down
  // or is absent, else the beam or the stem's end.
  auto top_point = [&](const ChordGroup& g) {
    const int hi = *std::max_element(g.steps.begin(), g.steps.end());
    if (!g.stem_up || value_class(g.value) == 0) return c.y(hi);
    return g.beam ? vm.beams[*g.beam].y_at(g.x) : c.y(hi) - 3.3f * u;
  };
  while (i < gs.size()) {
    if (!is_triplet(gs[i].value)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // A bracket covers up to three chords of the same value that follow each other without a gap.
    // Six in a row make two brackets; a rest or another value ends one early, and a single chord
    // gets its own.
    while (j < gs.size() && j - i < 3 && gs[j].value == gs[i].value &&
           gs[j].start == gs[j - 1].start + gs[j - 1].value.ticks()) {
      ++j;
    }
    const float x0 = gs[i].x - 0.8f * u, x1 = gs[j - 1].x + 0.8f * u, mid = (x0 + x1) / 2;
    float top = std::numeric_limits<float>::max();
    // y grows downwards, so the smallest value is the highest point.
    for (std::size_t k = i; k < j; ++k) top = std::min(top, top_point(gs[k]));
    top -= 1.2f * u;
    const paint::Stroke s{1, c.colors.ink};
    c.p.line_segment({x0, top + 0.45f * u}, {x0, top}, s);
    c.p.line_segment({x0, top}, {mid - 0.5f * u, top}, s);
    c.p.line_segment({x1, top + 0.45f * u}, {x1, top}, s);
    c.p.line_segment({x1, top}, {mid + 0.5f * u, top}, s);
    auto three = paint::layout_shared(c.ctx.measurer(), "3", {paint::FontFamily::Proportional, 1.25f * u, c.colors.ink});
    // Worked out in its own statement because the next line moves the text away, and the order in
    // which arguments are evaluated is not fixed.
    const Vec2 at = Vec2{mid, top} - three->size * 0.5f;
    c.p.text(at, std::move(three));
    i = j;
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Pointer editing: notes, rests, the staff area and the draw tool
//-----------------------------------------------------------------------------

std::string shown_text(std::string text) {
  // The double sharp lies beyond the 16-bit characters the toolkit bakes;
  // the music font's own glyph stands in for it on screen.
  static constexpr std::string_view kDoubleSharp = "\U0001D12A";
  // The replacement never contains the searched character, so going on from the same position
  // cannot loop forever.
  for (std::size_t at = text.find(kDoubleSharp); at != std::string::npos; at = text.find(kDoubleSharp, at)) {
    text.replace(at, kDoubleSharp.size(), "\uE263");
  }
  return text;
}

// Handles click, erase and vertical drag for one head. The chart is not changed here: a drag lives
// in edit.note_drag, which voice_model reads to show the note moving, and a MoveNoteToStep action
// is queued on release.
void note_widget(Call& c, std::size_t index, const Rect& rect) {
  const auto& n = c.notation.notes[index];
  // Taken from the stored note, so it stays the start step during a drag.
  const std::int16_t step = note_step(n, c.key);
  const std::string name = pitch_name(step, n.pitch - natural_pitch(step));
  const ui::Response r = ui::interact(c.ctx, ui::widget_id("note", static_cast<std::int64_t>(c.measure),
                                                           static_cast<std::int64_t>(index)),
                                      rect, ui::Sense::click_and_drag());
  ui::hover_text(c.ctx, r, shown_text(name + " \u00B7 " + std::string(value_name(n.duration)) + " \u00B7 Drag to move"));
  c.ctx.describe({r.id, ui::Role::Button,
                  "Note " + name + ", measure " + std::to_string(c.measure + 1) + ", staff " + std::to_string(c.staff + 1),
                  std::nullopt, true, rect, {}});
  if (r.clicked) {
    if (c.edit.tool == ScoreTool::Erase) {
      c.actions.push_back(action::RemoveNote{c.measure, index});
    } else {
      // Set at once, besides queuing the action, so that what is painted later in this frame, such
      // as the chord's stem, already shows the selection.
      c.edit.selected_note = NotationRef{c.measure, index};
      c.actions.push_back(action::SelectNote{c.measure, index});
    }
  }
  if (c.edit.tool == ScoreTool::Erase) return;
  if (r.drag_started) {
    c.edit.selected_note = NotationRef{c.measure, index};
    c.edit.note_drag = NoteDrag{c.measure, index, step, step};
    c.actions.push_back(action::SelectNote{c.measure, index});
  }
  const bool ours = c.edit.note_drag && c.edit.note_drag->bar == c.measure && c.edit.note_drag->note == index;
  if (r.dragged && ours) {
    const auto& b = c.ctx.input().button(ui::PointerButton::Primary);
    const float py = c.ctx.input().pointer_pos().value_or(b.press_pos).y;
    // Measured from where the button went down, not from the last frame, so rounding does not add
    // up. With u = 10, moving 15 down gives 3 steps and lowers the note by 3.
    const double n_steps = std::round(static_cast<double>(py - b.press_pos.y) / (0.5 * c.u()));
    // Clamped before the cast, because converting a double beyond the range of int is undefined.
    const int moved = static_cast<int>(std::clamp(n_steps, -32768.0, 32767.0));
    const int candidate = c.edit.note_drag->start_step - moved;
    const int pitch = natural_pitch(candidate) + key_alteration(candidate, c.key);
    // A step whose pitch falls outside 0 to 127 is ignored, so the note stays at the last step
    // that was valid.
    if (pitch >= 0 && pitch <= 127 && candidate >= -32768 && candidate <= 32767) {
      c.edit.note_drag->step = static_cast<std::int16_t>(candidate);
    }
    c.ctx.request_repaint("note drag");
  }
  if (r.drag_stopped) {
    // Copied and cleared first, so the drag ends even if nothing is queued, as when the note is
    // dropped on the step it started from.
    const auto drag = c.edit.note_drag;
    c.edit.note_drag.reset();
    if (drag && drag->bar == c.measure && drag->note == index && drag->step != drag->start_step) {
      c.actions.push_back(action::MoveNoteToStep{c.measure, index, drag->step});
    }
  }
}

void rest_widget(Call& c, std::size_t index, const Rect& rect, NoteDuration value) {
  const ui::Response r = ui::interact(c.ctx, ui::widget_id("rest", static_cast<std::int64_t>(c.measure),
                                                           static_cast<std::int64_t>(index)),
                                      rect, ui::Sense::click_only());
  std::string text(value_name(value));
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  ui::hover_text(c.ctx, r, text + " rest");
  if (!r.clicked) return;
  if (c.edit.tool == ScoreTool::Erase) {
    c.actions.push_back(action::RemoveRest{c.measure, index});
  } else {
    c.actions.push_back(action::SelectRest{c.measure, index});
  }
}

Color preview_color(const Call& c, bool ok) {
  const ui::Color32 design = ok ? ui::Color32::rgb(185, 164, 236) : ui::Color32::rgb(210, 119, 109);
  const ui::Color32 shown = theme::color(c.ctx, design);
  return at_opacity(Color::rgb(shown.r, shown.g, shown.b), 65);
}

// Steps 5 to 10 of the staff area: the Draw tool's preview and insertion.
void draw_tool(Call& c, const ui::Response& r) {
  const auto pointer = c.ctx.input().pointer_pos();
  // Nothing is previewed over an existing note or rest, or during a drag, so those keep the
  // pointer to themselves.
  if (!r.hovered || !pointer || item_hit(c.items, *pointer) || c.edit.note_drag || c.edit.tool != ScoreTool::Draw) return;
  const float u = c.u();
  const NoteDuration value = c.edit.duration;
  // The tick is chosen in three steps, and later ones win: the slot under the pointer, then the
  // tick from end_tick_near_x, then the start of an edit-voice chord within 1.05u. The last lets a
  // new note join a chord without exact aim.
  std::uint32_t t = x_to_tick(c.f, value, pointer->x);
  if (const auto end = end_tick_near_x(c.f, *pointer, c.notation.notes, c.notation.rests, c.staff, c.edit.voice)) t = *end;
  if (const ChordGroup* g = nearest_chord(c.draw_groups, pointer->x); g && std::abs(g->x - pointer->x) <= 1.05f * u) {
    t = g->start;
  }
  const std::uint32_t ticks = c.chart.measure_ticks_at(c.measure);
  const std::size_t staves = c.chart.notation.staves.size();
  // Steers the preview's colour and the cursor; a click queues the insertion whatever its value.
  bool ok = false;
  if (c.edit.rest_mode) {
    const notation::Rest rest{c.edit.voice, c.staff, t, value};
    ok = c.notation.can_insert_rest(rest, ticks, staves).has_value();
    draw_rest_symbol(c.p, c.ctx.measurer(), value, preview_color(c, ok), rest_position(c.f, t, value), 2.5f * u);
    if (r.clicked) c.actions.push_back(action::InsertRest{c.measure, rest});
  } else {
    // Rounds to the nearest half space above the bottom line: with u = 10, a pointer 12 above it
    // gives 2.4, so step 2, the second line.
    const double n = std::round(static_cast<double>(c.f.bottom - pointer->y) / (0.5 * u));
    const int steps = static_cast<int>(std::clamp(n, -32768.0, 32767.0));
    const int step = std::clamp(c.f.clef_offset + steps, -32768, 32767);
    const auto pitch = notation::pitch_at_step(static_cast<std::int16_t>(step), c.chart.key_at(c.measure, c.staff));
    // A step without a pitch gets no preview, no insertion and no change of cursor.
    if (!pitch) return;
    notation::MidiNote note;
    note.voice = c.edit.voice;
    note.staff = c.staff;
    note.pitch = *pitch;
    note.start = t;
    note.duration = value;
    // Keeps the step that was pointed at, since one pitch can be written on more than one step.
    note.spelling = static_cast<std::int16_t>(step);
    note.velocity = 96;
    ok = c.notation.can_insert(note, ticks, staves).has_value();
    const Color color = preview_color(c, ok);
    const float x = tick_to_x(c.f, t);
    ledger_lines(c.p, c.f, step, color, x);
    paint_notehead(c.p, value, color, {x, c.f.bottom - static_cast<float>(steps) * u / 2}, u, c.colors.paper);
    if (r.clicked) c.actions.push_back(action::InsertNote{note, c.measure});
  }
  c.ctx.set_cursor(ok ? ui::Cursor::Crosshair : ui::Cursor::NotAllowed);
}

// Runs after all voices are painted, because it needs the finished list of item rectangles and the
// edit voice's chords.
void staff_area(Call& c, const ui::Response& r) {
  if (r.drag_started && primary_down(c.ctx)) {
    c.actions.push_back(action::SelectMeasure{c.measure});
  } else if (r.clicked) {
    // A plain click selects with the Select tool; other tools need Shift, so that their clicks
    // keep their own meaning. The return then keeps the same click from also reaching the menu or
    // the draw tool.
    const bool counts = c.edit.tool == ScoreTool::Select || chart_view::shift_at_click(c.ctx);
    const auto at = c.ctx.input().pointer_pos();
    if (counts && at && !item_hit(c.items, *at)) {
      c.actions.push_back(action::SelectChord{c.measure, 0});
      return;
    }
  }
  context_menu(c.ctx, r, c.chart, c.measure, c.staff, c.edit, c.actions);
  draw_tool(c, r);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] paint_measure
//-----------------------------------------------------------------------------

void paint_measure(ui::Context& ctx, const model::Chart& chart, std::size_t measure, std::size_t staff,
                   const MeasureFrame& f, ScoreEditState& edit, bool zen, std::vector<HitRegion>& regions,
                   std::vector<ScoreAction>& actions) {
  paint::Painter painter = ui::painter(ctx);
  const float u = f.u;
  const Rect reach{{f.left - 3 * u, f.top - std::max(5 * u, u + f.above)},
                   {f.right + 3 * u, f.bottom + std::max(5 * u, u + f.below)}};
  // A measure out of view ends here, before any region or widget is made. The margins around the
  // staff let signs that stick out still be painted when the staff itself is just outside the
  // clip.
  if (!painter.is_visible() || !reach.intersects(painter.clip_rect())) return;

  const ScoreColors sc = score_colors(theme::current(ctx));
  Call c{ctx,     chart,   measure, staff,   f,
         edit,    zen,     regions, actions, painter,
         painter.clip_rect(), {sc.ink, sc.accent, sc.muted, sc.paper},
         chart.key_at(measure, staff), chart.bars[measure].notation, {}, {}};

  const std::uint32_t beat = measure_beat(chart, measure);
  const auto voices = measure_voices(c.notation, staff);
  const bool several = voices.size() > 1;

  const Rect area{{f.left, f.top - std::max(2.4f * u, u + f.above)}, {f.right, f.bottom + std::max(2.4f * u, u + f.below)}};
  c.region(RegionKind::Staff, staff, area);
  ui::Response staff_response;
  if (!zen) {
    // The staff asks for its input before the notes and rests do, but the answer is kept and used
    // at the end, once they are known.
    staff_response = ui::interact(ctx, ui::widget_id("staff", static_cast<std::int64_t>(measure),
                                                     static_cast<std::int64_t>(staff)),
                                  area, ui::Sense::click_and_drag());
  }

  incoming_ties(c);

  for (const std::uint8_t v : voices) {
    VoiceModel vm = voice_model(chart, measure, staff, v, f, edit.note_drag, several);
    const float shift = band_shift(v, several, u);
    const bool has_rests = std::any_of(c.notation.rests.begin(), c.notation.rests.end(),
                                       [&](const notation::Rest& r) { return r.staff == staff && r.voice == v; });
    if (vm.groups.empty() && !has_rests) {
      empty_voice_placeholder(c);
    } else {
      implied_rests(c, vm, beat, shift);
      // Starts afresh for each voice and measure, so an accidental written in one voice does not
      // hide the same sign in another.
      AccidentalMemory memory;
      for (const ChordGroup& g : vm.groups) {
        paint_notes(c, g, memory);
        stem_and_flags(c, g, vm.beams);
      }
      paint_beams(c, vm);
      triplet_brackets(c, vm);
      stored_rests(c, v, shift);
    }
    // Moved out last, since the beams and brackets above still index into these groups.
    if (v == edit.voice) c.draw_groups = std::move(vm.groups);
  }

  if (!zen) staff_area(c, staff_response);
}

}  // namespace score_view
