// The sync status button and the sync dialog's body through the headless pass.
#include <gtest/gtest.h>

#include "sync/status_button.h"
#include "sync/status_dialog.h"
#include "ui/headless.h"
#include "ui/panels.h"

namespace {

using library_sync::Conflict;
using library_sync::Status;
using library_sync::SyncCommand;
namespace command = library_sync::command;

// Runs one frame with the body inside a left panel 420 wide with a margin of 18. A click is
// answered only by a frame that runs after it, so tests call this again after each click.
template <class F>
void body_frame(ui::Headless& h, F&& body) {
  h.frame([&](ui::Context& ctx) {
    ui::PanelLayout panels(ctx, ctx.screen_rect());
    panels.panel("dialog", {.side = ui::Side::Left, .size = 420, .frame = ui::PanelFrame::margin(18)},
                 [&] { body(ctx); });
  });
}

// The centres of this frame's buttons with this label, in drawing order.
std::vector<ui::Vec2> buttons(ui::Headless& h, std::string_view label) {
  std::vector<ui::Vec2> out;
  // The nodes describe the last frame drawn, so centres must be fetched again after anything that
  // may move the layout.
  for (const ui::AccessNode& n : h.context().accessibility()) {
    if (n.role == ui::Role::Button && n.label == label) out.push_back(n.rect.center());
  }
  return out;
}

// Collects plain text only; button captions have another role and are left out.
std::vector<std::string> labels(ui::Headless& h) {
  std::vector<std::string> out;
  for (const ui::AccessNode& n : h.context().accessibility()) {
    if (n.role == ui::Role::Label) out.push_back(n.label);
  }
  return out;
}

// The names follow the index: i = 1 gives Song1.json and its copy Song1 (conflict 00000001).json,
// with eight digits as long as i stays below 10. Tests use that digit to tell which conflict a
// button acted on.
Status with_lists(std::size_t conflicts, std::size_t pending) {
  Status s;
  s.configured = true;
  for (std::size_t i = 0; i < conflicts; ++i) {
    const std::string n = std::to_string(i);
    s.conflicts.push_back({"Song" + n + ".json", "Song" + n + " (conflict 0000000" + n + ").json"});
  }
  for (std::size_t i = 0; i < pending; ++i) s.pending.push_back("p" + std::to_string(i) + ".json");
  return s;
}

TEST(SyncStatusButton, TextAndColourFollowTheStatusAndTheTheme) {
  Status offline;
  offline.configured = offline.offline = true;
  Status syncing = with_lists(2, 3);
  syncing.syncing = true;
  // Several states can hold at once and the first that applies decides the text. The first row is
  // syncing with 2 conflicts and 3 pending paths and yields no text; without syncing the same
  // lists give 2 merge, so conflicts outrank pending paths.
  const std::vector<std::pair<Status, std::string>> cases = {
      {syncing, ""},
      {with_lists(2, 3), "2 merge"},
      {with_lists(0, 3), "3 local"},
      {offline, "Local"},
      {with_lists(0, 0), "\u00b7"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(library_sync::status_button_text(status), text);
  EXPECT_EQ(library_sync::status_button_color(theme::Theme::Dark), ui::Color32::hex(0x969696));
  EXPECT_EQ(library_sync::status_button_color(theme::Theme::Sepia), ui::Color32::hex(0x786246));
  EXPECT_EQ(library_sync::status_button_color(theme::Theme::Light), ui::Color32::hex(0x646D62));
}

TEST(SyncStatusButton, AClickOpensTheDialogWhetherTextOrSpinnerIsShown) {
  for (const bool syncing : {false, true}) {
    SCOPED_TRACE(syncing);
    ui::Headless h;
    Status status = with_lists(2, 0);
    status.syncing = syncing;
    bool open = false;
    // open is captured by reference and the button sets it, so the loop below can stop at the
    // frame that handles the click.
    const auto body = [&](ui::Context& ctx) { library_sync::status_button(status, ctx, theme::Theme::Sepia, open); };
    body_frame(h, body);
    // While syncing the visible text is empty, but the button keeps an accessibility label, which
    // is how it is found here.
    const std::vector<ui::Vec2> at = buttons(h, syncing ? "Sincronizando\u2026" : "2 merge");
    ASSERT_EQ(at.size(), 1u);
    EXPECT_FALSE(h.shapes_of(ui::Color32::hex(0x786246)).empty()) << "drawn in the theme's colour";
    h.click(at[0]);
    for (int i = 0; i < 3 && !open; ++i) body_frame(h, body);
    EXPECT_TRUE(open);
  }
}

TEST(SyncPopover, ListsPendingPathsThenOneBlockPerConflict) {
  ui::Headless h;
  // No thread runs the worker end; the test holds it and reads the queued commands itself. The
  // status therefore never changes, both conflict blocks stay on screen and the button indexes
  // stay valid.
  auto [handle, worker] = library_sync::SyncHandle::configured("/profile/library.git");
  Status status = with_lists(2, 3);
  status.error = "Computer unavailable";
  status.offline = true;
  library_sync::PopoverRequests asked;
  const std::optional<std::filesystem::path> library = std::filesystem::path("/profile/Vazarediri");
  // asked is replaced in each frame and so tells only what the latest frame requested.
  const auto body = [&](ui::Context& ctx) { asked = library_sync::status_popover(ctx, status, handle, library); };
  body_frame(h, body);

  const std::vector<std::string> shown = labels(h);
  const std::vector<std::string> expected = {"2 conflictos pendientes",
                                             "Computer unavailable",
                                             "Local \u00b7 p0.json",
                                             "Local \u00b7 p1.json",
                                             "Local \u00b7 p2.json",
                                             "Pending merge \u00b7 Song0.json",
                                             "Both versions remain in Git history.",
                                             "Pending merge \u00b7 Song1.json",
                                             "Both versions remain in Git history."};
  EXPECT_EQ(shown, expected);
  ASSERT_EQ(buttons(h, "Use local version").size(), 2u);
  ASSERT_EQ(buttons(h, "Keep shared version").size(), 2u);

  // Each choice resolves its own conflict and keeps the dialog open.
  h.click(buttons(h, "Use local version")[1]);
  for (int i = 0; i < 3; ++i) body_frame(h, body);
  h.click(buttons(h, "Keep shared version")[0]);
  for (int i = 0; i < 3; ++i) body_frame(h, body);
  h.click(buttons(h, "Sync now")[0]);
  for (int i = 0; i < 3; ++i) body_frame(h, body);
  EXPECT_FALSE(asked.close);
  std::vector<SyncCommand> sent;
  while (auto c = worker.commands.try_recv()) sent.push_back(*c);
  // Index 1 of the local buttons belongs to conflicts[1] and index 0 of the shared ones to
  // conflicts[0]; the flag is true for keeping the local version.
  EXPECT_EQ(sent, (std::vector<SyncCommand>{command::Resolve{status.conflicts[1], true},
                                            command::Resolve{status.conflicts[0], false}, command::SyncNow{}}));

  // "Open local copy" asks for the copy inside the library and closes.
  h.click(buttons(h, "Open local copy")[1]);
  bool opened = false;
  // Stops at the frame that reports close, because one more frame would overwrite the request
  // along with its path.
  for (int i = 0; i < 3 && !opened; ++i) {
    body_frame(h, body);
    opened = asked.close;
  }
  ASSERT_TRUE(opened);
  EXPECT_EQ(asked.open, *library / "Song1 (conflict 00000001).json");
}

TEST(SyncPopover, WithoutALibraryFolderOpenLocalCopyOnlyCloses) {
  ui::Headless h;
  library_sync::SyncHandle handle = library_sync::SyncHandle::unconfigured();
  const Status status = with_lists(1, 0);
  library_sync::PopoverRequests asked;
  const auto body = [&](ui::Context& ctx) { asked = library_sync::status_popover(ctx, status, handle, std::nullopt); };
  body_frame(h, body);
  h.click(buttons(h, "Open local copy")[0]);
  for (int i = 0; i < 3 && !asked.close; ++i) body_frame(h, body);
  EXPECT_TRUE(asked.close);
  EXPECT_FALSE(asked.open);
  // Resolving on a handle without a worker does nothing, and does not fail.
  h.click(buttons(h, "Use local version")[0]);
  for (int i = 0; i < 3; ++i) body_frame(h, body);
}

}  // namespace
