// Opens the session of the profile named on the command line as the sign-in
// gate does (a preview first, the rest off the UI thread) and, until the
// whole session is in, tries every frame to edit, save and close it; the
// test kills it at a moment of its choosing. Prints "first frame" once the
// first frame is drawn and "opened" once the whole session is in.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <variant>

#include "app/session_load.h"
#include "app/varovi_app.h"
#include "ui/headless.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const storage::Store store{std::filesystem::path(argv[1])};
  std::vector<channel::Receiver<explorer::ExplorerRequest>> unread;
  app::EditorServices services(app::session_files());
  services.explorer = [&unread](ui::Repainter, const app::Session& s) {
    auto [requests_tx, requests_rx] = channel::channel<explorer::ExplorerRequest>();
    auto [results_tx, results_rx] = channel::channel<explorer::ExplorerResult>();
    unread.push_back(std::move(requests_rx));
    return explorer::Explorer(std::move(results_rx), std::move(requests_tx), s.workspace_root, s.expanded_folders);
  };
  ui::Headless h;
  std::unique_ptr<app::VaroviApp> editor;
  h.frame([&](ui::Context& ctx) {
    auto load = std::make_unique<app::SessionLoad>(store, app::session_files(), ctx.repainter());
    auto first = load->first();
    if (auto* preview = std::get_if<app::Session>(&first)) {
      editor = std::make_unique<app::VaroviApp>(ctx, store, std::move(*preview), std::move(load), std::nullopt, false,
                                                std::move(services));
    } else {
      std::fprintf(stderr, "no preview\n");
      std::exit(3);
    }
  });
  bool said = false;
  for (unsigned long k = 1;; ++k) {
    h.frame([&](ui::Context& ctx) {
      editor->ui(ctx, ctx.screen_rect(), ui::Frame{false});
      if (!editor->loading()) return;
      model::Chart next = std::as_const(editor->session).chart;
      next.title = "Edit " + std::to_string(k);
      editor->apply_edit(std::move(next), {});
      editor->save_session();
      editor->close_tab(0);
      editor->new_tab();
      editor->run_command(ctx, app::MenuCommand{app::MenuCommand::ZenMode});
    });
    if (!said) {
      std::printf("first frame\n");
      std::fflush(stdout);
      said = true;
    }
    if (!editor->loading()) {
      std::printf("opened\n");
      std::fflush(stdout);
      editor->finish_session_writes();
      for (;;) h.frame([&](ui::Context& ctx) { editor->ui(ctx, ctx.screen_rect(), ui::Frame{false}); });
    }
  }
}
