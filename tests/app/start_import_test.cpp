// The start dialog and its templates, the library's item dialogs, and import
// in the editor: batches refused or started, the events of a job whose
// channel the test holds, the dialog, the indicator and dropped files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dialog/file_panel.h"
#include "editor_harness.h"
#include "explorer/item_dialogs.h"
#include "start/apply_choice.h"
#include "support/scratch_dir.h"
#include "ui/modal.h"

namespace app_test {
namespace {

using import::ImportEvent;
using start::StartChoice;
using testing::ElementsAre;
using testing::IsEmpty;

// The requests other than the explorer's own listings.
std::vector<std::string> edits(Harness& h) {
  // Reading the requests also empties the harness's list. A bare `edits(h);` therefore throws away
  // what came before, and the next check sees just the requests made after it.
  std::vector<std::string> out;
  for (std::string& r : h.requests()) {
    if (!r.starts_with("List ")) out.push_back(std::move(r));
  }
  return out;
}

Session with_library(Harness& h) {
  Session s;
  s.workspace_root = h.store.library_dir();
  return s;
}

const ui::AccessNode* node(Harness& h, std::string_view label) {
  for (const ui::AccessNode& n : h.h.context().accessibility()) {
    if (n.label == label) return &n;
  }
  return nullptr;
}

// Matches the role as well as the label, since a title or plain text can carry the same words as a
// button.
const ui::AccessNode* button(Harness& h, std::string_view label) {
  for (const ui::AccessNode& n : h.h.context().accessibility()) {
    if (n.label == label && n.role == ui::Role::Button) return &n;
  }
  return nullptr;
}

// Settles, then clicks the button with `label`; false when none is shown.
bool click(Harness& h, std::string_view label) {
  // Lets the layout come to rest first, so that the rectangle read below is where the button
  // stays.
  h.settle();
  const ui::AccessNode* found = button(h, label);
  if (!found) return false;
  // The centre is copied before another frame runs; `found` is not read after that.
  const ui::Vec2 at = found->rect.center();
  h.h.move_to(at);
  // A frame with the pointer already over the button lets it become hovered before the press
  // arrives.
  h.frame();
  h.h.click(at);
  h.frame();
  h.settle();
  return true;
}

void apply(Harness& h, StartChoice choice) {
  // apply_choice needs a ui::Context, so it is called from inside a frame.
  h.h.frame([&](ui::Context& ctx) { start::apply_choice(h.editor(), choice, ctx); });
}

// --- The start dialog -------------------------------------------------------------------

TEST(StartChoice, WithoutALibraryATemplateOpensInATabWithoutAFile) {
  Harness h;
  VaroviApp& e = h.make();
  // A default session has no workspace root, so there is no folder to write to: the template must
  // end up in a new tab, with no active file and no request.
  ASSERT_FALSE(e.explorer.root);
  e.start_dialog_open = true;
  const std::size_t tabs = e.tabs.size();
  apply(h, StartChoice::Bossa);
  EXPECT_FALSE(e.start_dialog_open);
  EXPECT_FALSE(e.session.sidebar_visible);
  EXPECT_EQ(e.tabs.size(), tabs + 1);
  EXPECT_EQ(e.session.chart.title, "Bossa en Do");
  EXPECT_FALSE(e.session.active_file);
  EXPECT_THAT(edits(h), IsEmpty());
}

TEST(StartChoice, WithALibraryTheTemplateIsCreatedUnderAFreeName) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  // The plain name and the one with 2 are both taken, so the search for a free name has to go on
  // to 3.
  test_support::write_file(h.library_file("Blues en Fa.json"), "{}");
  test_support::write_file(h.library_file("Blues en Fa 2.json"), "{}");
  edits(h);
  apply(h, StartChoice::Blues);
  const Path expected = h.library_file("Blues en Fa 3.json");
  // The path waits in pending_open while the create request is out; the test stops at the request
  // and opens nothing.
  EXPECT_EQ(e.pending_open, expected);
  EXPECT_THAT(edits(h), ElementsAre("Write " + expected.string() + " create"));
}

TEST(StartChoice, ImportOpensTheFilePanelAndOtherValuesAreRefused) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  apply(h, StartChoice::ImportFile);
  EXPECT_TRUE(dialog::file_panel_open(h.h.context()));
  // SignIn is not a template, so apply_choice turns it down with a message.
  apply(h, StartChoice::SignIn);
  EXPECT_EQ(e.status_message, "Elige una plantilla");
}

