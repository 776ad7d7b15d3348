// The tree panel on a real explorer over a scratch library, drawn through the
// headless pass inside a side panel as the editor draws it (220 points wide,
// a margin of 7), with the worker answering between frames.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "explorer/tree_panel.h"
#include "storage/chart_fixtures.h"
#include "support/scratch_dir.h"
#include "ui/ui.h"

namespace explorer_test {

using explorer::Explorer;
using explorer::ExplorerHitRegion;
using explorer::Path;
using explorer::TreeAction;
using notation::ImportState;

inline constexpr float kPanelWidth = 220;
inline constexpr float kMargin = 7;

// The text of a chart file whose imported source is in `state` (none: a
// chart without a source).
inline std::string chart_in_state(const std::string& title, std::optional<ImportState> state) {
  if (!state) return storage_test::chart_file(title);
  model::Chart chart = storage_test::with_source(storage_test::titled(title), 8);
  chart.notation.source->import_state = state;
  return storage_test::compact(chart);
}

// A library folder "Vazarediri" in a scratch folder.
struct Library {
  Library() : root(dir / "Vazarediri") { std::filesystem::create_directories(root); }
  Path folder(const Path& relative) const {
    std::filesystem::create_directories(root / relative);
    return root / relative;
  }
  Path chart(const Path& relative, std::optional<ImportState> state = std::nullopt) const {
    std::filesystem::create_directories((root / relative).parent_path());
    test_support::write_file(root / relative, chart_in_state(relative.stem().string(), state));
    return root / relative;
  }

  test_support::ScratchDir dir;
  Path root;
};

class Panel {
 public:
  explicit Panel(std::optional<Path> root, std::vector<Path> expanded = {})
      : explorer(Explorer::make(h.context().repainter(), std::move(root), expanded)) {}

  // One frame of the editor's part: the explorer's events, then the panel.
  auto body() {
    return [this](ui::Context& ctx) {
      explorer.poll();
      ui::PanelLayout panels(ctx, ctx.screen_rect());
      panels.panel("file_explorer",
                   {.side = ui::Side::Left, .size = kPanelWidth, .frame = ui::PanelFrame::margin(kMargin)}, [&] {
                     std::vector<TreeAction> actions = explorer.ui(ctx, active_file);
                     if (!actions.empty()) frames.push_back(std::move(actions));
                   });
    };
  }
  void run() { h.run_until_settled(body()); }
  void frame() { h.frame(body()); }

  // Runs frames until `done` holds, the worker answering in between.
  template <class F>
  bool until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      run();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Until the tree shows a row for every path.
  bool shows(std::vector<Path> paths) {
    return until([&] {
      for (const Path& p : paths) {
        bool found = false;
        for (const explorer::TreeRow& row : explorer.rows) found = found || (row.path == p && !row.placeholder);
        if (!found) return false;
      }
      return true;
    });
  }

  // The action lists of the frames since the last call, one per frame that had any.
  std::vector<std::vector<TreeAction>> take_frames() { return std::exchange(frames, {}); }

  const std::vector<ExplorerHitRegion>& regions() {
    static const std::vector<ExplorerHitRegion> none;
    const auto* r = h.context().memory().get<std::vector<ExplorerHitRegion>>(ui::Id::key(explorer::kHitRegionsKey));
    return r ? *r : none;
  }
  std::optional<ui::Rect> row_rect(const Path& path) {
    for (const ExplorerHitRegion& r : regions()) {
      if (r.path == path) return ui::Rect{{r.rect[0], r.rect[1]}, {r.rect[2], r.rect[3]}};
    }
    return std::nullopt;
  }
  ui::Vec2 centre(const Path& path) {
    const std::optional<ui::Rect> r = row_rect(path);
    EXPECT_TRUE(r) << path << " is not laid out";
    return r ? ui::Vec2{r->min.x + 60, r->center().y} : ui::Vec2{};
  }
  // A click in the middle of a row's name, the pointer arriving first; time
  // moves on so that clicks never pair into a double click by accident.
  void click(const Path& path, ui::PointerButton button = ui::PointerButton::Primary) {
    const ui::Vec2 at = centre(path);
    h.advance(1);
    h.move_to(at);
    run();
    h.click(at, button);
    run();
  }

  ui::Headless h;
  Explorer explorer;
  std::optional<Path> active_file;
  std::vector<std::vector<TreeAction>> frames;
};

}  // namespace explorer_test
