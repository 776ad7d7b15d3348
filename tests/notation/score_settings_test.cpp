/*
 * Exercises score settings from reading JSON through validation to writing them back, along with
 * the embedded source document and its Base64 data. Reading checks only types and shape, so
 * out-of-range values survive it and are refused by validation, which reports the first problem it
 * meets. Size limits are tested at their exact edges. Most cases are table rows that start from
 * default settings and compare one string, either a success text or the exact error.
 */
#include <gtest/gtest.h>

#include <functional>

#include "json/read.h"
#include "json/write.h"
#include "notation/base64.h"
#include "notation/score_settings.h"

namespace {

using notation::ScoreSettings;
using notation::ScoreSource;

// A minimal source that validates: the default four characters decode to three bytes. Tests then
// spoil one field at a time, so a failure can be put down to that field.
ScoreSource pdf(std::string data = "Zm9v") {
  ScoreSource s;
  s.extension = "pdf";
  s.data = std::move(data);
  return s;
}

// Here n counts pieces, not bytes: an accented letter of two UTF-8 bytes repeated 2000 times gives
// 4000 bytes.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

// Folds success and failure into one string, so a table row needs a single expected value.
std::string outcome(const ScoreSettings& s) {
  auto r = s.validate();
  return r ? "ok" : r.error();
}

// Rows with two faults pin the order of the checks: the key and the source come before the staves,
// and within a source the metadata comes before the report, and the report before the extension.
// Reordering the checks changes which message a user sees.
TEST(ScoreSettings, ValidationInOrder) {
  const std::string kKey = "A key signature supports up to seven sharps or flats.";
  const std::string kStaves = "A score must have between 1 and 8 staves.";
  const std::string kMeta = "Invalid or oversized recognition metadata.";
  const std::string kReport = "The import report is too long.";
  // This message also covers an extension that is not accepted, however small the data is.
  // Malformed Base64 in a source of acceptable length gives the shorter message below.
  const std::string kOversized = "Invalid or oversized source score.";
  const std::string kInvalid = "Invalid source score.";
  struct Case {
    const char* what;
    std::function<void(ScoreSettings&)> change;
    std::string result;
  };
  // Limits are inclusive, so rows come in pairs around them, such as 2048 and 2049 pages. The
  // report limit counts characters: 2000 two-byte letters pass, 2001 single-byte ones fail.
  // Digests may use upper-case hex, but extensions and engine names must match in case. Base64
  // must be padded and unbroken, and its unused bits must be zero: the h in "Zh==" has value 33,
  // binary 100001, whose last four bits belong to no byte.
  const Case cases[] = {
      {"default", [](ScoreSettings&) {}, "ok"},
      {"eight staves", [](ScoreSettings& s) { s.staves.resize(8); }, "ok"},
      {"no staves", [](ScoreSettings& s) { s.staves.clear(); }, kStaves},
      {"nine staves", [](ScoreSettings& s) { s.staves.resize(9); }, kStaves},
      {"key 8", [](ScoreSettings& s) { s.key.fifths = 8; }, kKey},
      {"key -8 before staves", [](ScoreSettings& s) { s.key.fifths = -8; s.staves.clear(); }, kKey},
      {"source before staves", [](ScoreSettings& s) { s.source = pdf("Zm9"); s.staves.clear(); }, kInvalid},
      {"engine geometric", [](ScoreSettings& s) { s.source = pdf(); s.source->recognition_engine = "geometric"; }, "ok"},
      {"engine Geometric", [](ScoreSettings& s) { s.source = pdf(); s.source->recognition_engine = "Geometric"; }, kMeta},
      {"geometry 16 MiB", [](ScoreSettings& s) { s.source = pdf(); s.source->geometry_result = std::string(16 << 20, 'x'); }, "ok"},
      {"geometry too long", [](ScoreSettings& s) { s.source = pdf(); s.source->geometry_result = std::string((16 << 20) + 1, 'x'); }, kMeta},
      {"2048 pages of 2048", [](ScoreSettings& s) { s.source = pdf(); s.source->book_pages.assign(2048, 2048); }, "ok"},
      {"2049 pages", [](ScoreSettings& s) { s.source = pdf(); s.source->book_pages.assign(2049, 1); }, kMeta},
      {"page 0", [](ScoreSettings& s) { s.source = pdf(); s.source->book_pages = {1, 0}; }, kMeta},
      {"page 2049", [](ScoreSettings& s) { s.source = pdf(); s.source->book_pages = {2049}; }, kMeta},
      {"digest upper case", [](ScoreSettings& s) { s.source = pdf(); s.source->book_sha256 = std::string(64, 'F'); }, "ok"},
      {"digest 63", [](ScoreSettings& s) { s.source = pdf(); s.source->book_sha256 = std::string(63, 'a'); }, kMeta},
      {"digest 65", [](ScoreSettings& s) { s.source = pdf(); s.source->book_sha256 = std::string(65, 'a'); }, kMeta},
      {"digest g", [](ScoreSettings& s) { s.source = pdf(); s.source->book_sha256 = std::string(63, 'a') + "g"; }, kMeta},
      {"report 2000 wide", [](ScoreSettings& s) { s.source = pdf(); s.source->import_error = repeat("é", 2000); }, "ok"},
      {"report 2001", [](ScoreSettings& s) { s.source = pdf(); s.source->import_error = std::string(2001, 'x'); }, kReport},
      {"metadata before report", [](ScoreSettings& s) { s.source = pdf(); s.source->import_error = std::string(2001, 'x'); s.source->book_pages = {0}; }, kMeta},
      {"report before extension", [](ScoreSettings& s) { s.source = pdf(); s.source->import_error = std::string(2001, 'x'); s.source->extension = "doc"; }, kReport},
      {"PDF", [](ScoreSettings& s) { s.source = pdf(); s.source->extension = "PDF"; }, kOversized},
      {".pdf", [](ScoreSettings& s) { s.source = pdf(); s.source->extension = ".pdf"; }, kOversized},
      {"jpeg", [](ScoreSettings& s) { s.source = pdf(); s.source->extension = "jpeg"; }, "ok"},
      {"tiff", [](ScoreSettings& s) { s.source = pdf(); s.source->extension = "tiff"; }, "ok"},
      {"no padding", [](ScoreSettings& s) { s.source = pdf("Zg"); }, kInvalid},
      {"line break", [](ScoreSettings& s) { s.source = pdf("Zm9v\nZm9v"); }, kInvalid},
      {"trailing bits", [](ScoreSettings& s) { s.source = pdf("Zh=="); }, kInvalid},
      {"empty data", [](ScoreSettings& s) { s.source = pdf(""); }, "ok"},
  };
  for (const Case& c : cases) {
    // Fresh settings for each row keep one change from leaking into the next.
    ScoreSettings s;
    c.change(s);
    EXPECT_EQ(outcome(s), c.result) << c.what;
  }
}

TEST(ScoreSettings, IsDefault) {
  EXPECT_TRUE(ScoreSettings::make_default().is_default());
  // One change per group of fields, each enough to make the settings non-default. The third relies
  // on a default score having one staff, since it indexes the first without adding any.
  const std::function<void(ScoreSettings&)> changes[] = {
      [](ScoreSettings& s) { s.visible = true; },
      [](ScoreSettings& s) { s.staves.resize(2); },
      [](ScoreSettings& s) { s.staves[0].clef = notation::Clef::Bass; },
      [](ScoreSettings& s) { s.key.fifths = 1; },
      [](ScoreSettings& s) { s.source = pdf(); },
  };
  for (const auto& change : changes) {
    ScoreSettings s;
    change(s);
    EXPECT_FALSE(s.is_default());
    // Equality has to agree with is_default, so a field added to one comparison is needed in the
    // other too.
    EXPECT_NE(s, ScoreSettings::make_default());
  }
}

TEST(ScoreSource, LimitsAround64MiB) {
  // These characters form 22,369,622 groups of four, or 67,108,866 bytes unpadded. Two padding
  // signs take off two bytes, leaving exactly 67,108,864, which is 64 MiB.
  const std::size_t chars = notation::kMaxSourceBase64;  // 89,478,488
  // The letter A stands for six zero bits, so the bits left over before the padding are zero and
  // the text is valid Base64.
  ScoreSource s = pdf(std::string(chars - 2, 'A') + "==");
  auto bytes = s.bytes();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), notation::kMaxSourceBytes);
  EXPECT_EQ(s.check(), notation::kMaxSourceBytes);

  // Both texts have the same number of characters as the accepted one, so a limit on text length
  // cannot tell them apart. Only the decoded size, which depends on the padding, shows they are
  // one and two bytes too long.
  for (const char* tail : {"A=", "AA"}) {  // 67,108,865 and 67,108,866 bytes
    ScoreSource over = pdf(std::string(chars - 2, 'A') + tail);
    EXPECT_EQ(over.check().error(), "The source exceeds the size limit.") << tail;
    EXPECT_EQ(over.bytes().error(), "The source exceeds the size limit.") << tail;
  }
  // Four characters more is refused on its length alone, before decoding:
  // even text that is no Base64 at all gives the size message.
  ScoreSource longer = pdf(std::string(chars + 4, '!'));
  EXPECT_EQ(longer.bytes().error(), "Invalid or oversized source score.");
}

