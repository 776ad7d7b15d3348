// Listing a library of 10,000 charts in 100 folders through the worker's
// List requests, beside a plain walk of the same tree that reads the same
// bytes without parsing them. A listing reads every chart to learn its import
// state; only charts whose text may hold one are parsed, so the second
// library, where one chart in about forty carries an imported source, shows
// what those parses cost.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "explorer/worker.h"
#include "support/chart_generator.h"
#include "support/compare.h"
#include "support/scratch_dir.h"

namespace {

constexpr std::size_t kFolders = 100;

std::size_t charts_per_folder() { return bench::smoke() ? 2 : 100; }

// Chord charts with staff notation and plain texts. Distinct texts enough to
// defeat any caching, each written to many files.
struct Library {
  test_support::ScratchDir dir;
  std::vector<std::filesystem::path> folders;
  std::size_t bytes = 0;
  std::size_t sourced = 0;  // charts that carry an imported source

  explicit Library(bool some_imported) {
    test_support::ChartOptions options;
    options.max_bars = 48;
    options.control_characters = false;
    std::vector<std::string> texts;
    std::vector<bool> has_source;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
      options.source = some_imported && seed % 10 == 0;
      const model::Chart chart = test_support::random_chart(seed, options);
      std::string text;
      chart.to_compact_json(text);
      texts.push_back(std::move(text));
      has_source.push_back(chart.notation.source.has_value());
    }
    std::size_t next = 0;
    for (std::size_t f = 0; f < kFolders; ++f) {
      const auto folder = dir / ("Set " + std::to_string(f));
      std::filesystem::create_directory(folder);
      test_support::write_file(folder / ".quillet-folder", "");
      folders.push_back(folder);
      for (std::size_t c = 0; c < charts_per_folder(); ++c, ++next) {
        const std::string& text = texts[next % texts.size()];
        test_support::write_file(folder / ("Song " + std::to_string(c) + ".json"), text);
        bytes += text.size();
        sourced += has_source[next % texts.size()];
      }
    }
  }
};

const Library& library(bool some_imported) {
  static const auto plain = std::make_unique<Library>(false);
  static const auto imported = std::make_unique<Library>(true);
  return some_imported ? *imported : *plain;
}

void list_all(benchmark::State& state, const Library& lib) {
  explorer::WorkerState worker;
  std::size_t listed = 0;
  for (auto _ : state) {
    listed = 0;
    for (const auto& folder : lib.folders) {
      auto result = explorer::handle_request(worker, explorer::request::List{folder, 1});
      const auto& listing = std::get<explorer::result::Listed>(result).listing;
      if (!listing) state.SkipWithError(listing.error().c_str());
      listed += listing ? listing->size() : 0;
    }
  }
  if (listed != kFolders * charts_per_folder()) state.SkipWithError("wrong number of charts listed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lib.bytes));
  state.counters["sourced"] = static_cast<double>(lib.sourced);
}

// Every folder read with readdir, every file read whole into one buffer.
void walk_and_read(benchmark::State& state, const Library& lib) {
  std::string buffer;
  for (auto _ : state) {
    std::size_t total = 0;
    for (const auto& folder : lib.folders) {
      DIR* dir = ::opendir(folder.c_str());
      while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
        buffer.clear();
        char chunk[65536];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0) buffer.append(chunk, static_cast<std::size_t>(n));
        ::close(fd);
        total += buffer.size();
      }
      ::closedir(dir);
    }
    if (total != lib.bytes) state.SkipWithError("wrong number of bytes read");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lib.bytes));
}

void BM_PlainOurs(benchmark::State& state) { list_all(state, library(false)); }
void BM_PlainWalk(benchmark::State& state) { walk_and_read(state, library(false)); }
void BM_ImportedOurs(benchmark::State& state) { list_all(state, library(true)); }
void BM_ImportedWalk(benchmark::State& state) { walk_and_read(state, library(true)); }

}  // namespace

int main(int argc, char** argv) {
  bench::add("list_10000_charts/ours", BM_PlainOurs);
  bench::add("list_10000_charts/walk_and_read_bytes", BM_PlainWalk);
  bench::add("list_10000_some_imported/ours", BM_ImportedOurs);
  bench::add("list_10000_some_imported/walk_and_read_bytes", BM_ImportedWalk);
  return bench::run_and_compare(argc, argv);
}
