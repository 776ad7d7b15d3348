// Reading and writing the largest chart the limits allow (512 bars of 16
// chords, 65,536 notes and rests on eight staves) beside nlohmann::json's
// bare parse and dump of the same bytes.
#include <nlohmann/json.hpp>

#include "model/chart.h"
#include "notation/base64.h"
#include "support/compare.h"

namespace {

using notation::NoteDuration;

model::Chart largest_chart() {
  const std::size_t bars = bench::smoke() ? 8 : model::kMaxBars;
  model::Chart c;
  c.title = "Largest chart — \"stress\" test";
  c.zoom = 87.3f;
  c.notation.visible = true;
  c.notation.staves.assign(notation::kMaxStaves, notation::Staff{notation::Clef::Treble});
  c.notation.staves[1].clef = notation::Clef::Bass;
  c.notation.key.fifths = -3;
  static const char* roots[] = {"A", "B", "C", "D", "E", "F", "G"};
  static const char* qualities[] = {"major", "minor7", "7", "maj7", "halfDim7", "dim7", "sus4", "6"};
  for (std::size_t b = 0; b < bars; ++b) {
    model::Bar bar;
    if (b % 8 == 0) bar.section = "Section " + std::to_string(b / 8 + 1);
    bar.barline = b % 8 == 7 ? model::Barline::Double : model::Barline::Single;
    notation::MeasureNotation& m = bar.notation;
    for (std::uint64_t staff = 0; staff < notation::kMaxStaves; ++staff) {
      for (std::uint32_t i = 0; i < 8; ++i) {
        notation::MidiNote n;
        n.staff = staff;
        n.pitch = static_cast<std::uint8_t>(48 + (b + i + staff) % 36);
        n.start = i * 240;
        n.duration = NoteDuration::Eighth;
        n.velocity = 80;
        if (i % 4 == 0) {
          n.pitch = static_cast<std::uint8_t>(12 * (n.pitch / 12));  // a C, spelled as one
          n.spelling = static_cast<std::int16_t>(7 * (n.pitch / 12 - 1));
        }
        if (staff == 0 && i == 0) n.lyric = "la";
        m.notes.push_back(n);
        // Voice 1 alternates eighth notes and eighth rests.
        if (i % 2 == 0) {
          notation::MidiNote v = n;
          v.voice = 1;
          v.spelling.reset();
          m.notes.push_back(v);
        } else {
          m.rests.push_back({1, staff, i * 240, NoteDuration::Eighth});
        }
      }
    }
    for (std::size_t k = 0; k < model::kMaxChordsPerBar; ++k) {
      model::Chord ch = model::Chord::make(roots[(b + k) % 7], qualities[(b * 3 + k) % 8], 1);
      if (k % 3 == 0) ch.tensions = {"9", "13"};
      if (k % 5 == 0) ch.bass = "Bb";
      if (k > 0) ch.start = static_cast<std::uint32_t>(k * 120);
      bar.varovi.push_back(ch);
    }
    c.bars.push_back(std::move(bar));
  }
  auto normalized = model::Chart::normalize(std::move(c));
  if (!normalized) {
    std::fprintf(stderr, "the benchmark chart is invalid: %s\n", normalized.error().c_str());
    std::abort();
  }
  return std::move(*normalized);
}

const model::Chart& chart() {
  static const model::Chart c = largest_chart();
  return c;
}

const std::string& text() {
  static const std::string t = [] {
    std::string out;
    chart().to_compact_json(out);
    return out;
  }();
  return t;
}

// The example chart carrying the largest imported source (64 MiB).
const std::string& source_text() {
  static const std::string t = [] {
    model::Chart c = model::Chart::make_default();
    notation::ScoreSource source;
    source.extension = "pdf";
    const std::size_t size = bench::smoke() ? 64 * 1024 : notation::kMaxSourceBytes;
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    source.data = notation::base64::encode(bytes);
    c.notation.source = source;
    std::string out;
    c.to_compact_json(out);
    return out;
  }();
  return t;
}

void BM_SourceRead_Ours(benchmark::State& state) {
  for (auto _ : state) {
    auto c = model::Chart::from_json(source_text());
    if (!c) state.SkipWithError(c.error().c_str());
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source_text().size()));
}

void BM_SourceRead_Nlohmann(benchmark::State& state) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(source_text());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source_text().size()));
}

void BM_SourceWrite_Ours(benchmark::State& state) {
  const model::Chart c = *model::Chart::from_json(source_text());
  std::string out;
  for (auto _ : state) {
    out.clear();
    c.to_compact_json(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source_text().size()));
}

void BM_SourceWrite_Nlohmann(benchmark::State& state) {
  const nlohmann::json tree = nlohmann::json::parse(source_text());
  for (auto _ : state) {
    std::string out = tree.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source_text().size()));
}

void set_bytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void BM_Read_Ours(benchmark::State& state) {
  for (auto _ : state) {
    auto c = model::Chart::from_json(text());
    if (!c) state.SkipWithError(c.error().c_str());
    benchmark::DoNotOptimize(c);
  }
  set_bytes(state);
}

void BM_Read_Nlohmann(benchmark::State& state) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text());
    benchmark::DoNotOptimize(v);
  }
  set_bytes(state);
}

void BM_Write_Ours(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    chart().to_compact_json(out);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

void BM_Write_Nlohmann(benchmark::State& state) {
  const nlohmann::json tree = nlohmann::json::parse(text());
  for (auto _ : state) {
    std::string out = tree.dump();
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}

void BM_Normalize(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    model::Chart copy = chart();
    state.ResumeTiming();
    auto c = model::Chart::normalize(std::move(copy));
    benchmark::DoNotOptimize(c);
  }
  set_bytes(state);
}

void BM_Pretty(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = chart().to_pretty_json();
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("chart: %zu bars, %zu bytes of compact JSON\n", chart().bars.size(), text().size());
  bench::add("read/ours", BM_Read_Ours);
  bench::add("read/nlohmann", BM_Read_Nlohmann);
  bench::add("write/ours", BM_Write_Ours);
  bench::add("write/nlohmann", BM_Write_Nlohmann);
  bench::add("source_read/ours", BM_SourceRead_Ours);
  bench::add("source_read/nlohmann", BM_SourceRead_Nlohmann);
  bench::add("source_write/ours", BM_SourceWrite_Ours);
  bench::add("source_write/nlohmann", BM_SourceWrite_Nlohmann);
  bench::add("normalize/alone", BM_Normalize);
  bench::add("pretty/alone", BM_Pretty);
  return bench::run_and_compare(argc, argv);
}
