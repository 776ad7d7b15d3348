/*
 * Tests key and time signatures: parsing text such as "6/8", reading and writing JSON, and the
 * length of a bar in ticks. Text parsing applies the musical limits at once, whereas JSON reading
 * checks only that numbers fit their type and leaves limits to validation.
 */
#include <gtest/gtest.h>

#include "json/read.h"
#include "json/write.h"
#include "notation/signature.h"

namespace {

using notation::KeySignature;
using notation::TimeSignature;

TEST(TimeSignature, Parse) {
  // Accepted are 1 to 32 beats over 1, 2, 4, 8 or 16, in a bar of at most eight whole notes: 32/4
  // and 16/2 just fit, 32/2 would be sixteen. Leading zeros and a plus sign are allowed; spaces, a
  // minus sign and non-ASCII digits are not.
  struct Case {
    const char* text;
    int numerator;  // 0: no value
    int denominator;
  } cases[] = {
      {"6/8", 6, 8},     {"4/4", 4, 4},    {"1/16", 1, 16},  {"32/4", 32, 4},  {"16/2", 16, 2},
      {"8/1", 8, 1},     {"003/4", 3, 4},  {"+3/4", 3, 4},   {"03/04", 3, 4},  {"+3/+4", 3, 4},
      {"1/32", 0, 0},    {"33/4", 0, 0},   {"32/2", 0, 0},   {"3/3", 0, 0},    {"0/4", 0, 0},
      {"3/0", 0, 0},     {"3/64", 0, 0},   {" 3/4", 0, 0},   {"3/4 ", 0, 0},   {"3 /4", 0, 0},
      {"3/ 4", 0, 0},    {"3/4/4", 0, 0},  {"-3/4", 0, 0},   {"3/", 0, 0},     {"/4", 0, 0},
      {"+/4", 0, 0},     {"3/+", 0, 0},    {"34", 0, 0},     {"", 0, 0},       {"256/4", 0, 0},
      {"3/256", 0, 0},   {"custom", 0, 0}, {"３/4", 0, 0},
  };
  for (const auto& c : cases) {
    auto sig = TimeSignature::parse(c.text);
    // Zero can mark a refusal because no valid signature has a zero numerator.
    if (c.numerator == 0) {
      EXPECT_FALSE(sig) << c.text;
    } else {
      ASSERT_TRUE(sig) << c.text;
      EXPECT_EQ(sig->numerator, c.numerator);
      EXPECT_EQ(sig->denominator, c.denominator);
    }
  }
  const TimeSignature six_eight = *TimeSignature::parse("6/8");
  // An eighth lasts 240 ticks, and 6 * 240 = 1440.
  EXPECT_EQ(six_eight.bar_ticks(), 1440u);  // three quarter notes
  EXPECT_EQ(six_eight.quarter_notes(), 3.0);
  // Read from a file but not validated yet: no division by zero.
  EXPECT_EQ((TimeSignature{3, 0}).bar_ticks(), 0u);
}

TEST(KeySignature, Validate) {
  for (int f : {-7, 0, 7}) EXPECT_TRUE(KeySignature{static_cast<std::int8_t>(f)}.validate()) << f;
  // -128 has no positive counterpart in eight bits, so taking its absolute value in that width
  // would not work.
  for (int f : {-8, 8, -128, 127}) {
    auto r = KeySignature{static_cast<std::int8_t>(f)}.validate();
    ASSERT_FALSE(r) << f;
    EXPECT_EQ(r.error(), "A key signature supports up to seven sharps or flats.");
  }
}

TEST(Signatures, Reading) {
  auto key = [](const char* text) {
    auto r = KeySignature::from_json_value(*json::parse(text));
    return r ? std::to_string(r->fifths) : r.error();
  };
  EXPECT_EQ(key("{}"), "0");
  EXPECT_EQ(key(R"({"fifths":-3,"other":[1]})"), "-3");
  EXPECT_EQ(key(R"({"fifths":-8})"), "-8");  // reads; validation refuses it later
  EXPECT_EQ(key(R"({"fifths":200})"), "invalid value: integer `200`, expected i8");
  EXPECT_EQ(key("null"), "invalid type: null, expected struct KeySignature");

  // Tells three outcomes apart: an error, a successful read with no signature, which null gives,
  // and a signature.
  auto time = [](const char* text) {
    auto r = TimeSignature::from_json_value(*json::parse(text));
    if (!r) return r.error();
    if (!*r) return std::string("none");
    return std::to_string((*r)->numerator) + "/" + std::to_string((*r)->denominator);
  };
  EXPECT_EQ(time(R"({"numerator":3,"denominator":4,"x":true})"), "3/4");
  EXPECT_EQ(time(R"({"numerator":3})"), "missing field `denominator`");
  EXPECT_EQ(time(R"({"numerator":300,"denominator":4})"), "invalid value: integer `300`, expected u8");
  EXPECT_EQ(time(R"({"numerator":0,"denominator":0})"), "0/0");  // ranges are checked later
  EXPECT_EQ(time("null"), "none");
}

TEST(Signatures, Writing) {
  std::string out;
  KeySignature{-3}.write_compact_json(out);
  EXPECT_EQ(out, R"({"fifths":-3})");
  EXPECT_EQ(json::to_compact(KeySignature{2}.to_json_value()), R"({"fifths":2})");
  // The number must keep its signed kind in the JSON tree, not only print correctly.
  EXPECT_TRUE(KeySignature{-3}.to_json_value().find("fifths")->is_signed());
  json::PrettyWriter p;
  KeySignature{0}.write_pretty_json(p);
  EXPECT_EQ(p.take(), "{\n  \"fifths\": 0\n}");
  std::string t;
  json::CompactWriter w(t);
  TimeSignature{6, 8}.write_json(w);
  EXPECT_EQ(t, R"({"numerator":6,"denominator":8})");
}

}  // namespace
