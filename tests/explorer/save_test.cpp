// Write requests through handle_request: creations, saves under change
// detection and the salvage of refused saves, inside a library and outside.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "explorer/save.h"
#include "explorer/worker.h"
#include "save_fixture.h"
#include "storage/versions.h"
#include "sync/conflict_name.h"

namespace {

namespace fs = std::filesystem;
using namespace explorer_test;
using explorer::ExplorerResult;
using explorer::handle_request;
using explorer::WorkerState;
using model::Chart;
namespace request = explorer::request;
namespace result = explorer::result;

ExplorerResult write(WorkerState& state, const Path& path, const Chart& chart, bool create) {
  return handle_request(state, request::Write{path, chart, create});
}

Path copy_of(const Path& path, const Chart& ours) { return library_sync::local_conflict_path(path, ours).value(); }

// The answer in a word or two, checking the fields that every answer carries.
std::string describe(const ExplorerResult& answer, const Path& path, const Chart& sent) {
  if (const auto* created = std::get_if<result::Created>(&answer)) {
    EXPECT_EQ(created->path, path);
    if (!created->outcome) return "Created: " + created->outcome.error();
    EXPECT_EQ(created->outcome.value(), Chart::normalize(sent).value());
    return "Created";
  }
  const auto* saved = std::get_if<result::Saved>(&answer);
  if (saved == nullptr) return "another result";
  EXPECT_EQ(saved->path, path);
  EXPECT_EQ(saved->chart, sent);
  if (!saved->outcome) return "Saved: " + saved->outcome.error();
  // What the answer says was written is what the target holds.
  EXPECT_EQ(chart_at(saved->outcome->target), saved->outcome->written);
  if (saved->outcome->target == path) return "Saved over the file";
  if (saved->outcome->target == copy_of(path, sent)) return "Saved to a conflict copy";
  return "Saved to " + saved->outcome->target.string();
}

// "Song.json" in the folder, holding the base song, opened in `state`.
Path opened_song(const SaveFolder& f, WorkerState& state) {
  const Path song = f / "Song.json";
  put_chart(song, base_song());
  const auto opened = std::get<result::Opened>(handle_request(state, request::Open{song, 1}));
  EXPECT_TRUE(opened.outcome) << opened.outcome.error();
  return song;
}

// Every name in the folder but the lock file.
std::vector<std::string> names_in(const Path& folder) {
  std::vector<std::string> names = test_support::entries(folder);
  std::erase(names, ".quillet-lock");
  return names;
}

//-----------------------------------------------------------------------------
// Saves
//-----------------------------------------------------------------------------

struct Place {
  std::string answer;
  // What the chart's own name holds afterwards: a chart, or nothing.
  std::optional<Chart> file;
  bool copy = false;  // ours is kept in a conflict copy beside it
  std::size_t versions = 0;
};

struct SaveCase {
  const char* name;
  // What happens between the open and the save; it may replace the state.
  std::function<void(const SaveFolder&, const Path& song, WorkerState&)> meanwhile;
  Place outside;
  Place inside;
};

void touch(const Path& path) {
  struct timespec times[2] = {{0, UTIME_OMIT}, lstat_of(path).st_mtim};
  times[1].tv_nsec = (times[1].tv_nsec + 1) % 1'000'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Replaces the chart by a symbolic link to a file outside the folder that
// holds `chart`.
void link_elsewhere(const SaveFolder& f, const Path& song, const Chart& chart) {
  put_chart(f.scratch / "elsewhere.json", chart);
  fs::remove(song);
  fs::create_symlink(f.scratch / "elsewhere.json", song);
}

const std::string kChanged = "Created: File changed outside Varnok. Save your changes under another name.";

std::vector<SaveCase> save_cases() {
  return {
      {"a save after an open", [](const SaveFolder&, const Path&, WorkerState&) {},
       {"Created", our_song()},
       {"Created", our_song(), false, 1}},
      {"a touched modification time, the same bytes",
       [](const SaveFolder&, const Path& song, WorkerState&) { touch(song); },
       {kChanged, base_song()},
       {"Saved over the file", our_song()}},
      {"a file changed elsewhere, in another field",
       [](const SaveFolder&, const Path& song, WorkerState&) { put_chart(song, their_title()); },
       {kChanged, their_title()},
       {"Saved over the file", merged_song()}},
      {"a file changed elsewhere, in the same bar",
       [](const SaveFolder&, const Path& song, WorkerState&) { put_chart(song, their_bar()); },
       {kChanged, their_bar()},
       {"Saved to a conflict copy", their_bar(), true}},
      {"a deleted file", [](const SaveFolder&, const Path& song, WorkerState&) { fs::remove(song); },
       {"Created: Could not read file: No such file or directory", std::nullopt},
       {"Saved to a conflict copy", std::nullopt, true}},
      {"a restart: no stamp and no base", [](const SaveFolder&, const Path&, WorkerState& state) { state = {}; },
       {"Created: Open the file before saving. Use Save As to keep these changes.", base_song()},
       {"Saved to a conflict copy", base_song(), true}},
      // The salvage writes over the link, never through it.
      {"a file replaced by a link to the same chart",
       [](const SaveFolder& f, const Path& song, WorkerState&) { link_elsewhere(f, song, base_song()); },
       {"Created: Path does not refer to a regular chart file.", base_song()},
       {"Saved over the file", our_song()}},
      {"a file replaced by a link to a conflicting chart",
       [](const SaveFolder& f, const Path& song, WorkerState&) { link_elsewhere(f, song, their_bar()); },
       {"Created: Path does not refer to a regular chart file.", their_bar()},
       {"Saved to a conflict copy", their_bar(), true}},
  };
}

TEST(Save, EdgeCases) {
  for (const SaveCase& c : save_cases()) {
    for (const bool library : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (library ? ", inside a library" : ", outside"));
      const Place& want = library ? c.inside : c.outside;
      SaveFolder f(library);
      WorkerState state;
      const Path song = opened_song(f, state);
      const std::string old_bytes = read_file(song);
      c.meanwhile(f, song, state);
      const std::string elsewhere = read_file(f.scratch / "elsewhere.json");

      EXPECT_EQ(describe(write(state, song, our_song(), false), song, our_song()), want.answer);
      if (want.file) {
        EXPECT_EQ(chart_at(song), *want.file);
        if (*want.file == base_song()) {
          EXPECT_EQ(read_file(song), old_bytes);
        }
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(song)));
      }
      // A link's target keeps its bytes, whatever became of the link.
      EXPECT_EQ(read_file(f.scratch / "elsewhere.json"), elsewhere);

      std::vector<std::string> expected_names;
      if (fs::exists(fs::symlink_status(song))) expected_names.push_back("Song.json");
      if (want.copy) {
        const Path copy = copy_of(song, our_song());
        EXPECT_EQ(chart_at(copy), our_song());
        expected_names.push_back(copy.filename());
      }
      std::sort(expected_names.begin(), expected_names.end());
      EXPECT_EQ(names_in(f.folder), expected_names);

      const auto versions = storage::list_versions(song);
      ASSERT_EQ(versions.size(), want.versions);
      for (const Path& version : versions) EXPECT_EQ(read_file(version), old_bytes);
    }
  }
}

