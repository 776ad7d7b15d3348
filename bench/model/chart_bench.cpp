// Reading and writing the largest chart the limits allow (512 bars of 16
// chords, 65,536 events on eight staves: 49,152 notes and 16,384 rests)
// beside nlohmann::json's bare parse and dump of the same bytes.
#include <nlohmann/json.hpp>

#include "model/chart.h"
#include "notation/base64.h"
#include "support/compare.h"
#include "support/largest_chart.h"

namespace {

using bench::largest_chart;

// One chart shared by the cases. Being const, it must be copied by a case that needs to change or
// give away its contents.
const model::Chart& chart() {
  static const model::Chart c = largest_chart();
  return c;
}

// The chart's own compact JSON serves as input for both readers and as the byte count in
// set_bytes.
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
    // Fills the source with varied, repeatable bytes without a generator. The product is shifted
    // first and then cut to its low eight bits: i = 0 gives 0, and i = 1 gives 324027, which
    // leaves 187.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    // The chart's JSON carries the source as Base64, four characters for every three bytes, so 64
    // MiB becomes 89,478,488 characters. The source cases therefore handle mostly one very long
    // string.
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
  // Parsed once outside the loop; the dereference requires that from_json accepts the text built
  // above.
  const model::Chart c = *model::Chart::from_json(source_text());
  std::string out;
  for (auto _ : state) {
    // Clearing is needed because to_compact_json writes into a string the caller owns. The string
    // keeps its capacity, so after the first pass the writer mostly reuses memory, while dump
    // returns a new string each time.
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

// Call this after the loop, when the iteration count is final. It credits each iteration with the
// size of the compact text, whatever the case itself reads or writes.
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
  // Building nlohmann's tree stays outside the loop, so the case times dump alone.
  const nlohmann::json tree = nlohmann::json::parse(text());
  for (auto _ : state) {
    std::string out = tree.dump();
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}

// The whole pass: the copy's bars are new to normalisation, so none is
// skipped (edit_bench.cpp measures the skipping).
void BM_Normalize(benchmark::State& state) {
  for (auto _ : state) {
    // normalize consumes its argument, so each iteration needs a new copy, and making it is kept
    // off the clock. The result is dropped at the end of the body with the clock running.
    state.PauseTiming();
    model::Chart copy = chart();
    copy.bars = chart().bars.to_vector();
    state.ResumeTiming();
    auto c = model::Chart::normalize(std::move(copy));
    benchmark::DoNotOptimize(c);
  }
  set_bytes(state);
}

// The rate is still based on the compact size, although the indented text written here is longer.
void BM_Pretty(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = chart().to_pretty_json();
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}

}  // namespace

int main(int argc, char** argv) {
  // This line builds both the chart and its compact text before the first case runs.
  std::printf("chart: %s, %zu bytes of compact JSON\n", bench::describe_events(chart()).c_str(), text().size());
  bench::add("read/ours", BM_Read_Ours);
  bench::add("read/nlohmann", BM_Read_Nlohmann);
  bench::add("write/ours", BM_Write_Ours);
  bench::add("write/nlohmann", BM_Write_Nlohmann);
  bench::add("source_read/ours", BM_SourceRead_Ours);
  bench::add("source_read/nlohmann", BM_SourceRead_Nlohmann);
  bench::add("source_write/ours", BM_SourceWrite_Ours);
  bench::add("source_write/nlohmann", BM_SourceWrite_Nlohmann);
  // The two cases named alone have no nlohmann counterpart.
  bench::add("normalize/alone", BM_Normalize);
  bench::add("pretty/alone", BM_Pretty);
  return bench::run_and_compare(argc, argv);
}
