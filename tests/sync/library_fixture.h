// Libraries on real folders and repositories for the Git library tests, with
// the git command line as the oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/chart.h"
#include "support/scratch_dir.h"
#include "sync/library.h"

namespace library_test {

namespace fs = std::filesystem;

// A normalised chart of the given bars in chart text.
inline model::Chart chart(std::string_view bars, std::string title = "Tune") {
  model::Chart c = model::Chart::make_default();
  c.title = std::move(title);
  auto parsed = model::Chart::parse_text(bars, c.beatsPerBar);
  if (!parsed) {
    ADD_FAILURE() << bars << ": " << parsed.error();
    return c;
  }
  c.bars = std::move(*parsed);
  auto normalized = model::Chart::normalize(std::move(c));
  if (!normalized) ADD_FAILURE() << bars << ": " << normalized.error();
  return normalized.value_or(model::Chart::make_default());
}

// Writes the chart file as the editor does (compact JSON), making folders.
inline void write_chart(const fs::path& path, const model::Chart& c) {
  fs::create_directories(path.parent_path());
  test_support::write_file(path, c.to_json().value());
}

// What a command prints on its standard output, and its exit status.
struct Output {
  std::string text;
  int status = -1;
};

inline Output run(const std::string& command) {
  Output out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  out.status = ::pclose(pipe);
  return out;
}

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// git run on a bare repository.
inline Output git(const fs::path& repository, const std::string& arguments) {
  return run("git --git-dir=" + quoted(repository) + " " + arguments);
}

// The text git prints, without the final line break.
inline std::string git_line(const fs::path& repository, const std::string& arguments) {
  std::string text = git(repository, arguments).text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A scratch folder for tests that make many thousands of files: in memory
// (/dev/shm) where the system has it, since removing that many entries from
// a busy disk can take half a minute.
class ManyFilesDir {
 public:
  ManyFilesDir() {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "varnok-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ManyFilesDir(const ManyFilesDir&) = delete;
  ManyFilesDir& operator=(const ManyFilesDir&) = delete;
  ~ManyFilesDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

// One device: a library folder and its repository in a scratch folder.
struct Device {
  test_support::ScratchDir dir;
  fs::path root = dir / "Vazarediri";
  fs::path repository = dir / "library.git";
  std::optional<library_sync::Library> library;

  Device() {
    auto opened = library_sync::Library::open(root, repository);
    if (!opened) {
      ADD_FAILURE() << opened.error();
      return;
    }
    library.emplace(std::move(*opened));
  }

  library_sync::Library& lib() { return *library; }

  library_sync::Oid snapshot() {
    auto taken = library->snapshot();
    if (!taken) {
      ADD_FAILURE() << taken.error();
      return {};
    }
    return *taken;
  }

  void write(std::string_view relative, const model::Chart& c) { write_chart(root / relative, c); }
  std::string read(std::string_view relative) const { return test_support::read_file(root / relative); }
};

}  // namespace library_test