TEST(Save, TwoSavesInARow) {
  for (const bool library : {false, true}) {
    SaveFolder f(library);
    WorkerState state;
    const Path song = opened_song(f, state);
    EXPECT_EQ(describe(write(state, song, our_song(), false), song, our_song()), "Created");
    // The second compares with the stamp the first left.
    EXPECT_EQ(describe(write(state, song, their_bar(), false), song, their_bar()), "Created");
    EXPECT_EQ(chart_at(song), their_bar());
    EXPECT_EQ(state.stamps.at(song), explorer::file_stamp(song).value());
  }
}

// After a salvage the worker knows what it wrote: a merge can be saved over
// at once, and so can a conflict copy, where the editor moves the document.
TEST(Save, AfterASalvageTheWrittenFileTakesTheNextSave) {
  SaveFolder f(true);
  WorkerState state;
  const Path song = opened_song(f, state);

  put_chart(song, their_title());
  ASSERT_EQ(describe(write(state, song, our_song(), false), song, our_song()), "Saved over the file");
  const Chart next = explorer_test::song("| C F | D7 | Am |", "Their title");
  EXPECT_EQ(describe(write(state, song, next, false), song, next), "Created");

  // The second bar, changed both ways since the last save.
  put_chart(song, their_bar());
  const Chart ours = explorer_test::song("| C F | E7 | Am |", "Their title");
  ASSERT_EQ(describe(write(state, song, ours, false), song, ours), "Saved to a conflict copy");
  const Path copy = copy_of(song, ours);
  EXPECT_EQ(describe(write(state, copy, next, false), copy, next), "Created");
  EXPECT_EQ(chart_at(copy), next);
  // The chart's own name is still the other program's.
  EXPECT_EQ(chart_at(song), their_bar());
}

