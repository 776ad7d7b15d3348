// The measure clipboard on an editor with a temporary profile: each copied
// form byte for byte against its golden file, the paste cases, the refusals
// with their messages, cut and duplication.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/clipboard.h"
#include "editor_harness.h"
#include "studio/duplicate_measures.h"

namespace app_test {
namespace {

using app::NotationRef;
using notation::NoteDuration;

// The golden files lie in the source tree, so an update run rewrites the fixtures themselves.
const std::filesystem::path kGolden = std::filesystem::path(VARNOK_SOURCE_DIR) / "tests/fixtures/app/clipboard";

// Binary mode keeps line endings as they are. A file that cannot be opened gives an empty string,
// so a lost golden file shows up as a failed comparison.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts are in ticks, 480 to a quarter note, so a bar of 4/4 has 1920. Fields not set here keep
// the defaults of MidiNote.
notation::MidiNote note(std::uint64_t staff, std::uint8_t pitch, std::uint32_t start, NoteDuration value,
                        std::uint8_t voice = 0) {
  notation::MidiNote n;
  n.staff = staff;
  n.pitch = pitch;
  n.start = start;
  n.duration = value;
  n.voice = voice;
  return n;
}

// The text has to parse, since the result is dereferenced unchecked. Any length other than 4 beats
// becomes a "custom" meter, which the paste rules treat differently from a time signature.
// Normalising here lets whole charts be compared with ones that have been through the editor.
model::Chart text_chart(const std::string& text, double beats = 4) {
  model::Chart c = model::Chart::make_default();
  c.beatsPerBar = beats;
  c.meter = beats == 4 ? "4/4" : "custom";
  c.bars = model::BarList(*model::Chart::parse_text(text, beats));
  return *model::Chart::normalize(c);
}

// Four bars on two staves in D major, with a change to 3/4, B♭ major and a
// treble clef on the lower staff at bar 1, and notes and rests in bar 2.
model::Chart copy_source() {
  model::Chart c = text_chart("| C | F | Bb7(b9)/F | G7 |");
  c.title = "Copy source";
  c.notation.staves = {notation::Staff{notation::Clef::Treble}, notation::Staff{notation::Clef::Bass}};
  c.notation.key = notation::KeySignature{2};
  notation::SignatureChanges& changes = c.bars[1].notation.signatures;
  changes.meter = notation::TimeSignature{3, 4};
  changes.key = notation::KeySignature{-1};
  changes.clefs[1] = notation::Clef::Treble;
  notation::MeasureNotation& m = c.bars[2].notation;
  // The 3/4 of bar 1 still holds here, so this bar has 1440 ticks. The half note on the lower
  // staff runs from 480 to 1440 and ends exactly with the bar.
  m.notes = {note(0, 62, 0, NoteDuration::Quarter), note(1, 50, 480, NoteDuration::Half)};
  m.notes[0].lyric = notation::ShortText("la");
  // Rest takes its voice before its staff, the reverse of what note() suggests: the first rest is
  // voice 0 on staff 1 and fills the beat before the half note, the second is voice 1 on staff 0.
  m.rests = {notation::Rest{0, 1, 0, NoteDuration::Quarter}, notation::Rest{1, 0, 960, NoteDuration::Quarter}};
  return *model::Chart::normalize(c);
}

// Each test builds an editor with make_editor(), sets a selection, then copies, cuts or pastes.
// e() and chart() ask the harness each time, so they follow the editor made last; a reference kept
// across make_editor() would not.
class Clipboard : public ::testing::Test {
 protected:
  VaroviApp& make_editor(model::Chart chart) {
    Session s;
    // The chart has to be one that normalises, since the result is dereferenced unchecked.
    s.chart = *model::Chart::normalize(std::move(chart));
    s.active_file = Path("/profile/Vazarediri/a.json");
    VaroviApp& e = h_.make(std::move(s));
    h_.requests();
    return e;
  }
  VaroviApp& e() { return h_.editor(); }
  const model::Chart& chart() { return h_.editor().session.chart; }
  std::string copy() {
    // Emptied first, so an empty result proves that the copy wrote nothing, not that an earlier
    // text was left over.
    h_.h.clipboard.clear();
    h_.h.frame([&](ui::Context& ctx) { e().copy_measures(ctx); });
    return h_.h.clipboard;
  }
  void cut() {
    h_.h.clipboard.clear();
    h_.h.frame([&](ui::Context& ctx) { e().cut(ctx); });
  }
  // The bars written back as chord text, in the model's own spelling: a pasted "Dm7" reads back
  // with a minus sign and "Bb" with a flat sign.
  std::string text() { return model::Chart::to_text(chart().bars); }

