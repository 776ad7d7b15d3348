// Importing a Standard MIDI File of 100,000 note events (eight tracks of
// 6,250 sixteenth notes) into a chart, beside a bare scan of the same bytes:
// every event decoded by the parser and nothing more.
#include "import/midi/reader.h"
#include "import/midi/smf.h"
#include "import/midi/smf_builder.h"
#include "support/compare.h"

namespace {

using midi_fixture::Track;

// Built on the first call and kept for the process, so both cases read the same bytes. At 480
// ticks to the quarter, the off delta of 120 makes each note a sixteenth, and the next on follows
// at delta 0.
const midi_fixture::Bytes& file() {
  static const midi_fixture::Bytes bytes = [] {
    const int notes = bench::smoke() ? 64 : 6'250;
    midi_fixture::Bytes out = midi_fixture::header(1, 8, 480);
    for (int t = 0; t < 8; ++t) {
      Track track;
      if (t == 0) track.name(0, "Benchmark").time_signature(0, 4, 2).key_signature(0, -2);
      for (int i = 0; i < notes; ++i) {
        // Seven and twelve share no factor, so twelve notes in a row touch all twelve semitones
        // above the track's base: track 0 plays 36, 43, 38 and so on, and track 7 stays within 78
        // to 89.
        const int key = 36 + 6 * t + (i * 7) % 12;
        track.on(0, key, 64 + i % 40, t).off(120, key, t);
      }
      midi_fixture::append(out, track.end().chunk());
    }
    return out;
  }();
  return bytes;
}

void BM_Import_Ours(benchmark::State& state) {
  for (auto _ : state) {
    auto imported = import::midi::import_midi(file(), "Benchmark");
    if (!imported) state.SkipWithError(imported.error().c_str());
    benchmark::DoNotOptimize(imported);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file().size()));
}

void BM_Import_BareScan(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = smf::parse(file());
    std::uint64_t events = 0;
    while (auto chunk = parsed->tracks.next()) {
      smf::TrackReader reader(**chunk);
      while (!reader.at_end()) {
        auto e = reader.next();
        if (!e) break;
        // Summing a decoded byte gives the loop a result that depends on the events, so the
        // decoding cannot be dropped as unused.
        events += e->event.data1;
      }
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file().size()));
}

}  // namespace

int main(int argc, char** argv) {
  // Printing the size also builds the file before any case is timed.
  std::printf("midi: %zu bytes\n", file().size());
  bench::add("import/ours", BM_Import_Ours);
  bench::add("import/bare_scan", BM_Import_BareScan);
  return bench::run_and_compare(argc, argv);
}
