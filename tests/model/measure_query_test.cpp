// Signatures in force at a bar, and the edits that set or clear them.
#include <gtest/gtest.h>

#include <functional>

#include "model/chart.h"
#include "support/chart_generator.h"

namespace {

using model::Bar;
using model::Chart;
using model::Chord;
using notation::Clef;
using notation::KeySignature;
using notation::MidiNote;
using notation::NoteDuration;
using notation::SignatureChanges;
using notation::TimeSignature;

// Delegates to the shared generator. The tests below lean on its defaults: 4/4, chart key 0,
// treble clefs and one chord filling each bar. Staves and bars are counted from 0, so chart_of(4,
// 2) has bars 0 to 3 and staves 0 and 1.
Chart chart_of(std::size_t bars, std::size_t staves = 1) { return test_support::plain_chart(bars, staves); }

// Hands out a reference into the chart, so an assignment through it writes a change straight into
// the bar, without the checks or the normalising of the set_ and clear_ methods. The index isn't
// checked and must be below the number of bars.
SignatureChanges& at(Chart& c, std::size_t bar) { return c.bars[bar].notation.signatures; }

// Folds a result into one string, so that success and each error message can be compared with the
// same EXPECT_EQ. The value of a successful result is dropped.
template <class R>
std::string text(const R& r) {
  return r ? "ok" : r.error();
}

// Asks three queries about the same bar and expects them to agree. A beat is a quarter note of 480
// ticks, so 6/8 lasts 6 * 4 / 8 = 3 beats or 1440 ticks.
TEST(MeasureQueries, BarLength) {
  struct Case {
    const char* what;
    std::function<void(Chart&)> setup;
    std::size_t bar;
    std::uint32_t ticks;
    double beats;
    // Empty when the bar runs on a custom length, which has beats but no time signature.
    std::optional<TimeSignature> meter;
  };
  // Shared by three cases that read the bar before the change, the bar of the change and the one
  // after it.
  const auto six_eight_at_4 = [](Chart& c) { at(c, 4).meter = TimeSignature{6, 8}; };
  // Custom lengths scale the same way as meters: 3.5 beats give 3.5 * 480 = 1680 ticks. A bar
  // index past the end isn't an error here: bar 99 of six reports the 2/2 set at bar 5, the last
  // change in force.
  const Case cases[] = {
      {"4/4", [](Chart&) {}, 0, 1920, 4, TimeSignature{4, 4}},
      {"3/4", [](Chart& c) { c.meter = "3/4"; c.beatsPerBar = 3; }, 2, 1440, 3, TimeSignature{3, 4}},
      {"custom 3.5", [](Chart& c) { c.meter = "custom"; c.beatsPerBar = 3.5; }, 0, 1680, 3.5, std::nullopt},
      {"custom 0.25", [](Chart& c) { c.meter = "custom"; c.beatsPerBar = 0.25; }, 0, 120, 0.25, std::nullopt},
      {"6/8 from bar 4: bar 3", six_eight_at_4, 3, 1920, 4, TimeSignature{4, 4}},
      {"6/8 from bar 4: bar 4", six_eight_at_4, 4, 1440, 3, TimeSignature{6, 8}},
      {"6/8 from bar 4: bar 5", six_eight_at_4, 5, 1440, 3, TimeSignature{6, 8}},
      {"later change wins",
       [](Chart& c) {
         // Bar 5 has no change of its own, so the nearest one before it counts: 7/8 from bar 3,
         // which lasts 7 * 4 / 8 = 3.5 beats or 1680 ticks.
         at(c, 1).meter = TimeSignature{6, 8};
         at(c, 3).meter = TimeSignature{7, 8};
       },
       5, 1680, 3.5, TimeSignature{7, 8}},
      {"past the last bar", [](Chart& c) { at(c, 5).meter = TimeSignature{2, 2}; }, 99, 1920, 4, TimeSignature{2, 2}},
      {"change at bar 0 over a custom meter",
       [](Chart& c) {
         // The chart's own 2.5 beats would give 1200 ticks. The change at bar 0 hides them from
         // the first bar on, so bar 3 reads 5 beats, 2400 ticks, and has a time signature again.
         c.meter = "custom";
         c.beatsPerBar = 2.5;
         at(c, 0).meter = TimeSignature{5, 4};
       },
       3, 2400, 5, TimeSignature{5, 4}},
      {"a change read with denominator 0", [](Chart& c) { at(c, 2).meter = TimeSignature{3, 0}; }, 2, 0,
       std::numeric_limits<double>::infinity(), TimeSignature{3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new chart, so no setup can reach into the next case.
    Chart chart = chart_of(6);
    c.setup(chart);
    EXPECT_EQ(chart.measure_ticks_at(c.bar), c.ticks);
    EXPECT_EQ(chart.beats_at(c.bar), c.beats);
    EXPECT_EQ(chart.time_signature_at(c.bar), c.meter);
  }
}

TEST(MeasureQueries, KeyPerStaff) {
  // Chart key 0; bar 2 changes the key to -3 and staff 1 to 2; bar 4 changes the key to 1.
  Chart c = chart_of(6, 2);
  at(c, 2).key = KeySignature{-3};
  at(c, 2).staffKeys[1] = KeySignature{2};
  at(c, 4).key = KeySignature{1};
  // Staff 1 follows its own key 2 from bar 2, not the -3 set for the bar. The key change at bar 4
  // then ends that staff key, so both rows finish on 1.
  const std::int8_t staff0[] = {0, 0, -3, -3, 1, 1};
  const std::int8_t staff1[] = {0, 0, 2, 2, 1, 1};
  for (std::size_t b = 0; b < 6; ++b) {
    EXPECT_EQ(c.key_at(b, 0), staff0[b]) << "bar " << b;
    EXPECT_EQ(c.key_at(b, 1), staff1[b]) << "bar " << b;
  }
  // Past the last bar the query answers with the key in force at the end of the chart.
  EXPECT_EQ(c.key_at(1000, 1), 1);
  // A staff key set at a bar wins over that bar's key change, not over a later one.
  at(c, 4).staffKeys[0] = KeySignature{-6};
  // Bar 4 now holds both a key of 1 and a staff key of -6 for staff 0. Staff 1 has no entry there
  // and keeps reading 1.
  EXPECT_EQ(c.key_at(4, 0), -6);
  EXPECT_EQ(c.key_at(4, 1), 1);
}

TEST(MeasureQueries, SignaturesInForce) {
  // On a plain chart with a single staff the full answer is made of the chart's own settings, even
  // though bar 1 stores no change. No staff key is listed, as the key already says it all.
  Chart one = chart_of(3);
  SignatureChanges s = one.signatures_at(1);
  EXPECT_EQ(s.meter, (TimeSignature{4, 4}));
  EXPECT_EQ(s.key, KeySignature{0});
  EXPECT_EQ(s.clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Treble}}));
  EXPECT_TRUE(s.staffKeys.empty());