  Harness h_;
};

// --- Copy ------------------------------------------------------------------------

TEST_F(Clipboard, EachCopiedFormByteForByte) {
  // With this variable set the test writes the golden files and skips the comparison, so such a
  // run proves nothing about the copied forms.
  const bool update = std::getenv("VARNOK_UPDATE_GOLDEN") != nullptr;
  // Several cases set more than one selection to fix which one wins: a range of bars over a note,
  // a rest over a note and a chord, a note over a chord. In zen mode the whole chart is copied in
  // spite of the range, hence the same golden file twice.
  const struct {
    const char* file;
    std::function<void(VaroviApp&)> select;
  } cases[] = {
      {"measures.txt", [](VaroviApp& v) { v.selection = at(2, 0, 3); v.score.selected_note = NotationRef{2, 0}; }},
      {"rest.txt", [](VaroviApp& v) { v.score.selected_rest = NotationRef{2, 0}; v.score.selected_note = NotationRef{2, 1}; v.selection = at(1, 0); }},
      {"rest_voice.txt", [](VaroviApp& v) { v.score.selected_rest = NotationRef{2, 1}; }},
      {"note.txt", [](VaroviApp& v) { v.score.selected_note = NotationRef{2, 0}; v.selection = at(3, 0); }},
      {"chord.txt", [](VaroviApp& v) { v.selection = at(2, 0); }},
      {"chart.txt", [](VaroviApp&) {}},
      {"chart.txt", [](VaroviApp& v) { v.selection = at(2, 0, 3); v.session.zen = true; }},
  };
  for (const auto& c : cases) {
    make_editor(copy_source());
    c.select(e());
    const std::string copied = copy();
    if (update) {
      std::filesystem::create_directories(kGolden);
      std::ofstream(kGolden / c.file, std::ios::binary) << copied;
      continue;
    }
    EXPECT_EQ(copied, read_file(kGolden / c.file)) << c.file;
  }
}

// Bar 2 has no signature changes of its own. What holds there comes from bar 1 and from the chart,
// so the fragment has to write it onto its first bar, or the bars would lose their 3/4, key and
// clefs once pasted elsewhere.
TEST_F(Clipboard, TheFragmentCarriesTheSignaturesInForceAtItsFirstBar) {
  const model::Chart source = copy_source();
  // Both ends are included, so 2 and 3 give two bars.
  const model::Chart fragment = app::measure_fragment(source, 2, 3);
  EXPECT_EQ(fragment.title, "Chord chart");
  EXPECT_EQ(fragment.meter, "4/4");
  EXPECT_EQ(fragment.notation.staves, source.notation.staves);
  ASSERT_EQ(fragment.bars.size(), 2u);
  const notation::SignatureChanges& first = fragment.bars[0].notation.signatures;
  EXPECT_EQ(first.meter, (notation::TimeSignature{3, 4}));
  EXPECT_EQ(first.key, notation::KeySignature{-1});
  EXPECT_EQ(first.clefs, (std::map<std::uint64_t, notation::Clef>{{0, notation::Clef::Treble}, {1, notation::Clef::Treble}}));
  EXPECT_EQ(first.staffKeys, (std::map<std::uint64_t, notation::KeySignature>{{1, notation::KeySignature{-1}}}));
  // Only the first bar gains signatures; the later ones are copied unchanged.
  EXPECT_EQ(fragment.bars[1], source.bars[3]);

  // The imported source document stays behind.
  model::Chart imported = source;
  notation::ScoreSource doc;
  doc.extension = "pdf";
  doc.data = notation::SharedText("JVBERi0=");
  imported.notation.source = doc;
  // This holds even when the fragment starts at bar 0.
  EXPECT_FALSE(app::measure_fragment(imported, 0, 0).notation.source);
}

TEST_F(Clipboard, ACopyTheModelCannotWriteCopiesNothing) {
  make_editor(copy_source());
  // Set directly in the session after make_editor(), so normalisation does not get to see the bad
  // name first.
  e().session.chart.bars[0].section = "A\nB";  // no longer one line
  const std::string message = "Section name must be one line without control characters.";
  e().selection = at(0, 0, 1);
  EXPECT_EQ(copy(), "");
  EXPECT_EQ(e().status_message, message);
  // Cleared so that the next check sees a message set by the whole-chart copy, not the one left by
  // the range.
  e().status_message.reset();
  e().selection = {};
  EXPECT_EQ(copy(), "");
  EXPECT_EQ(e().status_message, message);
  e().status_message.reset();
  // The same bar still has the bad section name, but a single chord is copied without writing the
  // bar around it, so this copy succeeds.
  e().selection = at(0, 0);
  EXPECT_EQ(copy(), "C") << "a chord is copied as its symbol";
  e().locked = true;
  EXPECT_EQ(copy(), "") << "nothing while locked";
}

// --- Paste -----------------------------------------------------------------------

TEST_F(Clipboard, AWholeChartReplacesTheDocument) {
  const model::Chart source = copy_source();
  make_editor(copy_source());
  // Kept in a local string because the next line replaces the editor it was copied from.
  const std::string copied = copy();
  make_editor(chart_of(3, "Other"));
  // A range is selected on purpose: a whole chart replaces everything, not just bars 1 and 2.
  e().selection = at(1, 0, 2);
  e().paste_measures(copied);
  EXPECT_EQ(chart(), source);
  EXPECT_EQ(e().undo.size(), 1u);
  EXPECT_EQ(e().selection, at(1, 0)) << "the anchor is dropped";
  // One step back restores the old document, so the replacement is a single undo step.
  e().step_history(false);
  EXPECT_EQ(chart().title, "Other");
}

TEST_F(Clipboard, ChordTextPastes) {
  // The outcome depends on both the number of pasted bars and the kind of selection. In the first
  // case bars 1 to 4 give way to two bars, so six bars become 6 - 4 + 2 = 4, and the selection
  // shrinks to cover bars 1 and 2. The third argument of at() is the other end of the range and
  // may lie before or after the cursor.
  const struct {
    const char* name;
    const char* chart;
    SheetSelection selection;
    const char* pasted;
    const char* after;
    SheetSelection selected;
  } cases[] = {
      {"two bars over a four-bar range", "| C | D | E | F | G | A |", at(4, 0, 1), "| C | G |", "| C | C | G | A |",
       at(2, 0, 1)},
      {"one bar into each of a four-bar range", "| C | D | E | F | G |", at(1, 0, 4), "Dm7 G7",
       "| C | D\u22127 G7 | D\u22127 G7 | D\u22127 G7 | D\u22127 G7 |", at(1, 0, 4)},
      {"one bar in place of the cursor's chord", "| C A | F |", at(0, 1), "| Dm7 G7 |", "| C D\u22127 G7 | F |",
       at(0, 1)},
      {"surrounding white space", "| C A | F |", at(0, 1), " \n\t| Dm7 G7 |\r\n  ", "| C D\u22127 G7 | F |",
       at(0, 1)},
      {"several bars at a cursor replace the chart", "| C A | F |", at(1, 0), "| Am | Dm |",
       "| A\u2212 | D\u2212 |", at(1, 0)},
      {"one bar without a selection replaces the chart", "| C | F |", SheetSelection{}, "Bb", "| B\u266d |",
       SheetSelection{}},
  };
  for (const auto& c : cases) {
    make_editor(text_chart(c.chart));
    e().selection = c.selection;
    e().paste_measures(c.pasted);
    EXPECT_EQ(text(), c.after) << c.name;
    EXPECT_EQ(e().selection, c.selected) << c.name;
    EXPECT_EQ(e().undo.size(), 1u) << c.name;
    // A message would mean a refusal or a warning, and none of these pastes may give one.
    EXPECT_FALSE(e().status_message) << c.name << ": " << e().status_message.value_or("");
  }
}

TEST_F(Clipboard, APastedChordKeepsTheStartOfTheChordItReplaces) {
  // "@1" gives C one beat, so A starts at tick 480. The pasted chords take over the 1920 - 480 =
  // 1440 ticks from there, 720 each, which puts G7 at 480 + 720 = 1200.
  make_editor(text_chart("| C@1 A@3 | F |"));
  ASSERT_EQ(chart().bars[0].varovi[1].start, 480u);
  e().selection = at(0, 1);
  e().paste_measures("Dm7 G7");
  ASSERT_EQ(chart().bars[0].varovi.size(), 3u);
  EXPECT_EQ(chart().bars[0].varovi[1].start, 480u);
  EXPECT_EQ(chart().bars[0].varovi[1].label(), "D\u22127");
  EXPECT_EQ(chart().bars[0].chord_start(2, 1920), 1200u) << "G7 shares what is left";
}

TEST_F(Clipboard, TwoCopiedMeasuresReplaceTheChordsMeasureAndTheBarAfterKeepsItsSignatures) {
  make_editor(copy_source());
  e().selection = at(1, 0, 2);  // F in 3/4 and B♭ major, and the bar after
  const std::string copied = copy();
  ASSERT_TRUE(copied.starts_with("varnok-measures:{"));

  model::Chart target = chart_of(4, "Target");
  target.notation.staves = {notation::Staff{notation::Clef::Treble}, notation::Staff{notation::Clef::Bass}};
  make_editor(target);
  // A cursor without a range: the two measures replace bar 1 alone, so four bars become five.
  e().selection = at(1, 0);
  e().paste_measures(copied);
  ASSERT_EQ(e().status_message, std::nullopt);
  EXPECT_EQ(text(), "| C | F | B\u266d7(\u266d9)/F | E | F |");
  EXPECT_EQ(e().selection, at(2, 0, 1));
  EXPECT_EQ(e().undo.size(), 1u);
  // Bars 1 and 2 are in 3/4 and B♭; bar 3 is back in 4/4 and C major with
  // its bass clef, as before.
  EXPECT_EQ(chart().beats_at(2), 3.0);
  // The target had no signature changes, so bar 3 would inherit 3/4 and the pasted key and clef.
  // The paste has to write the old signatures onto the first bar after the pasted ones.
  const notation::SignatureChanges after = chart().signatures_at(3);
  EXPECT_EQ(after.meter, (notation::TimeSignature{4, 4}));
  EXPECT_EQ(after.key, notation::KeySignature{0});
  EXPECT_EQ(after.clefs.at(1), notation::Clef::Bass);
  EXPECT_EQ(after.staffKeys.at(1), notation::KeySignature{0});
  // Bar 4 inherits what was restored at bar 3, so the old signatures hold from there on.
  EXPECT_EQ(chart().signatures_at(4), after);
  EXPECT_EQ(chart().bars[2].notation.notes.size(), 2u) << "the notes came along";
}

TEST_F(Clipboard, PastedMeasuresAddTheStavesTheyWereWrittenFor) {
  model::Chart three = chart_of(2);
  three.notation.staves = {notation::Staff{notation::Clef::Treble}, notation::Staff{notation::Clef::Alto},
                           notation::Staff{notation::Clef::Bass}};
  // The note sits on the third staff, so it has no place in a target with fewer staves unless the
  // paste adds them.
  three.bars[0].notation.notes = {note(2, 40, 0, NoteDuration::Whole)};
  make_editor(three);
  // Cursor and anchor on the same bar still make a range, so this copies a measure. With at(0, 0)
  // only the chord symbol would be copied.
  e().selection = at(0, 0, 0);
  const std::string copied = copy();

  make_editor(chart_of(3));
  e().score.selected_rest = NotationRef{2, 0};  // a stale rest: its bar still counts
  e().paste_measures(copied);
  ASSERT_EQ(e().status_message, std::nullopt);
  ASSERT_EQ(chart().notation.staves.size(), 3u);
  EXPECT_EQ(chart().notation.staves[1].clef, notation::Clef::Alto);
  // With no sheet selection the bar comes from the stale rest's reference, so bar 2 is the one
  // replaced.
  EXPECT_EQ(chart().bars[2].notation.notes.size(), 1u);
  EXPECT_EQ(e().selection, at(2, 0, 2));
  EXPECT_FALSE(e().score.selected_rest);
}

TEST_F(Clipboard, ANotePastedAfterOneThatEndsItsBarGoesToTheNextBar) {
  model::Chart c = chart_of(3);
  c.notation.staves.push_back(notation::Staff{notation::Clef::Bass});
  // A half note is 960 ticks, so from 960 it ends at 1920, the end of the bar. Nothing fits after
  // it, and the paste moves on to tick 0 of bar 1.
  c.bars[0].notation.notes = {note(1, 48, 960, NoteDuration::Half)};
  c.bars[1].notation.rests = {notation::Rest{0, 0, 0, NoteDuration::DottedQuarter}};
  make_editor(c);
  e().score.selected_note = NotationRef{0, 0};

  notation::MidiNote pasted = note(0, 67, 0, NoteDuration::Eighth, 2);
  pasted.velocity = 70;
  std::string clip(app::kNotePrefix);
  pasted.write_compact_json(clip);
  // The white space around the clip has to be ignored. The staff comes from the selected note,
  // while pitch, voice and velocity come from the clip.
  e().paste_measures("  " + clip + "\n");
  ASSERT_EQ(e().status_message, std::nullopt);
  const auto& notes = chart().bars[1].notation.notes;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].start, 0u);
  EXPECT_EQ(notes[0].staff, 1u) << "the staff of the note it follows";
  EXPECT_EQ(notes[0].pitch, 67);
  EXPECT_EQ(notes[0].voice, 2);
  EXPECT_EQ(notes[0].velocity, 70);
  // The pasted note becomes the selection: bar 1, first note.
  EXPECT_EQ(e().score.selected_note, (NotationRef{1, 0}));
  EXPECT_EQ(e().undo.size(), 1u);

