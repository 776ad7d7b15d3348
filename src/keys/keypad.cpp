// The on-screen keypad.
//
//   1. Colours and layouts
//   2. Geometry and the piano keyboard
//   3. Note values
//   4. One key
//   5. The keypad's pass
//   6. Carrying out a key
#include "keys/keypad.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "app/varovi_app.h"
#include "keys/entry.h"
#include "score_controls/note_glyph.h"
#include "ui/flow.h"
#include "ui/paint.h"
#include "ui/response.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

namespace keys {

// --- 1. Colours and layouts ------------------------------------------------------------------

ui::Color32 key_colour(KeyColour colour) {
  // Accent has no return of its own in the switch: it breaks out to the final return, which also
  // gives a value outside the enumeration the accent colour, so the function has a result on each
  // path.
  switch (colour) {
    case KeyColour::Letter: return ui::Color32::rgb(41, 73, 71);
    case KeyColour::Accidental: return ui::Color32::rgb(84, 62, 39);
    case KeyColour::Violet: return ui::Color32::rgb(60, 51, 86);
    case KeyColour::Blue: return ui::Color32::rgb(44, 59, 86);
    case KeyColour::Grey: return ui::Color32::rgb(46, 46, 46);
    case KeyColour::Accent: break;
  }
  return ui::Color32::rgb(147, 215, 201);
}

// Brightens each channel by 35 per cent, rounding and stopping at 255 so that the cast back to a
// byte cannot wrap. The Letter colour (41, 73, 71) becomes (55, 99, 96); a channel of 215 would
// reach 290 and stays at 255.
ui::Color32 hover_colour(ui::Color32 c) {
  const auto up = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255.0, std::round(static_cast<double>(v) * 1.35)));
  };
  return ui::Color32::rgb(up(c.r), up(c.g), up(c.b));
}

namespace {

using notation::NoteDuration;
using Cell = std::pair<std::size_t, std::size_t>;

// Parallel to kSteps: the same index gives a letter and its semitones above C, so both keep the
// same order. G is index 4 and 7 semitones up.
constexpr std::array<std::string_view, 7> kLetters = {"C", "D", "E", "F", "G", "A", "B"};
constexpr std::array<int, 7> kSteps = {0, 2, 4, 5, 7, 9, 11};

// These strings are more than captions: the painting code picks a drawn face by comparing labels
// with them, and apply_key picks the action the same way. A key's label is its identity, so two
// keys with different actions cannot share one.
constexpr std::string_view kFlat = "\u266d", kNatural = "\u266e", kSharp = "\u266f";
constexpr std::string_view kBack = "\u2190", kForward = "\u2192", kDelete = "\u232b";
constexpr std::string_view kUndo = "\u21b6", kRedo = "\u21b7";
constexpr std::string_view kDot = "\u00b7", kTriplet = "3:2";
constexpr std::string_view kOctaveDown = "\u22128", kOctaveUp = "+8";

// Both quality pages hold nine labels. chart_rows chooses between them with one conditional
// expression bound to a reference, which needs the two arrays to have the same type and therefore
// the same length.
constexpr std::array<std::string_view, 9> kQualities = {"M",  "m",       "7",       "\u03947", "m7",
                                                        "\u00f87", "\u00b07", "+", "sus"};
constexpr std::array<std::string_view, 9> kMoreQualities = {"6",    "m6",   "m\u0394", "\u00b0", "sus2",
                                                            "7sus", "add2", "add4",    "N.C."};
constexpr std::array<std::string_view, 7> kTensions = {"9", "\u266d9", "\u266f9", "11", "\u266f11", "13", "\u266d13"};

struct ValueKey {
  std::string_view label, description;
};
// The order matters: the index of an entry is cast to NoteDuration::Value and compared with code %
// 6, so an entry moved here would select and light the wrong value.
constexpr std::array<ValueKey, 6> kValueKeys = {{
    {"1", "Redonda"}, {"2", "Blanca"}, {"4", "Negra"}, {"8", "Corchea"}, {"16", "Semicorchea"}, {"32", "Fusa"},
}};
constexpr std::array<std::string_view, 4> kVoices = {"V1", "V2", "V3", "V4"};

// An empty description falls back to the label, so keys such as "C" or "m7" still have a tooltip
// and an accessible name.
void add(std::vector<KeyDef>& out, std::string_view label, std::string_view description, std::uint8_t row,
         float column, float width, KeyColour colour, bool selected = false) {
  out.push_back({label, description.empty() ? label : description, row, column, width, colour, selected});
}

// Row 0 of the chart view and of the staff view's letter layout.
void letter_row(const KeypadState& s, std::vector<KeyDef>& out) {
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    add(out, kLetters[i], {}, 0, static_cast<float>(i), 1, KeyColour::Letter);
  }
  const std::array<std::pair<std::string_view, std::string_view>, 3> accidentals = {
      {{kFlat, "Bemol"}, {kNatural, "Natural"}, {kSharp, "Sostenido"}}};
  for (std::size_t i = 0; i < accidentals.size(); ++i) {
    // Index 0, 1, 2 stands for an entry accidental of -1, 0, 1, hence the minus one. In the chart
    // view none is lit, because there an accidental key acts on the chord at once and is not a
    // setting.
    const bool selected = s.staff_view && s.entry_accidental == static_cast<int>(i) - 1;
    add(out, accidentals[i].first, accidentals[i].second, 0, 7.0f + static_cast<float>(i), 1, KeyColour::Accidental,
        selected);
  }
}

