// The item dialogs: their rules as tables, their bodies through the headless
// pass, and their requests carried out by a real worker on a scratch library.
#include <gmock/gmock.h>

#include "controller_fixture.h"
#include "explorer/item_dialogs.h"
#include "panel_fixture.h"
#include "storage/chart_file.h"
#include "ui/text_field.h"

namespace explorer_test {
namespace {

using explorer::CreationDialog;
using explorer::FileEditDialog;
using explorer::kBadName;

const Path kLib = "/home/ana/Vazarediri";

// Typed names are trimmed first. A chart keeps ".json" or ".quillet", in lower case only, and its
// title drops that extension. Any other ending counts as part of the name, so "Setlist.txt"
// becomes "Setlist.txt.json" with the title "Setlist.txt".
TEST(ItemRules, NewChartsAndFoldersAskForTheirRequest) {
  struct Case {
    std::string_view typed;
    CreationDialog::Kind kind;
    std::string request;  // as the worker would be told
    std::string title;    // of a new chart
  };
  const std::vector<Case> cases = {
      {"Setlist", CreationDialog::Kind::Chart, "Write /home/ana/Vazarediri/Set/Setlist.json create", "Setlist"},
      {"Setlist.json", CreationDialog::Kind::Chart, "Write /home/ana/Vazarediri/Set/Setlist.json create", "Setlist"},
      {"Setlist.quillet", CreationDialog::Kind::Chart, "Write /home/ana/Vazarediri/Set/Setlist.quillet create",
       "Setlist"},
      {"Setlist.txt", CreationDialog::Kind::Chart, "Write /home/ana/Vazarediri/Set/Setlist.txt.json create",
       "Setlist.txt"},
      {"Setlist.JSON", CreationDialog::Kind::Chart, "Write /home/ana/Vazarediri/Set/Setlist.JSON.json create",
       "Setlist.JSON"},
      {"  Blues  ", CreationDialog::Kind::Chart, "Write /home/ana/Vazarediri/Set/Blues.json create", "Blues"},
      {"  Blues  ", CreationDialog::Kind::Folder, "CreateFolder /home/ana/Vazarediri/Set/Blues", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto request = explorer::creation_request({kLib / "Set", c.kind}, c.typed);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(describe(*request), c.request);
    // Only charts are sent as a Write; a folder request carries no title, so its empty title in
    // the table is not compared.
    if (const auto* write = std::get_if<explorer::request::Write>(&*request)) {
      EXPECT_EQ(write->chart.title, c.title);
      // The size checks stop the test before the indexing below. A new chart starts with one bar
      // holding a single chord.
      ASSERT_EQ(write->chart.bars.size(), 1u);
      ASSERT_EQ(write->chart.bars[0].varovi.size(), 1u);
      EXPECT_EQ(write->chart.bars[0].varovi[0], model::Chord::make("C", "major", 4));
    }
  }
}

// The rule applies after trimming: " .git " fails for its leading period, and blanks or a tab fail
// as an empty name. Creating and renaming must give the same message as the check itself.
TEST(ItemRules, NamesThatBreakTheRuleGiveTheMessage) {
  for (std::string_view typed : {".hidden", "a/b", "a:b", "a\\b", "", "   ", "\t", " .git "}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(explorer::checked_name(typed), std::unexpected(std::string(kBadName)));
    EXPECT_EQ(explorer::creation_request({kLib, CreationDialog::Kind::Folder}, typed).error(), kBadName);
    EXPECT_EQ(explorer::rename_target(kLib / "Blue.json", typed).error(), kBadName);
  }
  EXPECT_EQ(kBadName, "Enter a name without slashes, colons or a leading period.");
}

// The result has two levels: an error for a bad name, and success with no target when there is
// nothing to rename. "Blue" typed for "Blue.json" regains its extension and so names the same
// file. A document keeps its old extension unless a known one is typed, and a folder gets none.
TEST(ItemRules, RenameTargetsKeepADocumentExtension) {
  struct Case {
    Path old_path;
    std::string_view typed;
    std::optional<Path> target;
  };
  const std::vector<Case> cases = {
      {kLib / "Blue.json", "Blues", kLib / "Blues.json"},
      {kLib / "Blue.json", "Blues.quillet", kLib / "Blues.quillet"},
      {kLib / "Blue.json", "Blues.txt", kLib / "Blues.txt.json"},
      {kLib / "Blue.quillet", "Blues.JSON", kLib / "Blues.JSON.quillet"},
      {kLib / "Jazz", "Jazz standards", kLib / "Jazz standards"},
      {kLib / "Blue.json", " Blue.json ", std::nullopt},
      {kLib / "Blue.json", "Blue", std::nullopt},
      {"Blue.json", "Blues", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_path.string() + " -> " + std::string(c.typed));
    auto target = explorer::rename_target(c.old_path, c.typed);
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(*target, c.target);
  }
}

TEST(ItemRules, WidthsTitlesAndTheDeleteQuestion) {
  struct Case {
    float window, max, width;
  };
  // The width is the window's less 64, held between 180 and the given maximum: 300 gives 236, 200
  // would give 136 and is raised to 180, and 1200 is cut to 380.
  for (const Case& c : std::vector<Case>{{300, 380, 236}, {200, 380, 180}, {1200, 380, 380}, {1200, 420, 420},
                                         {600, 420, 420}, {400, 420, 336}}) {
    EXPECT_EQ(explorer::dialog_width(c.window, c.max), c.width) << c.window << " " << c.max;
  }
  EXPECT_EQ(explorer::creation_title(CreationDialog::Kind::Chart), "New chart");
  EXPECT_EQ(explorer::creation_title(CreationDialog::Kind::Folder), "New folder");
  EXPECT_EQ(explorer::file_edit_title(FileEditDialog::Mode::Rename), "Rename");
  EXPECT_EQ(explorer::file_edit_title(FileEditDialog::Mode::Delete), "Delete");
  EXPECT_EQ(explorer::delete_question(kLib / "Old charts"), "Delete \u201cOld charts\u201d and all its contents?");
  // A name that is not valid UTF-8 is made displayable by replacing the bad byte. A path ending in
  // a slash has no last component, so its name is empty.
  EXPECT_EQ(explorer::item_name(Path("/lib/caf\xe9.json")), "caf\xef\xbf\xbd.json");
  EXPECT_EQ(explorer::item_name(Path("/lib/")), "");
}

TEST(ItemRules, ConfirmationsSendThroughTheController) {
  Wired w(kLib);
  w.drain();
  // A delete ignores the typed text, which is why an empty string passes here but a blank one
  // fails for the rename below.
  ASSERT_TRUE(explorer::confirm_file_edit(w.explorer, {kLib / "Old", FileEditDialog::Mode::Delete}, ""));
  ASSERT_TRUE(explorer::confirm_file_edit(w.explorer, {kLib / "Blue.json", FileEditDialog::Mode::Rename}, "Blues"));
  // Succeeds without sending anything, since "Blue" leads back to "Blue.json". The drained list
  // below therefore holds only one Rename.
  ASSERT_TRUE(explorer::confirm_file_edit(w.explorer, {kLib / "Blue.json", FileEditDialog::Mode::Rename}, "Blue"));
  EXPECT_EQ(explorer::confirm_file_edit(w.explorer, {kLib / "Blue.json", FileEditDialog::Mode::Rename}, " ").error(),
            kBadName);
  EXPECT_FALSE(explorer::confirm_file_edit(w.explorer, {"Blue.json", FileEditDialog::Mode::Rename}, "Blues"))
      << "a path without a parent stays open";
  auto created = explorer::submit_creation(w.explorer, {kLib, CreationDialog::Kind::Chart}, "Setlist");
  ASSERT_TRUE(created);
  // A chart returns its path to the caller. A folder succeeds with an empty optional, so callers
  // must check both levels before using the path.
  EXPECT_EQ(*created, std::optional<Path>(kLib / "Setlist.json"));
  auto folder = explorer::submit_creation(w.explorer, {kLib, CreationDialog::Kind::Folder}, "Band");
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, std::optional<Path>());
  EXPECT_THAT(w.drain(), testing::ElementsAre("Delete /home/ana/Vazarediri/Old",
                                              "Rename /home/ana/Vazarediri/Blue.json -> /home/ana/Vazarediri/Blues.json",
                                              "Write /home/ana/Vazarediri/Setlist.json create",
                                              "CreateFolder /home/ana/Vazarediri/Band"));
  // Once the worker is gone a delete is dropped without a message.
  w.explorer.shutdown();
  EXPECT_TRUE(explorer::confirm_file_edit(w.explorer, {kLib / "Old", FileEditDialog::Mode::Delete}, ""));
}

// A body drawn in a plain window of the headless pass.
template <class F>
void body_frame(ui::Headless& h, F&& body) {
  // Draws exactly one frame. The tests call this repeatedly because focus and key presses may need
  // more than one frame to show their effect.
  h.frame([&](ui::Context& ctx) {
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.panel("dialog", {.side = ui::Side::Left, .size = 360, .frame = ui::PanelFrame::margin(18)},
                 [&] { body(ctx); });
  });
}

// Finds a button by its label among the accessibility nodes, so a frame must have been drawn
// before. The centre it returns is where the tests point and click; without a match the result is
// empty.
std::optional<ui::Vec2> button_at(ui::Headless& h, std::string_view label) {
  for (const ui::AccessNode& n : h.context().accessibility()) {
    if (n.role == ui::Role::Button && n.label == label) return n.rect.center();
  }
  return std::nullopt;
}

TEST(ItemBodies, CreateAndEnterBothSubmit) {
  ui::Headless h;
  app::CreationState s{.focus_request = true};
  ui::WidgetId field = 0;
  auto body = [&](ui::Context& ctx) {
    // The id is taken inside the panel, right before the dialog draws its field, and compared with
    // the focused widget after the second frame.
    field = ui::text_field_id("new_item_name");
    app::new_item_dialog(ctx, s);
  };
  body_frame(h, body);
  EXPECT_FALSE(s.focus_request) << "the request is taken";
  body_frame(h, body);
  EXPECT_EQ(h.context().focused_widget(), field) << "the request reaches the field";

  h.type("Setlist");
  for (int i = 0; i < 3; ++i) body_frame(h, body);
  EXPECT_EQ(s.name, "Setlist");
  EXPECT_FALSE(s.submitted);
  h.key(ui::Key::Enter, {});
  // Stops at the first frame that reports the submission and gives up after three.
  for (int i = 0; i < 3 && !s.submitted; ++i) body_frame(h, body);
  EXPECT_TRUE(s.submitted) << "Enter as the field loses the focus";

  // Cleared by hand, so that the check at the end can pass only through the Create button and not
  // through the earlier Enter.
  s.submitted = false;
  const std::optional<ui::Vec2> create = button_at(h, "Create");
  ASSERT_TRUE(create);
  // One frame is drawn with the pointer already over the button before the click follows.
  h.move_to(*create);
  body_frame(h, body);
  h.click(*create);
  for (int i = 0; i < 3 && !s.submitted; ++i) body_frame(h, body);
  EXPECT_TRUE(s.submitted);
}

// Deleting cannot be undone, so Enter pressed right after the dialog opens must cancel it. The
// last two checks make sure that it cancels and does not also confirm.
TEST(ItemBodies, EnterOnAFreshDeleteDialogCancels) {
  ui::Headless h;
  app::FileEditState s{.dialog = {kLib / "Old charts", FileEditDialog::Mode::Delete}, .focus_request = true};
  auto body = [&](ui::Context& ctx) { app::file_edit_dialog(ctx, s); };
  body_frame(h, body);
  EXPECT_FALSE(s.focus_request);
  std::vector<std::string> labels;
  for (const ui::AccessNode& n : h.context().accessibility()) labels.push_back(n.label);
  // A superset check, so other nodes in the frame and their order do not matter.
  EXPECT_THAT(labels, testing::IsSupersetOf({"Delete \u201cOld charts\u201d and all its contents?",
                                             "Files will be permanently deleted from disk.",
                                             "Open tabs will retain their contents without a file path.", "Cancel",
                                             "Delete"}));
  h.key(ui::Key::Enter, {});
  for (int i = 0; i < 3 && !s.cancelled; ++i) body_frame(h, body);
  EXPECT_TRUE(s.cancelled);
  EXPECT_FALSE(s.confirmed);
}

TEST(ItemBodies, EnterInTheRenameFieldConfirms) {
  ui::Headless h;
  app::FileEditState s{.dialog = {kLib / "Blue.json", FileEditDialog::Mode::Rename},
                       .rename_text = "Blue.json",
                       .focus_request = true};
  auto body = [&](ui::Context& ctx) { app::file_edit_dialog(ctx, s); };
  // The first frame takes the focus request; the second draws the field with the focus, so that
  // Enter reaches it.
  body_frame(h, body);
  body_frame(h, body);
  h.key(ui::Key::Enter, {});
  for (int i = 0; i < 3 && !s.confirmed; ++i) body_frame(h, body);
  EXPECT_TRUE(s.confirmed);
  EXPECT_FALSE(s.cancelled);
  // In rename mode the confirming button reads "Save" and not "Rename".
  EXPECT_TRUE(button_at(h, "Save"));
}

// The requests carried out by a real worker.
TEST(ItemRequests, CreateRenameAndDeleteOnALibrary) {
  Library lib;
  const Path jazz = lib.folder("Jazz");
  Panel panel(lib.root);
  // Later steps work inside Jazz, so the test goes on only once the panel shows it.
  ASSERT_TRUE(panel.shows({jazz}));
  Explorer& e = panel.explorer;

  auto created = explorer::submit_creation(e, {jazz, CreationDialog::Kind::Chart}, "  Setlist ");
  // Checks both levels, no error and a path present, before the double dereference below.
  ASSERT_TRUE(created && *created);
  EXPECT_EQ(**created, jazz / "Setlist.json");
  // The worker writes on its own thread, so each step waits for its effect on disk before the next
  // one builds on it.
  ASSERT_TRUE(panel.until([&] { return std::filesystem::exists(jazz / "Setlist.json"); }));
  auto chart = storage::import_chart(jazz / "Setlist.json");
  ASSERT_TRUE(chart) << chart.error();
  EXPECT_EQ(chart->title, "Setlist");
  ASSERT_EQ(chart->bars.size(), 1u);

  ASSERT_TRUE(explorer::submit_creation(e, {lib.root, CreationDialog::Kind::Folder}, "Band"));
  ASSERT_TRUE(panel.until([&] { return std::filesystem::is_directory(lib.root / "Band"); }));

  ASSERT_TRUE(explorer::confirm_file_edit(e, {jazz / "Setlist.json", FileEditDialog::Mode::Rename}, "Blues"));
  ASSERT_TRUE(panel.until([&] { return std::filesystem::exists(jazz / "Blues.json"); }));
  // A rename must move the file, not leave a copy under the old name.
  EXPECT_FALSE(std::filesystem::exists(jazz / "Setlist.json"));

  // Jazz still contains "Blues.json", so this also covers deleting a folder together with its
  // contents.
  ASSERT_TRUE(explorer::confirm_file_edit(e, {jazz, FileEditDialog::Mode::Delete}, ""));
  ASSERT_TRUE(panel.until([&] { return !std::filesystem::exists(jazz); }));
}

}  // namespace
}  // namespace explorer_test
