// One score edit on the largest chart the limits allow, the editor's way:
// copy the document, edit the copy, normalise it. Beside each case runs the
// same work on copies that share nothing, which is what every copy was when
// charts held their bars in a plain vector: a deep copy, and normalisations
// that check every bar.
//
// Before the timings, the memory of 80 edits kept as undo entries is
// measured in child processes as peak resident size, against the chart alone.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/chart.h"
#include "support/compare.h"
#include "support/largest_chart.h"

namespace {

using model::Chart;
using notation::MidiNote;

// Every bar in a block of its own that no normalisation has seen.
Chart deep_copy(const Chart& c) {
  Chart d = c;
  d.bars = c.bars.to_vector();
  return d;
}

const Chart& full_chart() {
  static const Chart c = bench::largest_chart();
  return c;
}

constexpr std::size_t kEditedBar = 200;

// The largest chart less one note, so that a note can go in again.
const Chart& document() {
  static const Chart c = [] {
    Chart d = full_chart();
    const std::size_t bar = std::min(kEditedBar, d.bars.size() - 1);
    d.bars[bar].notation.notes.pop_back();
    return *Chart::normalize(std::move(d));
  }();
  return c;
}

const MidiNote& removed_note() {
  static const MidiNote n = full_chart().bars[std::min(kEditedBar, full_chart().bars.size() - 1)].notation.notes.back();
  return n;
}

std::size_t edited_bar() { return std::min(kEditedBar, document().bars.size() - 1); }

void check(benchmark::State& state, const std::expected<Chart, std::string>& r) {
  if (!r) state.SkipWithError(r.error().c_str());
}

// --- Copy and normalise ----------------------------------------------------------------

void BM_Copy_Ours(benchmark::State& state) {
  for (auto _ : state) {
    Chart c = full_chart();
    benchmark::DoNotOptimize(c);
  }
}

void BM_Copy_Deep(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<Chart> c = deep_copy(full_chart());
    benchmark::DoNotOptimize(c);
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
}

void BM_Normalize_Ours(benchmark::State& state) {
  for (auto _ : state) {
    auto r = Chart::normalize(full_chart());
    check(state, r);
    benchmark::DoNotOptimize(r);
  }
}

void BM_Normalize_Full(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Chart c = deep_copy(full_chart());
    state.ResumeTiming();
    auto r = Chart::normalize(std::move(c));
    check(state, r);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    r = std::unexpected(std::string());
    state.ResumeTiming();
  }
}

// --- One edit ----------------------------------------------------------------------------

// `copy` gives the editor's copy of the document; `normalize` normalises the
// edited copy as the editor's edit entry does. Dropping a result that shares
// nothing is left out of the time.
template <class Copy, class Edit, class Normalize>
void edit_case(benchmark::State& state, Copy copy, Edit edit, Normalize normalize, bool untimed_drop) {
  for (auto _ : state) {
    Chart next = copy(document());
    if (auto e = edit(next); !e) state.SkipWithError(e.error().c_str());
    auto r = normalize(std::move(next));
    check(state, r);
    benchmark::DoNotOptimize(r);
    if (untimed_drop) {
      state.PauseTiming();
      r = std::unexpected(std::string());
      state.ResumeTiming();
    }
  }
}

const auto kShare = [](const Chart& c) { return c; };
const auto kDeep = [](const Chart& c) { return deep_copy(c); };
const auto kNormalize = [](Chart c) { return Chart::normalize(std::move(c)); };
const auto kFullNormalize = [](Chart c) { return Chart::normalize(deep_copy(c)); };

const auto kInsertNote = [](Chart& c) -> std::expected<void, std::string> {
  auto r = c.insert_note(edited_bar(), removed_note());
  if (!r) return std::unexpected(r.error());
  return {};
};
const auto kSetKey = [](Chart& c) { return c.set_key_at(edited_bar(), 3); };

void BM_NoteEdit_Ours(benchmark::State& state) { edit_case(state, kShare, kInsertNote, kNormalize, false); }
void BM_NoteEdit_Deep(benchmark::State& state) { edit_case(state, kDeep, kInsertNote, kNormalize, true); }
void BM_KeyEdit_Ours(benchmark::State& state) { edit_case(state, kShare, kSetKey, kNormalize, false); }
// set_key_at normalises a copy of its own, which then shares the deep copy's
// bars and their findings; the edit entry's normalisation starts again from
// a deep copy, as every normalisation did when copies shared nothing.
void BM_KeyEdit_Deep(benchmark::State& state) { edit_case(state, kDeep, kSetKey, kFullNormalize, true); }

