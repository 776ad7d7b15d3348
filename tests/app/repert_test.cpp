// The editor's repertoire, live-mode, shared-score and export steps on a
// temporary profile, with the sync pass, the share jobs, the export and the
// printer answered by the test.
#include <gtest/gtest.h>

#include <sys/file.h>

#include <thread>

#include "book/live_controls.h"
#include "dialog/file_panel.h"
#include "editor_harness.h"
#include "explorer/library_fixture.h"
#include "share/chart_name.h"
#include "share/pending_scores.h"
#include "storage/chart_file.h"
#include "support/scratch_dir.h"
#include "ui/memory.h"

namespace app_test {
namespace {

using exporting::ExportFormat;
using test_support::read_file;
using test_support::write_file;

// Two ids of 32 hex digits each. Tests that need an order treat kId as the link received first and
// kOtherId as the one that has to wait.
const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kOtherId = "fedcba9876543210fedcba9876543210";
// 64 characters is the length start-up accepts for a link's key; the same text one character
// shorter is used below as the key that gets its link dropped.
const std::string kSecret(64, 'e');

// Takes ids until none is left. Links arrive through a free function that knows no editor, so an
// id left over from one test would be fetched by the next test's editor.
void drain_queue() {
  while (share::take_pending_score_id()) {
  }
}

// Finds the first widget of the last drawn pass whose label matches exactly. An empty result means
// it was not drawn, so the tests use this both to check presence and to find where to click.
std::optional<ui::Rect> widget(const ui::Context& ctx, std::string_view label) {
  for (const ui::AccessNode& n : ctx.accessibility()) {
    if (n.label == label) return n.rect;
  }
  return std::nullopt;
}

// --- Start-up ------------------------------------------------------------------------------

TEST(RepertStartUp, LinksWithAValidIdAndKeyAndTheRepertoireFiles) {
  Harness h;
  const auto folder = h.store.folder();
  // Both ids are well formed and only the second key is wrong, with 63 characters instead of 64.
  // One surviving link therefore shows that the key's length is checked for each entry and that a
  // bad entry does not discard the good one.
  write_file(folder / "published-links.json",
             "[{\"id\": \"" + kId + "\", \"title\": \"Kept\", \"secret\": \"" + kSecret + "\"},"
             " {\"id\": \"" + kOtherId + "\", \"title\": \"Short key\", \"secret\": \"" + std::string(63, 'e') + "\"}]");
  write_file(folder / "repertoire.json", R"({"favorites": ["Blue.json"], "tags": {}, "lists": {}})");
  write_file(folder / "repertoire-base.json", "{}");
  VaroviApp& e = h.make();
  ASSERT_EQ(e.share.links.size(), 1u);
  EXPECT_EQ(e.share.links[0].title, "Kept");
  EXPECT_EQ(e.share.links_file, folder / "published-links.json");
  EXPECT_EQ(e.repertoire.local.favorites.size(), 1u);
  // The error and the loaded favourite are expected together: a problem with the repertoire's
  // state is reported without throwing away what repertoire.json held.
  EXPECT_EQ(e.repertoire.error, "El estado del repertorio no se pudo recuperar.");
}

TEST(RepertStartUp, CatalogFollowsRenamesInsideTheLibraryOnly) {
  Harness h;
  // "Jazzy" begins with the letters of "Jazz", the folder renamed below. Its entry must stay as it
  // is, so the rename has to match whole folder names and not just a text prefix.
  write_file(h.store.folder() / "repertoire.json",
             R"({"favorites": ["Jazz/Blue.json", "Jazzy/Red.json"], "tags": {}, "lists": {"Set": ["Jazz/Blue.json"]}})");
  VaroviApp& e = h.make();
  // The source lies outside the library, so nothing in the catalog may change even though the
  // target is inside it.
  e.follow_catalog_rename(h.dir / "elsewhere" / "Jazz", h.library_file("Swing"));
  EXPECT_TRUE(e.repertoire.local.favorites.contains("Jazz/Blue.json"));
  e.follow_catalog_rename(h.library_file("Jazz"), h.library_file("Swing"));
  EXPECT_TRUE(e.repertoire.local.favorites.contains("Swing/Blue.json"));
  EXPECT_TRUE(e.repertoire.local.favorites.contains("Jazzy/Red.json"));
  // The rename reaches setlist entries as well as favourites, and the next check shows it is
  // written to disk by the same call, without a frame in between.
  EXPECT_EQ(e.repertoire.local.lists.at("Set"), catalog_sync::Setlist{"Swing/Blue.json"});
  EXPECT_NE(read_file(h.store.folder() / "repertoire.json").find("Swing/Blue.json"), std::string::npos);
}

// --- The catalog sync in the frame ------------------------------------------------------------

TEST(RepertSync, OnlyWithASessionFromTheFirstSignedInFrame) {
  Harness h;
  VaroviApp& e = h.make();
  std::vector<book::SyncStart> passes;
  // Keeps the start of each pass instead of running it. The sender inside is how the test later
  // plays the part of the sync and answers.
  e.repert_seams.catalog_sync = [&](book::SyncStart s) { passes.push_back(std::move(s)); };
  h.frame();
  EXPECT_TRUE(passes.empty());
  e.account_session = std::make_shared<account::SharedSession>();
  h.frame();
  ASSERT_EQ(passes.size(), 1u);
  // The failure is taken in the next frame and becomes the status text. The count stays at one, so
  // a failed pass is not started again in the frame that reads its answer.
  passes[0].sender.send(catalog_sync::CatalogSyncFailure{"offline"});
  h.frame();
  EXPECT_EQ(e.repertoire.status, book::kKeptHere);
  EXPECT_EQ(passes.size(), 1u);
}

// --- Live mode ---------------------------------------------------------------------------------

class LiveMode : public ::testing::Test {
 protected:
  // Puts the editor in the state just after live mode was started: three entries, the first one
  // still opening. "Set/Gone.json" is in the setlist but not among the songs, which makes it the
  // entry that cannot be opened.
  LiveMode() : h(Harness::with_fonts()) {
    VaroviApp& e = h.make();
    e.repertoire.songs = {{"Set/A.json", "A"}, {"Set/B.json", "B"}};
    e.live_setlist = std::vector<std::string>{"Set/A.json", "Set/B.json", "Set/Gone.json"};
    e.live_index = 0;
    // live_pending_path is the chart live mode waits for and pending_open is the open under way.
    // Both hold the same path here; if the open goes away without that path becoming the active
    // file, live mode ends.
    e.live_pending_path = h.library_file("Set/A.json");
    e.pending_open = e.live_pending_path;
  }
  VaroviApp& e() { return h.editor(); }
  // The open the editor asked for is answered with the chart shown.
  void shown(const std::filesystem::path& path) {
    e().pending_open.reset();
    e().session.active_file = path;
  }
  // The position is read after a fresh frame because the bar can move or appear between clicks. A
  // failed ASSERT returns from this helper only, so the test body goes on after a missing widget.
  void click(std::string_view label) {
    h.frame();  // a bar that has just appeared takes its size in its first frame
    const std::optional<ui::Rect> rect = widget(h.h.context(), label);
    ASSERT_TRUE(rect) << label;
    h.h.advance(1);  // not a double click with the last one
    h.h.click(rect->center());
    h.frame();  // the press
    h.frame();  // the release: the click
  }
  Harness h;
};

TEST_F(LiveMode, ZenModeOnceTheChartShowsThenStepping) {
  h.frame();
  EXPECT_FALSE(e().session.zen);  // still opening
  shown(h.library_file("Set/A.json"));
  h.frame();
  EXPECT_TRUE(e().session.zen);
  EXPECT_FALSE(e().live_pending_path);
  // One frame for the bar to appear and one for it to be drawn at its size. The total of 3 counts
  // the entry missing from the library too.
  h.frame();
  h.frame();
  EXPECT_TRUE(widget(h.h.context(), "1 / 3"));
  // The report finds the bar's parts where they are drawn.
  const auto* regions = h.h.context().memory().get_this_frame<book::LiveControlsRegions>(book::kLiveControlsArea);
  ASSERT_TRUE(regions);
  EXPECT_EQ(regions->next, widget(h.h.context(), book::kNext));
  EXPECT_GT(regions->next.min.x, regions->position.max.x);
  EXPECT_NEAR(regions->exit.max.y, 680 - book::kLiveControlsLift, 12);
  // "Anterior" on the first entry opens nothing.
  click(book::kPrevious);
  EXPECT_EQ(e().live_index, 0u);
  EXPECT_TRUE(e().session.zen);
  EXPECT_TRUE(h.requests().empty());

  // The index moves as soon as the step is taken, before the chart has opened. Zen mode comes back
  // only once the active file is the awaited path, which shown() arranges below.
  click(book::kNext);
  EXPECT_EQ(e().live_index, 1u);
  EXPECT_FALSE(e().session.zen);  // off while the next chart opens
  EXPECT_EQ(e().live_pending_path, h.library_file("Set/B.json"));
  EXPECT_EQ(h.requests(), std::vector<std::string>{"Open " + h.library_file("Set/B.json").string() + " 1"});
  shown(h.library_file("Set/B.json"));
  h.frame();
  EXPECT_TRUE(e().session.zen);
  EXPECT_TRUE(e().live_setlist);

  // The third entry is not in the library.
  h.frame();
  EXPECT_TRUE(widget(h.h.context(), "2 / 3"));
  // The step is refused before the index changes, so it stays at 1. Zen mode is left at once, and
  // the setlist is dropped by the following frame.
  click(book::kNext);
  EXPECT_EQ(e().status_message, "El tema no está disponible.");
  EXPECT_EQ(e().live_index, 1u);
  EXPECT_FALSE(e().session.zen);
  h.frame();
  EXPECT_FALSE(e().live_setlist);
}

TEST_F(LiveMode, TheRightArrowStepsAsTheButtonDoes) {
  shown(h.library_file("Set/A.json"));
  h.frame();
  h.frame();
  // The bar has been drawn by now, and the key must lead to the same index and awaited path as a
  // click on the next button.
  h.h.key(ui::Key::ArrowRight);
  h.frame();
  EXPECT_EQ(e().live_index, 1u);
  EXPECT_EQ(e().live_pending_path, h.library_file("Set/B.json"));
}

TEST_F(LiveMode, EndsWhenTheOpenEndsElsewhereOrZenModeIsLeft) {
  e().pending_open.reset();  // the open failed: nothing pending, another chart shown
  h.frame();
  EXPECT_FALSE(e().live_setlist);
  EXPECT_FALSE(e().live_pending_path);

  // Sets up a running live mode by hand, with zen mode on and no chart awaited. With a single
  // entry the index is both first and last, so stepping must do nothing in either direction.
  e().live_setlist = std::vector<std::string>{"Set/A.json"};
  e().session.zen = true;
  h.frame();
  EXPECT_TRUE(widget(h.h.context(), "1 / 1"));
  // One entry: neither way steps.
  click(book::kNext);
  h.h.key(ui::Key::ArrowRight);
  h.h.key(ui::Key::ArrowLeft);
  h.frame();
  EXPECT_EQ(e().live_index, 0u);
  EXPECT_TRUE(e().session.zen);
  EXPECT_TRUE(h.requests().empty());
  // The button only leaves zen mode; the next frame sees that and clears the setlist. Leaving zen
  // mode in some other way ends live mode by the same route.
  click(book::kExit);
  EXPECT_FALSE(e().session.zen);
  h.frame();
  EXPECT_FALSE(e().live_setlist);
}

// --- Shared scores -----------------------------------------------------------------------------

class SharedScores : public ::testing::Test {
 protected:
  SharedScores() {
    // Emptied before the editor is made and again on teardown, so that the first frame finds only
    // the ids the test itself sends.
    drain_queue();
    VaroviApp& e = h.make();
    // Jobs are stored, not run. A test answers through the stored start's sender, or destroys the
    // start to imitate a thread that ended without a result.
    e.repert_seams.share_jobs.fetch = [this](share::FetchStart s) { fetches.push_back(std::move(s)); };
    e.repert_seams.share_jobs.publish = [this](share::PublishStart s) { publishes.push_back(std::move(s)); };
  }
  ~SharedScores() override { drain_queue(); }
  VaroviApp& e() { return h.editor(); }
  model::Chart chart(std::string title) { return chart_of(2, std::move(title)); }
  // Builds the expected path with the program's own naming function. The literal form of such a
  // name is checked separately in the first test below.
  std::filesystem::path stored(std::string_view title, const std::string& id) {
    return h.library_file(share::shared_chart_file_name(title, id));
  }