  // After the rest of bar 1 (a dotted quarter), on the rest's staff.
  e().score.selected_note.reset();
  e().score.selected_rest = NotationRef{1, 0};
  pasted.staff = 5;  // beyond the staves: the rest's staff wins anyway
  // Started again from the prefix because write_compact_json() appends to the string it is given.
  clip = std::string(app::kNotePrefix);
  pasted.write_compact_json(clip);
  e().paste_measures(clip);
  ASSERT_EQ(e().status_message, std::nullopt);
  EXPECT_EQ(chart().bars[1].notation.notes.size(), 2u);
  // A dotted quarter is 480 + 240 = 720 ticks, so the note starts where the rest ends.
  EXPECT_EQ(chart().bars[1].notation.notes[1].start, 720u);
  EXPECT_EQ(chart().bars[1].notation.notes[1].staff, 0u);
}

TEST_F(Clipboard, ARestPastesAfterTheSelectedRestOnItsStaff) {
  model::Chart c = chart_of(2);
  c.notation.staves.push_back(notation::Staff{notation::Clef::Bass});
  // Voice 1 on staff 1, from tick 0 to 960.
  c.bars[0].notation.rests = {notation::Rest{0, 1, 0, NoteDuration::Half}};
  make_editor(c);
  e().score.selected_rest = NotationRef{0, 0};
  // The clip names staff 0 and tick 1440, but the selected rest overrides both: the new rest lands
  // on staff 1 at tick 960, straight after it.
  e().paste_measures(std::string(app::kRestPrefix) + "{\"voice\":1,\"staff\":0,\"start\":1440,\"duration\":\"quarter\"}");
  ASSERT_EQ(e().status_message, std::nullopt);
  const auto& rests = chart().bars[0].notation.rests;
  ASSERT_EQ(rests.size(), 2u);
  EXPECT_EQ(rests[1], (notation::Rest{1, 1, 960, NoteDuration::Quarter}));
  EXPECT_EQ(e().score.selected_rest, (NotationRef{0, 1}));

  // With a cursor and no score selection: bar of the cursor, tick 0, the
  // rest's own staff held within the staves.
  e().score.clear_selection();
  e().selection = at(1, 0);
  e().paste_measures(std::string(app::kRestPrefix) + "{\"staff\":7,\"start\":0,\"duration\":\"half\"}");
  ASSERT_EQ(e().status_message, std::nullopt);
  ASSERT_EQ(chart().bars[1].notation.rests.size(), 1u);
  // Staff 7 is held to the last staff, 1. The clip names no voice, and the rest gets voice 0.
  EXPECT_EQ(chart().bars[1].notation.rests[0], (notation::Rest{0, 1, 0, NoteDuration::Half}));
}

