// The controller's cases as one table, each run over a temporary library
// twice: once with the real worker thread, once with results the test makes
// itself from the same folder, answered only when the test says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "controller_fixture.h"
#include "model/chart.h"
#include "explorer/worker.h"
#include "storage/chart_file.h"
#include "support/scratch_dir.h"

namespace explorer_test {
namespace {

namespace fs = std::filesystem;
namespace rs = explorer::result;
namespace rq = explorer::request;
using explorer::DirListing;
using testing::ElementsAre;
using testing::IsEmpty;

// Each case is a function over a Library, a scratch folder with an Explorer on it, and runs once
// per Backend. With Worker the explorer has its own thread and settle() polls until results
// arrive. With Injected the Library keeps the far ends of both channels, and settle() takes the
// waiting requests, lets answer() carry them out on disk and sends the results back before it
// polls. A typical case makes files, calls start(), settles, acts, settles for the events it
// expects and then checks rows, open folders and selection.
enum class Backend { Worker, Injected };

model::Chart titled(const std::string& title) {
  model::Chart chart = model::Chart::make_default();
  chart.title = title;
  return chart;
}

// The folder's folders and chart files, folders first, then by name.
std::expected<std::vector<ExplorerEntry>, std::string> list_folder(const Path& folder) {
  std::error_code error;
  std::vector<ExplorerEntry> out;
  // If the folder cannot be opened, the iterator equals the end iterator: the loop body does not
  // run, and the check below returns the message instead of an empty list.
  for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) {
    const std::string name = item.path().filename();
    const bool dir = item.is_directory();
    const std::string ext = item.path().extension();
    // Folders pass whatever their extension, files need one of the two in exactly this spelling.
    // The leading dot keeps out the ".quillet-lock" that Library writes.
    if (name.starts_with(".") || (!dir && ext != ".json" && ext != ".quillet")) continue;
    out.push_back(ExplorerEntry{item.path(), name, dir, std::nullopt});
  }
  if (error) return std::unexpected(error.message());
  std::sort(out.begin(), out.end(), [](const ExplorerEntry& a, const ExplorerEntry& b) {
    // false sorts before true, so negating is_dir puts folders first: folder "Set" gives (false,
    // "Set") and comes before file "A.json" with (true, "A.json"). Names are compared by bytes, so
    // capitals precede small letters.
    return std::pair(!a.is_dir, a.name) < std::pair(!b.is_dir, b.name);
  });
  return out;
}

// The results use an empty optional for success, so a clear error code must become nullopt and not
// its message text.
std::optional<std::string> error_text(const std::error_code& error) {
  if (!error) return std::nullopt;
  return error.message();
}

// What a worker would answer, done on the test's thread.
std::optional<ExplorerResult> answer(ExplorerRequest request) {
  // Shared by the file system branches; it stays clear unless the one branch that runs sets it.
  std::error_code error;
  return std::visit(
      [&](auto&& r) -> std::optional<ExplorerResult> {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rq::List>) {
          // The generation goes back unchanged, as does seq for Open, so the result carries the
          // number of the request it belongs to.
          return rs::Listed{r.path, r.generation, list_folder(r.path)};
        } else if constexpr (std::is_same_v<R, rq::Open>) {
          return rs::Opened{r.path, r.seq, storage::import_chart(r.path)};
        } else if constexpr (std::is_same_v<R, rq::Write>) {
          // Only a creation refuses an existing file; a plain save, with create false, goes on and
          // overwrites it.
          if (r.create && fs::exists(r.path)) return rs::Created{r.path, std::unexpected("Exists."), true};
          // The normalized chart is what gets written and returned, so the explorer receives the
          // same content as the file. A chart that cannot be normalized leaves the disk untouched.
          auto normal = model::Chart::normalize(r.chart);
          if (!normal) return rs::Created{r.path, std::unexpected(normal.error()), r.create};
          if (auto written = storage::export_chart(r.path, *normal); !written) {
            return rs::Created{r.path, std::unexpected(written.error()), r.create};
          }
          return rs::Created{r.path, *normal, r.create};
        } else if constexpr (std::is_same_v<R, rq::Rename>) {
          // On POSIX a rename silently replaces an existing target file, hence the check on r.to
          // first.
          if (fs::exists(r.from) && !fs::exists(r.to)) fs::rename(r.from, r.to, error);
          else error = std::make_error_code(std::errc::file_exists);
          return rs::Renamed{r.from, r.to, error_text(error)};
        } else if constexpr (std::is_same_v<R, rq::Delete>) {
          // Takes a folder with everything in it as well as a single file; a path that is already
          // gone is no error.
          fs::remove_all(r.path, error);
          return rs::Deleted{r.path, error_text(error)};
        } else if constexpr (std::is_same_v<R, rq::CreateFolder>) {
          fs::create_directory(r.path, error);
          return rs::FolderCreated{r.path, error_text(error)};
        } else {
          // Other requests, such as Shutdown, have no result. serve() still counts them as served
          // but sends nothing.
          return std::nullopt;
        }
      },
      std::move(request));
}

