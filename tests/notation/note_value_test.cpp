/*
 * Checks the note value table in both directions, code to ticks and ticks back to code, then the
 * conversions between plain, dotted and triplet forms. Later tests cover end positions in ticks
 * and reading a value from JSON. Lookups that find nothing give an empty result, while a failed
 * JSON read carries an error text.
 */
#include <gtest/gtest.h>

#include "json/read.h"
#include "notation/note_value.h"

namespace {

using notation::NoteDuration;

TEST(NoteDuration, TicksOfEveryValue) {
  // Indexed by code: six plain values, then the same six dotted (1920 * 3/2 = 2880), then as
  // triplets (1920 * 2/3 = 1280).
  const std::uint32_t expected[] = {1920, 960, 480, 240, 120, 60, 2880, 1440, 720,
                                    360,  180, 90,  1280, 640, 320, 160, 80, 40};
  for (std::uint8_t code = 0; code < NoteDuration::kCount; ++code) {
    EXPECT_EQ(NoteDuration::from_code(code)->ticks(), expected[code]) << int(code);
    // Every length names exactly its own value.
    EXPECT_EQ(NoteDuration::from_ticks(expected[code]), NoteDuration::from_code(code));
  }
  EXPECT_FALSE(NoteDuration::from_code(18));
}

TEST(NoteDuration, FromTicksAndLargestFitting) {
  EXPECT_EQ(NoteDuration::from_ticks(720), NoteDuration::DottedQuarter);
  for (std::uint32_t t : {700u, 0u, 3840u}) EXPECT_FALSE(NoteDuration::from_ticks(t)) << t;
  EXPECT_EQ(NoteDuration::largest_fitting(1000), NoteDuration::Half);
  // 2880 is exactly a dotted whole, yet the answer is the plain whole: only undotted, non-triplet
  // values are candidates. Hence 59 finds nothing, though a triplet thirty-second lasts 40.
  EXPECT_EQ(NoteDuration::largest_fitting(2880), NoteDuration::Whole);
  EXPECT_EQ(NoteDuration::largest_fitting(60), NoteDuration::ThirtySecond);
  EXPECT_FALSE(NoteDuration::largest_fitting(59));
}

TEST(NoteDuration, BaseDottedTriplet) {
  EXPECT_EQ(NoteDuration(NoteDuration::DottedHalf).dotted(), NoteDuration::DottedHalf);
  // The new form replaces the old one, so a triplet eighth becomes a dotted eighth, not a dotted
  // triplet.
  EXPECT_EQ(NoteDuration(NoteDuration::TripletEighth).dotted(), NoteDuration::DottedEighth);
  EXPECT_EQ(NoteDuration(NoteDuration::DottedWhole).triplet(), NoteDuration::TripletWhole);
  EXPECT_EQ(NoteDuration(NoteDuration::TripletQuarter).triplet(), NoteDuration::TripletQuarter);
  EXPECT_EQ(NoteDuration(NoteDuration::TripletSixteenth).base(), NoteDuration::Sixteenth);
  for (std::uint8_t code = 0; code < NoteDuration::kCount; ++code) {
    const NoteDuration d = *NoteDuration::from_code(code);
    EXPECT_EQ(d.dotted().base(), d.base());
    EXPECT_EQ(d.triplet().base(), d.base());
  }
}

TEST(NoteDuration, EndsSaturate) {
  EXPECT_EQ(notation::end_tick(100, 480), 580u);
  // The true sum, 4294967480, does not fit in 32 bits; wrapping would put the end at 184, before
  // the start.
  EXPECT_EQ(notation::end_tick(4294967000u, 480), 4294967295u);
}

TEST(NoteDuration, ReadsNamesAndSingleKeyObjects) {
  struct Case {
    const char* text;
    const char* result;  // a name, or the error
  } cases[] = {
      {R"("dottedQuarter")", "dottedQuarter"},
      {R"({"dottedQuarter":null})", "dottedQuarter"},
      {R"("thirtySecond")", "thirtySecond"},
      {R"("DottedQuarter")",
       "unknown variant `DottedQuarter`, expected one of `whole`, `half`, `quarter`, `eighth`, `sixteenth`, "
       "`thirtySecond`, `dottedWhole`, `dottedHalf`, `dottedQuarter`, `dottedEighth`, `dottedSixteenth`, "
       "`dottedThirtySecond`, `tripletWhole`, `tripletHalf`, `tripletQuarter`, `tripletEighth`, "
       "`tripletSixteenth`, `tripletThirtySecond`"},
      {R"({"quarter":1})", "invalid type: integer `1`, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"(480)", "invalid type: integer `480`, expected string or map"},
  };
  for (const auto& c : cases) {
    // The parse result is dereferenced unchecked, so each text must be well-formed JSON.
    auto r = json::note_duration_from_value(*json::parse(c.text));
    EXPECT_EQ(r ? std::string(r->name()) : r.error(), c.result) << c.text;
  }
}

}  // namespace