TEST(ScoreSource, BytesDecodesTheFile) {
  const std::string file = "%PDF-1.4\n\x00\xff";
  ScoreSource s = pdf(notation::base64::encode(file));
  auto bytes = s.bytes();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), file);
  // Empty data is a valid encoding of zero bytes, so the result holds an empty sequence rather
  // than an error.
  EXPECT_TRUE(pdf("").bytes()->empty());
}

// Runs text through parsing, reading and compact writing, and returns whatever comes out at the
// step where it stops. Syntax errors get a prefix so that they cannot be mistaken for errors from
// reading the settings.
std::string read_settings(const char* text) {
  auto v = json::parse(text);
  if (!v) return "parse: " + v.error().text();
  auto r = ScoreSettings::from_json_value(*v);
  if (!r) return r.error();
  std::string out;
  json::CompactWriter w(out);
  r->write_json(w);
  return out;
}

TEST(ScoreSettings, Reading) {
  // What an empty object reads as: every missing field takes its default, including one treble
  // staff. An explicit empty staves array is kept empty, not replaced by that default.
  const std::string kDefault = R"({"visible":false,"staves":[{"clef":"treble"}],"key":{"fifths":0}})";
  // Null means absent for the source and its optional texts and state, but is an error for staves,
  // visible, key, clef and book_pages. Unknown fields are skipped, and a key of 9 is read
  // unchanged because ranges belong to validation.  A source may also be an array of values in
  // field order. The extension is at index 7 and the data at index 8, so the error gives 7 or 8 as
  // the length when one is lacking. The tenth value may be left out and reads as false; an
  // eleventh is refused.
  struct Case {
    const char* text;
    std::string result;  // the settings written back, or the read error
  } cases[] = {
      {"{}", kDefault},
      {R"({"source":null,"unknown":[1,{"x":2}]})", kDefault},
      {R"({"staves":[]})", R"({"visible":false,"staves":[],"key":{"fifths":0}})"},
      {R"({"staves":[{},{"clef":"bass"},{"clef":{"alto":null}}],"visible":true,"key":{"fifths":-3}})",
       R"({"visible":true,"staves":[{"clef":"treble"},{"clef":"bass"},{"clef":"alto"}],"key":{"fifths":-3}})"},
      {R"({"staves":[{"clef":null}]})", "invalid type: null, expected string or map"},
      {R"({"staves":[{"clef":"Treble"}]})", "unknown variant `Treble`, expected one of `treble`, `bass`, `alto`"},
      {R"({"staves":[{"clef":{"bass":null,"alto":null}}]})", "invalid value: map, expected map with a single key"},
      {R"({"staves":null})", "invalid type: null, expected a sequence"},
      {R"({"visible":null})", "invalid type: null, expected a boolean"},
      {R"({"key":null})", "invalid type: null, expected struct KeySignature"},
      {R"({"key":{"fifths":9}})", R"({"visible":false,"staves":[{"clef":"treble"}],"key":{"fifths":9}})"},
      {R"({"source":{}})", "missing field `extension`"},
      {R"({"source":{"extension":"pdf"}})", "missing field `data`"},
      {R"({"source":"pdf"})", "invalid type: string \"pdf\", expected struct ScoreSource"},
      {R"({"source":{"extension":"pdf","data":"","import_state":null}})",
       R"({"source":{"handwritten":false,"extension":"pdf","data":"","transcription_pending":false},"visible":false,"staves":[{"clef":"treble"}],"key":{"fifths":0}})"},
      {R"({"source":{"extension":"pdf","data":"","import_state":"Queued"}})",
       "unknown variant `Queued`, expected one of `queued`, `processing`, `completed`, `review`, `error`"},
      {R"({"source":{"extension":"pdf","data":"","import_state":{"review":1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"source":{"extension":"pdf","data":"","book_pages":[3.0]}})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"source":{"extension":"pdf","data":"","book_pages":[-1]}})", "invalid value: integer `-1`, expected u32"},
      {R"({"source":{"extension":"pdf","data":"","book_pages":[4294967296]}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"source":{"extension":"pdf","data":"","book_pages":null}})", "invalid type: null, expected a sequence"},
      {R"({"source":{"extension":"pdf","data":"","handwritten":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"source":{"extension":"pdf","data":"","import_error":null,"geometry_result":null,"book_sha256":null,"recognition_engine":null}})",
       R"({"source":{"handwritten":false,"extension":"pdf","data":"","transcription_pending":false},"visible":false,"staves":[{"clef":"treble"}],"key":{"fifths":0}})"},
      {R"({"source":[{"review":null},"report",true,"geometric","{}",[1,2],"ab","png","Zm9v",true]})",
       R"({"source":{"import_state":"review","import_error":"report","handwritten":true,"recognition_engine":"geometric","geometry_result":"{}","book_pages":[1,2],"book_sha256":"ab","extension":"png","data":"Zm9v","transcription_pending":true},"visible":false,"staves":[{"clef":"treble"}],"key":{"fifths":0}})"},
      {R"({"source":[null,null,false,null,null,[],null,"png","Zm9v"]})",
       R"({"source":{"handwritten":false,"extension":"png","data":"Zm9v","transcription_pending":false},"visible":false,"staves":[{"clef":"treble"}],"key":{"fifths":0}})"},
      {R"({"source":[null,null,false,null,null,[],null]})", "invalid length 7, expected struct ScoreSource with 10 elements"},
      // A shorter array names the first value it lacks, the extension.
      {R"({"source":[null,null,false]})", "invalid length 7, expected struct ScoreSource with 10 elements"},
      {R"({"source":[]})", "invalid length 7, expected struct ScoreSource with 10 elements"},
      {R"({"source":[null,null,false,null,null,[],null,"png"]})", "invalid length 8, expected struct ScoreSource with 10 elements"},
      {R"({"source":[null,null,false,null,null,[],null,"png","",false,1]})", "invalid length 11, expected fewer elements in array"},
  };
  // Comparing the rewritten JSON also fixes the order of fields in the output, not just their
  // values.
  for (const auto& c : cases) EXPECT_EQ(read_settings(c.text), c.result) << c.text;
}

