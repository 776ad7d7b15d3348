/*
 * Checks the JSON writing code from the smallest piece upwards: first the helpers that append or
 * format one string or number, then whole documents, then the entry helpers that write a key and
 * its value together. One templated sequence of calls drives the compact, pretty and value-tree
 * writers, so differences in the expected text come from the writers alone. The compact writer
 * appends to a string the caller owns, while the other two hand over their result through take().
 * The last test closes the circle by parsing escaped text and comparing it with the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/message.h"
#include "json/read.h"
#include "json/write.h"

namespace {

TEST(JsonWrite, StringEscapesOnlyQuoteBackslashAndControls) {
  struct Case {
    // The input is a std::string because one case contains a zero byte, which would end a C string
    // early.
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"/ \x7f é ♭ 𝄞", "\"/ \x7f é ♭ 𝄞\""},
  };
  for (const auto& c : cases) {
    std::string out;
    json::append_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// Plain digits are used up to 1e15 and down to 1e-5; at 1e16 and 1e-6 the exponent layout takes
// over. A whole number in plain layout keeps ".0", so 4.0 doesn't turn into an integer, and
// negative zero keeps its sign.
TEST(JsonWrite, FloatLayout64) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {4.0, "4.0"},
      {100.0, "100.0"},
      {3.5, "3.5"},
      {12.75, "12.75"},
      {0.25, "0.25"},
      {1.0 / 480.0, "0.0020833333333333333"},
      {4.0 / 3.0, "1.3333333333333333"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1.25e-7, "1.25e-7"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {123456789012345.6, "123456789012345.6"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_f64(c.in), c.out) << c.out;
  // JSON has no spelling for NaN or infinity, so null stands in for them.
  EXPECT_EQ(json::format_f64(std::nan("")), "null");
  EXPECT_EQ(json::format_f64(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(json::format_f64(-std::numeric_limits<double>::infinity()), "null");
}

// The limits differ from the 64-bit ones: 1e12 and 1e-6 are still plain, 1e13 and 1e-7 are not.
// Digits are chosen for float precision, so 87.3f gives 87.3 and not the longer digits of the same
// value as a double.
TEST(JsonWrite, FloatLayout32) {
  struct Case {
    float in;
    const char* out;
  } cases[] = {
      {87.3f, "87.3"},
      {100.0f, "100.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {0.1f, "0.1"},
      {-0.0f, "-0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_f32(c.in), c.out) << c.out;
  EXPECT_EQ(json::format_f32(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(JsonWrite, Integers) {
  std::string s;
  json::append_u64(s, 0);
  s += ' ';
  json::append_u64(s, 18446744073709551615ull);
  s += ' ';
  // Written as a subtraction because 9223372036854775808 doesn't fit a signed 64-bit literal
  // before the minus sign is applied.
  json::append_i64(s, -9223372036854775807ll - 1);
  EXPECT_EQ(s, "0 18446744073709551615 -9223372036854775808");
}

// One record written through every writer, with nested empty and full containers.
template <class W>
void write_sample(W& w) {
  // Inside an object each value is preceded by key(); inside an array values follow each other
  // without one. The writers place commas and line breaks from this order of calls.
  w.begin_object();
  w.key("version");
  w.u64(2);
  w.key("title");
  w.string("Chord chart");
  w.key("zoom");
  // 87.3 has no exact binary form, so it shows whether a writer formats the float itself or widens
  // it first.
  w.f32(87.3f);
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("none");
  w.begin_object();
  w.end_object();
  w.key("list");
  w.begin_array();
  w.begin_object();
  w.key("a");
  w.null();
  w.end_object();
  w.boolean(true);
  w.i64(-3);
  w.end_array();
  w.end_object();
}

TEST(JsonWrite, CompactAndPrettyLayouts) {
  // The text already in the string must survive, which shows that the writer appends and doesn't
  // clear.
  std::string compact = "prefix:";
  json::CompactWriter c(compact);
  write_sample(c);
  EXPECT_EQ(compact,
            R"(prefix:{"version":2,"title":"Chord chart","zoom":87.3,"empty":[],"none":{},"list":[{"a":null},true,-3]})");

  json::PrettyWriter p;
  write_sample(p);
  EXPECT_EQ(p.take(),
            "{\n"
            "  \"version\": 2,\n"
            "  \"title\": \"Chord chart\",\n"
            "  \"zoom\": 87.3,\n"
            "  \"empty\": [],\n"
            "  \"none\": {},\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"a\": null\n"
            "    },\n"
            "    true,\n"
            "    -3\n"
            "  ]\n"
            "}");
}

// The sample writes "version" first, yet the tree prints "empty" first: members come out in key
// order and not in call order. The float is held as a double, so 87.3f prints as
// 87.30000305175781.
TEST(JsonWrite, ValueTreeSortsKeysAndWidensFloats) {
  json::ValueWriter v;
  write_sample(v);
  json::Value tree = v.take();
  EXPECT_EQ(json::to_compact(tree),
            R"({"empty":[],"list":[{"a":null},true,-3],"none":{},"title":"Chord chart","version":2,"zoom":87.30000305175781})");
  // Prefix keys sort first, bytes compare unsigned.
  json::Object o;
  o.insert("barsPerRow", json::Value(1));
  o.insert("é", json::Value(2));
  o.insert("bars", json::Value(3));
  // "Z" is byte 0x5a and comes before "b", 0x62. "é" starts with 0xc3, which would be negative as
  // a signed char and sort first; compared unsigned it sorts last.
  o.insert("Z", json::Value(4));
  EXPECT_EQ(json::to_compact(json::Value(o)), R"({"Z":4,"bars":3,"barsPerRow":1,"é":2})");
}

TEST(JsonWrite, ValueWriterTurnsNonFiniteIntoNull) {
  json::ValueWriter v;
  v.begin_array();
  v.f64(std::nan(""));
  v.f32(std::numeric_limits<float>::infinity());
  v.end_array();
  EXPECT_EQ(json::to_compact(v.take()), "[null,null]");
}

TEST(JsonWrite, Entries) {
  json::PrettyWriter p;
  p.begin_object();
  std::vector<std::string> addresses = {"host:1", "10.0.0.2:9"};
  json::write_pretty_entry_string_list(p, "addresses", addresses);
  json::write_pretty_entry_string_list(p, "none", {});
  json::write_pretty_entry_bool(p, "compact_packs", false);
  p.end_object();
  EXPECT_EQ(p.take(),
            "{\n  \"addresses\": [\n    \"host:1\",\n    \"10.0.0.2:9\"\n  ],\n  \"none\": [],\n"
            "  \"compact_packs\": false\n}");

  std::string out;
  json::CompactWriter c(out);
  c.begin_object();
  // An absent value keeps its key and is written as null, so the member doesn't vanish from the
  // object.
  json::write_compact_entry_optional_string(c, "known", std::nullopt);
  json::write_compact_entry_optional_string(c, "head", std::string("ab\"c"));
  json::write_compact_entry_bool(c, "accepts_compact", true);
  c.end_object();
  EXPECT_EQ(out, R"({"known":null,"head":"ab\"c","accepts_compact":true})");
}

// Message numbers differ from JSON numbers: 35 has no ".0", and 1e20 and 1.5e-7 are spelled out
// where the JSON layout would use an exponent.
TEST(JsonMessage, RangeMessageNumbers) {
  EXPECT_EQ(json::range_message("Zoom", 35, 240), "Zoom must be between 35 and 240.");
  EXPECT_EQ(json::range_message("Beats per measure", 0.25, 32), "Beats per measure must be between 0.25 and 32.");
  EXPECT_EQ(json::message_number(1.0 / 480.0), "0.0020833333333333333");
  EXPECT_EQ(json::message_number(1e20), "100000000000000000000");
  EXPECT_EQ(json::message_number(1.5e-7), "0.00000015");
}

}  // namespace

namespace {

// Escapes and UTF-8 checks are found wherever they stand in a long string,
// inside or after the sixteen-byte blocks the scanners take at once.
TEST(JsonWrite, StringsEscapeAndReadBackAtEveryOffset) {
  // Each pair is the raw text and its escaped form. The zero byte is built with a count, because a
  // "\0" literal would convert to an empty string.
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {std::string(1, '\0'), "\\u0000"}, {"\x1f", "\\u001f"},
      {"\x7f", "\x7f"}, {" ", " "}, {"é", "é"}, {"𝄞", "𝄞"}};
  // Filler lengths on either side of one and two blocks, and 70 for four blocks and a tail of six.
  // The special adds its own one to four bytes.
  for (std::size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 70u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& [raw, escaped] : specials) {
        // Moving the special through each offset also makes it straddle a block edge: the four
        // bytes of 𝄞 at offset 14 take up bytes 14 to 17.
        const std::string text = std::string(at, 'a') + raw + std::string(length - at, 'b');
        std::string out;
        json::append_string(out, text);
        ASSERT_EQ(out, "\"" + std::string(at, 'a') + escaped + std::string(length - at, 'b') + "\"") << at;
        auto back = json::parse(out);
        ASSERT_TRUE(back) << at;
        ASSERT_EQ(back->as_string(), text) << at;
      }
      // A byte that starts no UTF-8 sequence is refused wherever it stands.
      const std::string bad = "\"" + std::string(at, 'a') + "\xff" + std::string(length - at, 'b') + "\"";
      ASSERT_FALSE(json::parse(bad)) << at;
      // The reader takes a control character in escaped form but refuses the raw byte, so the
      // escapes tested above are needed for reading back.
      const std::string raw_control = "\"" + std::string(at, 'a') + "\x01" + std::string(length - at, 'b') + "\"";
      ASSERT_FALSE(json::parse(raw_control)) << at;
    }
  }
}

}  // namespace
