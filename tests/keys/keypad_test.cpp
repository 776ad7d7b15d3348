// The on-screen keypad: its layouts as data, its geometry and piano keys,
// and clicks through the key rectangles it publishes, on an editor with a
// temporary profile.
#include "keys/keypad.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "../app/score_fixture.h"

namespace app_test {
namespace {

using D = notation::NoteDuration;
using keys::KeyColour;
using keys::KeyDef;

// One-letter names keep the expected tables in columns. The quoted letters in those tables are key
// labels and have nothing to do with these colours.
constexpr KeyColour L = KeyColour::Letter, X = KeyColour::Accidental, V = KeyColour::Violet, B = KeyColour::Blue,
                    G = KeyColour::Grey, A = KeyColour::Accent;

// Row 0 of the chart view and of the staff view's letters.
std::vector<KeyDef> letter_row(std::int8_t accidental_selected = 2) {
  // The default of 2 matches none of -1, 0 and 1, so no accidental is marked as selected, as the
  // chart view needs.
  std::vector<KeyDef> out;
  const char* letters[] = {"C", "D", "E", "F", "G", "A", "B"};
  // The fields are label, description, row, left edge, width, colour and selected. Edges and
  // widths count tenths of the keypad, so seven letters and three accidentals fill the row
  // exactly.
  for (int i = 0; i < 7; ++i) out.push_back({letters[i], letters[i], 0, float(i), 1, L, false});
  out.push_back({"\u266d", "Bemol", 0, 7, 1, X, accidental_selected == -1});
  out.push_back({"\u266e", "Natural", 0, 8, 1, X, accidental_selected == 0});
  out.push_back({"\u266f", "Sostenido", 0, 9, 1, X, accidental_selected == 1});
  return out;
}

void append(std::vector<KeyDef>& to, std::vector<KeyDef> more) { to.insert(to.end(), more.begin(), more.end()); }

// Compares whole rows, so a change to a label, place, colour or the order of the keys fails here.
// The widths add up to the ten units: row 3 is 1.25 + 1.25 + 4.5 + 1.25 + 1.75. Row 1 has nine
// keys and is inset by half a unit on each side.
TEST(KeypadLayout, TheChartViewsKeysStandAsTheTableHasThem) {
  std::vector<KeyDef> want = letter_row();
  append(want, {{"M", "M", 1, 0.5f, 1, V, false},          {"m", "m", 1, 1.5f, 1, V, false},
                {"7", "7", 1, 2.5f, 1, V, false},          {"\u03947", "\u03947", 1, 3.5f, 1, V, false},
                {"m7", "m7", 1, 4.5f, 1, V, false},        {"\u00f87", "\u00f87", 1, 5.5f, 1, V, false},
                {"\u00b07", "\u00b07", 1, 6.5f, 1, V, false}, {"+", "+", 1, 7.5f, 1, V, false},
                {"sus", "sus", 1, 8.5f, 1, V, false},
                {"M\u00e1s", "Otras calidades", 2, 0, 1.5f, G, false},
                {"9", "9", 2, 1.5f, 1, B, false},          {"\u266d9", "\u266d9", 2, 2.5f, 1, B, false},
                {"\u266f9", "\u266f9", 2, 3.5f, 1, B, false}, {"11", "11", 2, 4.5f, 1, B, false},
                {"\u266f11", "\u266f11", 2, 5.5f, 1, B, false}, {"13", "13", 2, 6.5f, 1, B, false},
                {"\u266d13", "\u266d13", 2, 7.5f, 1, B, false},
                {"\u232b", "Borrar acorde", 2, 8.5f, 1.5f, G, false},
                {"\u2190", "Comp\u00e1s anterior", 3, 0, 1.25f, G, false},
                {"/", "Elegir bajo", 3, 1.25f, 1.25f, G, false},
                {"Siguiente", "Avanzar y crear comp\u00e1s al final", 3, 2.5f, 4.5f, G, false},
                {"\u21b6", "Deshacer", 3, 7, 1.25f, G, false},
                {"+ acorde", "A\u00f1adir acorde", 3, 8.25f, 1.75f, A, false}});
  EXPECT_EQ(keys::layout_keys({}), want);

  // The second page of qualities, "ABC" selected, and "/" while a bass comes next.
  const std::vector<KeyDef> more = keys::layout_keys({.more_qualities = true, .bass_entry = true});
  std::vector<std::string_view> row1;
  for (const KeyDef& k : more) {
    if (k.row == 1) row1.push_back(k.label);
  }
  EXPECT_EQ(row1, (std::vector<std::string_view>{"6", "m6", "m\u0394", "\u00b0", "sus2", "7sus", "add2", "add4", "N.C."}));
  // The result is dereferenced without a check against the end, so only labels known to be in this
  // layout may be looked up.
  const auto find = [&](std::string_view label) { return *std::ranges::find(more, label, &KeyDef::label); };
  // The key keeps the place, width and description of "Más"; just the label and the selected mark
  // change with the page.
  EXPECT_EQ(find("ABC"), (KeyDef{"ABC", "Otras calidades", 2, 0, 1.5f, G, true}));
  EXPECT_TRUE(find("/").selected);
  // The chart view's accidentals are never selected.
  EXPECT_FALSE(find("\u266e").selected);
}

// `plain` is the index of the basic value, and the dot and triplet are marked on keys of their
// own. A dotted eighth is index 3 with `dotted` set, so both "8" and the dot are selected. "Sil."
// is an action and is not marked.
std::vector<KeyDef> value_row(std::uint8_t row, int plain, bool dotted, bool triplet) {
  const char* labels[] = {"1", "2", "4", "8", "16", "32"};
  const char* names[] = {"Redonda", "Blanca", "Negra", "Corchea", "Semicorchea", "Fusa"};
  std::vector<KeyDef> out;
  for (int k = 0; k < 6; ++k) out.push_back({labels[k], names[k], row, 0.5f + float(k), 1, V, k == plain});
  out.push_back({"\u00b7", "Puntillo", row, 6.5f, 1, B, dotted});
  out.push_back({"3:2", "Tresillo", row, 7.5f, 1, B, triplet});
  out.push_back({"Sil.", "Insertar silencio", row, 8.5f, 1, B, false});
  return out;
}

// The fourth key names the layout that a press leads to, so it reads "Notas" while the piano is
// shown. The widths 1.35, 1.35, 1.8, 2, 1.5 and 2 fill the ten units.
std::vector<KeyDef> tools_row(std::uint8_t row, bool piano, bool stack) {
  return {{"\u22128", "Octava inferior", row, 0, 1.35f, G, false},
          {"+8", "Octava superior", row, 1.35f, 1.35f, G, false},
          {"Apilar", "A\u00f1adir altura a la nota seleccionada", row, 2.7f, 1.8f, V, stack},
          {piano ? "Notas" : "Piano", "Cambiar teclado", row, 4.5f, 2, L, false},
          {"\u21b6", "Deshacer", row, 6.5f, 1.5f, G, false},
          {"\u232b", "Borrar selecci\u00f3n", row, 8, 2, G, false}};
}

TEST(KeypadLayout, TheStaffViewsLetterLayoutFollowsTheNoteValueAccidentalAndVoice) {
  // A dotted eighth, sharp, voice 3, stacking.
  const keys::KeypadState state{.staff_view = true, .stack_notes = true, .entry_accidental = 1,
                                .duration = D::DottedEighth, .voice = 2};
  // The staff view is put together from the same row builders as the other layouts: letters,
  // values, tools, then a last row of its own. Voice 2 is shown as "V3" because the state counts
  // from 0.
  std::vector<KeyDef> want = letter_row(1);
  append(want, value_row(1, 3, true, false));
  append(want, tools_row(2, false, true));
  append(want, {{"\u2190", "Comp\u00e1s anterior", 3, 0, 1.25f, G, false},
                {"V3", "Cambiar de voz", 3, 1.25f, 1.25f, G, false},
                {"Comp\u00e1s", "Avanzar y crear comp\u00e1s al final", 3, 2.5f, 4.5f, G, false},
                {"\u21b7", "Rehacer", 3, 7, 1.25f, G, false},
                {"\u2192", "Avanzar", 3, 8.25f, 1.75f, A, false}});
  EXPECT_EQ(keys::layout_keys(state), want);
  // Flat and natural take their turn.
  EXPECT_EQ(keys::layout_keys({.staff_view = true, .entry_accidental = -1})[7].selected, true);
  // Indices 7, 8 and 9 are flat, natural and sharp, after the seven letters. The default
  // accidental is 0, so natural is selected when nothing has been chosen.
  EXPECT_EQ(keys::layout_keys({.staff_view = true})[8].selected, true);
}

// The value row moves up to row 0 and the tools to row 1, which leaves the lower half of the
// keypad for the piano keys. The letters and the last row are gone.
TEST(KeypadLayout, ThePianoLayoutKeepsTheNoteValueAndToolRowsOnly) {
  std::vector<KeyDef> want = value_row(0, 1, false, true);  // a triplet half
  append(want, tools_row(1, true, false));
  EXPECT_EQ(keys::layout_keys({.staff_view = true, .piano_keyboard = true, .duration = D::TripletHalf}), want);
}

// The area loses 3 points on each side and 1 at the top and bottom. 1000 points would leave 994,
// so the cap of 660 applies and the rest is split evenly: (1000 - 660) / 2 = 170.
TEST(KeypadGeometry, TheKeypadIsAtMost660WideAndCentred) {
  const ui::Rect narrow = keys::keypad_rect({{10, 20}, {510, 220}});
  EXPECT_EQ(narrow, (ui::Rect{{13, 21}, {507, 219}}));
  const ui::Rect wide = keys::keypad_rect({{0, 0}, {1000, 200}});
  EXPECT_FLOAT_EQ(wide.width(), 660);
  EXPECT_FLOAT_EQ(wide.min.x, 170);
  EXPECT_FLOAT_EQ(wide.min.y, 1);
  // A key's cell: tenths of the width, quarters of the height.
  EXPECT_EQ(keys::key_cell({{0, 0}, {600, 200}}, 3, 8.25f, 1.75f), (ui::Rect{{495, 150}, {600, 200}}));
}

// The number of white keys is the width divided by 29, rounded down and held between 7 and 15. The
// first key is C at 60 + 12 × octave, so octave -4 starts at 12 and octave 4 at 108. Near the top
// of the range the pitch limit of 127 cuts the count further.
TEST(KeypadGeometry, ThePianoHasSevenToFifteenWhiteKeysAndStopsAt127) {
  struct Case {
    float width;
    // Counted from the octave of middle C, so 0 starts at pitch 60.
    std::int8_t octave;
    std::size_t white, black;
    std::uint8_t first, last_white;
  };
  const Case cases[] = {
      {150, 0, 7, 5, 60, 71},    // narrower than 203: still 7
      {203, 0, 7, 5, 60, 71},    // 203 / 29 = 7
      {300, 0, 10, 7, 60, 76},   // 10 keys: C4 to E5, no black key after the last
      {464, 0, 15, 10, 60, 84},  // 464 / 29 = 16, at most 15
      {900, -4, 15, 10, 12, 36},
      // Octave 4: C8 (108) to G9 (127); the white keys above 127 are missing,
      // and no black key follows G9.
      {464, 4, 12, 8, 108, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " points, octave " << int(c.octave));
    const keys::PianoKeys k = keys::piano_keys({{0, 0}, {c.width, 100}}, c.octave);
    ASSERT_EQ(k.white.size(), c.white);
    EXPECT_EQ(k.black.size(), c.black);
    EXPECT_EQ(k.white.front().pitch, c.first);
    EXPECT_EQ(k.white.back().pitch, c.last_white);
    // Black keys need their own check, because the white key before one can still be in range: G9
    // is 127 and its sharp would be 128.
    for (const keys::PianoKey& b : k.black) EXPECT_LE(b.pitch, 127);
  }
  const keys::PianoKeys k = keys::piano_keys({{0, 0}, {464, 100}}, 4);
  EXPECT_EQ(k.black.back().pitch, 126);  // F#9, the last before 128
}

// The two kinds of key overlap, so the order of the search decides the pitch: a point on a black
// key is also inside the white key below it.
TEST(KeypadGeometry, ABlackKeyIsHitBeforeTheWhiteKeyUnderIt) {
  // 290 points: ten white keys 29 wide from y 50 (the middle) to 97; black keys to y 80.
  const keys::PianoKeys k = keys::piano_keys({{0, 0}, {290, 100}}, 0);
  ASSERT_EQ(k.white.size(), 10u);
  // The values are left, top, right, bottom and pitch. The key is 28 wide in a step of 29, which
  // leaves a gap of one point before D.
  EXPECT_EQ(k.white[0], (keys::PianoKey{0, 50, 28, 97, 60}));
  const keys::PianoKey& cs = k.black[0];
  EXPECT_FLOAT_EQ(cs.x0, 0.68f * 29);
  EXPECT_FLOAT_EQ(cs.y1, 80);
  // The point (20.72, 60) lies inside C, which spans 0 to 28 and 50 to 97, and inside the black
  // key from 19.72. The black key wins.
  EXPECT_EQ(keys::piano_pitch_at(k, {cs.x0 + 1, 60}), 61);  // over C and the black key
  EXPECT_EQ(keys::piano_pitch_at(k, {cs.x0, cs.y0}), 61);   // its corner counts
  EXPECT_EQ(keys::piano_pitch_at(k, {cs.x0 + 1, 85}), 60);  // below the black key: C
  EXPECT_EQ(keys::piano_pitch_at(k, {28, 90}), 60);         // C's right edge
  EXPECT_EQ(keys::piano_pitch_at(k, {28.5f, 90}), std::nullopt);  // the gap between C and D
  EXPECT_EQ(keys::piano_pitch_at(k, {10, 20}), std::nullopt);     // the upper half
  // The caller supplies the buffer for the name. The Cs carry their octave number, 60 / 12 - 1 =
  // 4, while the B has only its letter.
  char name[8];
  EXPECT_EQ(keys::white_key_name(60, name), "C4");
  EXPECT_EQ(keys::white_key_name(12, name), "C0");
  EXPECT_EQ(keys::white_key_name(71, name), "B");
}

// Dot and triplet exclude each other: pressing one while the other is on swaps them and keeps the
// basic value. Pressing the one that is on goes back to the plain value, so a dotted quarter of
// 720 ticks becomes a quarter of 480.
TEST(KeypadNoteValues, TheDotAndTripletTogglesGoByTickLength) {
  struct Case {
    D from;
    // True stands for the dot key and false for the triplet key.
    bool dot;
    D to;
  };
  const Case cases[] = {
      {D::DottedQuarter, true, D::Quarter},      {D::Quarter, true, D::DottedQuarter},
      {D::TripletEighth, true, D::DottedEighth}, {D::DottedHalf, false, D::TripletHalf},
      {D::TripletHalf, false, D::Half},          {D::Whole, false, D::TripletWhole},
      {D::ThirtySecond, true, D::DottedThirtySecond},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keys::toggle_note_value(c.from, c.dot), c.to) << c.from.name() << (c.dot ? " dot" : " triplet");
  }
}

TEST(KeypadColours, AHoveredKeyIsBrighterByAThirdAndMore) {
  EXPECT_EQ(keys::hover_colour(keys::key_colour(KeyColour::Letter)), ui::Color32::rgb(55, 99, 96));
  // 200 raised by a third is already past 255, so the channel is capped and doesn't wrap round. A
  // zero channel stays zero because the change is a factor and not an added amount.
  EXPECT_EQ(keys::hover_colour(ui::Color32::rgb(200, 10, 0)), ui::Color32::rgb(255, 14, 0));
}

// --- Clicks on the keypad ------------------------------------------------------------------

class KeypadClicks : public ::testing::Test {
 protected:
  // Draws once before returning, because key() and click() depend on rectangles that exist only
  // after a frame of the keypad.
  VaroviApp& make(model::Chart chart) {
    VaroviApp& e = h_.make(scored_session(std::move(chart)));
    h_.requests();
    draw();
    return e;
  }
  // The keypad in a plain 600 × 200 area at (0, 400), as the panel gives it.
  void draw() {
    h_.h.run_until_settled([&](ui::Context& ctx) {
      ImGui::SetNextWindowPos(ImVec2(0, 400));
      ImGui::SetNextWindowSize(ImVec2(600, 200));
      // Without padding the keypad gets the full 600 × 200. ImGui reads the padding in Begin, so
      // the style can be popped right after it.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("varnok_keys", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::PopStyleVar();
      keys::keypad(h_.editor(), ctx);
      ImGui::End();
    });
  }
  // Reads the rectangles stored by the last drawn frame. An empty result means that the current
  // layout has no such key, which some tests check on purpose.
  std::optional<ui::Rect> key(std::string_view label) {
    const auto* keys = h_.h.context().memory().get<std::vector<keys::KeyRect>>(keys::kKeyRectsKey);
    if (!keys) return std::nullopt;
    for (const keys::KeyRect& k : *keys) {
      if (k.label == label) return k.rect;
    }
    return std::nullopt;
  }
  // Clicks the key in the middle of its published rectangle.
  void click(std::string_view label) {
    const std::optional<ui::Rect> r = key(label);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(r) << "no key " << label;
    h_.h.click(r->center());
    // The keypad code runs only while it is drawn, so this is where the click takes effect. It
    // also publishes the rectangles of the new layout for the next click.
    draw();
  }
  const model::Chart& chart() { return h_.editor().session.chart; }

