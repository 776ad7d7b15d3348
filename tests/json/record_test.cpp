/*
 * Checks two table-driven ways to fill a struct from JSON: read_record works on a parsed value,
 * while read_text_record and read_text_document pull straight from a Reader. In both, a table row
 * holds a field's name, whether it is required, and a lambda that reads into one member; objects
 * are matched by name and arrays by row position. Errors of the first way are plain strings, those
 * of the second carry a line and column. Sample serves the first, Settings with its nested Cloud
 * the second.
 */
#include <gtest/gtest.h>

#include <array>

#include "json/read.h"
#include "json/record.h"
#include "json/text_record.h"

namespace {

enum class Clef : std::uint8_t { Treble, Bass, Alto };
// read_variant returns an index into this list and the clef reader casts it to Clef, so the order
// must match the enum: "alto" is index 2, as is Clef::Alto.
constexpr std::array<std::string_view, 3> kClefNames = {"treble", "bass", "alto"};

// The member types decide the accepted range and the error wording: count takes 0 to 255 and
// reports u8, fifths takes -128 to 127 and reports i8. The initial values stand for optional
// fields that are absent.
struct Sample {
  std::string name;
  std::uint8_t count = 0;
  std::int8_t fifths = 0;
  double beats = 0;
  float zoom = 0;
  bool flag = false;
  // Stays empty when the field is absent and also when it is null.
  std::optional<std::uint32_t> ending;
  std::vector<std::string> tags;
  Clef clef = Clef::Treble;
};

// The order of the rows is part of the format, since an array fills them by position: name is
// element 0 and clef element 8. Moving a row changes what array input means.
constexpr json::Field<Sample> kSampleFields[] = {
    {"name", json::kRequired, [](const json::Value& v, Sample& s) { return json::read_into(v, s.name); }},
    {"count", json::kOptional, [](const json::Value& v, Sample& s) { return json::read_into(v, s.count); }},
    {"fifths", json::kOptional, [](const json::Value& v, Sample& s) { return json::read_into(v, s.fifths); }},
    {"beats", json::kOptional, [](const json::Value& v, Sample& s) { return json::read_into(v, s.beats); }},
    {"zoom", json::kOptional, [](const json::Value& v, Sample& s) { return json::read_into(v, s.zoom); }},
    {"flag", json::kOptional, [](const json::Value& v, Sample& s) { return json::read_into(v, s.flag); }},
    {"ending", json::kOptional, [](const json::Value& v, Sample& s) { return json::read_into(v, s.ending); }},
    {"tags", json::kOptional, [](const json::Value& v, Sample& s) { return json::read_into(v, s.tags); }},
    {"clef", json::kRequired,
     [](const json::Value& v, Sample& s) -> std::expected<void, std::string> {
       auto i = json::read_variant(v, kClefNames);
       if (!i) return std::unexpected(i.error());
       s.clef = static_cast<Clef>(*i);
       return {};
     }},
};

// Parsing and record reading fail with different error types; both end up as one string, the parse
// error with its position.
std::expected<Sample, std::string> read_sample(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::unexpected(v.error().text());
  Sample s;
  if (auto r = json::read_record(*v, "struct Sample", kSampleFields, s); !r) return std::unexpected(r.error());
  return s;
}

std::string error_of(std::string_view text) {
  auto s = read_sample(text);
  return s ? "ok" : s.error();
}

// A wrong kind of value is an invalid type, an integer outside the field's range an invalid value.
// 3.0 is refused for u8 because it is a float, whole or not. A variant may be a string or a map
// with a single key whose value is null.
TEST(JsonRecord, EveryReadErrorForm) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"clef":"bass"})", "missing field `name`"},
      {R"({"name":"x"})", "missing field `clef`"},
      {R"({"name":"x","clef":"Bass"})", "unknown variant `Bass`, expected one of `treble`, `bass`, `alto`"},
      {R"({"name":"x","clef":{}})", "invalid value: map, expected map with a single key"},
      {R"({"name":"x","clef":{"alto":null,"bass":null}})", "invalid value: map, expected map with a single key"},
      {R"({"name":"x","clef":{"alto":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"name":"x","clef":{"tenor":null}})", "unknown variant `tenor`, expected one of `treble`, `bass`, `alto`"},
      {R"({"name":"x","clef":null})", "invalid type: null, expected string or map"},
      {R"({"name":"x","clef":480})", "invalid type: integer `480`, expected string or map"},
      {R"({"name":5,"clef":"bass"})", "invalid type: integer `5`, expected a string"},
      {R"({"name":true,"clef":"bass"})", "invalid type: boolean `true`, expected a string"},
      {R"({"name":null,"clef":"bass"})", "invalid type: null, expected a string"},
      {R"({"name":[],"clef":"bass"})", "invalid type: sequence, expected a string"},
      {R"({"name":{},"clef":"bass"})", "invalid type: map, expected a string"},
      {R"({"name":"x","flag":"yes","clef":"bass"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"name":"x","count":256,"clef":"bass"})", "invalid value: integer `256`, expected u8"},
      {R"({"name":"x","count":-1,"clef":"bass"})", "invalid value: integer `-1`, expected u8"},
      {R"({"name":"x","count":1.5,"clef":"bass"})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"name":"x","count":3.0,"clef":"bass"})", "invalid type: floating point `3.0`, expected u8"},
      {R"({"name":"x","fifths":-129,"clef":"bass"})", "invalid value: integer `-129`, expected i8"},
      {R"({"name":"x","fifths":128,"clef":"bass"})", "invalid value: integer `128`, expected i8"},
      {R"({"name":"x","beats":"4","clef":"bass"})", "invalid type: string \"4\", expected f64"},
      {R"({"name":"x","zoom":true,"clef":"bass"})", "invalid type: boolean `true`, expected f32"},
      {R"({"name":"x","ending":-1,"clef":"bass"})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"x","tags":"a","clef":"bass"})", "invalid type: string \"a\", expected a sequence"},
      {R"({"name":"x","tags":["a",1],"clef":"bass"})", "invalid type: integer `1`, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected struct Sample"},
      {R"(1.25)", "invalid type: floating point `1.25`, expected struct Sample"},
      // The length given is the position of the first required value missing.
      {R"(["x"])", "invalid length 8, expected struct Sample with 9 elements"},
      {R"(["x",1,2,3,4,true,null,[],"alto","extra"])", "invalid length 10, expected fewer elements in array"},
      {R"({"name":"a\"b","clef":"x\ny"})", "unknown variant `x\ny`, expected one of `treble`, `bass`, `alto`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonRecord, ValuesDefaultsAndForms) {
  // An integer is accepted for a double, a null empties the optional, the unknown key is passed
  // over with its nested value, and the map form names the variant by its key.
  auto s = read_sample(R"({"name":"n","clef":{"alto":null},"unknown":[1,{"x":2}],"beats":4,"ending":null})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->name, "n");
  EXPECT_EQ(s->clef, Clef::Alto);
  EXPECT_EQ(s->beats, 4.0);
  EXPECT_FALSE(s->ending);
  EXPECT_EQ(s->count, 0);

  // The nine elements follow the table: "n" goes to name, 7 to count, -7 to fifths, and so on up
  // to "bass" for clef.
  auto a = read_sample(R"(["n",7,-7,1.5,87.3,true,2,["t"],"bass"])");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->count, 7);
  EXPECT_EQ(a->fifths, -7);
  // Both sides are floats, so the value must have been rounded to the float nearest 87.3.
  EXPECT_EQ(a->zoom, 87.3f);
  EXPECT_EQ(a->ending, 2u);
  EXPECT_EQ(a->tags, std::vector<std::string>{"t"});
  EXPECT_EQ(a->clef, Clef::Bass);
}