  Harness h;
  std::vector<share::FetchStart> fetches;
  std::vector<share::PublishStart> publishes;
};

TEST_F(SharedScores, OneIdAtATimeAndTheChartStoredAndOpened) {
  // Both links are queued before the first frame, so the order of fetching comes from the queue
  // and not from when the frames run.
  varnok_receive_url(("varnok://score/" + kId).c_str());
  varnok_receive_url(("varnok://score/" + kOtherId).c_str());
  e().session.zen = true;
  h.frame();
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].id, kId);
  EXPECT_EQ(e().share.message, "Abriendo partitura…");
  EXPECT_TRUE(e().share.open);
  h.frame();
  EXPECT_EQ(fetches.size(), 1u);  // the second waits for the first's result

  // The colon in the title shows the difference between name and content: the file is called
  // "Катюша 2" followed by the id in brackets, while the chart stored in it keeps "Катюша: 2".
  fetches[0].sender.send(share::message::Opened{kId, chart("Катюша: 2")});
  h.frame();
  const auto path = stored("Катюша: 2", kId);
  EXPECT_EQ(path.filename(), "Катюша 2 [" + kId + "].json");
  EXPECT_EQ(storage::import_chart(path).value().title, "Катюша: 2");
  EXPECT_FALSE(e().share.open);
  EXPECT_FALSE(e().session.zen);  // left before the chart opens
  EXPECT_EQ(e().pending_open, path);
  EXPECT_EQ(fetches.size(), 1u);
  h.frame();
  EXPECT_EQ(fetches.size(), 2u);  // the next id once the first result was taken
}