// A refused paste has to leave the chart and the undo history untouched and set a message. An
// empty expected message means that any text will do.
TEST_F(Clipboard, RefusalsLeaveTheChartWithTheirMessage) {
  model::Chart custom = text_chart("| C | D |", 5);
  // The chart's own meter is custom, but bar 0 changes to 3/4, so at bar 1 a custom fragment no
  // longer meets a custom meter, although its length of 5 beats equals the chart's.
  model::Chart meter_after = custom;
  meter_after.bars[0].notation.signatures.meter = notation::TimeSignature{3, 4};
  const std::string measures_44 = std::string(app::kMeasuresPrefix) + *chart_of(1).to_json();
  const std::string measures_custom_5 = std::string(app::kMeasuresPrefix) + *text_chart("| G |", 5).to_json();
  const std::string measures_custom_3 = std::string(app::kMeasuresPrefix) + *text_chart("| G |", 3).to_json();
  const struct {
    const char* name;
    model::Chart chart;
    SheetSelection selection;
    std::string pasted;
    std::string message;
  } cases[] = {
      {"broken measures", chart_of(2), at(0, 0), std::string(app::kMeasuresPrefix) + "{\"version\":", ""},
      {"broken chart JSON", chart_of(2), at(0, 0), "{\"title\":3}", ""},
      {"a list that is no chart", chart_of(2), {}, "[1, 2]", ""},
      {"an empty bar", chart_of(2), at(0, 0), "| C | |", "Empty measure. Use N.C. to indicate harmonic silence."},
      {"nothing", chart_of(2), at(0, 0), " \n ", "Chart must contain at least one measure."},
      {"a chord that is none", chart_of(2), at(0, 0), "| H7 |", ""},
      {"a note with no fields", chart_of(2), at(0, 0), std::string(app::kNotePrefix) + "{}", "Invalid note in clipboard."},
      {"a note with trailing text", chart_of(2), at(0, 0),
       std::string(app::kNotePrefix) + "{\"staff\":0,\"pitch\":60,\"start\":0,\"duration\":\"quarter\",\"velocity\":9} x",
       "Invalid note in clipboard."},
      {"a rest that is a list", chart_of(2), at(0, 0), std::string(app::kRestPrefix) + "[1]", "Invalid rest in clipboard."},
      {"a custom meter of another length", chart_of(2), at(1, 0), measures_custom_3,
       std::string(app::kIncompatibleCustomMeter)},
      {"a custom meter after a time signature", meter_after, at(1, 0), measures_custom_5,
       std::string(app::kIncompatibleCustomMeter)},
      {"a meter over a following custom meter", custom, at(0, 0), measures_44, std::string(app::kMeterWouldChange)},
      {"a note that overlaps", chart_of(2), at(0, 0),
       std::string(app::kNotePrefix) + "{\"staff\":0,\"pitch\":60,\"start\":0,\"duration\":\"whole\",\"velocity\":9}",
       "ok once"},
  };
  for (const auto& c : cases) {
    make_editor(c.chart);
    e().selection = c.selection;
    // "ok once" is a marker and not a message. The first paste has to succeed and puts a whole
    // note at tick 0. Setting the selection back aims the second paste at the same place, where it
    // overlaps and is refused.
    if (c.message == "ok once") {
      e().paste_measures(c.pasted);
      ASSERT_EQ(e().status_message, std::nullopt) << c.name;
      e().selection = c.selection;
      e().score.clear_selection();
    }
    // Taken after the preparing paste, so the comparison covers the refused one alone.
    const model::Chart before = chart();
    const std::size_t history = e().undo.size();
    e().paste_measures(c.pasted);
    EXPECT_EQ(chart(), before) << c.name;
    EXPECT_EQ(e().undo.size(), history) << c.name;
    ASSERT_TRUE(e().status_message) << c.name;
    if (!c.message.empty() && c.message != "ok once") EXPECT_EQ(*e().status_message, c.message) << c.name;
  }
}