TEST(StartChoice, TheKeypadShowsAbove550Points) {
  // The limit is exclusive: at 550 the keypad is hidden, at 551 it shows.
  for (const float height : {550.0f, 551.0f}) {
    ui::HeadlessOptions options;
    options.size = {900, height};
    Harness h(options);
    VaroviApp& e = h.make();
    // Starts the keypad in the opposite state, so the choice has to switch it off at 550 and on at
    // 551; leaving it alone would fail both cases.
    e.keypad_open = !(height > 550);
    apply(h, StartChoice::NewChart);
    EXPECT_EQ(e.keypad_open, height > 550) << height;
  }
}

TEST(StartDialog, TheTemplatesPageCreatesItsChart) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  e.start_dialog_open = true;
  ASSERT_TRUE(click(h, "Plantillas y ejemplos"));
  EXPECT_TRUE(e.start_templates_page);
  edits(h);
  // The button's label and the file name differ: the label has a prefix and a middle dot, the file
  // name a plain hyphen.
  ASSERT_TRUE(click(h, "Plantilla AABA \u00b7 32 compases"));
  EXPECT_FALSE(e.start_dialog_open);
  EXPECT_EQ(e.pending_open, h.library_file("AABA - 32 compases.json"));
  EXPECT_THAT(edits(h), ElementsAre("Write " + h.library_file("AABA - 32 compases.json").string() + " create"));
  // "Volver" goes back to the main page.
  e.start_dialog_open = true;
  // Creating the chart closed the dialog but left it on the templates page, which is why "Volver"
  // is there as soon as it opens again.
  ASSERT_TRUE(click(h, "Volver"));
  EXPECT_FALSE(e.start_templates_page);
  h.settle();
  EXPECT_TRUE(button(h, "Nuevo cifrado"));
}

// --- The library's item dialogs ----------------------------------------------------------

TEST(ItemHosts, NewChartNames) {
  struct Case {
    const char* typed;
    const char* file;  // none: refused
  };
  // Outer spaces are trimmed and a ".json" already typed is not doubled. The suffix is compared by
  // case, so "Song.JSON" gains a second one. A leading dot or a slash is refused.
  const Case cases[] = {{" Song ", "Song.json"}, {"Song.json", "Song.json"}, {"Song.JSON", "Song.JSON.json"},
                        {".x", nullptr},         {"a/b", nullptr}};
  for (const Case& c : cases) {
    Harness h;
    VaroviApp& e = h.make(with_library(h));
    e.creation = app::Creation{.folder = h.store.library_dir(), .name = c.typed};
    edits(h);
    ASSERT_TRUE(click(h, "Create")) << c.typed;
    if (!c.file) {
      EXPECT_EQ(e.status_message, explorer::kBadName) << c.typed;
      // A refusal keeps the dialog and the text exactly as typed, so the user can correct the
      // name; nothing is sent.
      ASSERT_TRUE(e.creation) << c.typed;
      EXPECT_EQ(e.creation->name, c.typed);
      EXPECT_THAT(edits(h), IsEmpty());
      continue;
    }
    EXPECT_FALSE(e.creation) << c.typed;
    EXPECT_EQ(e.pending_open, h.library_file(c.file)) << c.typed;
    EXPECT_THAT(edits(h), ElementsAre("Write " + h.library_file(c.file).string() + " create")) << c.typed;
  }
}