TEST_F(SharedScores, TheSameLinkAgainOpensTheExistingFile) {
  const auto path = stored("Blue", kId);
  // The text is deliberately not a chart, so any rewrite would show. The file name is made from
  // title and id, so the same link with the same title leads back to this file, which is opened
  // without being written.
  write_file(path, "kept as it is");
  varnok_receive_url(("varnok://score/" + kId).c_str());
  h.frame();
  fetches[0].sender.send(share::message::Opened{kId, chart("Blue")});
  h.frame();
  EXPECT_EQ(read_file(path), "kept as it is");
  EXPECT_EQ(e().pending_open, path);
}

TEST_F(SharedScores, APreparedPublishHoldsTheQueue) {
  e().share.open = true;
  // A chart waiting here is a publish that has been prepared but not started. While the dialog
  // stays open it keeps the queued id from being fetched; closing the dialog drops it, and the
  // same frame starts the fetch.
  e().share.pending_chart = chart("Mine");
  varnok_receive_url(("varnok://score/" + kId).c_str());
  h.frame();
  EXPECT_TRUE(fetches.empty());
  e().share.open = false;  // the dialog closed: the publish is dropped
  h.frame();
  EXPECT_FALSE(e().share.pending_chart);
  EXPECT_EQ(fetches.size(), 1u);
}

