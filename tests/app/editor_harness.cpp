/*
 * Builds an editor for a test and drives it frame by frame, with the test standing in for the
 * explorer worker unless the real one is asked for. The three make functions differ just in the
 * arguments they hand to build, which wires the channel ends, player seams and profile files into
 * the editor. Requests travel from the editor through `sent`, with `early_` holding those already
 * drained, and replies go back through `answer`. One of the make functions has to run before any
 * call that draws a frame or reads the stored session.
 */
#include "editor_harness.h"

#include <filesystem>
#include <chrono>
#include <thread>
#include <utility>
#include <variant>

#include "chart_view/fonts.h"

namespace app_test {

Harness::Harness(ui::HeadlessOptions options) : store(dir / "guest"), h(std::move(options)) {
  std::filesystem::create_directories(store.library_dir());
}

ui::HeadlessOptions Harness::with_fonts(ui::Vec2 size) {
  ui::HeadlessOptions options;
  options.size = size;
  options.fonts = [](ImFontAtlas& atlas) { return chart_view::install_fonts(atlas); };
  return options;
}

VaroviApp& Harness::make(std::expected<Session, std::string> session, std::optional<app::ProfileFiles> files,
                         bool answer_reopen) {
  return build(std::move(session), std::move(files), answer_reopen, std::nullopt, false, false);
}

VaroviApp& Harness::make_signed_in(Session session, std::optional<library_sync::Pairing> pairing) {
  return build(std::move(session), std::nullopt, true, std::move(pairing), true, false);
}

VaroviApp& Harness::make_with_worker(Session session) {
  return build(std::move(session), std::nullopt, false, std::nullopt, false, true);
}

// The condition is tested before each frame, so one that already holds runs no frame. The deadline
// is ten seconds of real time, and the short sleep gives the worker's thread a chance to run
// between frames.
bool Harness::frames_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    frame();
  }
  return true;
}

VaroviApp& Harness::build(std::expected<Session, std::string> session, std::optional<app::ProfileFiles> files,
                          bool answer_reopen, std::optional<library_sync::Pairing> pairing, bool sync_enabled,
                          bool real_worker) {
  app::EditorServices services(files ? std::move(*files) : app::session_files());
  // The factory keeps the far ends of both channels, so every editor built this way replaces
  // `sent` and `answer`. It captures this harness, which therefore has to outlive the editor.
  if (!real_worker) services.explorer = [this](ui::Repainter, const Session& s) {
    auto [requests_tx, requests_rx] = channel::channel<ExplorerRequest>();
    auto [results_tx, results_rx] = channel::channel<ExplorerResult>();
    sent.emplace(std::move(requests_rx));
    answer.emplace(std::move(results_tx));
    return explorer::Explorer(std::move(results_rx), std::move(requests_tx), s.workspace_root, s.expanded_folders);
  };
  services.player = playback::PlayerSeams{starter.starter(), clock.clock()};
  // The old editor goes first. Assigning the new one directly would construct it while the old one
  // still used the same store, starter and clock.
  editor_.reset();
  h.frame([&](ui::Context& ctx) {
    editor_ = std::make_unique<VaroviApp>(ctx, store, std::move(session), std::move(pairing), sync_enabled,
                                          std::move(services));
  });
  // Requests set aside from an earlier editor must not show up as this one's.
  early_.clear();
  if (!real_worker && answer_reopen && editor_->pending_open) {
    for (ExplorerRequest& r : take_requests()) {
      if (!std::holds_alternative<explorer::request::Open>(r)) early_.push_back(std::move(r));
    }
    // The reply names the pending path and the explorer's current open sequence, as the answer to
    // the start-up Open. It is applied right here, so the editor is ready before the test runs its
    // first frame.
    answer->send(explorer::result::Opened{*editor_->pending_open, editor_->explorer.open_sequence,
                                          editor_->session.chart});
    editor_->apply_explorer_events();
  }
  return *editor_;
}

// Writes that create a file are left unanswered and go back to the queue with everything else, in
// their old order. Replacing `early_` loses nothing, because take_requests has just emptied it
// into the list being walked.
void Harness::answer_writes() {
  std::vector<ExplorerRequest> rest;
  for (ExplorerRequest& r : take_requests()) {
    if (auto* w = std::get_if<explorer::request::Write>(&r); w && !w->create) {
      answer->send(explorer::result::Created{w->path, w->chart, false});
    } else {
      rest.push_back(std::move(r));
    }
  }
  early_ = std::move(rest);
  frame();
}

void Harness::frame() {
  h.frame([&](ui::Context& ctx) { editor_->ui(ctx, ctx.screen_rect(), ui::Frame{false}); });
}

void Harness::settle() {
  h.run_until_settled([&](ui::Context& ctx) { editor_->ui(ctx, ctx.screen_rect(), ui::Frame{false}); });
}

std::vector<ExplorerRequest> Harness::take_requests() {
  // Requests set aside earlier come out before those still in the channel, which keeps the order
  // in which they were sent.
  std::vector<ExplorerRequest> out = std::exchange(early_, {});
  if (!sent) return out;
  while (auto r = sent->try_recv()) out.push_back(std::move(*r));
  return out;
}

std::vector<std::string> Harness::requests() {
  std::vector<std::string> out;
  for (const ExplorerRequest& r : take_requests()) out.push_back(explorer_test::describe(r));
  return out;
}

std::vector<std::vector<std::uint8_t>> Harness::previews() {
  std::vector<std::vector<std::uint8_t>> out;
  if (starter.started() == 0) return out;
  for (const playback::AudioCommand& c : starter.take_commands()) {
    if (const auto* p = std::get_if<playback::AudioCommand::Preview>(&c.value)) {
      // Just the first `count` entries of the pitches belong to the preview. Commands of other
      // kinds are skipped.
      out.emplace_back(p->pitches.begin(), p->pitches.begin() + static_cast<std::ptrdiff_t>(p->count));
    }
  }
  return out;
}

std::expected<Session, std::string> Harness::stored_session() {
  // Without this wait the load could read the file before the latest save reached it.
  editor_->finish_session_writes();
  return store.load();
}

model::Chart chart_of(std::size_t bars, std::string title) {
  static const char* roots[] = {"C", "D", "E", "F", "G", "A", "B"};
  model::Chart c = model::Chart::make_default();
  c.title = std::move(title);
  c.bars.clear();
  for (std::size_t b = 0; b < bars; ++b) {
    model::Bar bar;
    // The seven roots repeat, so bar index 7 is C again and bar index 63, with 63 % 7 = 0, is C
    // too.
    bar.varovi.push_back(model::Chord::make(roots[b % 7], "major", 4.0));
    c.bars.push_back(std::move(bar));
  }
  return *model::Chart::normalize(std::move(c));
}

SheetSelection at(std::size_t bar, std::size_t chord, std::optional<std::size_t> anchor) {
  SheetSelection s;
  s.cursor = std::pair{bar, chord};
  s.anchor = anchor;
  return s;
}

}  // namespace app_test
