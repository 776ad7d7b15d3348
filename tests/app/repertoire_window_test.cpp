// The repertoire window in the editor's frame: opening it, the scan and the
// chart history arriving, the song list, favourites, tags, setlists, live
// mode and version copies, driven through the headless pass by clicks and
// keys on the widgets as drawn.
#include <gtest/gtest.h>

#include <thread>

#include "book/git_library_fixture.h"
#include "book/open_repertoire.h"
#include "editor_harness.h"
#include "storage/chart_file.h"
#include "storage/versions.h"
#include "support/scratch_dir.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

constexpr std::size_t kSearch = 0, kNewSetlist = 1, kTags = 2;

std::vector<ui::AccessNode> widgets(const ui::Context& ctx, std::string_view label) {
  std::vector<ui::AccessNode> out;
  for (const ui::AccessNode& n : ctx.accessibility()) {
    if (n.label == label) out.push_back(n);
  }
  return out;
}

class Repertoire : public ::testing::Test {
 protected:
  Repertoire() : h(Harness::with_fonts({1024, 900})) {
    fs::create_directories(h.store.library_dir());
    write_file(h.store.library_dir() / ".quillet-lock", "");
  }

  VaroviApp& e() { return h.editor(); }
  book::RepertoireState& rep() { return h.editor().repertoire; }

  void chart(const std::string& path, const std::string& title) {
    model::Chart c = chart_of(1, title);
    fs::create_directories(h.library_file(path).parent_path());
    ASSERT_TRUE(storage::export_chart(h.library_file(path), c));
  }
  // Opens the window and waits for its scan (and history) to answer.
  void open_and_wait() {
    book::open_repertoire(e());
    ASSERT_TRUE(h.frames_until([&] { return !rep().song_scan && !rep().history_scan; }));
    frames();
  }
  // The window is centred on its size, which it learns over a few frames.
  void frames() {
    for (int i = 0; i < 6; ++i) h.frame();
  }
  std::optional<ui::AccessNode> widget(std::string_view label, std::size_t index = 0) {
    std::vector<ui::AccessNode> found = widgets(h.h.context(), label);
    if (index >= found.size()) return std::nullopt;
    return found[index];
  }
  void click_at(std::optional<ui::AccessNode> node, std::string_view what) {
    ASSERT_TRUE(node) << what;
    h.h.advance(1);  // never a double click with the last one
    h.h.click(node->rect.center());
    h.frame();  // the press
    h.frame();  // the release: the click
    frames();
  }
  void click(std::string_view label, std::size_t index = 0) { click_at(widget(label, index), label); }
  // The text fields by their order: the search, the new setlist's name, the tags.
  std::optional<ui::AccessNode> field(std::size_t index) {
    std::size_t seen = 0;
    bool in_window = false;
    for (const ui::AccessNode& n : h.h.context().accessibility()) {
      if (n.label == book::kRemove || n.label == "×") in_window = true;
      if (in_window && n.role == ui::Role::TextField && seen++ == index) return n;
    }
    return std::nullopt;
  }
  void type_into(std::size_t field_index, std::string_view text) {
    click_at(field(field_index), "text field");
    h.h.type(text);
    h.frame();
    h.frame();
  }
  // The label of the first widget whose label begins with `prefix`.
  std::string label_from(std::string_view prefix) {
    for (const ui::AccessNode& n : h.h.context().accessibility()) {
      if (n.label.starts_with(prefix)) return n.label;
    }
    return "";
  }
  std::string catalog_file() { return read_file(h.store.folder() / "repertoire.json"); }

  Harness h;
};