TEST_F(SharedScores, AResultWaitsForThePendingOpen) {
  varnok_receive_url(("varnok://score/" + kId).c_str());
  h.frame();
  // Another open is under way, so the answer stays unread: the job remains and the message does
  // not change. Once the open is gone the next frame takes the result.
  e().pending_open = h.library_file("Other.json");
  fetches[0].sender.send(share::message::Failed{"No se pudo abrir la partitura: 404"});
  h.frame();
  EXPECT_TRUE(e().share.job);
  EXPECT_EQ(e().share.message, "Abriendo partitura…");
  e().pending_open.reset();
  e().share.open = false;
  h.frame();
  EXPECT_FALSE(e().share.job);
  EXPECT_EQ(e().share.message, "No se pudo abrir la partitura: 404");
  EXPECT_TRUE(e().share.open);  // reopened to show it
}

TEST_F(SharedScores, AJobThatEndsWithoutAnswerEndsAsAFailure) {
  varnok_receive_url(("varnok://score/" + kId).c_str());
  varnok_receive_url(("varnok://score/" + kOtherId).c_str());
  h.frame();
  // Destroying the start destroys its sender, which the editor notices as a job that can no longer
  // answer. It must end as a failure, since otherwise the second id would wait forever.
  fetches.clear();  // the thread ended without sending
  h.frame();
  EXPECT_EQ(e().share.message, share::kJobEnded);
  EXPECT_FALSE(e().share.job);
  h.frame();
  ASSERT_EQ(fetches.size(), 1u);  // the queue goes on
  EXPECT_EQ(fetches[0].id, kOtherId);
}

