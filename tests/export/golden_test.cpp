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
#include "import/musicxml/document.h"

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
