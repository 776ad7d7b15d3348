/*
 * Feeds JSON text to json::parse and to the pull-style json::Reader and checks values, number
 * kinds, limits and error positions. parse builds a whole tree, and error_of turns its failure
 * into text with line and column. Reader is driven by hand: the caller opens a container, asks for
 * the next key or element, and consumes that value before asking again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "json/read.h"
#include "json/write.h"

namespace {

std::string error_of(std::string_view text) {
  auto v = json::parse(text);
  if (v) return "ok";
  return v.error().text();
}

// For an unexpected character the column is its own, counted from 1: in {"a":x} the x is the
// sixth. At the end of input it is that of the last character read, so empty text gives column 0
// and three spaces give 3. A number out of range is reported at its last digit, column 5 for
// 1e400.
TEST(JsonRead, SyntaxErrorsCarryLineAndColumn) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":x}", "expected value at line 1 column 6"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,\n  2,\n  x]", "expected value at line 3 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n{}", "trailing characters at line 3 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trUe", "expected ident at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"NaN", "expected value at line 1 column 1"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// C0 AF and E0 80 AF are longer spellings of U+002F, ED A0 80 would be U+D800, and F4 90 80 80
// would be U+110000, one past the last code point. C3 announces a second byte but meets the
// closing quote.
TEST(JsonRead, Utf8IsCheckedInsideStrings) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"\"é♭𝄞\"", true},
      {"\"\xc3\"", false},              // truncated
      {"\"\xc0\xaf\"", false},          // overlong
      {"\"\xe0\x80\xaf\"", false},      // overlong
      {"\"\xed\xa0\x80\"", false},      // surrogate
      {"\"\xf4\x90\x80\x80\"", false},  // above U+10FFFF
      {"\"\xff\"", false},
      {"\"\x80\"", false},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (!c.ok) {
      // message leaves out the line and column that text() adds.
      EXPECT_EQ(v.error().message, "invalid unicode code point");
    }
  }
}

TEST(JsonRead, EscapesDecode) {
  // The pair D834 DD1E combines to 0x10000 + (0x34 << 10) + 0x11E = U+1D11E.
  auto v = json::parse(R"("\"\\\/\b\f\n\r\t\u00e9\ud834\udd1e\u0000")");
  ASSERT_TRUE(v);
  // The NUL is added apart, because a literal handed over as a C string would end at it.
  EXPECT_EQ(v->as_string(), std::string("\"\\/\b\f\n\r\té𝄞") + std::string(1, '\0'));
}

// An integer keeps an exact kind as long as 64 bits hold it, and becomes a float one step beyond
// either end. -0 is a float because an integer cannot carry its sign.
TEST(JsonRead, NumbersKeepTheirKind) {
  struct Case {
    std::string text;
    json::Kind kind;
  } cases[] = {
      {"0", json::Kind::Unsigned},
      {"18446744073709551615", json::Kind::Unsigned},
      {"18446744073709551616", json::Kind::Float},
      {"-1", json::Kind::Signed},
      {"-9223372036854775808", json::Kind::Signed},
      {"-9223372036854775809", json::Kind::Float},
      {"-0", json::Kind::Float},
      {"1.0", json::Kind::Float},
      {"1e2", json::Kind::Float},
      {"1e-400", json::Kind::Float},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
  }
  EXPECT_EQ(json::parse("-9223372036854775808")->as_signed(), INT64_MIN);
  EXPECT_TRUE(std::signbit(json::parse("-0")->as_float()));
  // Underflow is accepted as zero, whereas overflow such as 1e400 is an error.
  EXPECT_EQ(json::parse("1e-400")->as_float(), 0.0);
  EXPECT_EQ(json::parse("0.1")->as_float(), 0.1);
}

TEST(JsonRead, NestingStopsAtTheLimit) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(json::parse(ok));
  // 127 levels pass and the 128th opening bracket is refused, hence column 128. Nested objects
  // meet the same limit.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1" + std::string(128, '}');
  EXPECT_EQ(json::parse(objects).error().message, "recursion limit exceeded");
}

TEST(JsonRead, ObjectsSortKeysAndKeepTheLastDuplicate) {
  auto v = json::parse(R"({"b":1,"a":2,"b":3,"c":{"y":1,"x":2}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::to_compact(*v), R"({"a":2,"b":3,"c":{"x":2,"y":1}})");
}

TEST(JsonRead, ReaderWalksADocument) {
  json::Reader r(R"( {"list": ["x", "y"], "skip": {"deep": [1, {"z": null}]}, "flag": true} )");
  ASSERT_EQ(r.peek(), json::Reader::Next::Object);
  ASSERT_TRUE(r.begin_object());
  std::vector<std::string> seen;
  for (;;) {
    // The result is unwrapped twice: the outer layer fails on bad syntax, the inner optional is
    // empty once the closing brace is reached.
    auto key = r.next_key();
    ASSERT_TRUE(key) << key.error().text();
    if (!*key) break;
    seen.push_back(**key);
    if (**key == "list") {
      ASSERT_TRUE(r.begin_array());
      while (*r.next_element()) seen.push_back(*r.read_string());
    } else if (**key == "skip") {
      // The value has to be consumed before the next call to next_key, even when it is not wanted.
      ASSERT_TRUE(r.skip_value());
    } else {
      EXPECT_EQ(r.read_bool(), true);
    }
  }
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(seen, (std::vector<std::string>{"list", "x", "y", "skip", "flag"}));
}

TEST(JsonRead, SkipValueStillChecksSyntax) {
  json::Reader r(R"({"a": [1, 2,]})");
  ASSERT_TRUE(r.begin_object());
  ASSERT_TRUE(r.next_key());
  // The skip walks the array as a normal read would and stops at the ] in column 13, right after
  // the comma.
  auto s = r.skip_value();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "trailing comma at line 1 column 13");
}

}  // namespace