// --- Memory of 80 undo entries --------------------------------------------------------------

// Edit `k` of a sequence that keeps the chart at its event limit: pitch
// moves, key changes, and a note taken out of one bar and put back.
std::expected<void, std::string> undo_edit(Chart& c, int k, std::pair<std::size_t, MidiNote>& taken) {
  const std::size_t bar = static_cast<std::size_t>(k) * 37 % c.bars.size();
  switch (k % 4) {
    case 0: return c.move_note(bar, 0, static_cast<std::uint8_t>(40 + k % 40), std::nullopt);
    case 1: return c.set_key_at(bar, static_cast<std::int8_t>(k % 15 - 7));
    case 2:
      taken = {bar, std::as_const(c.bars)[bar].notation.notes[1]};
      return c.remove_note(bar, 1);
    default: {
      auto r = c.insert_note(taken.first, taken.second);
      if (!r) return std::unexpected(r.error());
      return {};
    }
  }
}

std::size_t status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field)));
  }
  return 0;
}

// Restarts the peak at the current resident size (Linux 4.0 and later).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Footprint {
  std::size_t chart_kib = 0;     // the document alone
  std::size_t with_undo_kib = 0;  // the document and 80 undo entries
};

// In a child process, so that each count starts from a fresh heap: the peak
// resident growth while building the document, then while making 80 edits
// that keep the state before each as an undo entry.
template <class Copy>
Footprint footprint(Copy copy) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    reset_peak();
    const std::size_t base = status_kib("VmRSS:");
    Chart doc = bench::largest_chart();
    Footprint f;
    f.chart_kib = status_kib("VmHWM:") - base;
    std::vector<Chart> undo;
    std::pair<std::size_t, MidiNote> taken;
    for (int k = 0; k < 80; ++k) {
      Chart next = copy(doc);
      if (!undo_edit(next, k, taken)) _exit(2);
      auto r = Chart::normalize(std::move(next));
      if (!r) _exit(3);
      undo.push_back(std::move(doc));
      doc = std::move(*r);
    }
    f.with_undo_kib = status_kib("VmHWM:") - base;
    [[maybe_unused]] auto written = write(fds[1], &f, sizeof f);
    _exit(0);
  }
  close(fds[1]);
  Footprint f;
  if (read(fds[0], &f, sizeof f) != sizeof f) f = {};
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return f;
}

void report_undo_memory() {
  const Footprint ours = footprint(kShare);
  const Footprint deep = footprint(kDeep);
  auto ratio = [](const Footprint& f) {
    return f.chart_kib ? static_cast<double>(f.with_undo_kib) / static_cast<double>(f.chart_kib) : 0.0;
  };
  std::printf("undo80 peak RSS: chart %zu KiB; with 80 undo entries ours %zu KiB (%.3fx the chart), "
              "deep copies %zu KiB (%.1fx)\n",
              ours.chart_kib, ours.with_undo_kib, ratio(ours), deep.with_undo_kib, ratio(deep));
}

}  // namespace

int main(int argc, char** argv) {
  report_undo_memory();
  std::printf("sizeof: MidiNote %zu, Rest %zu, Bar %zu; chart: %zu bars\n", sizeof(notation::MidiNote),
              sizeof(notation::Rest), sizeof(model::Bar), full_chart().bars.size());
  // One unit for both sides of each pair: the comparison divides the times.
  const auto micro = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
  micro(bench::add("copy/ours", BM_Copy_Ours));
  micro(bench::add("copy/deep", BM_Copy_Deep));
  micro(bench::add("normalize/ours", BM_Normalize_Ours));
  micro(bench::add("normalize/full", BM_Normalize_Full));
  micro(bench::add("note_edit/ours", BM_NoteEdit_Ours));
  micro(bench::add("note_edit/deep", BM_NoteEdit_Deep));
  micro(bench::add("key_edit/ours", BM_KeyEdit_Ours));
  micro(bench::add("key_edit/deep", BM_KeyEdit_Deep));
  return bench::run_and_compare(argc, argv);
}
