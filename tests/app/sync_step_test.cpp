// Library sync from the editor's side: the worker started for a signed-in
// account whose pairing fits the library, its status in the corner button,
// and the sync dialog's commands, against a stand-in computer.
#include <gtest/gtest.h>

#include "editor_harness.h"
#include "json/read.h"
#include "storage/chart_file.h"
#include "support/device_server.h"
#include "sync/pack.h"
#include "ui/modal.h"

namespace app_test {
namespace {

std::optional<ui::Vec2> button_at(Harness& h, std::string_view label) {
  for (const ui::AccessNode& n : h.h.context().accessibility()) {
    if (n.role == ui::Role::Button && n.label == label) return n.rect.center();
  }
  return std::nullopt;
}

// Clicks the button once the frame has settled where it stands.
bool clicked(Harness& h, std::string_view label) {
  h.settle();
  const std::optional<ui::Vec2> at = button_at(h, label);
  if (!at) return false;
  h.h.click(*at);
  h.frame();
  h.frame();
  return true;
}

TEST(EditorSync, ASignedInAccountSyncsAndTheDialogSendsItsCommands) {
  const test_support::TestCertificate cert = test_support::make_certificate("varnok-sync.local");
  // The computer already has whatever the device sends: it answers with the device's own head.
  test_support::DeviceServer computer(cert, [](const std::string& request) {
    auto sent = json::parse(request);
    return test_support::framed(R"({"head":")" + sent->find("head")->as_string() + R"(","pack":)" +
                                library_sync::serialize_pack(library_sync::EMPTY_PACK, true) + "}");
  });
  Harness h;
  const Path copy = h.library_file("Song (conflict 0a1b2c3d).json");
  ASSERT_TRUE(storage::export_chart(h.library_file("Song.json"), chart_of(2, "Song")));
  ASSERT_TRUE(storage::export_chart(copy, chart_of(3, "Song")));
  library_sync::Pairing pairing;
  pairing.addresses = {computer.address()};
  pairing.certificate = cert.der;
  pairing.library_id = "lib-1";
  Session s;
  s.workspace_root = h.store.library_dir();

  VaroviApp& e = h.make_signed_in(s, pairing);
  ASSERT_TRUE(e.sync.commands);
  EXPECT_EQ(e.sync.repository, h.store.folder() / "library.git");
  ASSERT_TRUE(h.frames_until([&] { return e.sync.status.head && !e.sync.status.syncing; }))
      << e.sync.status.error.value_or("no error") << " offline " << e.sync.status.offline;
  EXPECT_FALSE(e.sync.status.error) << *e.sync.status.error;
  EXPECT_EQ(e.sync.status.label(), "1 conflictos pendientes");

  // The corner button opens the dialog.
  h.frame();
  ASSERT_TRUE(clicked(h, "1 merge"));
  ASSERT_TRUE(e.sync_dialog_open);
  h.frame();
  EXPECT_TRUE(ui::is_top_modal(h.h.context(), "sync_dialog"));

  // "Sync now" runs another pass.
  ASSERT_TRUE(clicked(h, "Sync now"));
  EXPECT_TRUE(h.frames_until([&] { return computer.connections() >= 2; }));

  // "Open local copy" opens the copy in a tab and closes the dialog.
  ASSERT_TRUE(clicked(h, "Open local copy"));
  EXPECT_FALSE(e.sync_dialog_open);
  EXPECT_EQ(e.pending_open, copy);
}

}  // namespace
}  // namespace app_test