// The counterpart of the custom meter refusals above: fragment and chart both have bars of 5
// beats, so the two bars replace bar 2 and three bars become four.
TEST_F(Clipboard, ACustomMeterFragmentPastesWhereItFits) {
  make_editor(text_chart("| C | D | E |", 5));
  e().selection = at(2, 0);
  e().paste_measures(std::string(app::kMeasuresPrefix) + *text_chart("| G | A |", 5).to_json());
  ASSERT_EQ(e().status_message, std::nullopt);
  EXPECT_EQ(text(), "| C | D | G | A |");
}

TEST_F(Clipboard, PastesBeyondTheLimitsAreRefusedByNormalisation) {
  make_editor(chart_of(300));
  e().selection = at(0, 0, 299);
  const std::string copied = copy();
  // The 300 copied bars would replace one bar, which makes 300 - 1 + 300 = 599, above the limit of
  // 512. The chart has to stay at 300 bars.
  e().selection = at(10, 0);
  e().paste_measures(copied);
  EXPECT_EQ(chart().bars.size(), 300u);
  EXPECT_EQ(e().status_message, "Chart must contain between 1 and 512 measures.");
}

TEST_F(Clipboard, NothingIsPastedWhileLockedInZenOrWithAnOpenPending) {
  // Each entry sets one state that closes the paste by itself.
  const std::function<void(VaroviApp&)> closes[] = {
      [](VaroviApp& v) { v.locked = true; },
      [](VaroviApp& v) { v.session.zen = true; },
      [](VaroviApp& v) { v.pending_open = Path("/profile/Vazarediri/b.json"); },
      [](VaroviApp& v) { v.deferred_open = Path("/profile/Vazarediri/b.json"); },
  };
  for (const auto& close : closes) {
    make_editor(chart_of(2));
    e().chord_menu = chord_controls::ChordMenu::Tensions;
    close(e());
    // A lone brace is broken chart JSON and would leave a message if it were read. No message
    // therefore shows that the paste stopped before looking at the text.
    e().paste_measures("{");
    EXPECT_EQ(text(), "| C | D |");
    EXPECT_FALSE(e().status_message);
    EXPECT_EQ(e().chord_menu, chord_controls::ChordMenu::None) << "the menu closes first";
  }
}