TEST_F(Repertoire, OpensWithTheShortcutListsTheScanSortedAndClosesWithEscape) {
  chart("b.json", "Banana");
  chart("Jazz/c.json", "cherry");
  chart("a.json", "apple");
  h.make();
  h.h.key(ui::Key::K, ui::Modifiers::cmd());
  h.frame();
  ASSERT_TRUE(rep().repertoire_open);
  ASSERT_TRUE(h.frames_until([&] { return !rep().song_scan; }));
  frames();
  ASSERT_EQ(rep().songs.size(), 3u);
  EXPECT_EQ(rep().songs[0].title, "apple");
  EXPECT_EQ(rep().songs[2].path, "Jazz/c.json");
  EXPECT_TRUE(widget("Repertorio"));
  EXPECT_TRUE(widget("cherry"));
  EXPECT_FALSE(widget(book::kNoSongs));
  // The search narrows the list through the folder name, trimmed and in any case.
  type_into(kSearch, "  JAZZ ");
  EXPECT_EQ(rep().song_query, "  JAZZ ");
  EXPECT_TRUE(widget("cherry"));
  EXPECT_FALSE(widget("apple"));
  h.h.key(ui::Key::Escape, ui::Modifiers::none());  // leaves the field
  h.frame();
  h.h.key(ui::Key::Escape, ui::Modifiers::none());
  h.frame();
  h.frame();
  EXPECT_FALSE(rep().repertoire_open);

  // Reopened: the list of the last scan shows until the new one answers,
  // the search text is kept.
  chart("d.json", "date");
  book::open_repertoire(e());
  EXPECT_EQ(rep().songs.size(), 3u);
  EXPECT_EQ(rep().song_query, "  JAZZ ");
  ASSERT_TRUE(h.frames_until([&] { return !rep().song_scan; }));
  EXPECT_EQ(rep().songs.size(), 4u);
}

TEST_F(Repertoire, NothingInZenModeAndTheSpinnerBeforeTheFirstAnswer) {
  h.make();
  e().session.zen = true;
  book::open_repertoire(e());
  EXPECT_FALSE(rep().repertoire_open);
  EXPECT_FALSE(rep().song_scan);
  e().session.zen = false;
  // An answer that has not come: the spinner, not the empty list's text.
  auto [sender, receiver] = channel::channel<std::vector<book::SongEntry>>();
  rep().repertoire_open = true;
  rep().song_scan.emplace(std::move(receiver));
  h.frame();
  EXPECT_FALSE(widget(book::kNoSongs));
  EXPECT_TRUE(rep().song_scan);
  sender.send({});
  h.frame();
  h.frame();
  EXPECT_FALSE(rep().song_scan);
  EXPECT_TRUE(widget(book::kNoSongs));
}

TEST_F(Repertoire, OnlyTheVisibleRowsOfALongListAreBuilt) {
  h.make();
  rep().repertoire_open = true;
  for (int i = 0; i < 200; ++i) rep().songs.push_back({"s" + std::to_string(i) + ".json", "Song " + std::to_string(i)});
  frames();
  // 280 points at 46 per row: seven rows, and one more that is partly shown.
  const std::size_t rows = widgets(h.h.context(), book::kFav).size();
  EXPECT_GE(rows, 7u);
  EXPECT_LE(rows, 9u);
  EXPECT_TRUE(widget("Song 0"));
  EXPECT_FALSE(widget("Song 199"));
}

// An idle frame asks for no other once the window has taken its size: an
// open dialog does not keep the loop running.
TEST_F(Repertoire, TheOpenWindowLetsTheLoopGoIdle) {
  chart("a.json", "A");
  h.make();
  open_and_wait();
  const auto body = [&](ui::Context& ctx) { e().ui(ctx, ctx.screen_rect(), ui::Frame{false}); };
  h.h.run_until_settled(body);
  EXPECT_EQ(h.h.run_until_settled(body), 1);
  e().general_settings_open = true;
  h.h.run_until_settled(body);
  EXPECT_EQ(h.h.run_until_settled(body), 1);
}

