// The editor over the largest chart (512 bars of 16 chords), showing the
// chord sheet with a chord selected, in a 1024 x 680 headless window with
// the embedded fonts and the pointer over the sheet. The session's files and
// the explorer are faked: nothing is written, no worker runs. Shared by the
// benchmarks of an editor frame.
#pragma once

#include <memory>
#include <optional>

#include "app/varovi_app.h"
#include "chart_view/fonts.h"
#include "support/largest_chart.h"
#include "support/recording_starter.h"
#include "ui/headless.h"

namespace bench {

inline ui::Headless& window() {
  static ui::Headless* h = [] {
    auto* made = new ui::Headless({.size = {1024, 680}, .fonts = [](ImFontAtlas& a) { return chart_view::install_fonts(a); }});
    made->move_to({300, 300});  // the pointer over the sheet: hover tests run
    return made;
  }();
  return *h;
}

struct Editor {
  Editor() {
    app::Session session;
    session.chart = largest_chart();
    session.chart.notation.visible = false;  // the chord sheet, not the score
    app::ProfileFiles files;
    files.save = [](const storage::Store&, const app::Session&) -> std::expected<void, std::string> { return {}; };
    app::EditorServices services(std::move(files));
    services.explorer = [this](ui::Repainter, const app::Session& s) {
      auto [requests_tx, requests_rx] = channel::channel<explorer::ExplorerRequest>();
      auto [results_tx, results_rx] = channel::channel<explorer::ExplorerResult>();
      sent.emplace(std::move(requests_rx));
      return explorer::Explorer(std::move(results_rx), std::move(requests_tx), s.workspace_root, s.expanded_folders);
    };
    services.player = playback::PlayerSeams{starter.starter(), clock.clock()};
    window().frame([&](ui::Context& ctx) {
      editor = std::make_unique<app::VaroviApp>(ctx, storage::Store("/nonexistent/guest"), std::move(session),
                                                std::nullopt, false, std::move(services));
    });
    editor->selection.cursor = std::pair<std::size_t, std::size_t>{3, 2};
  }

  test_support::RecordingStarter starter;
  test_support::ManualClock clock;
  std::optional<channel::Receiver<explorer::ExplorerRequest>> sent;
  std::unique_ptr<app::VaroviApp> editor;
};

}  // namespace bench