TEST(ItemHosts, RenameTargets) {
  struct Case {
    const char* old_name;
    const char* typed;
    const char* target;  // none: closes without a request
  };
  // The old name decides the suffix: a ".json" file keeps it, even when another extension is
  // typed, so "Tune.txt" becomes "Tune.txt.json". "Set" has none and gains none. An unchanged name
  // just closes the dialog.
  const Case cases[] = {{"Tune.json", "Tune 2", "Tune 2.json"},
                        {"Tune.json", "Tune.txt", "Tune.txt.json"},
                        {"Set", "Set 2", "Set 2"},
                        {"Tune.json", "Tune.json", nullptr}};
  for (const Case& c : cases) {
    Harness h;
    VaroviApp& e = h.make(with_library(h));
    e.file_edit = app::FileEditDialog{.path = h.library_file(c.old_name), .text = c.typed};
    edits(h);
    ASSERT_TRUE(click(h, "Save")) << c.typed;
    EXPECT_FALSE(e.file_edit) << c.typed;
    if (c.target) {
      EXPECT_THAT(edits(h), ElementsAre("Rename " + h.library_file(c.old_name).string() + " -> " +
                                        h.library_file(c.target).string()));
    } else {
      EXPECT_THAT(edits(h), IsEmpty());
    }
  }
}

TEST(ItemHosts, EscapeCancelsARenameUnderAnotherDialog) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  e.file_edit = app::FileEditDialog{.path = h.library_file("Tune.json"), .text = "Tune"};
  e.sync_dialog_open = true;  // drawn later: the topmost dialog
  h.settle();
  // Guards the premise: the sync dialog really is on top, yet the single Escape below closes the
  // rename beneath it and leaves the sync dialog open.
  ASSERT_TRUE(ui::is_top_modal(h.h.context(), "sync_dialog"));
  h.h.key(ui::Key::Escape, {});
  h.frame();
  EXPECT_FALSE(e.file_edit);
  EXPECT_TRUE(e.sync_dialog_open) << "the press was taken by the rename dialog";
  EXPECT_THAT(edits(h), IsEmpty());
}

// --- Import: starting a batch -------------------------------------------------------------

TEST(ImportBatch, RefusalsInTheirOrder) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  // One more than the limit of 32. The empty batch below breaks the other end of the range and
  // gets the same message.
  std::vector<Path> many(33, h.library_file("a.mid"));
  h.h.frame([&](ui::Context& ctx) { e.start_import_batch(many, ctx); });
  EXPECT_EQ(e.status_message, "Import between 1 and 32 files at a time.");
  h.h.frame([&](ui::Context& ctx) { e.start_import_batch({}, ctx); });
  EXPECT_EQ(e.status_message, "Import between 1 and 32 files at a time.");
  // Cleared so that the next message must come from the next call.
  e.status_message.reset();
  // Neither file starts a job here: the batch is refused as a whole, with the same message as the
  // lone .sib file below.
  h.h.frame([&](ui::Context& ctx) { e.start_import_batch({"/in/a.musicxml", "/in/b.pdf"}, ctx); });
  EXPECT_EQ(e.status_message, app::kImportRetired);
  h.h.frame([&](ui::Context& ctx) { e.start_import_batch({"/in/a.sib"}, ctx); });
  EXPECT_EQ(e.status_message, app::kImportRetired);
  EXPECT_FALSE(e.import.job);
  EXPECT_FALSE(e.import.dialog_open);

  // A batch running: the dialog opens on it.
  auto [tx, rx] = channel::channel<ImportEvent>();
  // `tx` stays in scope to the end of the test without sending anything, so the channel stays open
  // and the job counts as running.
  e.import.job = import::ImportJob::over_channel(std::move(rx), std::make_shared<import::CancelFlag>(false));
  h.h.frame([&](ui::Context& ctx) { e.start_import_batch({"/in/a.mid"}, ctx); });
  EXPECT_EQ(e.status_message, app::kImportRunning);
  EXPECT_TRUE(e.import.dialog_open);
}

TEST(ImportBatch, NoLibraryFolder) {
  Harness h;
  VaroviApp& e = h.make();
  e.session.zen = true;
  // The file itself would do for a batch; what is missing is a library folder to save into. The
  // message is set and Zen Mode is left, though no job starts.
  h.h.frame([&](ui::Context& ctx) { e.start_import_batch({"/in/a.mid"}, ctx); });
  EXPECT_EQ(e.status_message, "Vazarediri is unavailable.");
  EXPECT_FALSE(e.session.zen) << "Zen Mode is left first";
  EXPECT_FALSE(e.import.job);
}

