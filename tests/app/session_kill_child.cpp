// Edits a chart without end, as fast as the editor takes them, in the
// profile folder named on the command line; the test kills it at a moment of
// its choosing. The chart carries a 1 MiB imported source, so each session
// write takes long enough to be caught in the middle.
#include <chrono>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <string>

#include "app/varovi_app.h"
#include "ui/headless.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const storage::Store store{std::filesystem::path(argv[1])};
  std::filesystem::create_directories(store.library_dir());

  app::Session session;
  notation::ScoreSource source;
  source.extension = "pdf";
  source.data = notation::SharedText(std::string(std::size_t{1} << 20, 'A'));
  session.chart.notation.source = source;
  session.chart.title = "Edit 0";

  // The document has no file, so nothing is sent to the explorer: it needs no worker.
  app::EditorServices services(app::session_files());
  std::optional<channel::Receiver<explorer::ExplorerRequest>> unread;
  services.explorer = [&unread](ui::Repainter, const app::Session& s) {
    auto [requests_tx, requests_rx] = channel::channel<explorer::ExplorerRequest>();
    auto [results_tx, results_rx] = channel::channel<explorer::ExplorerResult>();
    unread.emplace(std::move(requests_rx));
    return explorer::Explorer(std::move(results_rx), std::move(requests_tx), s.workspace_root, s.expanded_folders);
  };
  ui::Headless h;
  std::unique_ptr<app::VaroviApp> editor;
  h.frame([&](ui::Context& ctx) {
    editor = std::make_unique<app::VaroviApp>(ctx, store, session, std::nullopt, false, std::move(services));
  });
  for (unsigned long k = 1;; ++k) {
    model::Chart next = editor->session.chart;
    next.title = "Edit " + std::to_string(k);
    editor->apply_edit(std::move(next), {});
    editor->take_session_writes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a fast typist
  }
}