  Harness h_;
};

TEST_F(KeypadClicks, TheKeysPublishedAreWhereTheLayoutPutsThem) {
  make(chart_of(2));
  // 600 × 200 less the margins: 594 × 198 from (3, 401).
  EXPECT_EQ(key("C"), (ui::Rect{{3, 401}, {3 + 59.4f, 401 + 49.5f}}));
  // The published rectangle must equal the one key_cell works out, so that clicks land where the
  // layout has the key.
  EXPECT_EQ(key("+ acorde"), keys::key_cell({{3, 401}, {597, 599}}, 3, 8.25f, 1.75f));
  // Every key is told to assistive tools by its description.
  const auto nodes = h_.h.context().accessibility();
  EXPECT_TRUE(std::ranges::any_of(nodes, [](const ui::AccessNode& n) { return n.label == "A\u00f1adir acorde"; }));
}

TEST_F(KeypadClicks, LettersQualitiesAndTensionsChangeTheSelectedChord) {
  VaroviApp& e = make(chart_of(2));
  e.selection = at(1, 0);
  click("F");
  click("\u266f");
  click("m7");
  click("\u266d9");
  // The reference is taken after the four clicks. The later checks look the chord up again, since
  // it may not outlive another edit.
  const model::Chord& c = chart().bars[1].varovi[0];
  EXPECT_EQ(c.root, "F");
  // Root and accidental are stored apart, with a plain "#" for the sign shown on the key.
  EXPECT_EQ(c.accidental, "#");
  EXPECT_EQ(c.quality, "minor7");
  EXPECT_EQ(c.tensions, (std::vector<std::string>{"b9"}));
  // The second page: "Más" shows it, "ABC" goes back.
  click("M\u00e1s");
  EXPECT_TRUE(e.more_qualities);
  click("sus2");
  EXPECT_EQ(chart().bars[1].varovi[0].quality, "sus2");
  click("ABC");
  EXPECT_FALSE(e.more_qualities);
  // "/" then a letter sets the bass.
  click("/");
  // After "/" the letter goes to the bass. Without it, A would start a new chord on that root.
  click("A");
  EXPECT_EQ(chart().bars[1].varovi[0].bass, "A");
}

TEST_F(KeypadClicks, DeletingTheOnlyChordLeavesNoChordAndASecondOneGoes) {
  model::Chart c = chart_of(2);
  // Two chords of two beats each fill the 4/4 bar, so the first deletion can leave one behind.
  c.bars[0].varovi = {model::Chord::make("C", "major", 2), model::Chord::make("G", "7", 2)};
  VaroviApp& e = make(*model::Chart::normalize(std::move(c)));
  e.selection = at(0, 1);
  click("\u232b");
  ASSERT_EQ(chart().bars[0].varovi.size(), 1u);
  EXPECT_EQ(chart().bars[0].varovi[0].root, "C");
  // The deleted chord was at index 1, which no longer exists, so the selection moves to the one
  // that is left.
  EXPECT_EQ(e.selection, at(0, 0));
  e.selection = at(1, 0);
  click("\u232b");
  ASSERT_EQ(chart().bars[1].varovi.size(), 1u);
  // A bar keeps at least one chord: deleting the last one puts N.C. in its place.
  EXPECT_EQ(chart().bars[1].varovi[0].label(), "N.C.");
  // Nothing selected: nothing happens.
  e.selection = {};
  const std::size_t undo = e.undo.size();
  click("\u232b");
  EXPECT_EQ(e.undo.size(), undo);
}

TEST_F(KeypadClicks, BackStopsAtTheFirstBarAndWithoutSelectionPicksTheLast) {
  VaroviApp& e = make(chart_of(3));
  // The third argument is the anchor of a range. It must be gone after the key, not just moved.
  e.selection = at(1, 0, 2);
  click("\u2190");
  EXPECT_EQ(e.selection, at(0, 0));  // the range anchor is gone
  click("\u2190");
  EXPECT_EQ(e.selection, at(0, 0));
  e.selection = {};
  click("\u2190");
  EXPECT_EQ(e.selection, at(2, 0));
  // "Siguiente" walks on and appends after the last bar; "+ acorde" adds a chord.
  click("Siguiente");
  // Bar 2 is the last of three, so there is no next chord to walk to and a fourth bar is added.
  EXPECT_EQ(chart().bars.size(), 4u);
  EXPECT_EQ(e.selection, at(3, 0));
  click("+ acorde");
  EXPECT_EQ(chart().bars[3].varovi.size(), 2u);
  // Undo.
  click("\u21b6");
  // One undo takes back the added chord and no more; the appended bar is still there to be read.
  EXPECT_EQ(chart().bars[3].varovi.size(), 1u);
}

TEST_F(KeypadClicks, TheNoteValueKeysDotAndTripletInTheStaffView) {
  VaroviApp& e = make(scored_chart());
  e.score.duration = D::DottedQuarter;
  draw();
  click("\u00b7");
  EXPECT_EQ(e.score.duration, D::Quarter);
  // Set without a redraw: the note value changes which keys are selected, not where they are, so
  // the rectangles from the last frame still hold.
  e.score.duration = D::TripletEighth;
  click("\u00b7");
  EXPECT_EQ(e.score.duration, D::DottedEighth);
  e.score.duration = D::DottedHalf;
  click("3:2");
  EXPECT_EQ(e.score.duration, D::TripletHalf);
  // A value key sets the plain value, so the triplet left by the previous click is dropped as
  // well.
  click("16");
  EXPECT_EQ(e.score.duration, D::Sixteenth);
}

// The octave shift is held between -4 and 4. A press at either end leaves it unchanged and doesn't
// wrap.
TEST_F(KeypadClicks, OctavesStopAtFourEitherWayAndLettersEnterNotes) {
  VaroviApp& e = make(scored_chart());
  e.entry_octave = 4;
  click("+8");
  EXPECT_EQ(e.entry_octave, 4);
  e.entry_octave = -4;
  click("\u22128");
  EXPECT_EQ(e.entry_octave, -4);
  click("+8");
  EXPECT_EQ(e.entry_octave, -3);

  // Flat, then D at octave 0 in bar 0: D flat 4, and the accidental goes back to natural.
  e.entry_octave = 0;
  e.selection = at(0, 0);
  click("\u266d");
  EXPECT_EQ(e.entry_accidental, -1);
  click("D");
  ASSERT_EQ(chart().bars[0].notation.notes.size(), 1u);
  // D at octave 0 is 62, and the flat takes it to 61.
  EXPECT_EQ(chart().bars[0].notation.notes[0].pitch, 61);
  EXPECT_EQ(e.entry_accidental, 0);
  EXPECT_EQ(e.score.selected_note, (NotationRef{0, 0}));
  // Deleting the selected note removes it through the score action and selects its bar.
  click("\u232b");
  EXPECT_TRUE(chart().bars[0].notation.notes.empty());
  EXPECT_EQ(e.selection, at(0, 0));
  // The voice key steps the voice and stops stacking.
  e.stack_notes = true;
  // The key is labelled with the current voice, so voice 0 is found under "V1". After the click it
  // would have to be looked up as "V2".
  click("V1");
  EXPECT_EQ(e.score.voice, 1);
  EXPECT_FALSE(e.stack_notes);
}

TEST_F(KeypadClicks, ThePianoEntersThePitchUnderThePointer) {
  VaroviApp& e = make(scored_chart());
  click("Piano");
  ASSERT_TRUE(e.piano_keyboard);
  // The toggle now offers the way back, and the letter keys are no longer published.
  EXPECT_TRUE(key("Notas"));
  EXPECT_FALSE(key("C"));
  const ui::Rect* piano = h_.h.context().memory().get<ui::Rect>(keys::kPianoRectKey);
  ASSERT_TRUE(piano);
  // Works out the piano keys with the same functions and the editor's own octave, so the click
  // point follows the geometry and no coordinate is fixed here.
  const keys::PianoKeys k = keys::piano_keys(keys::keypad_rect({{0, 400}, {600, 600}}), e.entry_octave);
  e.selection = at(0, 0);
  const keys::PianoKey& black = k.black[1];  // D sharp 4
  h_.h.click({black.x0 + 2, black.y0 + 5});
  draw();
  ASSERT_EQ(chart().bars[0].notation.notes.size(), 1u);
  EXPECT_EQ(chart().bars[0].notation.notes[0].pitch, 63);
}

// click() still requires each key to be found, so the keys stay on screen while the gate is closed
// and only their action is dropped.
TEST_F(KeypadClicks, EveryClickIsDroppedWhileLockedOrInZenMode) {
  for (const bool zen : {false, true}) {
    SCOPED_TRACE(zen ? "zen" : "locked");
    VaroviApp& e = make(chart_of(2));
    e.selection = at(0, 0);
    // One gate for each pass: zen mode belongs to the session, the lock to the editor itself.
    if (zen) {
      e.session.zen = true;
    } else {
      e.locked = true;
    }
    draw();
    // Copied, because chart() refers to the live chart that the clicks could change.
    const model::Chart before = chart();
    // One key of each kind: page switch, letter, quality, advance, delete, slash and back. The
    // checks below cover the chart as well as the editor's own entry state.
    for (const char* label : {"M\u00e1s", "F", "m7", "Siguiente", "\u232b", "/", "\u2190"}) click(label);
    EXPECT_EQ(chart(), before);
    EXPECT_FALSE(e.more_qualities);
    EXPECT_FALSE(e.bass_entry);
    EXPECT_EQ(e.selection, at(0, 0));
    // Set directly on the session, because "Piano" and "+8" are published only in the staff view.
    // Both change editor state and not the chart, so they need checks of their own.
    e.session.chart.notation.visible = true;
    draw();
    click("Piano");
    EXPECT_FALSE(e.piano_keyboard);
    click("+8");
    EXPECT_EQ(e.entry_octave, 0);
  }
}

}  // namespace
}  // namespace app_test