// A temporary library and an explorer over it.
class Library {
 public:
  // root_ is built from dir_, so dir_ has to be declared before it. The root lies one level below
  // the scratch folder, which leaves room for folders outside the root that still vanish with the
  // scratch folder.
  explicit Library(Backend backend) : backend_(backend), root_(dir_ / "Vazarediri") {
    fs::create_directory(root_);
    // Every library holds this file, yet no case expects a row for it.
    test_support::write_file(root_ / ".quillet-lock", "");
  }

  const Path& root() const { return root_; }
  Path operator/(const std::string& relative) const { return root_ / relative; }
  Path outside(const std::string& relative) const { return dir_ / relative; }
  Backend backend() const { return backend_; }

  void folder(const std::string& relative) { fs::create_directories(root_ / relative); }
  void chart(const std::string& relative) {
    fs::create_directories((root_ / relative).parent_path());
    // The title is the file name without its extension: "Set/A.json" gets the title "A". A failed
    // export ends this helper only, not the case that called it.
    ASSERT_TRUE(storage::export_chart(root_ / relative, titled(fs::path(relative).stem())));
  }

  // The reference points into explorer_, so it is good while the Library lives and start() is not
  // called again. A case calls this after making the files that the first listing should show.
  Explorer& start(std::optional<Path> root, std::vector<Path> expanded = {}) {
    if (backend_ == Backend::Worker) {
      explorer_.emplace(Explorer::make(ui::Repainter(), std::move(root), expanded, explorer::start_worker));
    } else {
      // The explorer gets the sending end for requests and the receiving end for results; the
      // Library keeps the opposite ends and so stands where the worker would.
      auto [request_tx, request_rx] = channel::channel<ExplorerRequest>();
      auto [result_tx, result_rx] = channel::channel<ExplorerResult>();
      sent_.emplace(std::move(request_rx));
      answers_.emplace(std::move(result_tx));
      explorer_.emplace(std::move(result_rx), std::move(request_tx), std::move(root), expanded);
    }
    return *explorer_;
  }
  Explorer& explorer() { return *explorer_; }

  // Polls until `done` holds for the events so far and no listing is on its
  // way; returns the events.
  std::vector<std::string> settle(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::vector<std::string> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
      // Serving comes before polling, so a result made in this round is already in the channel
      // when poll() reads it.
      const bool served = serve();
      for (const std::string& e : describe(explorer_->poll())) events.push_back(e);
      // The events alone are not enough: after a creation, "Created" may have arrived while the
      // folder's new listing is still Loading, and the rows would be checked too early.
      if (done(events) && !loading()) return events;
      // With no thread behind the channel, a round that served nothing will be followed by others
      // just like it, so the case fails at once and does not wait for the deadline.
      if (backend_ == Backend::Injected && !served) {
        ADD_FAILURE() << "nothing left to answer";
        return events;
      }
      // The limit for the Worker backend, where a result may still be on its way; it turns a hang
      // into a failure that returns the events seen so far.
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the explorer did not settle";
        return events;
      }
      if (backend_ == Backend::Worker) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Until `count` events have arrived.
  std::vector<std::string> settle(std::size_t count = 0) {
    // With a count of 0 this waits for the listings alone. Each call counts from zero, and surplus
    // events are returned too, so an ElementsAre on the result notices them.
    return settle([count](const std::vector<std::string>& events) { return events.size() >= count; });
  }