  // Mixes chart settings with changes at several bars, so each part of the answer comes from a
  // different place.
  Chart c = chart_of(5, 3);
  c.meter = "custom";
  c.beatsPerBar = 3.5;
  c.notation.key = KeySignature{-1};
  c.notation.staves[1].clef = Clef::Bass;
  at(c, 1).clefs[2] = Clef::Alto;
  at(c, 2).clefs[0] = Clef::Bass;
  at(c, 2).staffKeys[2] = KeySignature{4};
  at(c, 3).clefs[2] = Clef::Treble;
  s = c.signatures_at(2);
  // The custom length has no time signature to report, so the meter stays empty.
  EXPECT_EQ(s.meter, std::nullopt);
  EXPECT_EQ(s.key, KeySignature{-1});
  // Three sources meet at bar 2: staff 0 takes the change made there, staff 1 its clef from the
  // chart, and staff 2 the alto set at bar 1 and still in force.
  EXPECT_EQ(s.clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Bass}, {1, Clef::Bass}, {2, Clef::Alto}}));
  // Staff 1 is listed although its -1 equals the key, and staff 0 is left out. A caller can't read
  // the listed staves as the ones that differ from the key.
  EXPECT_EQ(s.staffKeys, (std::map<std::uint64_t, KeySignature>{{1, {-1}}, {2, {4}}}));
  // Bar 7 of five lies past the end, where the treble set for staff 2 at bar 3 has replaced its
  // alto.
  s = c.signatures_at(7);
  EXPECT_EQ(s.clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Bass}, {1, Clef::Bass}, {2, Clef::Treble}}));
}

// Each edit, its result, and a check of the chart after it.
struct EditCase {
  const char* what;
  std::function<void(Chart&)> setup;
  // Works on the chart in place. What it returns is turned into text and compared with the
  // expected result, either "ok" or the exact error message.
  std::function<std::expected<void, std::string>(Chart&)> edit;
  std::string result;
  // Does nothing by default, so a case that expects an error, or has nothing more to prove, can
  // leave it out. It runs only after a successful edit.
  std::function<void(const Chart&)> check = [](const Chart&) {};
};