// --- Cut and duplicate ------------------------------------------------------------

TEST_F(Clipboard, CutCopiesThenRemoves) {
  // A bar cannot be left empty, so cutting its only chord leaves N.C. In the third case C@1 goes
  // and A moves to the start of the bar; F keeps its start at tick 960, so A now lasts two beats.
  // Cutting a range removes the bars themselves, and cutting with nothing selected leaves a single
  // N.C. bar.
  const struct {
    const char* name;
    const char* chart;
    std::function<void(VaroviApp&)> select;
    const char* copied;
    const char* after;
  } cases[] = {
      {"the only chord of a bar", "| C | G7 |", [](VaroviApp& v) { v.selection = at(1, 0); }, "G7", "| C | N.C. |"},
      {"one of two chords", "| C A@3 | G |", [](VaroviApp& v) { v.selection = at(0, 1); }, "A", "| C | G |"},
      {"the first of three, whose successor loses its start", "| C@1 A@1 F@2 | G |",
       [](VaroviApp& v) { v.selection = at(0, 0); }, "C", "| A@2 F@2 | G |"},
      {"a range", "| C | D | E |", [](VaroviApp& v) { v.selection = at(1, 0, 2); }, "varnok-measures:", "| C |"},
      {"nothing selected", "| C | D | E |", [](VaroviApp&) {}, "{\"version\":", "| N.C. |"},
  };
  for (const auto& c : cases) {
    make_editor(text_chart(c.chart));
    c.select(e());
    cut();
    // Only the beginning is compared, enough to tell which form was copied. The full text of each
    // form is checked against the golden files.
    EXPECT_TRUE(h_.h.clipboard.starts_with(c.copied)) << c.name << ": " << h_.h.clipboard;
    EXPECT_EQ(text(), c.after) << c.name;
    EXPECT_EQ(e().undo.size(), 1u) << c.name;
  }
  // The no-chord lasts the whole bar, here the 3/4 of its meter change.
  model::Chart waltz = text_chart("| C | G7 |");
  // Bar 1 then has three beats while the chart's meter is still 4/4, so a no-chord sized by the
  // chart's meter would come out as 4.
  waltz.bars[1].notation.signatures.meter = notation::TimeSignature{3, 4};
  make_editor(waltz);
  e().selection = at(1, 0);
  cut();
  EXPECT_EQ(chart().bars[1].varovi[0].beats, 3.0);
}