// However the answers come, the window is in its final place when the loop
// goes idle: what the screen shows is where the clicks land.
TEST_F(Repertoire, TheWindowIsInPlaceWhenTheLoopGoesIdle) {
  h.make();
  const auto body = [&](ui::Context& ctx) { e().ui(ctx, ctx.screen_rect(), ui::Frame{false}); };
  for (int answered_after : {0, 1, 3}) {
    auto [sender, receiver] = channel::channel<std::vector<book::SongEntry>>();
    rep().songs.clear();
    rep().song_scan.emplace(std::move(receiver));
    rep().repertoire_open = true;
    for (int i = 0; i < answered_after; ++i) h.frame();
    sender.send({{"a.json", "A"}, {"b.json", "B"}, {"c.json", "C"}});
    h.h.run_until_settled(body);
    const std::optional<ui::AccessNode> idle = widget("C");
    ASSERT_TRUE(idle);
    frames();
    EXPECT_EQ(widget("C")->rect, idle->rect) << "answered after " << answered_after << " frames";
    rep().repertoire_open = false;
    h.h.run_until_settled(body);
  }
}

TEST_F(Repertoire, ASongOpensInTheEditor) {
  chart("Jazz/Blue.json", "Blue");
  h.make();
  open_and_wait();
  h.requests();
  click("Blue");
  EXPECT_FALSE(rep().repertoire_open);
  EXPECT_FALSE(e().session.sidebar_visible);
  EXPECT_EQ(h.requests(), std::vector<std::string>{"Open " + h.library_file("Jazz/Blue.json").string() + " 1"});
}

TEST_F(Repertoire, FavouritesSaveAndFilterWithoutClosing) {
  chart("a.json", "A");
  chart("b.json", "B");
  h.make();
  open_and_wait();
  click(book::kFav, 1);
  EXPECT_TRUE(rep().repertoire_open);
  EXPECT_TRUE(rep().local.favorites.contains("b.json"));
  EXPECT_NE(catalog_file().find("b.json"), std::string::npos);
  click(book::kFavorites);
  EXPECT_TRUE(rep().favorites_only);
  EXPECT_FALSE(widget("A"));
  EXPECT_TRUE(widget("B"));
  // "Todos" clears the setlist only; the favourites stay on.
  click(book::kAll);
  EXPECT_TRUE(rep().favorites_only);
  click(book::kFav);  // B's, the only row left: off again
  EXPECT_FALSE(rep().local.favorites.contains("b.json"));
  EXPECT_TRUE(widget(book::kNoSongs));
}