// A chart the chart writer refuses: saved outside, it fails with the
// normaliser's message; inside, the salvage fails with the same message.
TEST(Save, AnInvalidChartIsNeverWritten) {
  Chart broken = our_song();
  broken.zoom = 1000;
  const std::string message = Chart::normalize(broken).error();
  for (const bool library : {false, true}) {
    SaveFolder f(library);
    WorkerState state;
    const Path song = opened_song(f, state);
    const std::string bytes = read_file(song);
    EXPECT_EQ(describe(write(state, song, broken, false), song, broken),
              (library ? "Saved: " : "Created: ") + message);
    EXPECT_EQ(read_file(song), bytes);
    EXPECT_EQ(names_in(f.folder), std::vector<std::string>{"Song.json"});
  }
}

//-----------------------------------------------------------------------------
// Creations
//-----------------------------------------------------------------------------

TEST(Create, EdgeCases) {
  for (const bool library : {false, true}) {
    SCOPED_TRACE(library ? "inside a library" : "outside");
    SaveFolder f(library);
    put_chart(f / "Taken.json", base_song());
    const std::string taken = read_file(f / "Taken.json");
    fs::create_symlink(f / "nowhere.json", f / "Dangling.json");
    struct Case {
      Path path;
      std::string answer;
    };
    const std::vector<Case> cases = {
        {f / "New.json", "Created"},
        {f / "Taken.json", "Created: Could not create chart (name must be unique): File exists"},
        {f / "Dangling.json", "Created: Could not create chart (name must be unique): File exists"},
        {f / "Missing" / "New.json", "Created: Could not create chart: No such file or directory"},
        {"New.json", "Created: Choose a folder for the chart."},
        {"", "Created: Choose a folder for the chart."},
    };
    WorkerState state;
    for (const Case& c : cases) {
      EXPECT_EQ(describe(write(state, c.path, our_song(), true), c.path, our_song()), c.answer) << c.path;
    }
    // Called directly, with a chart the writer refuses.
    Chart broken = our_song();
    broken.zoom = 1000;
    EXPECT_EQ(explorer::create_chart_file(f / "Broken.json", broken).error(), Chart::normalize(broken).error());

    EXPECT_EQ(read_file(f / "Taken.json"), taken);
    EXPECT_TRUE(fs::is_symlink(f / "Dangling.json"));
    EXPECT_EQ(chart_at(f / "New.json"), our_song());
    // Nothing else is left behind, no temporary file above all.
    EXPECT_EQ(names_in(f.folder), (std::vector<std::string>{"Dangling.json", "New.json", "Taken.json"}));
    EXPECT_FALSE(fs::exists("New.json"));
    // The new file is known: it takes a save at once.
    EXPECT_EQ(describe(write(state, f / "New.json", their_bar(), false), f / "New.json", their_bar()), "Created");
  }
}

// The temporary file of a creation is named by the process and a counter that
// every creation advances; the chart writer's own temporary file follows.
TEST(Create, TemporaryFilesAreNamedByProcessAndCounter) {
  SaveFolder f(false);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, f.folder.c_str(), IN_CREATE), 0);
  for (const char* name : {"A.json", "B.json", "C.json"}) {
    ASSERT_TRUE(explorer::create_chart_file(f / name, our_song()));
  }
  std::vector<std::string> created;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0) created.push_back(event->name);
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);

  const std::string prefix = ".quillet-create-" + std::to_string(::getpid()) + "-";
  std::vector<std::uint64_t> counters;
  for (const std::string& name : created) {
    if (name.starts_with(prefix) && name.ends_with(".tmp")) {
      counters.push_back(std::stoull(name.substr(prefix.size(), name.size() - prefix.size() - 4)));
    }
  }
  ASSERT_EQ(counters.size(), 3u) << testing::PrintToString(created);
  EXPECT_EQ(counters[1], counters[0] + 1);
  EXPECT_EQ(counters[2], counters[0] + 2);
  EXPECT_EQ(names_in(f.folder), (std::vector<std::string>{"A.json", "B.json", "C.json"}));
}

// Threads creating one name at once: exactly one of them makes it, and the
// file holds that one's chart whole.
TEST(Create, OneNameFromManyThreads) {
  SaveFolder f(false);
  const Path target = f / "Race.json";
  constexpr int kThreads = 8;
  std::vector<std::expected<void, std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] { results[i] = explorer::create_chart_file(target, song("| C |", "Take " + std::to_string(i))); });
  }
  for (auto& t : threads) t.join();
  int made = -1;
  for (int i = 0; i < kThreads; ++i) {
    if (results[i]) {
      EXPECT_EQ(made, -1) << "two creations of one name";
      made = i;
    } else {
      EXPECT_EQ(results[i].error(), "Could not create chart (name must be unique): File exists");
    }
  }
  ASSERT_NE(made, -1);
  EXPECT_EQ(chart_at(target).title, "Take " + std::to_string(made));
  EXPECT_EQ(names_in(f.folder), std::vector<std::string>{"Race.json"});
}

}  // namespace