TEST_F(SharedScores, PublishedLinksAreKeptOnlyWithoutASession) {
  const share::Link link{kId, "Mine", kSecret};
  e().share.open = true;
  e().share.pending_chart = chart("Mine");
  // Moves the prepared chart into the job, which is why pending_chart is empty afterwards. No
  // session is set, so the job carries none.
  e().start_publish();
  ASSERT_EQ(publishes.size(), 1u);
  EXPECT_EQ(publishes[0].chart.title, "Mine");
  EXPECT_FALSE(publishes[0].session);
  EXPECT_EQ(e().share.message, "Creando enlace…");
  EXPECT_FALSE(e().share.pending_chart);
  e().start_publish();  // one job at a time
  EXPECT_EQ(publishes.size(), 1u);
  publishes[0].sender.send(share::message::Published{link, {}});
  h.frame();
  EXPECT_TRUE(e().share.message.empty());
  EXPECT_EQ(e().share.published->address, "https://varnok.app/varnok/" + kId);
  EXPECT_EQ(share::load_links(h.store.folder() / "published-links.json"), std::vector<share::Link>{link});

  // With a session the job is started directly to get its sender. The published link must be added
  // neither to the list in memory nor to the file, so both still hold only the first link.
  e().share.session = std::make_shared<account::SharedSession>();
  auto member = share::start_job(e().share);
  member.send(share::message::Published{{kOtherId, "Theirs", kSecret}, {}});
  h.frame();
  EXPECT_EQ(e().share.links.size(), 1u);
  EXPECT_EQ(share::load_links(h.store.folder() / "published-links.json").size(), 1u);
}

TEST_F(SharedScores, AChildHoldingTheLockMakesTheWriteWait) {
  explorer_test::make_library(h.store.library_dir());
  varnok_receive_url(("varnok://score/" + kId).c_str());
  h.frame();
  fetches[0].sender.send(share::message::Opened{kId, chart("Locked")});
  const auto path = stored("Locked", kId);
  const auto lock_file = h.store.library_dir() / ".quillet-lock";
  auto holder = std::make_unique<explorer_test::LockHolder>(h.store.library_dir());
  // The frame blocks inside the store while the lock is held, so it runs on its own thread. The
  // answer was sent beforehand, so this one frame both takes it and tries to write.
  std::thread frame([&] { h.frame(); });
  // Waiting until someone is queued on the lock proves that the frame has reached it. Only then
  // does the missing file mean that the write is waiting and not merely late.
  ASSERT_TRUE(explorer_test::eventually([&] { return explorer_test::flock_waiters(lock_file) > 0; }));
  EXPECT_FALSE(std::filesystem::exists(path));
  // The lock has to be released before the join; the other way round, the join would wait for a
  // frame that waits for the lock.
  holder.reset();
  frame.join();
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(e().pending_open, path);
}

// --- Export and print ----------------------------------------------------------------------------