void chart_rows(const KeypadState& s, std::vector<KeyDef>& out) {
  // Nine keys of one unit start at column 0.5, which centres them in the ten units of a row. The
  // other rows of this view fill all ten: 1.5 + 7 + 1.5 in row 2, and 1.25 + 1.25 + 4.5 + 1.25 +
  // 1.75 in row 3.
  const auto& qualities = s.more_qualities ? kMoreQualities : kQualities;
  for (std::size_t i = 0; i < qualities.size(); ++i) {
    add(out, qualities[i], {}, 1, 0.5f + static_cast<float>(i), 1, KeyColour::Violet);
  }
  // The label names the page the key leads to and changes with the state, so apply_key accepts
  // both labels for the same toggle.
  add(out, s.more_qualities ? "ABC" : "M\u00e1s", "Otras calidades", 2, 0, 1.5f, KeyColour::Grey, s.more_qualities);
  for (std::size_t i = 0; i < kTensions.size(); ++i) {
    add(out, kTensions[i], {}, 2, 1.5f + static_cast<float>(i), 1, KeyColour::Blue);
  }
  add(out, kDelete, "Borrar acorde", 2, 8.5f, 1.5f, KeyColour::Grey);
  add(out, kBack, "Comp\u00e1s anterior", 3, 0, 1.25f, KeyColour::Grey);
  add(out, "/", "Elegir bajo", 3, 1.25f, 1.25f, KeyColour::Grey, s.bass_entry);
  add(out, "Siguiente", "Avanzar y crear comp\u00e1s al final", 3, 2.5f, 4.5f, KeyColour::Grey);
  add(out, kUndo, "Deshacer", 3, 7, 1.25f, KeyColour::Grey);
  add(out, "+ acorde", "A\u00f1adir acorde", 3, 8.25f, 1.75f, KeyColour::Accent);
}

// The note value keys, the dot, the triplet and the rest, in `row`.
void value_row(const KeypadState& s, std::uint8_t row, std::vector<KeyDef>& out) {
  // Codes 0 to 5 are the plain values, 6 to 11 the same six dotted, and from 12 on the triplets.
  // The remainder by 6 is thus the base value: code 8 lights "4" (8 % 6 = 2) together with the
  // dot.
  const std::uint8_t code = s.duration.code();
  for (std::size_t k = 0; k < kValueKeys.size(); ++k) {
    add(out, kValueKeys[k].label, kValueKeys[k].description, row, 0.5f + static_cast<float>(k), 1,
        KeyColour::Violet, code % 6 == k);
  }
  add(out, kDot, "Puntillo", row, 6.5f, 1, KeyColour::Blue, code >= 6 && code < 12);
  add(out, kTriplet, "Tresillo", row, 7.5f, 1, KeyColour::Blue, code >= 12);
  add(out, "Sil.", "Insertar silencio", row, 8.5f, 1, KeyColour::Blue);
}

// The octaves, stacking, the keyboard switch, undo and deletion, in `row`.
void tools_row(const KeypadState& s, std::uint8_t row, std::vector<KeyDef>& out) {
  add(out, kOctaveDown, "Octava inferior", row, 0, 1.35f, KeyColour::Grey);
  add(out, kOctaveUp, "Octava superior", row, 1.35f, 1.35f, KeyColour::Grey);
  add(out, "Apilar", "A\u00f1adir altura a la nota seleccionada", row, 2.7f, 1.8f, KeyColour::Violet, s.stack_notes);
  // Shows the keyboard that a press switches to, not the one in use: "Notas" while the piano is
  // up.
  add(out, s.piano_keyboard ? "Notas" : "Piano", "Cambiar teclado", row, 4.5f, 2, KeyColour::Letter);
  add(out, kUndo, "Deshacer", row, 6.5f, 1.5f, KeyColour::Grey);
  add(out, kDelete, "Borrar selecci\u00f3n", row, 8, 2, KeyColour::Grey);
}

