// Reading a generated MusicXML score of about 5.8 MB (four parts of 512
// measures, eighth notes with lyrics, a chord symbol every half bar,
// dynamics every fourth bar, indented as notation programs write it) into a
// chart, beside pugixml's bare parse of the same bytes.
#include <pugixml.hpp>

#include <string>

#include "import/musicxml/document.h"
#include "import/musicxml/helpers.h"
#include "support/compare.h"

namespace {

// Builds the score by appending text, with each value computed from the part, measure and note
// indices, so equal arguments give identical bytes. Parts 1 and 2 get a treble clef and chord
// symbols; parts 3 and 4 get a bass clef and none.
std::string generate(int measures) {
  static constexpr const char* kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
  static constexpr const char* kRoots[] = {"C", "F", "G", "D", "A", "E", "B"};
  static constexpr const char* kKinds[] = {"major", "dominant", "minor-seventh", "major-seventh"};
  static constexpr const char* kDynamics[] = {"p", "mp", "mf", "f"};
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
      "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
      "<score-partwise version=\"4.0\">\n  <work>\n    <work-title>Benchmark</work-title>\n  </work>\n"
      "  <part-list>\n";
  for (int p = 1; p <= 4; ++p) {
    out += "    <score-part id=\"P" + std::to_string(p) + "\"><part-name>Voice " + std::to_string(p) +
           "</part-name></score-part>\n";
  }
  out += "  </part-list>\n";
  for (int p = 1; p <= 4; ++p) {
    out += "  <part id=\"P" + std::to_string(p) + "\">\n";
    for (int m = 0; m < measures; ++m) {
      out += "    <measure number=\"" + std::to_string(m + 1) + "\" width=\"243.51\">\n";
      // Attributes stay in force until changed, so the first measure of each part states them
      // once. With two divisions to the quarter, a duration of 1 is an eighth, and the eight notes
      // below fill the 4/4 bar exactly.
      if (m == 0) {
        out += "      <attributes>\n        <divisions>2</divisions>\n        <key>\n          <fifths>0</fifths>\n"
               "        </key>\n        <time>\n          <beats>4</beats>\n          <beat-type>4</beat-type>\n"
               "        </time>\n        <clef>\n          <sign>" +
               std::string(p < 3 ? "G" : "F") + "</sign>\n          <line>" + (p < 3 ? "2" : "4") +
               "</line>\n        </clef>\n      </attributes>\n";
      }
      // Measure indices 0, 4, 8 and 12 take p, mp, mf and f, and index 16 starts again at p. The
      // smoke run's 16 measures are therefore just enough to use every mark.
      if (m % 4 == 0) {
        out += "      <direction placement=\"below\">\n        <direction-type>\n          <dynamics default-x=\"6.58\" "
               "default-y=\"-80.00\">\n            <" +
               std::string(kDynamics[(m / 4) % 4]) +
               "/>\n          </dynamics>\n        </direction-type>\n        <sound dynamics=\"80.00\"/>\n"
               "      </direction>\n";
      }
      for (int n = 0; n < 8; ++n) {
        if (n % 4 == 0 && p <= 2) {
          // Counts half bars from the start of the part: index 3 with n = 4 gives h = 7, so the
          // root wraps to C while the kind is major-seventh. Cycles of 7 and 4 repeat together
          // only after 28 chords.
          const int h = m * 2 + n / 4;
          out += "      <harmony print-frame=\"no\">\n        <root>\n          <root-step>" +
                 std::string(kRoots[h % 7]) + "</root-step>\n        </root>\n        <kind>" + kKinds[h % 4] +
                 "</kind>\n      </harmony>\n";
        }
        // The pitch letter climbs with each note and shifts by one per measure and per part. In
        // the first measure of part 1 it runs from D up to C and ends on D again. The octave is
        // fixed for a part: 5, 4, 2 and 3 for parts 1 to 4.
        const int step = (m + n + p) % 7;
        out += "      <note default-x=\"" + std::to_string(12 + n * 28) +
               ".50\">\n        <pitch>\n          <step>" + kSteps[step] +
               "</step>\n          <octave>" + std::to_string(p < 3 ? 4 + p % 2 : 3 - p % 2) +
               "</octave>\n        </pitch>\n        <duration>1</duration>\n        <voice>1</voice>\n"
               "        <type>eighth</type>\n        <beam number=\"1\">" +
               (n % 2 == 0 ? "begin" : "end") +
               "</beam>\n        <lyric number=\"1\">\n"
               "          <syllabic>single</syllabic>\n          <text>la" +
               std::to_string(n) + "</text>\n        </lyric>\n      </note>\n";
      }
      out += "    </measure>\n";
    }
    out += "  </part>\n";
  }
  return out + "</score-partwise>\n";
}

// The text is generated once and shared by both cases, which also take their byte counts from it.
const std::string& score() {
  static const std::string text = generate(bench::smoke() ? 16 : 512);
  return text;
}

void ours(benchmark::State& state) {
  for (auto _ : state) {
    auto imported = import::musicxml::import_musicxml(score(), "Benchmark", false);
    if (!imported) state.SkipWithError(imported.error().c_str());
    benchmark::DoNotOptimize(imported);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * score().size()));
  state.counters["bytes"] = static_cast<double>(score().size());
}

void pugixml_parse(benchmark::State& state) {
  for (auto _ : state) {
    // The document lives inside the loop, so allocating and freeing the tree count towards the
    // time.
    pugi::xml_document doc;
    // load_buffer parses a private copy and leaves the shared text untouched for the next pass.
    // The options are the constant from the importer's namespace, not pugixml's default.
    const auto parsed =
        doc.load_buffer(score().data(), score().size(), import::musicxml::kParseOptions, pugi::encoding_utf8);
    if (!parsed) state.SkipWithError(parsed.description());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * score().size()));
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("musicxml_import/ours", ours);
  bench::add("musicxml_import/pugixml_parse", pugixml_parse);
  return bench::run_and_compare(argc, argv);
}
