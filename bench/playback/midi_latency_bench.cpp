// A note played on a MIDI keyboard to its first non-zero sample, offline,
// beside the same path with buffers of 4096 frames as the yardstick:
//
//   the fake keyboard's port -> the input callback -> the MIDI channel ->
//   one headless editor frame (the transport bar polls the Player; the
//   intake takes the pitch, enters it as a note and previews it) -> the
//   Preview command -> the render callback's buffers at 48 kHz.
//
// The editor frame is the smallest harness around the playback functions,
// as the editor's own MIDI intake would run them: the entry is the model
// edit of one note put into the chart and normalised. The note-on falls at
// some phase of the audio buffer period; its latency is the wait, from the
// note-on, for the first buffer to begin after the frame sent the preview,
// the render time of the buffer holding the first non-zero sample, and that
// sample's place in its buffer. The UI work and the render are timed on the
// wall clock; the buffer boundaries are the device's, counted in samples.
// Each iteration tries 16 phases across the period and reports the worst.
// The goal is under 10 ms with the 256 frames the device grants.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "playback/audio/synth.h"
#include "playback/charts.h"
#include "playback/fake_midi_host.h"
#include "playback/player.h"
#include "support/compare.h"
#include "support/recording_starter.h"
#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;
using playback::audio::Synth;

constexpr double kRate = 48000;
constexpr int kPhases = 16;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The entry: the pitch as a quarter note at the first free beat of the
// first bar that has one, as an edit of a copy that is normalised.
void enter_note(model::Chart& chart, std::uint8_t pitch) {
  model::Chart edited = chart;
  for (std::size_t b = 0; b < edited.bars.size(); ++b) {
    notation::MeasureNotation& m = edited.bars[b].notation;
    const std::uint32_t ticks = edited.measure_ticks_at(b);
    const auto start = static_cast<std::uint32_t>(m.notes.size() * 480);
    if (start + 480 > ticks) continue;
    const notation::MidiNote note = playback_test::note(pitch, start);
    if (!m.can_insert(note, ticks, edited.notation.staves.size())) continue;
    m.notes.push_back(note);
    if (auto normalized = model::Chart::normalize(std::move(edited))) chart = std::move(*normalized);
    return;
  }
  // A full chart starts over, so every frame does the same work.
  for (auto& bar : chart.bars) bar.notation.notes.clear();
}

// The Player on a recording engine (the test takes its commands for the
// synth), its MIDI input on one fake keyboard, and the headless editor.
struct Path {
  playback_test::FakeMidi midi;
  test_support::RecordingStarter engines;
  ui::Headless h;
  playback::Player player{{.start_engine = engines.starter(), .midi_host = std::make_shared<playback_test::FakeHost>(midi)}};
  model::Chart chart = playback_test::chart_of(8);

  Path() {
    midi.sources = {{"Keys", "Keys"}};
    for (auto& bar : chart.bars) bar.varovi = {playback_test::chord("C"), playback_test::chord("G", "7")};
    player.switch_midi_input(true, h.context().repainter());
    const std::uint8_t a = 69;
    player.preview_notes({&a, 1});  // the engine is open, as while the user plays
    for (int i = 0; i < 3; ++i) editor_frame();
    engines.take_commands();  // the warm-up's preview is not the one measured
  }

  void editor_frame() {
    h.frame([this](ui::Context& ctx) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 60));
      ImGui::Begin("transport", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      player.transport_ui(ctx, chart, std::nullopt);
      ImGui::End();
      while (auto e = player.midi.try_recv()) {
        enter_note(chart, e->pitch);
        player.preview_notes({&e->pitch, 1});
      }
    });
  }
};

struct Measured {
  double latency = 0, ui = 0, render = 0;
};

// One note-on at `phase` samples into a buffer period of `frames`.
Measured note_to_sound(Path& path, std::size_t frames, double phase) {
  Synth synth = Synth::make(path.player.options, static_cast<float>(kRate));  // silent to start
  std::vector<float> buffer(frames * 2);
  Measured m;
  const auto played = Clock::now();
  path.midi.note_on(0, 60, 100);
  path.editor_frame();
  m.ui = seconds_since(played);
  // The first buffer that begins once the preview is waiting.
  const double ready = phase + m.ui * kRate;
  double begins = std::ceil(ready / static_cast<double>(frames)) * static_cast<double>(frames);
  for (int guard = 0; guard < 64; ++guard, begins += static_cast<double>(frames)) {
    const auto start = Clock::now();
    playback::audio::render_callback<float>(synth, path.engines.engine().commands, 2, std::span<float>(buffer));
    const double render = seconds_since(start);
    const auto first = std::find_if(buffer.begin(), buffer.end(), [](float y) { return y != 0; });
    if (first == buffer.end()) continue;
    const auto frame = static_cast<double>((first - buffer.begin()) / 2);
    m.render = render;
    m.latency = (begins - phase + frame) / kRate + render;
    return m;
  }
  m.latency = 1;  // no sound within 64 buffers: far beyond any goal
  return m;
}

void note_to_sound(benchmark::State& state, std::size_t frames) {
  Path path;
  double worst_ui = 0, worst_render = 0, worst = 0;
  for (auto _ : state) {
    double worst_here = 0;
    for (int p = 0; p < kPhases; ++p) {
      const Measured m = note_to_sound(path, frames, static_cast<double>(frames) * p / kPhases);
      worst_here = std::max(worst_here, m.latency);
      worst_ui = std::max(worst_ui, m.ui);
      worst_render = std::max(worst_render, m.render);
    }
    worst = std::max(worst, worst_here);
    state.SetIterationTime(worst_here);
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["ui_us"] = worst_ui * 1e6;
  state.counters["render_us"] = worst_render * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  for (auto [name, frames] : {std::pair{"midi_note_to_sound/ours", std::size_t{256}},
                              std::pair{"midi_note_to_sound/4096_frames", std::size_t{4096}}}) {
    bench::add(name, [frames](benchmark::State& s) { note_to_sound(s, frames); })->UseManualTime();
  }
  return bench::run_and_compare(argc, argv);
}