// Uses the column widths of the chart view's last row, so the bar keys keep their places when the
// view changes.
void walking_row(const KeypadState& s, std::vector<KeyDef>& out) {
  add(out, kBack, "Comp\u00e1s anterior", 3, 0, 1.25f, KeyColour::Grey);
  // The label is the current voice, and a press moves on to the next. The remainder keeps the
  // index inside the array whatever the state holds.
  add(out, kVoices[s.voice % kVoices.size()], "Cambiar de voz", 3, 1.25f, 1.25f, KeyColour::Grey);
  add(out, "Comp\u00e1s", "Avanzar y crear comp\u00e1s al final", 3, 2.5f, 4.5f, KeyColour::Grey);
  add(out, kRedo, "Rehacer", 3, 7, 1.25f, KeyColour::Grey);
  add(out, kForward, "Avanzar", 3, 8.25f, 1.75f, KeyColour::Accent);
}

}  // namespace

// A snapshot of what the layout depends on, so layout_keys needs no editor. keypad takes it before
// carrying out a click, so a change shows from the next pass on.
KeypadState keypad_state(const app::VaroviApp& editor) {
  return KeypadState{
      .staff_view = editor.session.chart.notation.visible,
      .piano_keyboard = editor.piano_keyboard,
      .more_qualities = editor.more_qualities,
      .bass_entry = editor.bass_entry,
      .stack_notes = editor.stack_notes,
      .entry_accidental = editor.entry_accidental,
      .duration = editor.score.duration,
      .voice = editor.score.voice,
  };
}

// Replaces the contents of `out` but keeps its storage, which lets the keypad refill one list
// frame after frame. The piano layout fills only rows 0 and 1, because the piano itself takes the
// lower half, where rows 2 and 3 would be.
void layout_keys(const KeypadState& s, std::vector<KeyDef>& out) {
  out.clear();
  if (!s.staff_view) {
    letter_row(s, out);
    chart_rows(s, out);
  } else if (!s.piano_keyboard) {
    letter_row(s, out);
    value_row(s, 1, out);
    tools_row(s, 2, out);
    walking_row(s, out);
  } else {
    value_row(s, 0, out);
    tools_row(s, 1, out);
  }
}

std::vector<KeyDef> layout_keys(const KeypadState& state) {
  std::vector<KeyDef> out;
  layout_keys(state, out);
  return out;
}

// --- 2. Geometry and the piano keyboard ----------------------------------------------------

ui::Rect keypad_rect(ui::Rect content) {
  ui::Rect r{{content.min.x + 3, content.min.y + 1}, {content.max.x - 3, content.max.y - 1}};
  const float width = r.width();
  // A wide panel does not stretch the keys: the keypad stops at the maximum width and is centred
  // in what is left.
  if (width > kMaxKeypadWidth) {
    const float left = r.min.x + (width - kMaxKeypadWidth) / 2;
    r.min.x = left;
    r.max.x = left + kMaxKeypadWidth;
  }
  return r;
}

// The grid is ten units wide and four rows high, whatever the layout. In a keypad of 400 by 200 a
// unit is 40 and a row 50, so row 3, column 2.5, width 4.5 spans x 100 to 280 and y 150 to 200
// from the corner.
ui::Rect key_cell(ui::Rect keypad, std::uint8_t row, float column, float width) {
  const float unit = keypad.width() / 10, row_height = keypad.height() / 4;
  const ui::Vec2 min{keypad.min.x + column * unit, keypad.min.y + static_cast<float>(row) * row_height};
  return ui::Rect::from_min_size(min, {width * unit, row_height});
}

PianoKeys piano_keys(ui::Rect keypad, std::int8_t octave) {
  PianoKeys keys;
  piano_keys(keypad, octave, keys);
  return keys;
}

void piano_keys(ui::Rect keypad, std::int8_t octave, PianoKeys& keys) {
  keys.white.clear();
  keys.black.clear();
  const float width = keypad.width();
  // As many white keys as fit at 29 or more each, but from 7 to 15, so at least one octave shows
  // even if its keys get narrower. A width of 400 gives 13 keys of about 30.8.
  const int n = std::clamp(static_cast<int>(std::floor(width / 29)), 7, 15);
  const float u = width / static_cast<float>(n);
  const float middle = keypad.min.y + keypad.height() / 2;
  const float black_bottom = middle + 0.3f * keypad.height();
  for (int i = 0; i < n; ++i) {
    const int step = i % 7;
    // The white keys count up from the C of the chosen octave, 60 being middle C. With octave 0,
    // key 9 has step 2 and lies one octave up: 60 + 12 + 4 = 76, an E.
    const int pitch = 60 + 12 * (octave + i / 7) + kSteps[static_cast<std::size_t>(step)];
    // Tested on the int, before the cast to a byte. At octave 4 the last key within range is
    // number 11, a G at 108 + 12 + 7 = 127; the places after it stay empty.
    if (pitch > 127 || pitch < 0) continue;
    const float left = keypad.min.x + static_cast<float>(i) * u;
    keys.white.push_back({left, middle, left + u - 1, keypad.max.y - 3, static_cast<std::uint8_t>(pitch)});
    // No black key after E and B, after the last white key, or past 127.
    if (i + 1 < n && step != 2 && step != 6 && pitch != 127) {
      // A black key runs from 0.68 to 1.29 of a white key's width, so it lies over the edge
      // between two white keys and overlaps both.
      const float x0 = left + 0.68f * u;
      keys.black.push_back({x0, middle, x0 + 0.61f * u, black_bottom, static_cast<std::uint8_t>(pitch + 1)});
    }
  }
}