// A real batch of a chart file dropped while the start screen is open: it is
// imported into the library and opened once the batch ends.
TEST(ImportBatch, FilesDroppedUnderTheStartScreenStartABatch) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  test_support::ScratchDir outside;
  const Path dropped = outside / "Dropped.json";
  test_support::write_file(dropped, chart_of(3, "Dropped").to_json().value());
  e.start_dialog_open = true;
  edits(h);
  // The drop is only queued here; the next frame delivers it to the editor.
  h.h.push(ui::Event::dropped_file(dropped.string()));
  h.frame();
  ASSERT_TRUE(e.import.job) << e.status_message.value_or("");
  EXPECT_TRUE(e.import.dialog_open);
  EXPECT_EQ(e.import.destination, h.store.library_dir());
  // The job is real and takes its own time, so the loop runs frames until the editor lets go of
  // it. The deadline turns a hang into a failed assertion.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (e.import.job && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.frame();
  }
  ASSERT_FALSE(e.import.job);
  ASSERT_EQ(e.import.rows.size(), 1u);
  const app::ImportRow& row = e.import.rows[0];
  EXPECT_EQ(row.label, "3 measures \u00b7 0 notes \u00b7 1 staves");
  ASSERT_TRUE(row.saved);
  EXPECT_EQ(row.saved->parent_path(), h.store.library_dir());
  std::vector<std::string> opened;
  // Collects the open requests of the whole run, so the check below also proves that the chart was
  // opened exactly once.
  for (const std::string& r : edits(h)) {
    if (r.starts_with("Open ")) opened.push_back(r);
  }
  EXPECT_THAT(opened, ElementsAre("Open " + row.saved->string() + " 1"));
}

TEST(ImportBatch, AChartChosenOutsideTheLibraryIsImported) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  test_support::ScratchDir outside;
  const Path chosen = outside / "Elsewhere.json";
  test_support::write_file(chosen, chart_of(2, "Elsewhere").to_json().value());
  // A path outside the library is not opened where it lies: the next frame turns it into an import
  // batch, and outside_import is empty again by then.
  e.open_chosen_file(chosen);
  h.frame();
  ASSERT_TRUE(e.import.job) << e.status_message.value_or("");
  EXPECT_TRUE(e.import.dialog_open);
  EXPECT_FALSE(e.outside_import);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (e.import.job && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.frame();
  }
  ASSERT_EQ(e.import.rows.size(), 1u);
  // The row keeps the path the user chose as its source, while `saved` holds the path of the
  // imported chart.
  EXPECT_EQ(e.import.rows[0].source, chosen);
  EXPECT_TRUE(e.import.rows[0].saved);
}

// --- Import: a job whose channel the test holds --------------------------------------------

class ImportEvents : public testing::Test {
 protected:
  void SetUp() override {
    e = &h.make(with_library(h));
    // The test keeps the sending end and the job gets the receiving end, so each event arrives
    // exactly when a test sends it and a frame runs.
    auto [tx, rx] = channel::channel<ImportEvent>();
    events.emplace(std::move(tx));
    // Shared with the job, so a test can see a cancellation through its own pointer, even after
    // the job is gone.
    cancel = std::make_shared<import::CancelFlag>(false);
    e->import.job = import::ImportJob::over_channel(std::move(rx), cancel);
    e->import.open_after_enabled = true;
    e->import.destination = h.store.library_dir();
    // Drops the requests made while starting up, so each test begins with an empty list.
    edits(h);
  }
  // The overloads let a test pass the bare payload; each wraps it in an ImportEvent. Sending
  // changes nothing in the editor until the next frame reads the channel.
  void send(ImportEvent::Queued v) { events->send(ImportEvent{std::move(v)}); }
  void send(ImportEvent::FileState v) { events->send(ImportEvent{std::move(v)}); }
  void send(ImportEvent::Current v) { events->send(ImportEvent{std::move(v)}); }
  void send(ImportEvent::FileDone v) { events->send(ImportEvent{std::move(v)}); }
  void finish() { events->send(ImportEvent{ImportEvent::Finished{}}); }
  // A saved chart of `bars` bars with `notes` notes in its first bar.
  ImportEvent::FileDone saved(const std::string& name, std::size_t bars = 12, std::size_t notes = 40,
                              std::vector<std::string> warnings = {}) {
    model::Chart chart = chart_of(bars, name);
    // Deals the notes round the bars in turn: 40 notes over 12 bars put 4 in each of the first
    // four and 3 in the rest. `bars` must not be zero when there are notes, because of the
    // remainder.
    for (std::size_t i = 0; i < notes; ++i) chart.bars[i % bars].notation.notes.push_back(notation::MidiNote{});
    // Only the event is built. No file is written under the library path it names.
    return {"/in/" + name + ".mid", import::ImportedScore{h.library_file(name + ".json"), chart, std::move(warnings)}};
  }
  std::vector<std::string> opens() {
    std::vector<std::string> out;
    // Goes through edits(), so calling this empties the request list too; a second call reports
    // just what was opened since the first.
    for (const std::string& r : edits(h)) {
      if (r.starts_with("Open ")) out.push_back(r);
    }
    return out;
  }

