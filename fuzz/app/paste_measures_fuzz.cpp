// Any text pasted into an editor over one of a few charts, with a selection
// the first bytes choose: the paste never crashes, and the chart it leaves is
// in normal form, with the selection inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/varovi_app.h"
#include "ui/headless.h"

namespace {

model::Chart parsed(std::string_view text, double beats, std::string meter) {
  model::Chart c = model::Chart::make_default();
  c.beatsPerBar = beats;
  c.meter = std::move(meter);
  c.bars = model::BarList(*model::Chart::parse_text(text, beats));
  return c;
}

// Plain 4/4; notes, rests and signature changes on two staves; a custom meter.
std::vector<model::Chart> charts() {
  std::vector<model::Chart> out;
  out.push_back(parsed("| C | Dm7 G7 | C@1 A@3 | F |", 4, "4/4"));
  model::Chart scored = parsed("| C | F | Bb7 | G7 | C |", 4, "4/4");
  scored.notation.staves.push_back(notation::Staff{notation::Clef::Bass});
  scored.bars[1].notation.signatures.meter = notation::TimeSignature{3, 4};
  scored.bars[1].notation.signatures.key = notation::KeySignature{-2};
  scored.bars[3].notation.signatures.clefs[1] = notation::Clef::Alto;
  notation::MidiNote n;
  n.staff = 1;
  n.start = 480;
  scored.bars[2].notation.notes.push_back(n);
  scored.bars[2].notation.rests.push_back(notation::Rest{0, 0, 0, notation::NoteDuration::Half});
  out.push_back(scored);
  out.push_back(parsed("| C | D | E |", 5, "custom"));
  for (model::Chart& c : out) c = *model::Chart::normalize(c);
  return out;
}

struct World {
  ui::Headless h;
  std::optional<channel::Receiver<explorer::ExplorerRequest>> requests;
  std::unique_ptr<app::VaroviApp> editor;
  std::vector<model::Chart> charts = ::charts();

  World() {
    app::EditorServices services;  // no profile files: sessions are handed over and dropped
    services.explorer = [this](ui::Repainter, const app::Session& s) {
      auto [requests_tx, requests_rx] = channel::channel<explorer::ExplorerRequest>();
      auto [results_tx, results_rx] = channel::channel<explorer::ExplorerResult>();
      requests.emplace(std::move(requests_rx));
      return explorer::Explorer(std::move(results_rx), std::move(requests_tx), s.workspace_root,
                                s.expanded_folders);
    };
    services.player.start_engine = [](playback::EngineInputs) -> std::expected<void, std::string> {
      return std::unexpected(std::string("No sound here."));
    };
    h.frame([&](ui::Context& ctx) {
      editor = std::make_unique<app::VaroviApp>(ctx, storage::Store("/nonexistent/guest"), app::Session{},
                                                std::nullopt, false, std::move(services));
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size < 3) return 0;
  app::VaroviApp& e = *world.editor;
  e.session.chart = world.charts[data[0] % world.charts.size()];
  e.undo.clear();
  e.redo.clear();
  e.status_message.reset();
  // The selection: a cursor (bar, chord), an anchor, a note or a rest, each
  // perhaps pointing past the chart.
  const std::uint8_t s = data[1], t = data[2];
  e.selection = {};
  e.score.clear_selection();
  if (s & 1) e.selection.cursor = std::pair<std::size_t, std::size_t>{t % 6, (t >> 4) % 3};
  if ((s & 3) == 3) e.selection.anchor = (s >> 2) % 6;
  if (s & 4) e.score.selected_note = score_view::NotationRef{(s >> 3) % 6, t % 2};
  if (s & 8) e.score.selected_rest = score_view::NotationRef{(s >> 4) % 6, t % 2};
  e.clamp_selection();

  e.paste_measures(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));

  const model::Chart& chart = std::as_const(e.session).chart;
  auto again = model::Chart::normalize(chart);
  if (!again || !(*again == chart)) std::abort();
  if (const auto& c = e.selection.cursor) {
    if (c->first >= chart.bars.size() || c->second >= chart.bars[c->first].varovi.size()) std::abort();
  }
  if (e.selection.anchor && (!e.selection.cursor || *e.selection.anchor >= chart.bars.size())) std::abort();
  while (world.requests->try_recv()) {
  }
  return 0;
}