TEST(ScoreSource, WritesOnlyWhatIsSet) {
  // Unset optional fields and an empty page list are left out altogether, not written as null or
  // []. The two flags are written even when false.
  ScoreSource s = pdf("Zm9v");
  std::string out;
  json::CompactWriter w(out);
  s.write_json(w);
  EXPECT_EQ(out, R"({"handwritten":false,"extension":"pdf","data":"Zm9v","transcription_pending":false})");
}

TEST(ImportState, NamesAndValues) {
  // Having no state is written as null, whether it is given as an empty optional or as the
  // reserved code kNoStateCode.
  EXPECT_EQ(json::to_compact(notation::ImportState::as_str(std::nullopt)), "null");
  EXPECT_EQ(json::to_compact(notation::ImportState::as_str(notation::ImportState::Review)), R"("review")");
  // A raw stored code works in place of a named constant, so the numbering matters: 1 has to stay
  // "processing".
  EXPECT_EQ(json::to_compact(notation::ImportState::as_str(std::uint8_t{1})), R"("processing")");
  EXPECT_EQ(json::to_compact(notation::ImportState::as_str(notation::ImportState::kNoStateCode)), "null");
  EXPECT_EQ(notation::ImportState::variant_from_name("error")->value, notation::ImportState::Error);
  // Names match by exact case, and the error lists the accepted ones in a fixed order.
  EXPECT_EQ(notation::ImportState::variant_from_name("Error").error(),
            "unknown variant `Error`, expected one of `queued`, `processing`, `completed`, `review`, `error`");
  EXPECT_EQ(notation::Clef::variant_from_name("alto")->value, notation::Clef::Alto);
}

}  // namespace
