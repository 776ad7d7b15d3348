// Rebuilding the file tree's rows over a cache of 10,000 listed entries in
// 100 open folders (the root with 99 folders and a file, each folder with 100
// charts), beside a plain depth-first copy of the same entries into a vector.
#include <memory>

#include "explorer/explorer.h"
#include "support/compare.h"

namespace {

using explorer::DirListing;
using explorer::ExplorerEntry;
using explorer::Path;

constexpr std::size_t kFolders = 99;
constexpr std::size_t kChartsPerFolder = 100;

std::string numbered(const char* stem, std::size_t i, const char* ext) {
  std::string digits = std::to_string(i);
  return stem + std::string(4 - digits.size(), '0') + digits + ext;
}

// The listings as the cache holds them, keyed by folder.
struct Library {
  Path root = "/home/ana/Library/Application Support/Quillet/guest/Vazarediri";
  std::vector<Path> folders;  // the root first
  std::vector<std::vector<ExplorerEntry>> listings;

  Library() {
    std::vector<ExplorerEntry> top;
    for (std::size_t f = 0; f < kFolders; ++f) {
      const std::string name = numbered("Set ", f, "");
      top.push_back(ExplorerEntry{root / name, name, true, std::nullopt});
    }
    top.push_back(ExplorerEntry{root / "Notes.json", "Notes.json", false, std::nullopt});
    folders.push_back(root);
    listings.push_back(std::move(top));
    for (std::size_t f = 0; f < kFolders; ++f) {
      const Path folder = listings[0][f].path;
      std::vector<ExplorerEntry> charts;
      for (std::size_t c = 0; c < kChartsPerFolder; ++c) {
        const std::string name = numbered("Song ", c, ".json");
        charts.push_back(ExplorerEntry{folder / name, name, false, std::nullopt});
      }
      folders.push_back(folder);
      listings.push_back(std::move(charts));
    }
  }
};

const Library& library() {
  static const Library lib;
  return lib;
}

struct Tree {
  std::pair<channel::Sender<explorer::ExplorerRequest>, channel::Receiver<explorer::ExplorerRequest>> requests =
      channel::channel<explorer::ExplorerRequest>();
  std::pair<channel::Sender<explorer::ExplorerResult>, channel::Receiver<explorer::ExplorerResult>> results =
      channel::channel<explorer::ExplorerResult>();
  explorer::Explorer explorer{std::move(results.second), std::move(requests.first), library().root,
                              library().folders};

  Tree() {
    for (std::size_t i = 0; i < library().folders.size(); ++i) {
      explorer.listings[library().folders[i]] = DirListing{DirListing::Entries{library().listings[i]}};
    }
  }
};

void BM_RebuildRows(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) {
    tree.explorer.rebuild_rows();
    benchmark::DoNotOptimize(tree.explorer.rows.data());
  }
  if (tree.explorer.rows.size() != 1 + kFolders * (kChartsPerFolder + 1) + 1) state.SkipWithError("wrong rows");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tree.explorer.rows.size()));
}

// The yardstick: the entries copied into a fresh vector in depth-first order,
// each folder's listing found by its index.
void copy_folder(const Library& lib, std::size_t folder, std::vector<ExplorerEntry>& out) {
  const std::vector<ExplorerEntry>& listing = lib.listings[folder];
  for (std::size_t i = 0; i < listing.size(); ++i) {
    out.push_back(listing[i]);
    if (folder == 0 && listing[i].is_dir) copy_folder(lib, i + 1, out);
  }
}

void BM_PlainCopy(benchmark::State& state) {
  const Library& lib = library();
  std::size_t count = 0;
  for (auto _ : state) {
    std::vector<ExplorerEntry> out;
    copy_folder(lib, 0, out);
    benchmark::DoNotOptimize(out.data());
    count = out.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

}  // namespace

int main(int argc, char** argv) {
  bench::add("rebuild_rows_10000_entries/ours", BM_RebuildRows);
  bench::add("rebuild_rows_10000_entries/plain_depth_first_copy", BM_PlainCopy);
  return bench::run_and_compare(argc, argv);
}