TEST_F(Clipboard, CutOfANoteRemovesItAndNothingIsCutWhileTheImportRuns) {
  model::Chart c = chart_of(2);
  c.bars[1].notation.notes = {note(0, 64, 0, NoteDuration::Half)};
  make_editor(c);
  e().score.selected_note = NotationRef{1, 0};
  cut();
  EXPECT_TRUE(h_.h.clipboard.starts_with("varnok-note:{\"staff\":0,\"pitch\":64,")) << h_.h.clipboard;
  EXPECT_TRUE(chart().bars[1].notation.notes.empty());
  EXPECT_FALSE(e().score.selected_note);

  // A score import still in progress, put straight into the session, blocks the cut.
  notation::ScoreSource source;
  source.import_state = notation::ImportState::Processing;
  source.extension = "pdf";
  e().session.chart.notation.source = source;
  e().selection = at(0, 0);
  // The open wheel shows that a refused cut still closes it.
  e().quality_wheel.active = true;
  cut();
  EXPECT_EQ(h_.h.clipboard, "") << "not even copied";
  EXPECT_FALSE(e().quality_wheel.active);
  EXPECT_EQ(text(), "| C | D |");
}

TEST_F(Clipboard, DuplicatingMeasuresSelectsTheCopies) {
  make_editor(chart_of(8));
  // The cursor is on bar 2 and the anchor on bar 3. The copies go in behind them as bars 4 and 5,
  // and the selection moves there with its cursor on the last copy and its anchor on the first.
  e().selection = at(2, 0, 3);
  e().score.selected_rest = NotationRef{0, 0};
  studio::duplicate_measures(e());
  EXPECT_EQ(text(), "| C | D | E | F | E | F | G | A | B | C |");
  EXPECT_EQ(e().selection, at(5, 0, 4));
  // A rest selected before the duplication does not stay selected.
  EXPECT_FALSE(e().score.selected_rest);
  EXPECT_EQ(e().undo.size(), 1u);

  // Without a selection bar 0; with the gate closed nothing.
  e().selection = {};
  studio::duplicate_measures(e());
  EXPECT_EQ(text(), "| C | C | D | E | F | E | F | G | A | B | C |");
  e().session.zen = true;
  studio::duplicate_measures(e());
  EXPECT_EQ(chart().bars.size(), 11u);
}

}  // namespace
}  // namespace app_test