TEST_F(Repertoire, SetlistsAreCreatedFilledReorderedAndStarted) {
  chart("Set/A.json", "Alpha");
  chart("Set/B.json", "Beta");
  h.make();
  open_and_wait();
  // Blank names cannot be created.
  type_into(kNewSetlist, "   ");
  ASSERT_TRUE(widget(book::kCreate));
  EXPECT_FALSE(widget(book::kCreate)->enabled);
  h.h.type(" Gig ");
  h.frame();
  click(book::kCreate);
  EXPECT_EQ(rep().selected_setlist, "Gig");
  EXPECT_TRUE(rep().new_setlist_name.empty());
  ASSERT_TRUE(rep().local.lists.contains("Gig"));
  EXPECT_NE(catalog_file().find("\"Gig\""), std::string::npos);
  ASSERT_TRUE(widget(book::kStartLive));
  EXPECT_FALSE(widget(book::kStartLive)->enabled);
  // "+" on each row: Alpha twice, then Beta.
  click(book::kAdd, 0);
  click(book::kAdd, 0);
  click(book::kAdd, 1);
  EXPECT_EQ(rep().local.lists.at("Gig"), (catalog_sync::Setlist{"Set/A.json", "Set/A.json", "Set/B.json"}));
  EXPECT_TRUE(widget("3. B"));
  // Beta up one, then the first entry removed: the rows below it are
  // missing for that frame only.
  click(book::kMoveUp, 2);
  EXPECT_EQ(rep().local.lists.at("Gig"), (catalog_sync::Setlist{"Set/A.json", "Set/B.json", "Set/A.json"}));
  click(book::kMoveUp, 0);  // on the first entry: nothing
  click(book::kMoveDown, 2);  // on the last entry: nothing
  EXPECT_EQ(rep().local.lists.at("Gig"), (catalog_sync::Setlist{"Set/A.json", "Set/B.json", "Set/A.json"}));
  const std::optional<ui::AccessNode> remove = widget(book::kRemove, 1);  // the first is the window's
  ASSERT_TRUE(remove);
  h.h.advance(1);
  h.h.click(remove->rect.center());
  h.frame();
  h.frame();
  EXPECT_EQ(rep().local.lists.at("Gig"), (catalog_sync::Setlist{"Set/B.json", "Set/A.json"}));
  EXPECT_FALSE(widget("1. B"));
  h.frame();
  EXPECT_TRUE(widget("1. B"));
  EXPECT_TRUE(widget("2. A"));
  // Creating an existing name selects it and keeps its entries.
  click(book::kAll);
  type_into(kNewSetlist, "Gig");
  click(book::kCreate);
  EXPECT_EQ(rep().selected_setlist, "Gig");
  EXPECT_EQ(rep().local.lists.at("Gig").size(), 2u);

  h.requests();
  click(book::kStartLive);
  EXPECT_FALSE(rep().repertoire_open);
  EXPECT_EQ(e().live_setlist, (std::vector<std::string>{"Set/B.json", "Set/A.json"}));
  EXPECT_EQ(e().live_index, 0u);
  EXPECT_EQ(e().live_pending_path, h.library_file("Set/B.json"));
  EXPECT_EQ(h.requests(), std::vector<std::string>{"Open " + h.library_file("Set/B.json").string() + " 1"});

  // The name takes at most 48 characters, and Return in the field creates nothing.
  rep().repertoire_open = true;
  frames();
  type_into(kNewSetlist, std::string(50, 'n'));
  EXPECT_EQ(rep().new_setlist_name, std::string(48, 'n'));
  h.h.key(ui::Key::Enter, ui::Modifiers::none());
  frames();
  EXPECT_FALSE(rep().local.lists.contains(std::string(48, 'n')));
}

TEST_F(Repertoire, ASetlistMissingFromTheCatalogShowsNoSectionAndLiveWithAMissingChartEnds) {
  chart("A.json", "A");
  h.make();
  rep().local.lists["Old"] = {"Gone.json"};
  rep().selected_setlist = "Removed";
  open_and_wait();
  EXPECT_FALSE(widget(book::kStartLive));
  EXPECT_FALSE(widget(book::kAdd));
  EXPECT_FALSE(widget("Old")->selected.value_or(false));
  EXPECT_FALSE(widget(book::kAll)->selected.value_or(false));
  click("Old");
  click(book::kStartLive);
  EXPECT_FALSE(e().live_setlist);
  EXPECT_FALSE(e().live_pending_path);
  EXPECT_EQ(e().status_message, "El tema no está disponible en la biblioteca.");
}

TEST_F(Repertoire, TheCurrentChartsTagsInsideTheLibraryOnly) {
  chart("Rock/Loud.json", "Loud");
  Session session;
  session.chart = chart_of(1, "Loud");
  session.active_file = h.library_file("Rock/Loud.json");
  h.make(session);
  open_and_wait();
  EXPECT_TRUE(widget("Tema actual · Loud"));
  EXPECT_EQ(rep().local.tags.at("Rock/Loud.json"), "");  // added in memory only
  EXPECT_EQ(catalog_file(), std::string());
  type_into(kTags, "rock, slow");
  EXPECT_EQ(rep().local.tags.at("Rock/Loud.json"), "rock, slow");
  EXPECT_NE(catalog_file().find("rock, slow"), std::string::npos);
  rep().song_query = "slow";
  h.frame();
  h.frame();
  EXPECT_TRUE(widget("Loud"));

  rep().repertoire_open = false;
  e().session.active_file = h.dir / "Elsewhere" / "Loud.json";
  open_and_wait();
  EXPECT_FALSE(widget("Tema actual · Loud"));
}