// Black keys are tried first because they overlap the white ones: in the shared area the key
// painted on top must win. A point inside no key gives no pitch.
std::optional<std::uint8_t> piano_pitch_at(const PianoKeys& keys, ui::Vec2 p) {
  for (const PianoKey& k : keys.black) {
    if (k.contains(p)) return k.pitch;
  }
  for (const PianoKey& k : keys.white) {
    if (k.contains(p)) return k.pitch;
  }
  return std::nullopt;
}

// Only the Cs carry an octave number, with 60 as "C4" and 0 as "C-1". Their name lives in the
// caller's buffer, so it holds only until that buffer is used again; the other names are literals.
// A black key's pitch gives an empty name.
std::string_view white_key_name(std::uint8_t pitch, char buffer[8]) {
  switch (pitch % 12) {
    case 0: {
      const int octave = pitch / 12 - 1;
      const int written = std::snprintf(buffer, 8, "C%d", octave);
      // snprintf reports an error as a negative number, which would turn into a huge length; it
      // counts as an empty name instead.
      return {buffer, static_cast<std::size_t>(std::max(written, 0))};
    }
    case 2: return "D";
    case 4: return "E";
    case 5: return "F";
    case 7: return "G";
    case 9: return "A";
    case 11: return "B";
    default: return "";
  }
}

// --- 3. Note values --------------------------------------------------------------------------

NoteDuration toggle_note_value(NoteDuration value, bool dot) {
  // Both toggles start from the base value, so the dot and the triplet replace each other and do
  // not combine: the dot key turns a triplet quarter into a dotted quarter, and a second press
  // gives the plain quarter.
  const std::uint32_t base = value.base().ticks();
  const std::uint8_t code = value.code();
  const bool dotted = code >= 6 && code < 12, triplet = code >= 12;
  std::uint32_t target = 0;
  if (dot) {
    target = dotted ? base : base * 3 / 2;
  } else {
    target = triplet ? base : base * 2 / 3;
  }
  // A length that is no known note value leaves the value as it was.
  return NoteDuration::from_ticks(target).value_or(value);
}

// --- 4. One key ------------------------------------------------------------------------------

