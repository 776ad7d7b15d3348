// Reading and writing a large chart-shaped document (about 10 MB) with our
// JSON module and with nlohmann::json as the yardstick.
#include <nlohmann/json.hpp>

#include <random>

#include "json/read.h"
#include "json/write.h"
#include "support/compare.h"

namespace {

// A chart with many bars of chords and staff notes, written compactly.
std::string make_document(std::size_t target_bytes) {
  // The fixed seed makes each run produce the same document. Every draw advances the one
  // generator, so adding, removing or reordering a draw changes all the content after it.
  std::mt19937 rng(42);
  std::string out;
  json::CompactWriter w(out);
  w.begin_object();
  w.key("version"); w.u64(10);
  w.key("title"); w.string("Autumn Leaves — lead sheet");
  w.key("zoom"); w.f32(87.3f);
  w.key("beatsPerBar"); w.f64(4.0);
  w.key("meter"); w.string("4/4");
  w.key("fixedBarsPerRow"); w.boolean(true);
  w.key("barsPerRow"); w.u64(4);
  w.key("bars");
  w.begin_array();
  static const char* roots[] = {"A", "B", "C", "D", "E", "F", "G"};
  static const char* qualities[] = {"major", "minor7", "7", "maj7", "halfDim7", "dim7"};
  static const char* durations[] = {"quarter", "eighth", "dottedQuarter", "half", "tripletEighth"};
  // The size is tested only between bars, so the text passes the target by up to one bar, plus the
  // closing brackets written after the loop.
  while (out.size() < target_bytes) {
    w.begin_object();
    w.key("barline"); w.string(rng() % 8 ? "single" : "double");
    w.key("section"); w.string(rng() % 16 ? "" : "Chorus");
    w.key("notation");
    w.begin_object();
    w.key("notes");
    w.begin_array();
    // Zero to seven notes, so some bars have an empty array.
    const int notes = static_cast<int>(rng() % 8);
    for (int i = 0; i < notes; ++i) {
      w.begin_object();
      // Optional keys are left out altogether when not drawn, so note objects vary in shape as
      // well as in values.
      if (rng() % 4 == 0) { w.key("tie"); w.boolean(true); }
      w.key("staff"); w.u64(rng() % 2);
      w.key("pitch"); w.u64(40 + rng() % 48);
      w.key("start"); w.u64(i * 240);
      w.key("duration"); w.string(durations[rng() % 5]);
      // The cast comes before the subtraction because the generator's result is unsigned: a draw
      // of 3 must give -7, not a huge wrapped number. The range is -10 to 49.
      if (rng() % 3 == 0) { w.key("spelling"); w.i64(static_cast<int>(rng() % 60) - 10); }
      w.key("velocity"); w.u64(96);
      w.end_object();
    }
    w.end_array();
    w.key("repeatStart"); w.boolean(false);
    w.key("repeatEnd"); w.boolean(rng() % 10 == 0);
    w.key("ending"); w.null();
    w.end_object();
    w.key("varovi");
    w.begin_array();
    const int chords = 1 + static_cast<int>(rng() % 2);
    for (int i = 0; i < chords; ++i) {
      w.begin_object();
      w.key("root"); w.string(roots[rng() % 7]);
      w.key("accidental"); w.string(rng() % 3 ? "" : "b");
      w.key("quality"); w.string(qualities[rng() % 6]);
      w.key("tensions");
      w.begin_array();
      // The two tensions are drawn independently, so the array may hold neither, either or both,
      // with b9 first.
      if (rng() % 3 == 0) w.string("b9");
      if (rng() % 4 == 0) w.string("#11");
      w.end_array();
      w.key("bass"); w.string("");
      // The chords share four beats equally: one gets 4.0, two get 2.0 each.
      w.key("beats"); w.f64(4.0 / chords);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

const std::string& document() {
  static const std::string doc = make_document(bench::smoke() ? 64 * 1024 : 10 * 1024 * 1024);
  return doc;
}

void BM_Read_Ours(benchmark::State& state) {
  // Taking the reference here builds the document before the loop starts its clock.
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = json::parse(doc);
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_Read_Nlohmann(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    // nlohmann's parse throws on bad input by default, so there is no result to test as in our
    // case.
    auto v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_Write_Ours(benchmark::State& state) {
  const std::string& doc = document();
  // The tree is parsed once ahead of the loop, so only the writing is timed. The dereference
  // relies on the document being valid JSON.
  const json::Value tree = *json::parse(doc);
  for (auto _ : state) {
    std::string out = json::to_compact(tree);
    benchmark::DoNotOptimize(out);
  }
  // The rate counts the source document's bytes, not those written, so both writers are measured
  // against the same figure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_Write_Nlohmann(benchmark::State& state) {
  const std::string& doc = document();
  const nlohmann::json tree = nlohmann::json::parse(doc);
  for (auto _ : state) {
    // Without an indent argument dump writes the compact form, which matches to_compact.
    std::string out = tree.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("read/ours", BM_Read_Ours);
  bench::add("read/nlohmann", BM_Read_Nlohmann);
  bench::add("write/ours", BM_Write_Ours);
  bench::add("write/nlohmann", BM_Write_Nlohmann);
  return bench::run_and_compare(argc, argv);
}