  // Declared first and so destroyed last: the sender and the test's hold on the flag go before the
  // harness and its editor.
  Harness h;
  VaroviApp* e = nullptr;
  std::optional<channel::Sender<ImportEvent>> events;
  std::shared_ptr<import::CancelFlag> cancel;
};

TEST_F(ImportEvents, OneFileIsListedAndOpenedAfterFinished) {
  send(ImportEvent::Current{"/in/Tune.mid"});
  send(saved("Tune", 12, 40, {"Tempo changes were dropped."}));
  h.frame();
  // The current file stays set after its own FileDone; it is cleared when the job finishes.
  EXPECT_EQ(e->import.current, Path("/in/Tune.mid"));
  EXPECT_EQ(e->import.done_count, 1u);
  ASSERT_EQ(e->import.rows.size(), 1u);
  EXPECT_EQ(e->import.rows[0], (app::ImportRow{"/in/Tune.mid", "12 measures \u00b7 40 notes \u00b7 1 staves",
                                               {"Tempo changes were dropped."}, h.library_file("Tune.json")}));
  EXPECT_TRUE(e->imported_paths.contains(h.library_file("Tune.json")));
  EXPECT_THAT(opens(), IsEmpty()) << "nothing opens while the job runs";

  finish();
  h.frame();
  EXPECT_FALSE(e->import.job);
  EXPECT_FALSE(e->import.current);
  EXPECT_THAT(opens(), ElementsAre("Open " + h.library_file("Tune.json").string() + " 1"));
  // One more frame after the end, to show that the chart to open was used up and is not requested
  // again.
  h.frame();
  EXPECT_THAT(opens(), IsEmpty()) << "opened once";
}

// A direct batch of three files opens its last saved chart once it ends.
TEST_F(ImportEvents, ADirectBatchOfThreeOpensItsLastChart) {
  for (const char* name : {"A", "B", "C"}) send(saved(name));
  // All three results are read in this one frame. Each saved chart replaces the one before as the
  // chart to open, which leaves C.
  h.frame();
  EXPECT_EQ(e->import.open_after, h.library_file("C.json"));
  EXPECT_THAT(opens(), IsEmpty());
  finish();
  h.frame();
  EXPECT_THAT(opens(), ElementsAre("Open " + h.library_file("C.json").string() + " 1"));
}

TEST_F(ImportEvents, QueuedPlaceholdersAreBadgedAndOpenNothing) {
  e->import.dialog_open = true;
  e->session.sidebar_visible = false;
  // Sent before the queue, so there is a chart to open by the time the queued paths arrive and
  // clear it.
  send(saved("First"));
  send(ImportEvent::Queued{{h.library_file("Book/1.json"), h.library_file("Book/2.json")}, h.library_file("Book")});
  h.frame();
  EXPECT_EQ(e->import.queued_total, 2u);
  EXPECT_FALSE(e->import.open_after) << "two queued paths clear the chart to open";
  EXPECT_EQ(e->explorer.import_states.at(h.library_file("Book/1.json")), notation::ImportState::Queued);
  EXPECT_EQ(e->explorer.import_states.at(h.library_file("Book/2.json")), notation::ImportState::Queued);
  // Queued files turn attention to the explorer: the sidebar is shown, the dialog closes and the
  // folder holding them is expanded.
  EXPECT_TRUE(e->session.sidebar_visible);
  EXPECT_FALSE(e->import.dialog_open);
  EXPECT_TRUE(e->explorer.expanded.contains(h.library_file("Book")));
  send(saved("Second"));
  h.frame();
  EXPECT_FALSE(e->import.open_after) << "with two queued, no saved chart is opened";
  // The done count comes from the results, here First and Second, and the total from the queued
  // paths. That gives 2/2 although neither result is one of the queued files.
  EXPECT_EQ(app::import_progress_text(e->import), "Processing scores \u00b7 2/2");
}