namespace {

// The keys' texts laid out once: an unchanged frame lays out nothing anew.
struct LaidText {
  // An owned copy, because some texts come from a short-lived buffer, such as the "C4" written by
  // white_key_name.
  std::string text;
  ui::TextStyle style;
  ui::Color32 color;
  std::shared_ptr<const paint::TextLayout> laid;
};
using LabelCache = std::vector<LaidText>;
constexpr std::size_t kMaxCachedLabels = 256;

// Looks for a layout with the same text, style and colour and makes one only if none is found. The
// result is a shared pointer, so a layout already handed out survives the clearing of the cache.
std::shared_ptr<const paint::TextLayout> cached_layout(ui::Context& ctx, std::string_view text, ui::TextStyle style,
                                                       ui::Color32 color) {
  LabelCache& cache = ctx.memory().get_or_insert(ui::Id::key("varnok_keypad_labels"), LabelCache{});
  for (const LaidText& t : cache) {
    if (t.text == text && t.style == style && t.color == color) return t.laid;
  }
  // New window sizes lay the labels out at new sizes: the old ones go.
  if (cache.size() >= kMaxCachedLabels) cache.clear();
  cache.push_back({std::string(text), style, color, ui::layout(ctx, text, style, color)});
  return cache.back().laid;
}

// A key's outline as segments, which need no list of points each frame.
template <std::size_t N>
void polyline(paint::Painter& p, const std::array<ui::Vec2, N>& points, bool closed, paint::Stroke stroke) {
  for (std::size_t i = 0; i + 1 < N; ++i) p.line_segment(points[i], points[i + 1], stroke);
  if (closed) p.line_segment(points[N - 1], points[0], stroke);
}

// The note value glyphs, painted once into a recording and replayed: the
// shapes share their laid-out text, so an unchanged frame lays out nothing.
struct RecordedGlyph {
  NoteDuration value;
  paint::Color color;
  // The centre is part of the key because the shapes are recorded at their final position: a glyph
  // that has moved needs a new recording.
  ui::Vec2 center;
  paint::ShapeList shapes;
};
constexpr std::size_t kMaxRecordedGlyphs = 64;

void note_glyph(ui::Context& ctx, paint::Painter& p, NoteDuration value, paint::Color color, ui::Vec2 center) {
  auto& cache = ctx.memory().get_or_insert(ui::Id::key("varnok_keypad_glyphs"), std::vector<RecordedGlyph>{});
  auto it = std::ranges::find_if(cache, [&](const RecordedGlyph& g) {
    return g.value == value && g.color == color && g.center == center;
  });
  if (it == cache.end()) {
    // Clearing comes before the new entry, so the recording about to be made is not thrown away
    // with the old ones.
    if (cache.size() >= kMaxRecordedGlyphs) cache.clear();
    RecordedGlyph& g = cache.emplace_back(RecordedGlyph{value, color, center, {}});
    paint::Painter recording = paint::Painter::recording(g.shapes);
    score_controls::paint_note_glyph(recording, ctx.measurer(), value, color, center);
    // The search ended at end(), and adding or clearing entries invalidates such iterators, so the
    // iterator is taken afresh.
    it = std::prev(cache.end());
  }
  for (const paint::ClippedShape& shape : it->shapes) p.add(shape.shape);
}

constexpr ui::Color32 kDarkText = ui::Color32::rgb(14, 14, 14);
constexpr ui::Color32 kLightText = ui::Color32::rgb(246, 246, 246);

// Matches the description, not the label, and returns the matching index as the plain value:
// "Negra" is index 2, the quarter note. An empty result means the key is not a note value key.
std::optional<NoteDuration> value_of_description(std::string_view description) {
  for (std::size_t k = 0; k < kValueKeys.size(); ++k) {
    if (kValueKeys[k].description == description) return NoteDuration(static_cast<NoteDuration::Value>(k));
  }
  return std::nullopt;
}

// Maps the Unicode accidentals to the SMuFL code points of a music font. Only a whole label
// matches, so a tension such as "♭9" gives an empty view and is painted as ordinary text.
std::string_view music_accidental(std::string_view label) {
  if (label == kFlat) return "\uE260";
  if (label == kNatural) return "\uE261";
  if (label == kSharp) return "\uE262";
  return {};
}

// The label's size in the interface font: min(L, max(10, max(w, 16) / (0.6 n + 0.5))).
float label_size(std::string_view label, float cell_width) {
  // Counts characters, not bytes: "♭9" is 2, though it takes four bytes. With a cell 30 wide, "C"
  // would get 30 / 1.1 = 27 and is held to 18; "+ acorde" in a cell 52.5 wide would get 9.9 and is
  // raised to 10.
  const auto n = static_cast<float>(ui::utf8_length(label));
  const float limit = n < 3 ? 18 : 13;
  return std::min(limit, std::max(10.0f, std::max(cell_width, 16.0f) / (0.6f * n + 0.5f)));
}

void paint_face(ui::Context& ctx, paint::Painter& p, std::string_view label, std::string_view description,
                ui::Vec2 c, ui::Color32 text) {
  const paint::Color ink = text.premultiplied();
  if (label == kBack || label == kForward) {
    // One set of points serves both arrows: the sign mirrors x around the centre, so 1 points left
    // and -1 right. Undo and redo share their curve in the same way.
    const float s = label == kBack ? 1 : -1;
    polyline<3>(p, {{{c.x + 3 * s, c.y - 7}, {c.x - 4 * s, c.y}, {c.x + 3 * s, c.y + 7}}}, false, {1.7f, ink});
  } else if (const std::optional<NoteDuration> value = value_of_description(description)) {
    note_glyph(ctx, p, *value, ink, c);
  } else if (label == kDelete) {
    const paint::Stroke stroke{1.6f, ink};
    polyline<5>(p, {{{c.x - 11, c.y}, {c.x - 5, c.y - 7}, {c.x + 10, c.y - 7}, {c.x + 10, c.y + 7}, {c.x - 5, c.y + 7}}},
             true, stroke);
    p.line_segment({c.x - 1, c.y - 3}, {c.x + 5, c.y + 3}, stroke);
    p.line_segment({c.x - 1, c.y + 3}, {c.x + 5, c.y - 3}, stroke);
  } else if (label == kUndo || label == kRedo) {
    const float a = label == kUndo ? 1 : -1;
    const paint::Stroke stroke{1.8f, ink};
    p.cubic_bezier({{{c.x - 8 * a, c.y - 3}, {c.x + 7 * a, c.y - 6}, {c.x + 8 * a, c.y - 1}, {c.x + 8 * a, c.y + 7}}},
                   false, paint::Color::transparent(), stroke);
    polyline<3>(p, {{{c.x - 3 * a, c.y - 9}, {c.x - 9 * a, c.y - 3}, {c.x - 3 * a, c.y + 2}}}, false, stroke);
  } else if (const std::string_view glyph = music_accidental(label); !glyph.empty()) {
    const auto laid = cached_layout(ctx, glyph, {paint::FontFamily::Music, 29}, text);
    // Centred on its ink, so that the glyph, not its line box, stands in the middle.
    const ui::Rect ink_box = laid->ink.is_finite() ? laid->ink : laid->rect();
    p.text(c - ink_box.center(), laid);
  } else {
    return;
  }
}

void paint_label(ui::Context& ctx, paint::Painter& p, std::string_view label, ui::Vec2 c, float cell_width,
                 ui::Color32 text) {
  const auto laid = cached_layout(ctx, label, {paint::FontFamily::Proportional, label_size(label, cell_width)}, text);
  p.text(c - laid->size * 0.5f, laid);
}

// Must list the same cases as the branches of paint_face. A label accepted here but not handled
// there would leave a blank key, because key_button then paints no text for it.
bool has_drawn_face(std::string_view label, std::string_view description) {
  return label == kBack || label == kForward || label == kDelete || label == kUndo || label == kRedo ||
         !music_accidental(label).empty() || value_of_description(description).has_value();
}

}  // namespace

