// Text that its file could not hold: a chart file is UTF-8 and its reader
// refuses anything else, so the model refuses such text where it enters.
//
//   fields ............. each text field of a chart with bytes that are not UTF-8
//   chart text ......... parse_text's input, and what its messages quote
//   properties ......... charts and chart texts from arbitrary bytes read back
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "json/utf8.h"
#include "model/chart.h"
#include "model/chart_text.h"
#include "support/chart_generator.h"

namespace {

using model::Chart;

const std::string kLatin1 = "Caf\xe9";  // "Café" in Latin-1

std::string outcome(const Chart& c) {
  auto r = Chart::normalize(c);
  return r ? "ok" : r.error();
}

notation::MidiNote quarter_note() {
  notation::MidiNote n;
  n.pitch = 60;
  n.duration = notation::NoteDuration::Quarter;
  return n;
}

notation::ScoreSource png_source() {
  notation::ScoreSource s;
  s.extension = "png";
  return s;
}

// --- Fields ----------------------------------------------------------------------------

TEST(Utf8Text, EveryTextFieldRefusesWhatIsNotUtf8) {
  struct Case {
    const char* what;
    std::function<void(Chart&)> change;
    std::string result;
  };
  const Case cases[] = {
      {"title", [](Chart& c) { c.title = kLatin1; }, "Title must be valid UTF-8 text."},
      {"title with a lone continuation byte", [](Chart& c) { c.title = "a\x80"; }, "Title must be valid UTF-8 text."},
      {"title with an encoded surrogate", [](Chart& c) { c.title = "\xed\xa0\x80"; }, "Title must be valid UTF-8 text."},
      {"title with an overlong slash", [](Chart& c) { c.title = "\xc0\xaf"; }, "Title must be valid UTF-8 text."},
      {"title cut inside a character", [](Chart& c) { c.title = "\xe2\x99"; }, "Title must be valid UTF-8 text."},
      {"title of valid UTF-8", [](Chart& c) { c.title = "Caf\u00e9 \U0001D11E"; }, "ok"},
      {"section", [](Chart& c) { c.bars[0].section = kLatin1; }, "Section name must be valid UTF-8 text."},
      {"lyric", [](Chart& c) {
         auto n = quarter_note();
         n.lyric = kLatin1;
         c.bars[0].notation.notes = {n};
       },
       "Measure 1: Lyric must be valid UTF-8 text."},
      {"review note", [](Chart& c) { c.bars[0].notation.review = {"ok", kLatin1}; },
       "Measure 1: Review notes must be valid UTF-8 text."},
      {"import report", [](Chart& c) {
         c.notation.source = png_source();
         c.notation.source->import_error = kLatin1;
       },
       "The import report must be valid UTF-8 text."},
      {"geometric reader's result", [](Chart& c) {
         c.notation.source = png_source();
         c.notation.source->geometry_result = notation::SharedText(kLatin1);
       },
       "The geometric reader's result must be valid UTF-8 text."},
  };
  for (const Case& c : cases) {
    Chart chart = test_support::plain_chart(1);
    c.change(chart);
    EXPECT_EQ(outcome(chart), c.result) << c.what;
  }
}

TEST(Utf8Text, MessagesQuoteTextAsUtf8) {
  Chart c = test_support::plain_chart(1);
  c.bars[0].varovi[0].tensions = {"9\xff"};
  EXPECT_EQ(outcome(c), "Unsupported tension: 9\uFFFD");
}

// --- Chart text ----------------------------------------------------------------------------

TEST(Utf8Text, ChartTextIsCheckedAsTheReadersCheckFiles) {
  EXPECT_EQ(Chart::parse_text("| C | " + kLatin1 + " |", 4).error(), "Chart text must be valid UTF-8 text.");
  // The length comes first, as in the readers.
  EXPECT_EQ(Chart::parse_text(std::string(65'537, 'C') + "\xff", 4).error(), "Chart text is too long.");
  EXPECT_TRUE(Chart::parse_text("| C\u266d\u2212""7 |", 4));

  // Tokens handed over one by one are quoted with U+FFFD in their place.
  const std::string tokens[] = {"C", "H\xe9"};
  EXPECT_EQ(model::parse_chord_tokens(tokens).error(), "Unrecognized chord: \u201cH\uFFFD\u201d.");
}

// --- Properties ------------------------------------------------------------------------------

// Bytes of every value, with stretches of well-formed text between them, so
// that some texts are valid and most invalid ones are near misses.
class ByteSource {
 public:
  explicit ByteSource(std::uint64_t seed) : rng_(seed) {}

  // Half of the texts are made of well-formed pieces only.
  std::string text(std::size_t max) {
    static const char* valid[] = {"a", "Z", " ", "\u00e9", "\u266d", "\U0001D11E", "\"", "\\"};
    static const char* invalid[] = {"\xc3", "\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x99", "\xff", "\xc0\xaf"};
    const bool clean = below(2) == 0;
    const std::size_t n = below(max + 1);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (clean || below(2) == 0) {
        out += valid[below(std::size(valid))];
      } else if (below(2) == 0) {
        out += invalid[below(std::size(invalid))];
      } else {
        out.push_back(static_cast<char>(below(256)));
      }
    }
    return out;
  }

  // Chart text: bar lines, chord symbols and their pieces, line breaks and
  // arbitrary bytes.
  std::string chart_text() {
    static const char* pieces[] = {"|", "||", " ", "\n", "\r\n", "C", "Db", "F#", "m7", "7", "(b9,#11)", "/E",
                                   "@1", "@3", "@2.5", "N.C.", "maj7", "\u266d", "\u2212", "\u0394", "\u00f8",
                                   "sus4", "\xe9", "\xff", "\xe2\x99", "\x80", "("};
    const std::size_t n = 1 + below(40);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      if (below(16) == 0) {
        out.push_back(static_cast<char>(below(256)));
      } else {
        out += pieces[below(std::size(pieces))];
      }
    }
    return out;
  }

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937_64 rng_;
};

// Whatever normalises is written as JSON that reads back as the same chart.
void expect_reads_back(const Chart& chart) {
  auto normalized = Chart::normalize(chart);
  if (!normalized) {
    EXPECT_TRUE(json::is_utf8(normalized.error())) << normalized.error();
    return;
  }
  auto text = normalized->to_json();
  ASSERT_TRUE(text) << text.error();
  auto back = Chart::from_json(*text);
  ASSERT_TRUE(back) << back.error() << "\n" << *text;
  EXPECT_EQ(*back, *normalized);
}

TEST(Utf8Text, ChartsWithTextsOfArbitraryBytesReadBackWhenTheyNormalise) {
  int normalised = 0;
  for (std::uint64_t seed = 0; seed < 1500; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ByteSource bytes(seed);
    test_support::ChartOptions options;
    options.max_bars = 4;
    options.source = seed % 4 == 0;
    Chart c = test_support::random_chart(seed, options);
    c.title = bytes.text(12);
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
      if (bytes.below(2) == 0) c.bars[i].section = bytes.text(6);
      auto& notes = c.bars[i].notation.notes;
      for (std::size_t k = 0; k < notes.size(); ++k) {
        if (bytes.below(3) == 0) notes[k].lyric = bytes.text(4);
      }
      if (bytes.below(4) == 0) c.bars[i].notation.review.push_back(bytes.text(8));
    }
    if (c.notation.source && bytes.below(2) == 0) c.notation.source->import_error = bytes.text(8);
    normalised += Chart::normalize(c).has_value();
    expect_reads_back(c);
    if (HasFatalFailure()) return;
  }
  // Both sides of the property are reached.
  EXPECT_GT(normalised, 50);
  EXPECT_LT(normalised, 1450);
}

TEST(Utf8Text, TheTextReaderNeverYieldsAChartItsFileCannotHold) {
  int parsed = 0;
  for (std::uint64_t seed = 0; seed < 30'000; ++seed) {
    ByteSource bytes(seed);
    const std::string text = bytes.chart_text();
    auto bars = Chart::parse_text(text, 4);
    if (!bars) {
      ASSERT_TRUE(json::is_utf8(bars.error())) << "seed " << seed << ": " << bars.error();
      continue;
    }
    ++parsed;
    Chart c = test_support::plain_chart(1);
    c.bars.assign(bars->begin(), bars->end());
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_reads_back(c);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(parsed, 200);
}

}  // namespace