// Holds every edit to two rules beyond its own case: a refused edit leaves the whole chart as it
// was, and an accepted one leaves a chart that normalising wouldn't change.
void run(const EditCase& c) {
  SCOPED_TRACE(c.what);
  Chart chart = chart_of(4, 2);
  c.setup(chart);
  // Copied after the setup, so that a difference found later can come only from the edit.
  const Chart before = chart;
  EXPECT_EQ(text(c.edit(chart)), c.result);
  if (c.result != "ok") {
    EXPECT_EQ(chart, before) << "a failed edit changes nothing";
    return;
  }
  // Since normalising recomputes chord lengths and the format version, equality here means the
  // edit has already brought both up to date. If the chart were refused, value() would throw and
  // fail the test.
  EXPECT_EQ(Chart::normalize(chart).value(), chart) << "the result is normalised";
  c.check(chart);
}

const std::string kKeyRange = "A key signature supports up to seven sharps or flats.";

// A meter must last from 0.25 to 32 beats. 1/16 gives 4 / 16 = 0.25 and passes, while 1/32 gives
// 0.125 and 32/2 gives 64, and both are refused. The meter is checked before the bar, so 0/4 at
// bar 9 reports the meter.
TEST(SignatureEdits, Meter) {
  const auto none = [](Chart&) {};
  const EditCase cases[] = {
      {"6/8 at bar 0", [](Chart& c) { at(c, 0).meter = TimeSignature{2, 4}; },
       [](Chart& c) { return c.set_meter_at(0, 6, 8); }, "ok",
       [](const Chart& c) {
         // At bar 0 the meter is written to the chart itself. The 2/4 change stored there has to
         // go, or it would still override the new 6/8.
         EXPECT_EQ(c.meter, "6/8");
         EXPECT_EQ(c.beatsPerBar, 3);
         EXPECT_FALSE(c.bars[0].notation.signatures.meter);
         EXPECT_EQ(c.bars[3].varovi[0].beats, 3) << "chord lengths follow";
       }},
      {"3/4 at bar 2", none, [](Chart& c) { return c.set_meter_at(2, 3, 4); }, "ok",
       [](const Chart& c) {
         // From bar 2 on the change is kept in the bar and the chart's meter stays. Bar 1 keeps
         // its chord of 4 beats, and bar 3, which has no change of its own, drops to 3.
         EXPECT_EQ(c.meter, "4/4");
         EXPECT_EQ(c.bars[2].notation.signatures.meter, (TimeSignature{3, 4}));
         EXPECT_EQ(c.bars[1].varovi[0].beats, 4);
         EXPECT_EQ(c.bars[3].varovi[0].beats, 3);
         EXPECT_EQ(c.version, 6u) << "a signature change raises the format level";
       }},
      {"1/16", none, [](Chart& c) { return c.set_meter_at(1, 1, 16); }, "ok"},
      {"32/4", none, [](Chart& c) { return c.set_meter_at(1, 32, 4); }, "ok"},
      {"5/3", none, [](Chart& c) { return c.set_meter_at(1, 5, 3); }, "Invalid measure."},
      {"0/4", none, [](Chart& c) { return c.set_meter_at(1, 0, 4); }, "Invalid measure."},
      {"33/4", none, [](Chart& c) { return c.set_meter_at(1, 33, 4); }, "Invalid measure."},
      {"1/64", none, [](Chart& c) { return c.set_meter_at(1, 1, 64); }, "Invalid measure."},
      {"1/32 lasts 0.125 beats", none, [](Chart& c) { return c.set_meter_at(1, 1, 32); }, "Invalid measure."},
      {"32/2 lasts 64 beats", none, [](Chart& c) { return c.set_meter_at(1, 32, 2); }, "Invalid measure."},
      {"bar 4 of 4", none, [](Chart& c) { return c.set_meter_at(4, 3, 4); }, "Measure not found."},
      {"meter checked before the bar", none, [](Chart& c) { return c.set_meter_at(9, 0, 4); }, "Invalid measure."},
      {"shorter than its notes", [](Chart& c) {
         // A note at 1440 fits a bar of 1920 ticks, but 3/4 ends at 3 * 480 = 1440. The change is
         // made at bar 1 and carries into bar 2, so an edit has to check later bars too. The
         // message counts measures from one, hence Measure 3.
         MidiNote n;
         n.start = 1440;
         c.bars[2].notation.notes.push_back(n);
       },
       [](Chart& c) { return c.set_meter_at(1, 3, 4); }, "Measure 3: The note extends beyond the measure."},
      {"clear at bar 2", [](Chart& c) { at(c, 2).meter = TimeSignature{3, 4}; },
       [](Chart& c) { return c.clear_meter_at(2); }, "ok",
       [](const Chart& c) { EXPECT_EQ(c.measure_ticks_at(3), 1920u); }},
      {"clear at bar 0 keeps the chart's meter", [](Chart& c) { at(c, 0).meter = TimeSignature{3, 4}; },
       [](Chart& c) { return c.clear_meter_at(0); }, "ok",
       [](const Chart& c) {
         // Clearing removes only the change stored in the bar. The chart's 4/4 was never touched
         // and takes effect again.
         EXPECT_EQ(c.meter, "4/4");
         EXPECT_EQ(c.measure_ticks_at(0), 1920u);
       }},
      {"clear where nothing is set", none, [](Chart& c) { return c.clear_meter_at(3); }, "ok"},
      {"clear past the last bar", none, [](Chart& c) { return c.clear_meter_at(4); }, "Measure not found."},
  };
  for (const EditCase& c : cases) run(c);
}