// Handles one key for one frame: it takes the input, paints the key, describes it for
// accessibility and notes a click in the grid. It doesn't act on the click, so the editor stays
// unchanged while the remaining keys are drawn.
void key_button(KeyGrid& grid, std::uint8_t row, std::string_view label, std::string_view description,
                KeyColour colour, bool selected, float column, float width) {
  ui::Context& ctx = *grid.ctx;
  const ui::Rect cell = key_cell(grid.rect, row, column, width);
  // The identity comes from the cell's corner in quarter units, not from the label, so a key keeps
  // it when its caption changes, as from "V1" to "V2". Two keys in one pass must therefore not
  // start at the same corner.
  const ui::WidgetId id = ui::widget_id("keypad_key", std::lround(cell.min.x * 4), std::lround(cell.min.y * 4));
  const ui::Response r = ui::interact(ctx, id, cell, ui::Sense::click_only());

  ui::Color32 fill = key_colour(colour), text = kLightText;
  // A held key looks like a selected one, which shows the press at once. These keys skip the hover
  // colour, as the accent fill takes precedence.
  if (selected || colour == KeyColour::Accent || r.held) {
    fill = key_colour(KeyColour::Accent);
    text = kDarkText;
  } else if (r.hovered) {
    fill = hover_colour(fill);
  }

  paint::Painter p = ui::painter(ctx);
  // Only the painted face is shrunk; the whole cell takes the click, so the visible gaps between
  // keys still belong to a key.
  const ui::Rect shrunk{{cell.min.x + 1.9f, cell.min.y + 3}, {cell.max.x - 1.9f, cell.max.y - 3}};
  p.rect_filled(shrunk, 6, fill.premultiplied());
  const ui::Vec2 c = shrunk.center();
  if (has_drawn_face(label, description)) {
    paint_face(ctx, p, label, description, c, text);
  } else {
    paint_label(ctx, p, label, c, cell.width(), text);
  }

  ui::hover_text(ctx, r, description);
  ui::AccessNode& node = ctx.describe_in_place();
  node.id = id;
  node.role = ui::Role::Button;
  // The description serves as the accessible name, since a label such as an arrow or "3:2" says
  // little when read aloud.
  node.label.assign(description);
  node.selected = selected;
  node.enabled = true;
  node.rect = cell;
  node.shortcut.clear();
  if (r.clicked) grid.clicked = label;
}

// --- 5. The keypad's pass --------------------------------------------------------------------

namespace {

constexpr paint::Color kWhiteKey = paint::Color::rgb(226, 226, 226);
constexpr paint::Color kBlackKey = paint::Color::rgb(18, 18, 18);
constexpr ui::Color32 kWhiteKeyText = ui::Color32::rgb(40, 40, 40);

// The piano keyboard in the lower half; the pitch clicked this frame.
std::optional<std::uint8_t> piano_keyboard(ui::Context& ctx, ui::Rect keypad, std::int8_t octave) {
  PianoKeys& keys = ctx.memory().get_or_insert(ui::Id::key("varnok_keypad_piano_keys"), PianoKeys{});
  piano_keys(keypad, octave, keys);
  const ui::Rect region{{keypad.min.x, keypad.min.y + keypad.height() / 2}, keypad.max};
  // The whole keyboard is one widget. Which key was hit is worked out from the pointer position
  // after the click, with the same rectangles that were painted.
  const ui::Response r = ui::interact(ctx, ui::widget_id("keypad_piano"), region, ui::Sense::click_only());
  ctx.memory().publish<ui::Rect>(kPianoRectKey) = region;

  paint::Painter p = ui::painter(ctx);
  char name[8];
  // White keys go first so that the black ones cover their edges, which matches the order in which
  // piano_pitch_at looks for a hit. Reusing `name` for each key is fine because the cache stores
  // its own copy of the text.
  for (const PianoKey& k : keys.white) {
    p.rect_filled({{k.x0, k.y0}, {k.x1, k.y1}}, 4, kWhiteKey);
    const auto laid = cached_layout(ctx, white_key_name(k.pitch, name), {paint::FontFamily::Proportional, 12}, kWhiteKeyText);
    p.text({(k.x0 + k.x1) / 2 - laid->size.x / 2, k.y1 - 9 - laid->size.y}, laid);
  }
  for (const PianoKey& k : keys.black) p.rect_filled({{k.x0, k.y0}, {k.x1, k.y1}}, 3, kBlackKey);

  if (!r.clicked) return std::nullopt;
  const ui::Input& input = ctx.input();
  // If the pointer has no position in this frame, the place where the button went down decides the
  // key.
  return piano_pitch_at(keys, input.pointer_pos().value_or(input.button(ui::PointerButton::Primary).press_pos));
}

}  // namespace

