#include "chart_view/chord_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixed_measurer.h"

namespace {

using chart_view::ChordSymbol;
using paint::FontFamily;
using test_support::FixedMeasurer;

constexpr paint::Color kInk = paint::Color::hex(0xcdcdcd);
constexpr float f = 40;  // with the fixed metrics: a character 0.5 em wide, a line 1.25 em high

struct ExpectedRun {
  std::string text;
  FontFamily family;
  float size;
  float y;
};

std::string text_of(const paint::TextLayout& layout) { return layout.text; }

void expect_runs(const chart_view::ChordLayout& layout, const std::vector<ExpectedRun>& want, const std::string& name) {
  ASSERT_EQ(layout.pieces.size(), want.size()) << name;
  float x = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const chart_view::ChordPiece& p = layout.pieces[i];
    EXPECT_EQ(text_of(*p.layout), want[i].text) << name << " run " << i;
    EXPECT_EQ(p.layout->format.family, want[i].family) << name << " run " << i;
    EXPECT_FLOAT_EQ(p.layout->format.size, want[i].size) << name << " run " << i;
    EXPECT_NEAR(p.offset.y, want[i].y, 1e-4) << name << " run " << i;
    EXPECT_FLOAT_EQ(p.offset.x, x) << name << " run " << i;  // runs follow one another
    EXPECT_EQ(p.layout->format.color, kInk);
    ASSERT_EQ(p.layout->rows.size(), 1u) << name << " run " << i;  // one line, never wrapped
    x += p.layout->size.x;
  }
}

// The runs of the symbols the sheet shows most, with their texts, families,
// sizes and heights.
TEST(ChordLayout, BuildsTheRunsOfEachPart) {
  const FixedMeasurer m;
  // The triangle's ink ends 0.1 em below its baseline, which lies 0.8 em
  // below its line top; at 1.02 f that is 0.918 f, and the root's ink ends
  // 1.0 f down: the triangle moves down by 0.082 f.
  const float triangle_y = f - (0.8f + 0.1f) * 1.02f * f;
  struct Case {
    std::string name;
    ChordSymbol chord;
    std::vector<ExpectedRun> runs;
  };
  const std::vector<Case> cases = {
      {"B\u266D7(\u266D9,\u266F11)/F",
       {false, "B", "b", "7", {"b9", "#11"}, "F"},
       {{"B", FontFamily::Jazz, f, 0},
        {"\u266D", FontFamily::Jazz, 0.78f * f, 0.16f * f},
        {"7", FontFamily::Jazz, 0.75f * f, 0.19f * f},
        {"(\u266D9,\u266F11)", FontFamily::Jazz, 0.47f * f, 0},
        {"/F", FontFamily::Jazz, 0.65f * f, 0.29f * f}}},
      {"D\u22127", {false, "D", "", "\u22127", {}, std::nullopt},
       {{"D", FontFamily::Jazz, f, 0}, {"-7", FontFamily::Jazz, 0.75f * f, 0.19f * f}}},
      {"C\u03947", {false, "C", "", "\u03947", {}, std::nullopt},
       {{"C", FontFamily::Jazz, f, 0},
        {std::string(chart_view::kMajorSeventhTriangle), FontFamily::JazzSymbols, 1.02f * f, triangle_y},
        {"7", FontFamily::Jazz, 0.75f * f, 0.19f * f}}},
      {"C+\u03947", {false, "C", "", "+\u03947", {}, std::nullopt},
       {{"C", FontFamily::Jazz, f, 0},
        {"+", FontFamily::Jazz, 0.75f * f, 0.19f * f},
        {std::string(chart_view::kMajorSeventhTriangle), FontFamily::JazzSymbols, 1.02f * f, triangle_y},
        {"7", FontFamily::Jazz, 0.75f * f, 0.19f * f}}},
      {"C\u0394", {false, "C", "", "\u0394", {}, std::nullopt},
       {{"C", FontFamily::Jazz, f, 0},
        {std::string(chart_view::kMajorSeventhTriangle), FontFamily::JazzSymbols, 1.02f * f, triangle_y}}},
      {"C\u00B07", {false, "C", "", "\u00B07", {}, std::nullopt},
       {{"C", FontFamily::Jazz, f, 0}, {"\u00B07", FontFamily::Jazz, 0.75f * f, 0.19f * f}}},
      {"F#7sus4", {false, "F", "#", "7sus4", {}, std::nullopt},
       {{"F", FontFamily::Jazz, f, 0},
        {"\u266F", FontFamily::Jazz, 0.78f * f, 0.16f * f},
        {"7sus4", FontFamily::Jazz, 0.75f * f, 0.19f * f}}},
      {"Eb over Eb", {false, "E", "bb", "", {}, "Eb"},
       {{"E", FontFamily::Jazz, f, 0},
        {"\u266D\u266D", FontFamily::Jazz, 0.78f * f, 0.16f * f},
        {"/E\u266D", FontFamily::Jazz, 0.65f * f, 0.29f * f}}},
      {"unknown quality", {false, "G", "", std::nullopt, {"9"}, std::nullopt},
       {{"G", FontFamily::Jazz, f, 0}, {"(9)", FontFamily::Jazz, 0.47f * f, 0}}},
      {"N.C. ignores the rest", {true, "C", "#", "\u03947", {"9"}, "E"},
       {{"N.C.", FontFamily::Jazz, 0.85f * f, 0.1f * f}}},
      // With no root the triangle run comes first and is its own reference.
      {"\u03947 alone", {false, "", "", "\u03947", {}, std::nullopt},
       {{std::string(chart_view::kMajorSeventhTriangle), FontFamily::JazzSymbols, 1.02f * f, 0},
        {"7", FontFamily::Jazz, 0.75f * f, 0.19f * f}}},
  };
  for (const Case& c : cases) expect_runs(chart_view::chord_layout_job(m, c.chord, f, kInk), c.runs, c.name);
}

