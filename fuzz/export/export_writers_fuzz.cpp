// Any bytes read as a chart file: a chart the model accepts always gives a
// Standard MIDI File whose every track parses to its End of Track, and a
// MusicXML document or one of the writer's two messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "export/midi_file.h"
#include "export/musicxml.h"
#include "import/midi/smf.h"
#include "model/chart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto chart = model::Chart::from_json(text);
  if (!chart) return 0;
  const auto xml = exporting::musicxml::write_musicxml(*chart, 100);
  if (xml) {
    const std::string_view doc(reinterpret_cast<const char*>(xml->data()), xml->size());
    if (!doc.starts_with("<?xml") || !doc.ends_with("</score-partwise>")) std::abort();
  } else if (xml.error() != exporting::musicxml::kNoStandardMeter && !xml.error().starts_with("El compás ")) {
    std::abort();
  }
  const auto midi = exporting::midi::write_midi(*chart, 4);
  if (!midi) std::abort();
  auto file = smf::parse(*midi);
  if (!file) std::abort();
  std::size_t tracks = 0;
  while (auto chunk = file->tracks.next()) {
    if (!*chunk) std::abort();
    smf::TrackReader reader(**chunk);
    bool ended = false;
    while (!reader.at_end()) {
      auto e = reader.next();
      if (!e) std::abort();
      ended = e->event.is_meta(smf::meta::kEndOfTrack);
    }
    if (!ended) std::abort();
    ++tracks;
  }
  if (tracks != file->header.track_count) std::abort();
  return 0;
}
