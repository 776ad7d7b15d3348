// One headless frame of the file tree panel over 10,001 rows (the root with
// 99 open folders of 100 charts and a file), beside the same frame over 100
// rows (the root with 9 open folders of 10 charts). The tree is virtualised,
// so the two should cost about the same: "ours takes 1.00x the time of
// 100_rows" means the large tree's frame takes as long as the small one's.
#include <imgui.h>

#include <memory>

#include "explorer/tree_panel.h"
#include "support/compare.h"
#include "ui/ui.h"

namespace {

using explorer::DirListing;
using explorer::ExplorerEntry;
using explorer::Path;

std::string numbered(const char* stem, std::size_t i, const char* ext) {
  std::string digits = std::to_string(i);
  return stem + std::string(4 - digits.size(), '0') + digits + ext;
}

// An explorer with every folder listed and open, and no worker.
struct Tree {
  Tree(std::size_t folders, std::size_t charts, bool extra_file) {
    std::vector<ExplorerEntry> top;
    for (std::size_t f = 0; f < folders; ++f) {
      const std::string name = numbered("Set ", f, "");
      const Path folder = root / name;
      top.push_back(ExplorerEntry{folder, name, true, std::nullopt});
      std::vector<ExplorerEntry> listing;
      for (std::size_t c = 0; c < charts; ++c) {
        const std::string chart = numbered("Song ", c, ".json");
        const bool queued = c % 7 == 3;
        listing.push_back(ExplorerEntry{folder / chart, chart, false,
                                        queued ? std::optional(notation::ImportState::Queued) : std::nullopt});
      }
      explorer.listings[folder] = DirListing{DirListing::Entries{std::move(listing)}};
      explorer.expanded.insert(folder);
    }
    if (extra_file) top.push_back(ExplorerEntry{root / "Notes.json", "Notes.json", false, std::nullopt});
    explorer.listings[root] = DirListing{DirListing::Entries{std::move(top)}};
    explorer.rebuild_rows();
    explorer.selected = explorer.rows[3].path;
  }

  Path root = "/home/ana/Library/Application Support/Quillet/guest/Vazarediri";
  std::pair<channel::Sender<explorer::ExplorerRequest>, channel::Receiver<explorer::ExplorerRequest>> requests =
      channel::channel<explorer::ExplorerRequest>();
  std::pair<channel::Sender<explorer::ExplorerResult>, channel::Receiver<explorer::ExplorerResult>> results =
      channel::channel<explorer::ExplorerResult>();
  explorer::Explorer explorer{std::move(results.second), std::move(requests.first), root, {}};
};

void panel_frames(benchmark::State& state, Tree& tree, std::size_t rows) {
  if (tree.explorer.rows.size() != rows) state.SkipWithError("wrong rows");
  ui::Headless h;
  h.move_to({100, 200});  // over a row
  const std::optional<Path> active = tree.explorer.rows[5].path;
  auto body = [&](ui::Context& ctx) {
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.panel("file_explorer", {.side = ui::Side::Left, .size = 220, .frame = ui::PanelFrame::margin(7)}, [&] {
      benchmark::DoNotOptimize(tree.explorer.ui(ctx, active));
    });
  };
  h.run_until_settled(body);
  for (auto _ : state) {
    h.advance(1.0 / 60);
    h.frame(body);
  }
  state.counters["rows"] = static_cast<double>(tree.explorer.rows.size());
}

// Both trees live through both cases, so that the two frames run over the
// same heap and only the number of rows differs.
struct Trees {
  Tree large{99, 100, true};
  Tree small{9, 10, false};
};
Trees& trees() {
  static Trees t;
  return t;
}

void BM_LargeTree(benchmark::State& state) { panel_frames(state, trees().large, 10'001); }

void BM_SmallTree(benchmark::State& state) { panel_frames(state, trees().small, 100); }

}  // namespace

int main(int argc, char** argv) {
  bench::add("tree_panel_frame_10001_rows/ours", BM_LargeTree);
  bench::add("tree_panel_frame_10001_rows/100_rows", BM_SmallTree);
  return bench::run_and_compare(argc, argv);
}