TEST(ChordLayout, SizeSumsTheRunsWithFloors) {
  const FixedMeasurer m;
  // B♭7(♭9,♯11)/F: widths 20 + 15.6 + 15 + 8 x 9.4 + 2 x 13; the root's line box is the tallest.
  const auto full = chart_view::chord_layout_job(m, ChordSymbol{false, "B", "b", "7", {"b9", "#11"}, "F"}, f, kInk);
  EXPECT_FLOAT_EQ(full.size.x, 20 + 15.6f + 15 + 75.2f + 26);
  EXPECT_FLOAT_EQ(full.size.y, 1.25f * f);
  EXPECT_FLOAT_EQ(full.pieces[4].offset.x, 20 + 15.6f + 15 + 75.2f);
  // A lone C is narrower than 0.8 f.
  const auto lone = chart_view::chord_layout_job(m, ChordSymbol{false, "C", "", "", {}, std::nullopt}, f, kInk);
  EXPECT_FLOAT_EQ(lone.size.x, 0.8f * f);
  EXPECT_FLOAT_EQ(lone.size.y, 1.25f * f);
  // Nothing at all still has the least size.
  const auto empty = chart_view::chord_layout_job(m, ChordSymbol{false, "", "", std::nullopt, {}, std::nullopt}, f, kInk);
  EXPECT_TRUE(empty.pieces.empty());
  EXPECT_FLOAT_EQ(empty.size.x, 0.8f * f);
  EXPECT_FLOAT_EQ(empty.size.y, 1.1f * f);
  // N.C.: four characters at 0.85 f, its line box lowered by 0.1 f.
  const auto nc = chart_view::chord_layout_job(m, ChordSymbol{true, "", "", std::nullopt, {}, std::nullopt}, f, kInk);
  EXPECT_FLOAT_EQ(nc.size.x, 4 * 0.5f * 0.85f * f);
  EXPECT_FLOAT_EQ(nc.size.y, 1.25f * 0.85f * f + 0.1f * f);
}