class VersionCopies : public Repertoire {
 protected:
  void SetUp() override {
    chart("Blue.json", "Blue");
    Session session;
    session.chart = chart_of(1, "Blue");
    session.active_file = h.library_file("Blue.json");
    h.make(session);
  }
  void open_section(std::string_view heading) { click(heading); }
};

TEST_F(VersionCopies, LocalVersionsOldestFirstOpenAsUnsavedCopies) {
  const fs::path file = h.library_file("Blue.json");
  ASSERT_TRUE(storage::detail::snapshot_version(file, 1'000));
  model::Chart newer = chart_of(2, "Blue, later");
  ASSERT_TRUE(storage::export_chart(file, newer));
  ASSERT_TRUE(storage::detail::snapshot_version(file, 2'000));
  open_and_wait();
  ASSERT_EQ(rep().local_versions.size(), 2u);
  EXPECT_EQ(rep().local_versions[0].filename(), storage::version_file_name(1'000));
  EXPECT_FALSE(widget(book::kSyncedHistory));  // not synchronised
  open_section(book::kLocalVersions);
  const std::size_t tabs = e().tabs.size();
  // The first row is the oldest: the one-bar chart.
  const std::string first = label_from("1 · hace ");
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(label_from("2 · hace ").empty());
  click(first);
  EXPECT_FALSE(rep().repertoire_open);
  EXPECT_EQ(e().tabs.size(), tabs + 1);
  EXPECT_EQ(e().session.chart.title, "Blue · copia");
  EXPECT_EQ(e().session.chart.bars.size(), 1u);
  EXPECT_FALSE(e().session.active_file);
}

TEST_F(VersionCopies, AnUnreadableVersionKeepsTheWindowOpen) {
  open_and_wait();
  rep().local_versions = {h.dir / "missing.json"};
  frames();
  open_section(book::kLocalVersions);
  click("1 · hace 0 min 0 s");
  EXPECT_TRUE(rep().repertoire_open);
  ASSERT_TRUE(e().status_message);
  EXPECT_FALSE(e().status_message->empty());
  EXPECT_EQ(e().session.chart.title, "Blue");
}

TEST_F(VersionCopies, SyncedHistoryNewestFirstAndTheTabLimit) {
  book_test::GitLibrary git;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
  model::Chart old_chart = chart_of(3, "Blue");
  git.write("Blue.json", old_chart.to_pretty_json());
  ASSERT_TRUE(git.commit(now - 7200));
  git.write("Blue.json", chart_of(4, "Blue").to_pretty_json());
  git.write("Bad.json", "{\"title\": \"\xff\"}");
  ASSERT_TRUE(git.commit(now - 61));
  e().sync_repository = library_sync::Repository{git.bare};
  open_and_wait();
  ASSERT_EQ(rep().synced_history.size(), 2u);
  open_section(book::kSyncedHistory);
  EXPECT_FALSE(label_from("1 · hace 1 min ").empty());
  // 120 minutes: the older one, second in the list.
  // The ages tick on with the clock: rows are found by their start.
  const std::string second = "2 · hace 120 min ";
  ASSERT_FALSE(label_from(second).empty());

  // 32 tabs: the window closes all the same, with the editor's message.
  while (e().tabs.size() < 32) e().new_tab();
  frames();
  click(label_from(second));
  EXPECT_FALSE(rep().repertoire_open);
  EXPECT_EQ(e().status_message, "Close a tab before opening another (maximum 32).");

  e().close_tab(e().current_tab);
  rep().repertoire_open = true;
  frames();
  click(label_from(second));
  EXPECT_EQ(e().session.chart.title, "Blue · copia");
  EXPECT_EQ(e().session.chart.bars.size(), 3u);

  // A content that is not UTF-8.
  book::RepertoireRequests bad;
  bad.history_copy = rep().synced_history[0];
  bad.history_copy->blob.fill(0);
  book::open_version_copy(e(), bad);
  ASSERT_TRUE(e().status_message);
  EXPECT_FALSE(e().status_message->empty());
}

}  // namespace
}  // namespace app_test