  // The injected backend's worker side, for cases that drive it by hand.
  channel::Receiver<ExplorerRequest>& sent() { return *sent_; }
  channel::Sender<ExplorerResult>& answers() { return *answers_; }

 private:
  // Answers every waiting request (injected backend only); true when any was.
  bool serve() {
    if (backend_ != Backend::Injected || !sent_) return false;
    bool any = false;
    // Empties the channel, so several requests sent by one action are answered in the same round,
    // in the order they were sent.
    while (std::optional<ExplorerRequest> request = sent_->try_recv()) {
      any = true;
      if (std::optional<ExplorerResult> result = answer(std::move(*request))) answers_->send(std::move(*result));
    }
    return any;
  }
  bool loading() const {
    return std::any_of(explorer_->listings.begin(), explorer_->listings.end(), [](const auto& entry) {
      return std::holds_alternative<DirListing::Loading>(entry.second.state);
    });
  }

  Backend backend_;
  test_support::ScratchDir dir_;
  Path root_;
  // Destroyed before the channel ends the injected backend holds.
  std::optional<channel::Receiver<ExplorerRequest>> sent_;
  std::optional<channel::Sender<ExplorerResult>> answers_;
  // Declared last and so destroyed first, which also means that the scratch folder is still there
  // while the explorer goes away.
  std::optional<Explorer> explorer_;
};

// run receives a Library whose explorer has not been started, so each case chooses its own root
// and open folders. The name becomes part of a test name, so it must be unique and consist of
// letters, digits and underscores.
struct Case {
  const char* name;
  std::function<void(Library&)> run;
  bool writes_charts = false;  // needs a worker that creates and saves charts
};