void keypad(app::VaroviApp& editor, ui::Context& ctx) {
  const ui::Vec2 origin = ui::cursor(ctx);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Negative room counts as zero, so the rectangle is not turned inside out.
  const ui::Rect content = ui::Rect::from_min_size(origin, {std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)});
  KeyGrid grid{&ctx, keypad_rect(content), std::nullopt};

  const KeypadState state = keypad_state(editor);
  std::vector<KeyDef>& keys = ctx.memory().get_or_insert(ui::Id::key("varnok_keypad_layout"), std::vector<KeyDef>{});
  layout_keys(state, keys);
  // Emptied and refilled in each pass, so the published rectangles match the keys drawn in this
  // frame and none remain from another layout.
  auto& published = ctx.memory().publish<std::vector<KeyRect>>(kKeyRectsKey);
  published.clear();
  for (const KeyDef& k : keys) {
    key_button(grid, k.row, k.label, k.description, k.colour, k.selected, k.column, k.width);
    published.push_back({k.label, key_cell(grid.rect, k.row, k.column, k.width)});
  }
  std::optional<std::uint8_t> pitch;
  if (state.staff_view && state.piano_keyboard) pitch = piano_keyboard(ctx, grid.rect, editor.entry_octave);
  // Reserves the whole content area, not just the centred keypad, so what follows is placed below
  // the full panel.
  ui::allocate(ctx, content.size());

  // Clicks are carried out only after everything is drawn: a key may switch the view or the
  // keyboard, and this frame should show one consistent state.
  if (grid.clicked) apply_key(editor, *grid.clicked);
  if (pitch) apply_piano_pitch(editor, *pitch);
}

// --- 6. Carrying out a key -------------------------------------------------------------------

namespace {

// The bar of the selected note, else of the selected rest, becomes the cursor's.
void cursor_from_score(app::VaroviApp& editor) {
  // A selected note takes precedence over a selected rest; with neither, the cursor stays where it
  // is. Callers that also clear the score's selection must call this first, or the bar is lost.
  const score_view::ScoreEditState& score = editor.score;
  if (score.selected_note) {
    editor.selection.cursor = Cell{score.selected_note->bar, 0};
  } else if (score.selected_rest) {
    editor.selection.cursor = Cell{score.selected_rest->bar, 0};
  }
}

void previous_bar(app::VaroviApp& editor) {
  cursor_from_score(editor);
  editor.score.clear_selection();
  editor.selection.anchor.reset();
  editor.quality_wheel = {};
  // In the first bar the cursor stays put, chord included. Without a cursor the walk starts at the
  // last bar, and an empty chart leaves it unset.
  if (editor.selection.cursor) {
    const std::size_t bar = editor.selection.cursor->first;
    if (bar > 0) editor.selection.cursor = Cell{bar - 1, 0};
    return;
  }
  const std::size_t bars = std::as_const(editor.session).chart.bars.size();
  if (bars > 0) editor.selection.cursor = Cell{bars - 1, 0};
}

void delete_key(app::VaroviApp& editor, bool staff_view) {
  using namespace score_view::action;
  score_view::ScoreEditState& score = editor.score;
  if (score.selected_note) {
    // A copy, so that the bar is still known for the cursor after the action, whatever that does
    // to the selection.
    const score_view::NotationRef at = *score.selected_note;
    editor.apply_score_action(RemoveNote{at.bar, at.index});
    editor.selection.cursor = Cell{at.bar, 0};
    return;
  }
  if (score.selected_rest) {
    const score_view::NotationRef at = *score.selected_rest;
    editor.apply_score_action(RemoveRest{at.bar, at.index});
    editor.selection.cursor = Cell{at.bar, 0};
    return;
  }
  // In the staff view only a selected note or rest can be deleted; the chords are left alone.
  if (staff_view || !editor.selection.cursor) return;
  const auto [bar, chord] = *editor.selection.cursor;
  const model::Chart& chart = std::as_const(editor.session).chart;
  if (bar >= chart.bars.size()) return;
  // A bar keeps at least one chord: its last one becomes "N.C." instead of being erased. This also
  // ensures that the list below still has a front element after the erase.
  if (chart.bars[bar].varovi.size() <= 1) {
    apply_chord_key(editor, "N.C.");
    return;
  }
  if (chord >= chart.bars[bar].varovi.size()) return;
  model::Chart copy = chart;
  auto& chords = copy.bars[bar].varovi;
  chords.erase(chords.begin() + static_cast<std::ptrdiff_t>(chord));
  // The first chord of the bar carries no start of its own. If chord 0 was erased, the one after
  // it moves up and must drop the start it had.
  chords.front().start.reset();
  // The cursor goes to the chord before the erased one: erasing chord 2 selects chord 1. Erasing
  // chord 0 keeps index 0, now the chord that followed.
  editor.apply_edit(std::move(copy), app::SheetSelection{Cell{bar, chord == 0 ? 0 : chord - 1}, std::nullopt});
}

std::optional<std::size_t> letter_index(std::string_view label) {
  const auto it = std::ranges::find(kLetters, label);
  if (it == kLetters.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kLetters.begin());
}

std::optional<std::size_t> value_index(std::string_view label) {
  const auto it = std::ranges::find(kValueKeys, label, &ValueKey::label);
  if (it == kValueKeys.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kValueKeys.begin());
}

}  // namespace