TEST(AppendRun, EmptyTextAddsNothingAndTheFirstRunSetsTheReference) {
  const FixedMeasurer m;
  chart_view::ChordLayoutJob job{&m, kInk, {}, 0, 0, std::nullopt};
  chart_view::append_run(job, "", FontFamily::Jazz, f, 5);
  EXPECT_TRUE(job.pieces.empty());
  EXPECT_FALSE(job.reference);
  // A first run lowered by 8 still sets the reference from its own ink: the
  // triangle's offset ignores where the first run was placed.
  chart_view::append_run(job, "A", FontFamily::Jazz, f, 8);
  ASSERT_TRUE(job.reference);
  EXPECT_FLOAT_EQ(*job.reference, f);
  EXPECT_FLOAT_EQ(job.height, 1.25f * f + 8);
  chart_view::append_run(job, chart_view::kMajorSeventhTriangle, FontFamily::JazzSymbols, f, 100);
  EXPECT_FLOAT_EQ(job.pieces.back().offset.y, f - 0.9f * f);
  // A run with no ink measures from its line box.
  chart_view::ChordLayoutJob blank{&m, kInk, {}, 0, 0, std::nullopt};
  chart_view::append_run(blank, " ", FontFamily::Jazz, f, 0);
  EXPECT_FLOAT_EQ(*blank.reference, 1.25f * f);
}

// A chord of the chart shows what its record holds, its quality's symbol
// looked up in the table.
TEST(ChordLayout, OfAChartChord) {
  struct Case {
    std::string name;
    model::Chord chord;
    ChordSymbol want;
  };
  auto chord = [](std::string root, std::string accidental, std::string quality, std::vector<std::string> tensions,
                  std::string bass) {
    model::Chord c = model::Chord::make(std::move(root), std::move(quality), 4);
    c.accidental = std::move(accidental);
    c.tensions = std::move(tensions);
    c.bass = std::move(bass);
    return c;
  };
  const std::vector<Case> cases = {
      {"maj7", chord("C", "", "maj7", {}, ""), {false, "C", "", "\u03947", {}, std::nullopt}},
      {"minor7 with all", chord("B", "b", "minor7", {"9", "11"}, "F"), {false, "B", "b", "\u22127", {"9", "11"}, "F"}},
      {"major has an empty symbol", chord("G", "", "major", {}, ""), {false, "G", "", "", {}, std::nullopt}},
      {"unknown quality", chord("G", "", "mystery", {}, ""), {false, "G", "", std::nullopt, {}, std::nullopt}},
      {"none ignores the rest", chord("C", "#", "none", {"9"}, "E"), {true, "", "", std::nullopt, {}, std::nullopt}},
  };
  const FixedMeasurer m;
  for (const Case& c : cases) {
    const ChordSymbol got = chart_view::chord_symbol(c.chord);
    EXPECT_EQ(got.no_chord, c.want.no_chord) << c.name;
    EXPECT_EQ(got.root, c.want.root) << c.name;
    EXPECT_EQ(got.accidental, c.want.accidental) << c.name;
    EXPECT_EQ(got.quality_symbol, c.want.quality_symbol) << c.name;
    EXPECT_EQ(got.tensions, c.want.tensions) << c.name;
    EXPECT_EQ(got.bass, c.want.bass) << c.name;
    const auto laid = chart_view::chord_layout_job(m, c.chord, f, kInk);
    const auto direct = chart_view::chord_layout_job(m, c.want, f, kInk);
    ASSERT_EQ(laid.pieces.size(), direct.pieces.size()) << c.name;
    EXPECT_EQ(laid.size, direct.size) << c.name;
  }
}

TEST(AccidentalSigns, ReplaceFlatsThenSharps) {
  EXPECT_EQ(chart_view::with_accidental_signs("b9"), "\u266D9");
  EXPECT_EQ(chart_view::with_accidental_signs("#11,b13"), "\u266F11,\u266D13");
  EXPECT_EQ(chart_view::with_accidental_signs("Eb"), "E\u266D");
  EXPECT_EQ(chart_view::with_accidental_signs("13"), "13");
}

}  // namespace