TEST(ExportNames, Stems) {
  const struct {
    std::string title, stem;
  } cases[] = {
      {"Autumn/Leaves: take 2?", "AutumnLeaves take 2"},
      {"a\\b*c\"d<e>f|g", "abcdefg"},
      {"Tab\there\x7f", "Tabhere"},
      {"\xc2\x85Next line", "Next line"},  // U+0085 is a control character
      {" . . ", "Varnok"},
      {"...Intro...", "Intro"},
      {"  .hidden  ", "hidden"},
      {"", "Varnok"},
      {std::string(80, 'x'), std::string(60, 'x')},
      {std::string(59, 'x') + "  y", std::string(59, 'x')},  // 60 kept, then trimmed
      {std::string(20, '/') + std::string(70, 'z'), std::string(60, 'z')},
      {"Café · 7", "Café · 7"},
  };
  // Forbidden characters are removed before the length is cut: 20 slashes and 70 letters give 60
  // letters, not 40. Spaces and dots at the ends go too, again after the cut: 59 letters, two
  // spaces and a letter are cut to 60, ending in a space, and become 59. If nothing is left, the
  // stem is "Varnok".
  for (const auto& c : cases) EXPECT_EQ(app::export_stem(c.title), c.stem) << c.title;
}

TEST(ExportNames, ExtensionCompletion) {
  const struct {
    const char* chosen;
    ExportFormat format;
    const char* path;
  } cases[] = {
      {"/x/song", ExportFormat::MusicXml, "/x/song.musicxml"},
      {"/x/song", ExportFormat::Pdf, "/x/song.pdf"},
      {"/x/song", ExportFormat::Midi, "/x/song.mid"},
      {"/x/song.txt", ExportFormat::Midi, "/x/song.txt"},
      {"/x/.hidden", ExportFormat::Pdf, "/x/.hidden.pdf"},
      {"/x/a.b.c", ExportFormat::Pdf, "/x/a.b.c"},
  };
  // The format's extension is added only when the name has none. A leading dot does not count as
  // one, so ".hidden" gets ".pdf", while "song.txt" is kept even for a MIDI export.
  for (const auto& c : cases) EXPECT_EQ(app::complete_export_path(c.chosen, c.format), c.path) << c.chosen;
}

class ExportCommand : public ::testing::Test {
 protected:
  ExportCommand() {
    VaroviApp& e = h.make();
    e.repert_seams.export_document = [this](const model::Chart& c, ExportFormat f, std::uint16_t tempo)
        -> std::expected<std::vector<std::uint8_t>, std::string> {
      // Records each call as title, format number and tempo, before the failure is considered, so
      // refused exports are counted too.
      calls.push_back(c.title + " " + std::to_string(static_cast<int>(f)) + " " + std::to_string(tempo));
      if (failure) return std::unexpected(*failure);
      return std::vector<std::uint8_t>{'%', 'P', 'D', 'F'};
    };
    // Adds up the bytes handed over, so a successful print of the four-byte document above raises
    // the total by 4.
    e.repert_seams.print_pdf = [this](const std::uint8_t*, std::size_t n) {
      printed += n;
      return printer_ready;
    };
  }
  VaroviApp& e() { return h.editor(); }
  Harness h;
  std::vector<std::string> calls;
  std::optional<std::string> failure;
  std::size_t printed = 0;
  bool printer_ready = true;
};

TEST_F(ExportCommand, PrintingWithTheTransportsTempo) {
  e().session.chart.title = "Blue";
  e().player.options->tempo = 132;
  // The command needs a context, so it is run inside a pass of the harness.
  h.h.frame([&](ui::Context& ctx) { e().export_or_print(ctx, ExportFormat::PrintPdf); });
  EXPECT_EQ(calls, std::vector<std::string>{"Blue 3 132"});
  EXPECT_EQ(printed, 4u);
  EXPECT_FALSE(e().status_message);
  printer_ready = false;
  h.h.frame([&](ui::Context& ctx) { e().export_or_print(ctx, ExportFormat::PrintPdf); });
  EXPECT_EQ(e().status_message, "No se pudo preparar la impresión.");
  // When the export itself fails, its own text is shown in place of the general printing message.
  failure = "Elige un compás estándar antes de exportar a MusicXML.";
  h.h.frame([&](ui::Context& ctx) { e().export_or_print(ctx, ExportFormat::PrintPdf); });
  EXPECT_EQ(e().status_message, *failure);
}