TEST(SignatureEdits, Key) {
  const auto none = [](Chart&) {};
  // Gives bars 0 and 2 staff keys of their own, so the cases can tell which of them an edit drops
  // and which it leaves.
  const auto with_staff_keys = [](Chart& c) {
    at(c, 0).key = KeySignature{-2};
    at(c, 0).staffKeys[1] = KeySignature{5};
    at(c, 2).staffKeys[0] = KeySignature{1};
    at(c, 2).staffKeys[1] = KeySignature{6};
  };
  const EditCase cases[] = {
      {"3 at bar 0", with_staff_keys, [](Chart& c) { return c.set_key_at(0, 3); }, "ok",
       [](const Chart& c) {
         // Bar 0 writes the chart's key and drops the key change and the staff keys stored in that
         // bar. Had the 5 for staff 1 stayed, bar 1 would still read 5 there instead of 3.
         EXPECT_EQ(c.notation.key, KeySignature{3});
         EXPECT_TRUE(c.bars[0].notation.signatures.empty());
         EXPECT_EQ(c.key_at(1, 1), 3);
         EXPECT_EQ(c.key_at(2, 1), 6) << "bar 2's own staff keys stay";
         EXPECT_FALSE(c.bars[2].notation.signatures.staffKeys.empty());
       }},
      {"-4 at bar 2 empties that bar's staff keys", with_staff_keys, [](Chart& c) { return c.set_key_at(2, -4); }, "ok",
       [](const Chart& c) {
         // A new key applies to every staff, so the 1 and 6 stored at bar 2 are removed with it.
         // Bar 1 lies before the change and still reads 5 from bar 0.
         EXPECT_EQ(c.bars[2].notation.signatures.key, KeySignature{-4});
         EXPECT_TRUE(c.bars[2].notation.signatures.staffKeys.empty());
         EXPECT_EQ(c.key_at(3, 0), -4);
         EXPECT_EQ(c.key_at(3, 1), -4);
         EXPECT_EQ(c.key_at(1, 1), 5);
       }},
      {"7", none, [](Chart& c) { return c.set_key_at(1, 7); }, "ok"},
      {"-7", none, [](Chart& c) { return c.set_key_at(1, -7); }, "ok"},
      {"8", none, [](Chart& c) { return c.set_key_at(1, 8); }, kKeyRange},
      {"-8 before the bar is looked at", none, [](Chart& c) { return c.set_key_at(99, -8); }, kKeyRange},
      {"bar 4 of 4", none, [](Chart& c) { return c.set_key_at(4, 1); }, "Measure not found."},
      {"clear at bar 2", with_staff_keys, [](Chart& c) { return c.clear_key_at(2); }, "ok",
       [](const Chart& c) {
         // Bar 2 had staff keys but no key change, and clearing removes those too. Staff 1 then
         // falls back from 6 to the 5 set at bar 0.
         EXPECT_TRUE(c.bars[2].notation.signatures.empty());
         EXPECT_EQ(c.key_at(2, 1), 5);
       }},
      {"clear at bar 0 keeps the chart's key", [=](Chart& c) { c.notation.key = KeySignature{2}; with_staff_keys(c); },
       [](Chart& c) { return c.clear_key_at(0); }, "ok",
       [](const Chart& c) {
         // The chart's key 2 survives, while the -2 and the staff key 5 stored at bar 0 are gone,
         // so staff 1 reads 2.
         EXPECT_EQ(c.notation.key, KeySignature{2});
         EXPECT_EQ(c.key_at(0, 1), 2);
       }},
      {"clear past the last bar", none, [](Chart& c) { return c.clear_key_at(4); }, "Measure not found."},
  };
  for (const EditCase& c : cases) run(c);
}