// Both values present in the first text are bad, name being an integer, so the single error
// returned shows which one is read first.
TEST(JsonRecord, ObjectFieldsAreReadInKeyOrderBeforeMissingOnes) {
  // "count" sorts before "name": its bad value is found first, then the missing "clef".
  EXPECT_EQ(error_of(R"({"name":1,"count":-1})"), "invalid value: integer `-1`, expected u8");
  // A missing field is reported once the values that are present have been read without error.
  EXPECT_EQ(error_of(R"({"name":"x","count":1})"), "missing field `clef`");
}

// One bad element fails the whole list, so no partial list comes back.
TEST(JsonRecord, StringListFromValue) {
  EXPECT_EQ(json::string_list_from_value(*json::parse(R"(["a","b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(json::string_list_from_value(*json::parse(R"({"a":1})")).error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(json::string_list_from_value(*json::parse(R"(["a",null])")).error(), "invalid type: null, expected a string");
}

// --- Straight from text ------------------------------------------------------------

struct Cloud {
  std::string url;
  std::string api_key;
};
struct Settings {
  std::vector<std::string> addresses;
  // Written in JSON as an array of numbers, one per byte, and not as an encoded string.
  std::vector<std::uint8_t> certificate;
  std::uint16_t port = 0;
  std::optional<std::string> workspace;
  bool compact = false;
  std::optional<Cloud> cloud;
};

constexpr json::TextField<Cloud> kCloudFields[] = {
    {"url", json::kRequired, [](json::Reader& r, Cloud& c) { return json::read_into(r, c.url); }},
    {"api_key", json::kRequired, [](json::Reader& r, Cloud& c) { return json::read_into(r, c.api_key); }},
};

// The required rows come first, so an array may stop after three elements: [[],[],1] is complete.
constexpr json::TextField<Settings> kSettingsFields[] = {
    {"addresses", json::kRequired, [](json::Reader& r, Settings& s) { return json::read_into(r, s.addresses); }},
    {"certificate", json::kRequired, [](json::Reader& r, Settings& s) { return json::read_into(r, s.certificate); }},
    {"port", json::kRequired, [](json::Reader& r, Settings& s) { return json::read_into(r, s.port); }},
    {"workspace", json::kOptional, [](json::Reader& r, Settings& s) { return json::read_into(r, s.workspace); }},
    {"compact", json::kOptional, [](json::Reader& r, Settings& s) { return json::read_into(r, s.compact); }},
    {"cloud", json::kOptional,
     [](json::Reader& r, Settings& s) -> std::expected<void, json::Error> {
       // peek looks at the next value without consuming it, so read_null must still take the null,
       // or the reader would not move on to the next key.
       if (r.peek() == json::Reader::Next::Null) {
         s.cloud.reset();
         return r.read_null();
       }
       // Filled apart and moved in on success, so a failed read leaves the cloud member as it was.
       Cloud c;
       // The error passes through with the position where it was found: a missing api_key is
       // reported at column 61, the brace that closes the inner object.
       if (auto v = json::read_text_record(r, "struct Cloud", kCloudFields, c); !v) return v;
       s.cloud = std::move(c);
       return {};
     }},
};

std::string text_error_of(std::string_view text) {
  auto s = json::read_text_document(text, "struct Settings", kSettingsFields);
  return s ? "ok" : s.error().text();
}

TEST(JsonTextRecord, ErrorsCarryPositions) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"addresses":[],"certificate":[],"port":1})", "ok"},
      {R"({"addresses":[],"certificate":[],"port":1,"port":2})", "duplicate field `port` at line 1 column 49"},
      {"{\"addresses\":[],\n\"port\":1}", "missing field `certificate` at line 2 column 9"},
      {R"({"addresses":[],"certificate":[256],"port":1})", "invalid value: integer `256`, expected u8 at line 1 column 34"},
      {R"({"addresses":[],"certificate":[-1],"port":1})", "invalid value: integer `-1`, expected u8 at line 1 column 33"},
      {R"({"addresses":[],"certificate":[],"port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 45"},
      {R"({"addresses":"a","certificate":[],"port":1})", "invalid type: string \"a\", expected a sequence at line 1 column 16"},
      {R"({"addresses":[1],"certificate":[],"port":1})", "invalid type: integer `1`, expected a string at line 1 column 15"},
      {R"({"addresses":[],"certificate":[],"port":1,"compact":1})", "invalid type: integer `1`, expected a boolean at line 1 column 53"},
      {R"({"addresses":[],"certificate":[],"port":1,"cloud":{"url":"u"}})", "missing field `api_key` at line 1 column 61"},
      {R"({"addresses":[],"certificate":[],"port":1} x)", "trailing characters at line 1 column 44"},
      {R"([[],[],1])", "ok"},
      {R"([[],[]])", "invalid length 2, expected struct Settings with 6 elements at line 1 column 7"},
      {R"([[],[],1,null,false,null,7])", "trailing characters at line 1 column 25"},
      {R"(7)", "invalid type: integer `7`, expected struct Settings at line 1 column 1"},
      {R"({"addresses":[],"certificate":[],"port":1,"x":[1,)", "EOF while parsing a value at line 1 column 49"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error_of(c.text), c.error) << c.text;
}

TEST(JsonTextRecord, ReadsValuesAndSkipsUnknownKeys) {
  // Keys may come in any order, at the top and inside cloud, and "other" is skipped with
  // everything in it. compact is absent and keeps its false.
  auto s = json::read_text_document(
      R"( {"port": 443, "other": {"deep": [true]}, "workspace": "/lib", "certificate": [0, 255],
          "addresses": ["a:1", "b:2"], "cloud": {"api_key": "k", "url": "https://x"}} )",
      "struct Settings", kSettingsFields);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(s->port, 443);
  EXPECT_EQ(s->workspace, "/lib");
  EXPECT_EQ(s->certificate, (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(s->addresses, (std::vector<std::string>{"a:1", "b:2"}));
  ASSERT_TRUE(s->cloud);
  EXPECT_EQ(s->cloud->url, "https://x");
  EXPECT_FALSE(s->compact);
}

TEST(JsonTextRecord, HelpersAtTheReadersPosition) {
  // The helpers take one value apiece from the same reader, so the calls must follow the order of
  // the text: the list, true, "s", then 5.
  json::Reader r(R"( ["x", "y\u00e9"] true "s" 5)");
  EXPECT_EQ(json::string_list_from_bytes(r), (std::vector<std::string>{"x", "yé"}));
  EXPECT_EQ(json::bool_from_bytes(r), true);
  EXPECT_EQ(json::string_from_text(r), "s");
  // The position counts from the start of the whole text, where 5 is character 28.
  auto bad = json::string_from_text(r);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "invalid type: integer `5`, expected a string at line 1 column 28");
}

}  // namespace
