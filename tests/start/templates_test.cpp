/*
 * Checks the starter charts built by start::template_chart and the naming and layout helpers
 * beside it. The chart tests go through built(), which turns a refusal into a test failure, and
 * then compare bars, chords, sections and notes with literal values. The file name tests run
 * new_file_path against real files and against a predicate that claims every name is taken. The
 * last test pins the width limit of the keypad.
 */
#include "start/templates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/scratch_dir.h"

namespace {

using start::StartChoice;

// The error text is read only when the expectation fails, so error() is not called on a chart that
// was built. After a failure the test continues with a default chart, and the caller's own checks
// decide where to stop.
model::Chart built(StartChoice choice) {
  auto chart = start::template_chart(choice);
  EXPECT_TRUE(chart.has_value()) << chart.error();
  return chart.value_or(model::Chart{});
}

// Pairs each label with its length in beats, so one comparison covers the names, the order and the
// lengths of a bar's chords.
std::vector<std::pair<std::string, double>> chords_of(const model::Bar& bar) {
  std::vector<std::pair<std::string, double>> out;
  for (const model::Chord& c : bar.varovi) out.emplace_back(c.label(), c.beats);
  return out;
}

TEST(Templates, BluesEndsOnTwoBarsOfTwoTwoBeatChords) {
  const model::Chart blues = built(StartChoice::Blues);
  EXPECT_EQ(blues.title, "Blues en Fa");
  ASSERT_EQ(blues.bars.size(), 12u);
  EXPECT_EQ(blues.beatsPerBar, 4);
  EXPECT_EQ(chords_of(blues.bars[10]), (std::vector<std::pair<std::string, double>>{{"F7", 2}, {"D7", 2}}));
  EXPECT_EQ(chords_of(blues.bars[11]), (std::vector<std::pair<std::string, double>>{{"G\u22127", 2}, {"C7", 2}}));
  EXPECT_EQ(chords_of(blues.bars[0]), (std::vector<std::pair<std::string, double>>{{"F7", 4}}));
  EXPECT_FALSE(blues.notation.visible);
}

TEST(Templates, SongFormHasFourEightBarSections) {
  const model::Chart form = built(StartChoice::SongForm);
  ASSERT_EQ(form.bars.size(), 32u);
  for (std::size_t i = 0; i < 32; ++i) {
    const std::size_t bar = i + 1;
    // The letter stands only on the first bar of a section: i = 8 gives bar 9 and "A", while bar
    // 10 expects an empty string. Double barlines fall on bars 8, 16, 24 and 32.
    const std::string section = bar == 1 || bar == 9 || bar == 25 ? "A" : bar == 17 ? "B" : "";
    EXPECT_EQ(form.bars[i].section, section) << "bar " << bar;
    EXPECT_EQ(form.bars[i].barline, bar % 8 == 0 ? model::Barline::Double : model::Barline::Single) << "bar " << bar;
    ASSERT_EQ(form.bars[i].varovi.size(), 1u);
    EXPECT_EQ(form.bars[i].varovi[0].quality, "none") << "bar " << bar;
  }
}

TEST(Templates, TwoFiveOneOpensInTheStaffViewWithItsMelody) {
  const model::Chart tune = built(StartChoice::TwoFiveOne);
  EXPECT_EQ(tune.title, "II - V - I");
  EXPECT_TRUE(tune.notation.visible);
  ASSERT_EQ(tune.bars.size(), 4u);
  for (std::size_t bar = 0; bar < 4; ++bar) {
    const auto& notes = tune.bars[bar].notation.notes;
    ASSERT_EQ(notes.size(), 4u) << "bar " << bar;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(notes[i].pitch, start::kMelody[bar][i]);
      // Four quarters follow one another without gaps, starting at 0, 480, 960 and 1440.
      EXPECT_EQ(notes[i].start, i * 480);
      EXPECT_EQ(notes[i].duration, notation::NoteDuration::Quarter);
      EXPECT_EQ(notes[i].velocity, 96);
      EXPECT_EQ(notes[i].voice, 0);
      EXPECT_EQ(notes[i].staff, 0u);
      EXPECT_FALSE(notes[i].tie);
    }
  }
}

TEST(Templates, EachChoiceBuildsItsTitleOrIsRefused) {
  struct Case {
    StartChoice choice;
    const char* title;  // none: refused
    std::size_t bars;
    bool staff_view;
  };
  // The value 200 matches none of the choices listed here and must be refused like the choices
  // that open no template.
  const Case cases[] = {
      {StartChoice::NewChart, "Nuevo cifrado", 1, false},     {StartChoice::NewScore, "Nueva partitura", 1, true},
      {StartChoice::Bossa, "Bossa en Do", 8, false},          {StartChoice::ImportFile, nullptr, 0, false},
      {StartChoice::ContinueHere, nullptr, 0, false},         {StartChoice::SignIn, nullptr, 0, false},
      {StartChoice::None, nullptr, 0, false},                 {static_cast<StartChoice>(200), nullptr, 0, false},
  };
  for (const Case& c : cases) {
    auto chart = start::template_chart(c.choice);
    // A null title marks a refusal; the continue keeps the checks below from dereferencing a
    // result that holds no chart.
    if (!c.title) {
      ASSERT_FALSE(chart.has_value()) << static_cast<int>(c.choice);
      EXPECT_EQ(chart.error(), start::kChooseTemplate);
      continue;
    }
    ASSERT_TRUE(chart.has_value()) << chart.error();
    EXPECT_EQ(chart->title, c.title);
    EXPECT_EQ(chart->bars.size(), c.bars);
    EXPECT_EQ(chart->notation.visible, c.staff_view);
  }
}

TEST(TemplateFiles, TheFirstFreeNumberedName) {
  test_support::ScratchDir dir;
  for (const char* name : {"Blues en Fa.json", "Blues en Fa 2.json"}) std::ofstream(dir / name) << "{}";
  // Numbering starts at 2 after the bare name. With the bare name and 2 taken, 3 comes next.
  EXPECT_EQ(start::new_file_path(dir.path(), "Blues en Fa", start::file_exists), dir / "Blues en Fa 3.json");
  EXPECT_EQ(start::new_file_path(dir.path(), "Bossa en Do", start::file_exists), dir / "Bossa en Do.json");
  // A folder that cannot be looked into counts every name as free.
  EXPECT_EQ(start::new_file_path(dir / "missing" / "x", "Tune", start::file_exists), dir / "missing" / "x" / "Tune.json");
}

TEST(TemplateFiles, AtMostNineThousandNineHundredNinetyNineNamesAreTested) {
  std::set<std::filesystem::path> asked;
  // Claims that every name is taken and remembers each one. The bare name plus the numbers 2 to
  // 9999 make 9999 distinct paths, after which 10000 is returned without being asked about.
  const auto everything = [&](const std::filesystem::path& p) {
    asked.insert(p);
    return true;
  };
  EXPECT_EQ(start::new_file_path("/lib", "Tune", everything), std::filesystem::path("/lib/Tune 10000.json"));
  EXPECT_EQ(asked.size(), 9999u);
  EXPECT_FALSE(asked.contains("/lib/Tune 10000.json"));
}

TEST(TemplateKeypad, ShownOnlyAbove550Points) {
  // The limit itself does not count as fitting.
  EXPECT_FALSE(start::keypad_fits(550));
  EXPECT_TRUE(start::keypad_fits(551));
}

}  // namespace
