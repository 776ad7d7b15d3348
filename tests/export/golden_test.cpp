// Every chart in tests/export/golden beside its MusicXML (.musicxml) and
// Standard MIDI File (.mid), exported at tempo 100 and checked byte for byte.
// VARNOK_UPDATE_GOLDEN=1 writes them anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "export/export.h"
#include "export_fixtures.h"
#include "import/midi/reader.h"
#include "import/midi/smf.h"
#include "import/musicxml/document.h"
#include "export/musicxml.h"
#include "support/chart_generator.h"

namespace {

using namespace export_test;
using exporting::ExportFormat;

TEST(ExportGolden, MusicXmlAndMidiByteForByte) {
  const bool update = std::getenv("VARNOK_UPDATE_GOLDEN") != nullptr;
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kGolden)) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    const auto chart = model::Chart::from_json(read_file(entry.path()));
    ASSERT_TRUE(chart) << entry.path() << ": " << chart.error();
    for (const auto& [format, extension] : {std::pair{ExportFormat::MusicXml, ".musicxml"}, {ExportFormat::Midi, ".mid"}}) {
      const auto bytes = exporting::export_document(*chart, format, 100);
      ASSERT_TRUE(bytes) << entry.path() << ": " << bytes.error();
      auto golden = entry.path();
      golden.replace_extension(extension);
      if (update) {
        std::ofstream(golden, std::ios::binary) << text_of(*bytes);
        continue;
      }
      EXPECT_EQ(text_of(*bytes), read_file(golden)) << golden;
      // Our own importers take every file back, with every bar.
      const auto back = format == ExportFormat::MusicXml ? import::musicxml::import_musicxml(text_of(*bytes), "x", false)
                                                         : import::midi::import_midi(*bytes, "x");
      ASSERT_TRUE(back) << golden << ": " << back.error();
      if (format == ExportFormat::MusicXml) EXPECT_EQ(back->chart.bars.size(), chart->bars.size()) << golden;
    }
  }
  EXPECT_GE(seen, 6u);
}

}  // namespace

namespace {

// Random valid charts of every shape: MusicXML either refuses with one of
// its two messages or gives a document our importer reads back with every
// bar; the MIDI file always parses, track by track, to its End of Track.
// The tensions are cleared: the importer refuses some degree lists the
// writer spells out faithfully (a "7" tension on a seventh chord). Notes
// below octave 0, which MusicXML cannot hold, are left out.
TEST(ExportProperty, RandomChartsExportAndReadBack) {
  std::size_t read_back = 0;
  for (std::uint64_t seed = 0; seed < 150; ++seed) {
    model::Chart chart = test_support::random_chart(seed);
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
      model::Bar& bar = chart.bars[i];
      for (model::Chord& chord : bar.varovi) chord.tensions.clear();
      std::erase_if(bar.notation.notes, [](const notation::MidiNote& n) { return n.pitch < 12; });
    }
    auto normal = model::Chart::normalize(chart);
    ASSERT_TRUE(normal) << "seed " << seed << ": " << normal.error();
    chart = std::move(*normal);
    const auto xml = exporting::export_document(chart, ExportFormat::MusicXml, 100);
    if (xml) {
      const auto back = import::musicxml::import_musicxml(text_of(*xml), "x", false);
      ASSERT_TRUE(back) << "seed " << seed << ": " << back.error();
      EXPECT_EQ(back->chart.bars.size(), chart.bars.size()) << "seed " << seed;
      ++read_back;
    } else {
      EXPECT_TRUE(xml.error() == exporting::musicxml::kNoStandardMeter || xml.error().starts_with("El compás "))
          << "seed " << seed << ": " << xml.error();
    }
    const auto midi = exporting::export_document(chart, ExportFormat::Midi, 100);
    ASSERT_TRUE(midi) << "seed " << seed << ": " << midi.error();
    auto file = smf::parse(*midi);
    ASSERT_TRUE(file) << "seed " << seed;
    std::size_t tracks = 0;
    while (auto chunk = file->tracks.next()) {
      ASSERT_TRUE(*chunk) << "seed " << seed;
      smf::TrackReader reader(**chunk);
      bool ended = false;
      while (!reader.at_end()) {
        auto e = reader.next();
        ASSERT_TRUE(e) << "seed " << seed << " track " << tracks;
        ended = e->event.is_meta(smf::meta::kEndOfTrack);
      }
      EXPECT_TRUE(ended) << "seed " << seed << " track " << tracks;
      ++tracks;
    }
    EXPECT_EQ(tracks, file->header.track_count) << "seed " << seed;
  }
  EXPECT_GE(read_back, 120u) << "most random charts have a standard meter";
}

}  // namespace
