/*
 * Checks the full and the short name of a key by its count of fifths, negative for flats and
 * positive for sharps; beyond seven either way, both functions return the same error text.
 */
#include "score_view/key_names.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyNames, NamesAndShortNamesByFifths) {
  struct Case {
    int fifths;
    std::string_view name, short_name;
  };
  for (const Case& c : {Case{-7, "C♭ major", "C♭"}, Case{-2, "B♭ major", "B♭"}, Case{0, "C major", "C"},
                        Case{6, "F♯ major", "F♯"}, Case{7, "C♯ major", "C♯"},
                        Case{8, "Invalid key signature", "Invalid key signature"},
                        Case{-8, "Invalid key signature", "Invalid key signature"}}) {
    EXPECT_EQ(score_view::key_name(c.fifths), c.name) << c.fifths;
    EXPECT_EQ(score_view::key_short_name(c.fifths), c.short_name) << c.fifths;
  }
}

}  // namespace