TEST_F(ImportEvents, FileStateReachesTheCurrentChartOnlyWhileQueuedOrProcessing) {
  const Path active = h.library_file("Scan.json");
  e->session.active_file = active;
  e->session.chart.notation.source = notation::ScoreSource{.import_state = notation::ImportState::Queued};
  struct Step {
    Path path;
    notation::ImportState state;
    notation::ImportState chart_after;
  };
  // The steps share one session, so each starts from the state the last one left. Another file's
  // state stays out of the open chart, Processing for the active file is copied into it, and
  // Completed reaches the explorer but leaves the chart at Processing.
  const Step steps[] = {
      {h.library_file("Other.json"), notation::ImportState::Processing, notation::ImportState::Queued},
      {active, notation::ImportState::Processing, notation::ImportState::Processing},
      {active, notation::ImportState::Completed, notation::ImportState::Processing},
  };
  for (const Step& s : steps) {
    send(ImportEvent::FileState{s.path, s.state});
    h.frame();
    EXPECT_EQ(e->explorer.import_states.at(s.path), s.state);
    EXPECT_EQ(e->session.chart.notation.source->import_state, s.chart_after);
  }
}

TEST_F(ImportEvents, AFailureGivesARowAndTheBatchGoesOn) {
  // The outcome holds an error text instead of a score. It becomes the row's single warning, and
  // the row has no saved path.
  send(ImportEvent::FileDone{"/in/Broken.mid", std::unexpected(std::string("Not a MIDI file."))});
  send(saved("Fine", 2, 0));
  h.frame();
  ASSERT_EQ(e->import.rows.size(), 2u);
  EXPECT_EQ(e->import.rows[0], (app::ImportRow{"/in/Broken.mid", "Import failed", {"Not a MIDI file."}, std::nullopt}));
  EXPECT_EQ(e->import.rows[1].label, "2 measures \u00b7 0 notes \u00b7 1 staves");
  // A failed file counts as done, so the progress still reaches its total.
  EXPECT_EQ(e->import.done_count, 2u);
}

TEST_F(ImportEvents, AChartAwaitingTranscriptionIsNoted) {
  ImportEvent::FileDone done = saved("Scan", 1, 0);
  // The flag is set on the finished event because saved() has no parameter for it. It replaces the
  // usual label of measures, notes and staves.
  done.outcome->chart.notation.source = notation::ScoreSource{.transcription_pending = true};
  send(std::move(done));
  h.frame();
  ASSERT_EQ(e->import.rows.size(), 1u);
  EXPECT_EQ(e->import.rows[0].label, "Original retained \u00b7 transcription awaiting review");
}

TEST_F(ImportEvents, AnOpenChartTheImportRewroteIsReadAgain) {
  const Path active = h.library_file("Tune.json");
  e->session.active_file = active;
  e->session.document_dirty = true;  // a write in flight
  send(saved("Tune"));
  h.frame();
  EXPECT_THAT(opens(), IsEmpty()) << "waits for the write";
  e->session.document_dirty = false;
  // The job has not finished, yet the chart is read again: a file that is already open waits for
  // its own write to end, not for the batch.
  h.frame();
  EXPECT_EQ(e->pending_open, active);
  EXPECT_THAT(opens(), ElementsAre("Open " + active.string() + " 1"));
  // The path is taken off the list once the request is made, so later frames do not read the file
  // again.
  EXPECT_FALSE(e->imported_paths.contains(active));
}