void apply_key(app::VaroviApp& editor, std::string_view label) {
  // With the editing gate closed no key has an effect, not even the ones that only change a
  // setting, such as the octave or the keyboard.
  if (!editor.editable()) return;
  const bool staff = std::as_const(editor.session).chart.notation.visible;
  score_view::ScoreEditState& score = editor.score;

  if (label == "Siguiente" || label == kForward) {
    advance_or_append(editor);
  } else if (label == "+ acorde") {
    // Inserting after the cursor needs one, so without it the first chord of the first bar is
    // taken.
    if (!editor.selection.cursor) editor.selection.cursor = Cell{0, 0};
    editor.insert_chord_after();
  } else if (label == "Comp\u00e1s") {
    // Differs from the forward arrow: it leaves the selected note or rest and walks by bars from
    // the bar that held it. The bar has to be read before the selection is cleared.
    cursor_from_score(editor);
    score.clear_selection();
    advance_or_append(editor);
  } else if (label == kBack) {
    previous_bar(editor);
  } else if (label == "Piano" || label == "Notas") {
    editor.piano_keyboard = !editor.piano_keyboard;
  } else if (label == "Apilar") {
    editor.stack_notes = !editor.stack_notes;
  } else if (label == "M\u00e1s" || label == "ABC") {
    editor.more_qualities = !editor.more_qualities;
  } else if (label == kOctaveUp) {
    // The octave stays within -4 to 4. The sum is made as an int and cast only after the limit is
    // applied.
    editor.entry_octave = static_cast<std::int8_t>(std::min(editor.entry_octave + 1, 4));
  } else if (label == kOctaveDown) {
    editor.entry_octave = static_cast<std::int8_t>(std::max(editor.entry_octave - 1, -4));
  } else if (std::ranges::find(kVoices, label) != kVoices.end()) {
    // Cycles through the four voices, 3 going back to 0. Stacking is switched off, so it does not
    // carry over into the new voice.
    score.voice = static_cast<std::uint8_t>((score.voice + 1) % 4);
    editor.stack_notes = false;
  } else if (label == "Sil.") {
    insert_note_or_rest(editor, false, 0);
  } else if (label == kUndo || label == kRedo) {
    editor.step_history(label == kRedo);
  } else if (label == kDot || label == kTriplet) {
    score.duration = toggle_note_value(score.duration, label == kDot);
  } else if (const std::optional<std::size_t> k = value_index(label)) {
    // Sets the plain value, so choosing a note value also drops a dot or a triplet.
    score.duration = NoteDuration(static_cast<NoteDuration::Value>(*k));
  } else if (label == kFlat || label == kNatural || label == kSharp) {
    if (!staff) {
      apply_chord_key(editor, label);
    } else {
      editor.entry_accidental = label == kFlat ? -1 : label == kNatural ? 0 : 1;
    }
  } else if (label == kDelete) {
    delete_key(editor, staff);
  } else if (const std::optional<std::size_t> letter = letter_index(label)) {
    if (!staff) {
      apply_chord_key(editor, label);
      return;
    }
    // B with a sharp at octave 0 gives 60 + 11 + 1 = 72, the C above. With the octave limited to 4
    // either way, the pitch lies between 11 and 120, so the reduction to a byte below leaves it
    // unchanged.
    const int pitch = 60 + 12 * editor.entry_octave + kSteps[*letter] + editor.entry_accidental;
    insert_note_or_rest(editor, true, static_cast<std::uint8_t>(((pitch % 256) + 256) % 256));
  } else if (!staff) {
    apply_chord_key(editor, label);
  }
}

// The pitch comes complete from the key that was hit, with its octave included, so the entry
// accidental is not added here as it is for the letter keys.
void apply_piano_pitch(app::VaroviApp& editor, std::uint8_t pitch) {
  if (!editor.editable()) return;
  insert_note_or_rest(editor, true, pitch);
}

}  // namespace keys