TEST_F(ExportCommand, WritesTheChosenFileOrRefusesAnExistingCompletedOne) {
  test_support::ScratchDir out;
  e().finish_export(ExportFormat::MusicXml, out / "song");
  EXPECT_EQ(read_file(out / "song.musicxml"), "%PDF");
  // The exported file can be read and written by its owner only.
  EXPECT_EQ(test_support::mode_of(out / "song.musicxml"), 0600u);
  EXPECT_FALSE(e().status_message);
  // The completed name exists: nothing is written, not even asked of the export.
  calls.clear();
  write_file(out / "song.musicxml", "old");
  e().finish_export(ExportFormat::MusicXml, out / "song");
  EXPECT_EQ(e().status_message, "El archivo ya existe. Selecciónalo para confirmar el reemplazo.");
  EXPECT_EQ(read_file(out / "song.musicxml"), "old");
  EXPECT_TRUE(calls.empty());
  // A name typed with its extension was confirmed in the panel: replaced.
  e().status_message.reset();
  e().finish_export(ExportFormat::MusicXml, out / "song.musicxml");
  EXPECT_EQ(read_file(out / "song.musicxml"), "%PDF");
  // Failures of the export and of the write end in the message.
  failure = "No se pudo maquetar la partitura.";
  e().finish_export(ExportFormat::Pdf, out / "other.pdf");
  EXPECT_EQ(e().status_message, *failure);
  EXPECT_FALSE(std::filesystem::exists(out / "other.pdf"));
  failure.reset();
  e().status_message.reset();
  // An ordinary file stands where a folder is needed, so the export succeeds and only the write
  // fails. The message has to name the path.
  write_file(out / "blocker", "");
  e().finish_export(ExportFormat::Pdf, out / "blocker" / "x.pdf");
  ASSERT_TRUE(e().status_message);
  EXPECT_NE(e().status_message->find("blocker"), std::string::npos) << *e().status_message;
}

TEST_F(ExportCommand, TheSavePanelAsksWithTheSuggestedName) {
  e().session.chart.title = "Blue: Bossa";
  h.h.frame([&](ui::Context& ctx) {
    e().run_command(ctx, app::MenuCommand{app::MenuCommand::ExportMidi});
  });
  // The format is remembered while the panel is open, because the path chosen there arrives later
  // and finish_export needs both.
  EXPECT_EQ(e().export_waiting, ExportFormat::Midi);
  EXPECT_TRUE(dialog::file_panel_open(h.h.context()));
  // The program's dispatcher answers with its message until export lands.
  EXPECT_FALSE(exporting::export_document(e().session.chart, ExportFormat::Pdf, 100));
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

TEST_F(SharedScores, AStoredChartRefreshesTheTreeAndAsksTheSyncForAPass) {
  // The test keeps the other end of the handle, so commands sent by the editor collect there and
  // can be read afterwards.
  auto [handle, ends] = library_sync::SyncHandle::configured(h.store.folder() / "library.git");
  e().sync = std::move(handle);
  const std::size_t generation = e().explorer.listing_generation;
  varnok_receive_url(("varnok://score/" + kId).c_str());
  h.frame();
  fetches[0].sender.send(share::message::Opened{kId, chart("Synced")});
  h.frame();
  EXPECT_EQ(e().explorer.listing_generation, generation + 1);
  // Reads the commands until none is left and counts only the requests for a pass. Other commands
  // are allowed, but storing one chart must ask exactly once.
  std::size_t sync_now = 0;
  while (auto c = ends.commands.try_recv()) sync_now += std::holds_alternative<library_sync::command::SyncNow>(*c);
  EXPECT_EQ(sync_now, 1u);
}

}  // namespace
}  // namespace app_test