TEST_F(ImportEvents, CancelImportFromTheDialog) {
  e->import.dialog_open = true;
  send(ImportEvent::Current{"/in/Long.mid"});
  ASSERT_TRUE(click(h, "Cancel import"));
  // Cancelling raises the shared flag and marks the queue as paused, in the live session and in
  // the stored one. The job itself stays until it reports its end.
  EXPECT_TRUE(cancel->load());
  EXPECT_TRUE(e->import.canceling);
  EXPECT_TRUE(e->session.import_queue_paused);
  const auto stored = h.stored_session();
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->import_queue_paused);
  h.settle();
  // Looked up afresh after settling, as the button is now drawn disabled.
  const ui::AccessNode* cancel_button = button(h, "Cancel import");
  ASSERT_TRUE(cancel_button);
  EXPECT_FALSE(cancel_button->enabled) << "pressed once";
  EXPECT_TRUE(node(h, "Canceling\u2026"));
  EXPECT_TRUE(node(h, "Long.mid"));
  EXPECT_FALSE(button(h, "Close")) << "no Close button while the job runs";

  // Closed, the dialog leaves the corner indicator.
  h.h.key(ui::Key::Escape, {});
  h.settle();
  EXPECT_FALSE(e->import.dialog_open);
  EXPECT_TRUE(node(h, "Canceling\u2026"));
  // The cancelled state lasts until Finished is read; that event removes the job and, with it, the
  // indicator.
  finish();
  h.settle();
  EXPECT_FALSE(e->import.canceling);
  EXPECT_FALSE(node(h, "Canceling\u2026")) << "the indicator goes with the job";
}

TEST_F(ImportEvents, ExitRecordsTheBatchAsPausedAndStopsIt) {
  // No Finished event is sent: leaving the editor drops the job at once, after raising its flag.
  e->on_exit();
  EXPECT_FALSE(e->import.job);
  EXPECT_TRUE(cancel->load());
  // Read back from the store, so the pause has to be written by on_exit itself.
  const auto stored = h.store.load();
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->import_queue_paused);
}

TEST_F(ImportEvents, TheIndicatorOpensTheDialog) {
  h.settle();
  EXPECT_TRUE(node(h, "Preparing scores\u2026"));
  // click() finds buttons only, so this also shows that the indicator is one and not plain text.
  ASSERT_TRUE(click(h, "Preparing scores\u2026"));
  EXPECT_TRUE(e->import.dialog_open);
  EXPECT_TRUE(node(h, "Importing\u2026"));
  EXPECT_TRUE(node(h, "Save in open folder:"));
}

TEST(ImportTexts, IndicatorTexts) {
  struct Case {
    std::uint64_t done, queued;
    bool canceling;
    const char* text;
  };
  // Cancelling wins over the counts, so 3 of 10 is not shown in the last case. With nothing queued
  // there is no total to show, and the text says that scores are being prepared.
  const Case cases[] = {{3, 10, false, "Processing scores \u00b7 3/10"},
                        {0, 0, false, "Preparing scores\u2026"},
                        {3, 10, true, "Canceling\u2026"}};
  for (const Case& c : cases) {
    app::ImportPanel panel;
    panel.done_count = c.done;
    panel.queued_total = c.queued;
    panel.canceling = c.canceling;
    EXPECT_EQ(app::import_progress_text(panel), c.text);
  }
}

TEST(ImportDialog, ResultsOpenTheirChartAndCloseEmptiesThePendingFiles) {
  Harness h;
  VaroviApp& e = h.make(with_library(h));
  e.import.dialog_open = true;
  // Another chart is waiting to be opened. Opening a result by hand must clear it, or it would
  // later take the place of the user's choice.
  e.import.open_after = h.library_file("Other.json");
  // There is no job here, so the dialog shows results and offers Close. The warning brings up the
  // review heading, and the saved path gives both the "Created:" text and the name on the open
  // button.
  e.import.rows = {{"/in/Tune.mid", "4 measures \u00b7 8 notes \u00b7 1 staves", {"Check bar 2."},
                    h.library_file("Tune.json")}};
  h.settle();
  EXPECT_TRUE(node(h, "Created: " + h.library_file("Tune.json").string()));
  EXPECT_TRUE(node(h, "Review in imported score"));
  EXPECT_TRUE(node(h, "Check bar 2."));
  edits(h);
  ASSERT_TRUE(click(h, "Open Tune.json"));
  EXPECT_FALSE(e.import.open_after);
  ASSERT_TRUE(click(h, "Close"));
  EXPECT_FALSE(e.import.dialog_open);
}

}  // namespace
}  // namespace app_test