// The staff is checked before the bar: bar 9 with staff 2 of two reports the staff, for setting
// and clearing alike.
TEST(SignatureEdits, Clef) {
  const auto none = [](Chart&) {};
  const EditCase cases[] = {
      {"bass on staff 1 at bar 0", [](Chart& c) { at(c, 0).clefs[1] = Clef::Alto; at(c, 0).clefs[0] = Clef::Alto; },
       [](Chart& c) { return c.set_clef_at(0, 1, Clef::Bass); }, "ok",
       [](const Chart& c) {
         // At bar 0 the clef goes to the staff itself, and only that staff's entry is taken out of
         // the bar. The alto stored for staff 0 has to survive.
         EXPECT_EQ(c.notation.staves[1].clef, Clef::Bass);
         EXPECT_EQ(c.bars[0].notation.signatures.clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Alto}}));
       }},
      {"alto on staff 0 at bar 2, replacing", [](Chart& c) { at(c, 2).clefs[0] = Clef::Bass; },
       [](Chart& c) { return c.set_clef_at(2, 0, Clef::Alto); }, "ok",
       [](const Chart& c) {
         // The entry at bar 2 is overwritten and carries into bar 3, while the staff's own treble
         // still holds for the bars before it.
         EXPECT_EQ(c.bars[2].notation.signatures.clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Alto}}));
         EXPECT_EQ(c.signatures_at(3).clefs.at(0), Clef::Alto);
         EXPECT_EQ(c.notation.staves[0].clef, Clef::Treble);
       }},
      {"staff 2 of 2", none, [](Chart& c) { return c.set_clef_at(1, 2, Clef::Bass); }, "Staff not found."},
      {"staff before bar", none, [](Chart& c) { return c.set_clef_at(9, 2, Clef::Bass); }, "Staff not found."},
      {"bar 4 of 4", none, [](Chart& c) { return c.set_clef_at(4, 1, Clef::Bass); }, "Measure not found."},
      {"clear at bar 2", [](Chart& c) { at(c, 2).clefs[0] = Clef::Bass; at(c, 2).clefs[1] = Clef::Alto; },
       [](Chart& c) { return c.clear_clef_at(2, 1); }, "ok",
       [](const Chart& c) {
         EXPECT_EQ(c.bars[2].notation.signatures.clefs, (std::map<std::uint64_t, Clef>{{0, Clef::Bass}}));
       }},
      {"clear at bar 0 keeps the staff's clef", [](Chart& c) { c.notation.staves[0].clef = Clef::Bass; },
       [](Chart& c) { return c.clear_clef_at(0, 0); }, "ok",
       [](const Chart& c) { EXPECT_EQ(c.notation.staves[0].clef, Clef::Bass); }},
      {"clear on a missing staff", none, [](Chart& c) { return c.clear_clef_at(9, 2); }, "Staff not found."},
      {"clear past the last bar", none, [](Chart& c) { return c.clear_clef_at(4, 0); }, "Measure not found."},
  };
  for (const EditCase& c : cases) run(c);
}

TEST(SignatureEdits, SettingAtBarZeroStatesTheSameAsAChangeThere) {
  // Whether written at the chart level or kept as a change at bar 0, the
  // signatures in force at every bar are the same.
  for (std::uint64_t seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Chart c = test_support::random_chart(seed, {.max_bars = 6});
    Chart edited = c;
    // Every bar's notes and chords fit the longest meter.
    ASSERT_EQ(text(edited.set_key_at(0, 4)), "ok");
    ASSERT_EQ(text(edited.set_clef_at(0, 0, Clef::Alto)), "ok");
    // The longest meter allowed, 32 beats or 15360 ticks, so no random note or chord start is cut
    // off and the edit can't be refused for that reason.
    ASSERT_EQ(text(edited.set_meter_at(0, 32, 4)), "ok");
    EXPECT_EQ(edited.meter, "32/4");
    Chart stored = c;
    at(stored, 0).key = KeySignature{4};
    // Setting a key at bar 0 also drops the staff keys there. Without this line, random staff keys
    // would still win over the 4 in this copy.
    at(stored, 0).staffKeys.clear();
    at(stored, 0).clefs[0] = Clef::Alto;
    at(stored, 0).meter = TimeSignature{32, 4};
    // The charts themselves differ, as one holds the values in its settings and the other in bar
    // 0. Only the signatures in force can be compared.
    for (std::size_t b = 0; b < c.bars.size(); ++b) EXPECT_EQ(edited.signatures_at(b), stored.signatures_at(b));
  }
}

}  // namespace