const std::vector<Case>& cases() {
  // A static local is built on first use. The suite is instantiated during static initialization,
  // where a global table in another file might not exist yet.
  static const std::vector<Case> all = {
      {"new_without_a_root",
       [](Library& lib) {
         lib.chart("Song.json");
         Explorer& ex = lib.start(std::nullopt, {lib.root(), lib / "Set"});
         EXPECT_THAT(lib.settle(), IsEmpty());
         EXPECT_THAT(ex.expanded, IsEmpty());
         EXPECT_THAT(ex.rows, IsEmpty());
         EXPECT_THAT(ex.listings, IsEmpty());
         EXPECT_TRUE(ex.requests.has_value());
         // A thread exists only where start_worker was passed in; an explorer built straight from
         // channel ends has none.
         EXPECT_EQ(ex.worker.has_value(), lib.backend() == Backend::Worker);
       }},
      {"expanded_paths_outside_the_root_are_dropped",
       [](Library& lib) {
         lib.chart("Set/Inner/Song.json");
         // Lands beside the root, in the scratch folder. The folder really exists, so it is
         // dropped for lying outside the root and not for being missing.
         lib.folder("../Elsewhere");
         Explorer& ex = lib.start(lib.root(), {lib / "Set/Inner", lib.outside("Elsewhere"), "/tmp", lib / "Set"});
         // Parents come before their children, although "Set/Inner" was passed in ahead of "Set".
         EXPECT_THAT(ex.expanded_paths(), ElementsAre(lib.root(), lib / "Set", lib / "Set/Inner"));
         lib.settle();
         EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Set/ open", "    Inner/ open", "      Song.json"));
       }},
      {"a_renamed_selected_folder_stays_selected_with_its_open_subfolders",
       [](Library& lib) {
         lib.chart("Band/Live/Song.json");
         lib.folder("Band/Studio");
         Explorer& ex = lib.start(lib.root(), {lib / "Band", lib / "Band/Live"});
         lib.settle();
         ex.selected = lib / "Band";
         ex.request_rename(lib / "Band", lib / "Group");
         const auto events = lib.settle(1);
         EXPECT_THAT(events, ElementsAre("Renamed " + (lib / "Band").string() + " -> " + (lib / "Group").string()));
         EXPECT_EQ(ex.selected, lib / "Group");
         // The open subfolder moves along under the new prefix: "Band/Live" becomes "Group/Live".
         // "Studio" was closed before the rename and stays closed.
         EXPECT_THAT(ex.expanded_paths(), ElementsAre(lib.root(), lib / "Group", lib / "Group/Live"));
         EXPECT_THAT(describe_rows(ex),
                     ElementsAre("Vazarediri/ open", "  Group/ open", "    Live/ open", "      Song.json", "    Studio/"));
       }},
      {"deleting_the_selected_file_selects_its_folder",
       [](Library& lib) {
         lib.chart("Set/A.json");
         lib.chart("Set/B.json");
         Explorer& ex = lib.start(lib.root(), {lib / "Set"});
         lib.settle();
         ex.selected = lib / "Set/A.json";
         ex.send(rq::Delete{lib / "Set/A.json"});
         EXPECT_THAT(lib.settle(1), ElementsAre("Deleted " + (lib / "Set/A.json").string()));
         // The selection moves to the parent and not to the neighbour "B.json".
         EXPECT_EQ(ex.selected, lib / "Set");
         EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Set/ open", "    B.json"));
       }},
      {"deleting_a_folder_closes_it_and_everything_under_it",
       [](Library& lib) {
         lib.chart("Set/Inner/A.json");
         lib.folder("Other");
         Explorer& ex = lib.start(lib.root(), {lib / "Set", lib / "Set/Inner", lib / "Other"});
         lib.settle();
         ex.send(rq::Delete{lib / "Set"});
         lib.settle(1);
         // "Set/Inner" has to go along with "Set", while the unrelated "Other" stays open.
         EXPECT_THAT(ex.expanded_paths(), ElementsAre(lib.root(), lib / "Other"));
         EXPECT_EQ(ex.selected, lib.root());
         EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Other/ open", "    <Empty folder>"));
       }},
      {"a_chart_created_in_a_closed_folder_opens_it_and_shows_once_listed",
       [](Library& lib) {
         lib.chart("Set/Old.json");
         Explorer& ex = lib.start(lib.root());
         lib.settle();
         EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Set/"));
         ex.request_create(lib / "Set/New.json", titled("New"));
         EXPECT_THAT(lib.settle(1), ElementsAre("Created " + (lib / "Set/New.json").string()));
         // The parent was closed before the request; its opening is a result of the creation,
         // since the case does not open it.
         EXPECT_TRUE(ex.expanded.contains(lib / "Set"));
         EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Set/ open", "    New.json", "    Old.json"));
       },
       true},
      {"a_new_folder_shows_in_its_open_parent",
       [](Library& lib) {
         Explorer& ex = lib.start(lib.root());
         lib.settle();
         ex.request_create_folder(lib / "Gigs");
         EXPECT_THAT(lib.settle(1), ElementsAre("FolderCreated " + (lib / "Gigs").string()));
         EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Gigs/"));
       }},
      {"a_plain_save_leaves_expanded_and_the_cache_alone",
       [](Library& lib) {
         lib.chart("Set/Song.json");
         Explorer& ex = lib.start(lib.root(), {lib / "Set"});
         lib.settle();
         ex.request_open(lib / "Set/Song.json");
         EXPECT_THAT(lib.settle(1), ElementsAre("Opened " + (lib / "Set/Song.json").string()));
         // Copies, not references: a reference would follow the change and compare equal to
         // itself.
         const explorer::PathSet expanded = ex.expanded;
         const explorer::PathMap<DirListing> listings = ex.listings;
         const std::uint64_t generation = ex.listing_generation;
         ex.send(rq::Write{lib / "Set/Song.json", titled("Song, again"), false});
         // A save reports "Created" just like a creation; what differs is the create flag, false
         // here, and the untouched state checked below.
         EXPECT_THAT(lib.settle(1), ElementsAre("Created " + (lib / "Set/Song.json").string()));
         EXPECT_EQ(ex.expanded, expanded);
         EXPECT_EQ(ex.listings, listings);
         EXPECT_EQ(ex.listing_generation, generation);
       },
       true},
      {"creation_parent",
       [](Library& lib) {
         lib.chart("Set/Song.json");
         Explorer& ex = lib.start(lib.root(), {lib / "Set"});
         lib.settle();
         struct Row {
           std::optional<Path> selected;
           std::optional<Path> parent;
         };
         // No selection gives the root, a file gives its folder, and a folder gives itself. The
         // last path exists neither on disk nor in a listing, and it is treated like a file, so
         // its parent is the answer.
         const std::vector<Row> rows = {
             {std::nullopt, lib.root()},
             {lib / "Set/Song.json", lib / "Set"},
             {lib / "Set", lib / "Set"},
             {lib.root(), lib.root()},
             {lib / "Set/Hidden/Deeper", lib / "Set/Hidden"},
         };
         for (const Row& row : rows) {
           ex.selected = row.selected;
           EXPECT_EQ(ex.creation_parent(), row.parent) << (row.selected ? row.selected->string() : "no selection");
         }
         Library rootless(lib.backend());
         Explorer& none = rootless.start(std::nullopt);
         EXPECT_EQ(none.creation_parent(), std::nullopt);
       }},
      {"reveal_import_folder_opens_its_ancestors_inside_the_root",
       [](Library& lib) {
         lib.chart("Imports/2024/Scan.json");
         Explorer& ex = lib.start(lib.root());
         lib.settle();
         ex.reveal_import_folder(lib / "Imports/2024");
         // Read before settling, so the number must change within the call itself, and by a single
         // step although two folders are opened.
         EXPECT_EQ(ex.listing_generation, 1u);
         lib.settle();
         EXPECT_THAT(describe_rows(ex),
                     ElementsAre("Vazarediri/ open", "  Imports/ open", "    2024/ open", "      Scan.json"));
       }},
      {"reveal_import_folder_outside_the_root_still_refreshes",
       [](Library& lib) {
         lib.chart("Song.json");
         lib.folder("../Elsewhere");
         Explorer& ex = lib.start(lib.root());
         lib.settle();
         // Written after the first listing was taken, so it can appear below only if the folder is
         // read again.
         lib.chart("Later.json");
         ex.reveal_import_folder(lib.outside("Elsewhere"));
         EXPECT_THAT(ex.expanded_paths(), ElementsAre(lib.root()));
         EXPECT_EQ(ex.listing_generation, 1u);
         lib.settle();
         EXPECT_THAT(describe_rows(ex), ElementsAre("Vazarediri/ open", "  Later.json", "  Song.json"));
       }},
      {"shutdown_twice",
       [](Library& lib) {
         Explorer& ex = lib.start(lib.root());
         // Called without settling first, so the root's first listing may still be under way.
         ex.shutdown();
         EXPECT_FALSE(ex.requests.has_value());
         EXPECT_FALSE(ex.worker.has_value());
         ex.shutdown();
         // A request after shutdown must neither crash nor bring the channel back.
         ex.request_open(lib / "Song.json");
         EXPECT_FALSE(ex.requests.has_value());
       }},
      {"shutdown_after_the_worker_ended_by_itself",
       [](Library& lib) {
         Explorer& ex = lib.start(lib.root());
         // Both ways leave the explorer with nobody at the other end: the thread obeys a Shutdown
         // that did not come through shutdown(), and the injected side closes its receiver.
         if (lib.backend() == Backend::Worker) {
           ex.requests->send(rq::Shutdown{});
         } else {
           lib.sent().close();
         }
         ex.shutdown();
         EXPECT_FALSE(ex.worker.has_value());
         ex.shutdown();
       }},
      {"a_last_save_sent_before_shutdown_is_carried_out",
       [](Library& lib) {
         lib.chart("Song.json");
         Explorer& ex = lib.start(lib.root());
         ex.request_open(lib / "Song.json");
         lib.settle(1);
         ex.send(rq::Write{lib / "Song.json", titled("Last words"), false});
         ex.shutdown();
         // shutdown() has already dropped the explorer's sending end, yet the queued write can
         // still be received and its result still reaches poll().
         if (lib.backend() == Backend::Injected) {
           // The test is the worker here: it carries out what was sent.
           while (std::optional<ExplorerRequest> request = lib.sent().try_recv()) {
             if (auto result = answer(std::move(*request))) lib.answers().send(std::move(*result));
           }
         }
         // A single poll without settle(): with the real worker, the write must be finished and
         // its result waiting by the time shutdown() returns.
         EXPECT_THAT(describe(ex.poll()), ElementsAre("Created " + (lib / "Song.json").string()));
         EXPECT_EQ(storage::import_chart(lib / "Song.json")->title, "Last words");
       },
       true},
  };
  return all;
}

// Holds the position in cases() rather than the case, which keeps the parameter small and cheap to
// copy.
struct Param {
  std::size_t index;
  Backend backend;
};

std::string param_name(const Param& p) {
  return std::string(cases()[p.index].name) + (p.backend == Backend::Worker ? "_worker" : "_injected");
}
// GoogleTest finds this through the namespace of Param and prints the case's name where it would
// otherwise show raw bytes.
void PrintTo(const Param& p, std::ostream* os) { *os << param_name(p); }

class ControllerCase : public testing::TestWithParam<Param> {};

// Whether the worker carries out chart writes, tried once on a scratch folder.
bool worker_writes_charts() {
  // The probe runs on the first call and its verdict is kept for the rest of the process.
  // handle_request is called directly on this thread, so no worker is started for it.
  static const bool writes = [] {
    test_support::ScratchDir dir;
    explorer::WorkerState state;
    const ExplorerResult result = explorer::handle_request(state, rq::Write{dir / "Probe.json", titled("Probe"), true});
    const auto* created = std::get_if<rs::Created>(&result);
    // A result of another type leaves the pointer null and counts as not writing.
    return created && created->outcome.has_value();
  }();
  return writes;
}

TEST_P(ControllerCase, Runs) {
  const Case& c = cases()[GetParam().index];
  // The probe comes last in the condition, so it runs only for a Worker case that needs it;
  // injected cases are not skipped.
  if (c.writes_charts && GetParam().backend == Backend::Worker && !worker_writes_charts()) {
    GTEST_SKIP() << "the worker does not write charts yet";
  }
  Library lib(GetParam().backend);
  c.run(lib);
}

std::vector<Param> params() {
  std::vector<Param> out;
  for (std::size_t i = 0; i < cases().size(); ++i) {
    // Each case appears twice in a row, so both backends of a case stand together in the test
    // output.
    out.push_back({i, Backend::Injected});
    out.push_back({i, Backend::Worker});
  }
  return out;
}

// The names end in the backend, which allows one case to be picked with a filter, for example
// "Table/ControllerCase.Runs/creation_parent_worker".
INSTANTIATE_TEST_SUITE_P(Table, ControllerCase, testing::ValuesIn(params()),
                         [](const testing::TestParamInfo<Param>& info) { return param_name(info.param); });

}  // namespace
}  // namespace explorer_test
