// Profile folders and the gate's first frame: a local-access profile, or the
// device profile; and the library id shape that keeps an id a folder name.
#include <gtest/gtest.h>

#include <fstream>

#include "account/gate.h"
#include "account/library_id.h"
#include "account/profile_folders.h"
#include "support/fake_profiles.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

constexpr const char* kId = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
constexpr const char* kOtherId = "ffffffff-0000-1111-2222-333333333333";

void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A profile folder that local access accepts.
void make_profile(const std::filesystem::path& folder) {
  write(folder / "chart.json", "{}");
  std::filesystem::create_directories(folder / "Vazarediri");
}

TEST(LibraryId, Shape) {
  const std::pair<const char*, bool> cases[] = {
      {kId, true},
      {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", true},
      {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", false},     // 35 characters
      {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f90", false},   // 37
      {"0a1b2c3d4e5f-6071-8293-a4b5c6d7-e8f9", false},    // dashes elsewhere
      {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg", false},    // not hexadecimal
      {"../../../../../../../../../etc/passw", false},    // 36 characters, a path
      {"", false},
  };
  for (auto [text, want] : cases) EXPECT_EQ(account::is_library_id(text), want) << text;
}

TEST(ProfileFolders, GuestAccountsAndTheDataFolderItself) {
  test_support::ScratchDir data;
  EXPECT_EQ(account::guest_profile_folder(data.path()), data / "guest");
  EXPECT_EQ(account::account_profile_folder(data.path(), kId), data / "accounts" / kId) << "no cloud-sync.json";

  const std::pair<const char*, bool> cloud_sync[] = {
      {R"({"library_id": "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "workspace": null})", true},
      {R"({"library_id": "ffffffff-0000-1111-2222-333333333333"})", false},
      {R"({"library_id": 5})", false},
      {R"({"other": 1})", false},
      {R"(["0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"])", false},
      {"not json", false},
  };
  for (auto [text, own] : cloud_sync) {
    write(data / "cloud-sync.json", text);
    EXPECT_EQ(account::account_profile_folder(data.path(), kId), own ? data.path() : data / "accounts" / kId) << text;
  }
}

TEST(ProfileFolders, LocalAccess) {
  test_support::ScratchDir data;
  EXPECT_FALSE(account::local_access_profile(data.path())) << "no local-access.json";

  write(data / "local-access.json", std::string(R"({"library_id": ")") + kId + "\"}");
  EXPECT_FALSE(account::local_access_profile(data.path())) << "the profile does not exist";
  write(data / "accounts" / kId / "chart.json", "{}");
  EXPECT_FALSE(account::local_access_profile(data.path())) << "a profile without its library folder";
  std::filesystem::create_directories(data / "accounts" / kId / "Vazarediri");
  EXPECT_EQ(account::local_access_profile(data.path()), data / "accounts" / kId);

  // The cloud library's id opens the data folder itself.
  write(data / "cloud-sync.json", std::string(R"({"library_id": ")") + kId + "\"}");
  EXPECT_FALSE(account::local_access_profile(data.path())) << "the data folder is not a profile yet";
  make_profile(data.path());
  EXPECT_EQ(account::local_access_profile(data.path()), data.path());

  const char* refused[] = {R"({"library_id": "guest"})", R"({"library_id": "../accounts"})", R"({"library_id": null})",
                           R"({"id": "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"})", "{", ""};
  for (const char* text : refused) {
    write(data / "local-access.json", text);
    EXPECT_FALSE(account::local_access_profile(data.path())) << text;
  }
}

class Gate : public ::testing::Test {
 protected:
  std::unique_ptr<app::VaroviApp> first_frame() {
    account::AccountGate gate(data_.path(), false, profiles_.files());
    std::unique_ptr<app::VaroviApp> editor;
    h_.frame([&](ui::Context& ctx) { gate.ui(editor, ctx, ctx.screen_rect(), ui::Frame{false}); });
    return editor;
  }

  test_support::ScratchDir data_;
  test_support::FakeProfiles profiles_;
  ui::Headless h_;
};

TEST_F(Gate, WithoutLocalAccessTheGuestProfileOpens) {
  app::Session s;
  s.zen = true;
  profiles_.next_load = s;
  std::unique_ptr<app::VaroviApp> editor = first_frame();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(profiles_.loaded.size(), 1u);
  EXPECT_EQ(profiles_.loaded[0], data_ / "guest");
  EXPECT_EQ(editor->store.folder(), data_ / "guest");
  EXPECT_TRUE(editor->session.zen) << "the guest's session is taken as it is";
  EXPECT_GE(h_.context().repaint_hub().pending(), 1u);
}

TEST_F(Gate, ALocalAccessProfileOpensWithTheSidebarAndWithoutZenMode) {
  make_profile(data_ / "accounts" / kOtherId);
  write(data_ / "local-access.json", std::string(R"({"library_id": ")") + kOtherId + "\"}");
  app::Session s;
  s.zen = true;
  s.sidebar_visible = false;
  profiles_.next_load = s;
  std::unique_ptr<app::VaroviApp> editor = first_frame();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(profiles_.loaded, (std::vector<std::filesystem::path>{data_ / "accounts" / kOtherId}));
  EXPECT_FALSE(editor->session.zen);
  EXPECT_TRUE(editor->session.sidebar_visible);
}

TEST_F(Gate, AFailedLoadStillBuildsALockedEditor) {
  profiles_.next_load = std::unexpected(std::string("Could not read saved session: missing field `chart`"));
  std::unique_ptr<app::VaroviApp> editor = first_frame();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->locked);
  EXPECT_EQ(editor->status_message, "Could not read saved session: missing field `chart`");
}

TEST_F(Gate, OnlyTheFirstFrameOpensAProfile) {
  account::AccountGate gate(data_.path(), true, profiles_.files());
  EXPECT_TRUE(gate.saved_session_available());
  std::unique_ptr<app::VaroviApp> editor;
  auto frame = [&] { h_.frame([&](ui::Context& ctx) { gate.ui(editor, ctx, ctx.screen_rect(), ui::Frame{false}); }); };
  frame();
  editor->sign_out_requested = true;
  frame();
  EXPECT_EQ(editor, nullptr);
  EXPECT_EQ(profiles_.saved.size(), 1u) << "the editor ended with a session write";
  frame();
  EXPECT_EQ(editor, nullptr) << "after a sign-out the sign-in screen, not built yet, shows";
  EXPECT_EQ(profiles_.loaded.size(), 1u);
}

// The same on real files: storage's own profile opening and session writes.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RealFiles : public ::testing::Test {
 protected:
  void frame() {
    h_.frame([&](ui::Context& ctx) { gate_.ui(editor_, ctx, ctx.screen_rect(), ui::Frame{false}); });
  }

  test_support::ScratchDir data_;
  ui::Headless h_;
  account::AccountGate gate_{data_.path(), false, app::session_files()};
  std::unique_ptr<app::VaroviApp> editor_;
};

TEST_F(RealFiles, AFreshDataFolderGetsTheGuestProfile) {
  frame();
  ASSERT_NE(editor_, nullptr);
  EXPECT_FALSE(editor_->locked);
  const std::filesystem::path guest = data_ / "guest";
  EXPECT_TRUE(std::filesystem::is_directory(guest / "Vazarediri"));
  ASSERT_TRUE(std::filesystem::is_regular_file(guest / "chart.json"));
  EXPECT_EQ(editor_->session.workspace_root, guest / "Vazarediri");

  h_.frame([&](ui::Context& ctx) { editor_->run_command(ctx, {app::MenuCommand::ShowFileExplorer}); });
  editor_->finish_session_writes();
  auto saved = storage::Store(guest).load();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(saved->sidebar_visible);
}

TEST_F(RealFiles, AnUnreadableSessionFileIsNeverOverwritten) {
  const std::filesystem::path file = data_ / "guest" / "chart.json";
  write(file, "{\"chart\": 5, \"zen\": true}");
  frame();
  ASSERT_NE(editor_, nullptr);
  EXPECT_TRUE(editor_->locked);
  ASSERT_TRUE(editor_->status_message);
  EXPECT_TRUE(editor_->status_message->starts_with("Could not read saved session: ")) << *editor_->status_message;
  h_.frame([&](ui::Context& ctx) {
    editor_->run_command(ctx, {app::MenuCommand::ShowFileExplorer});
    editor_->run_command(ctx, {app::MenuCommand::AlwaysOnTop});
  });
  editor_->sign_out_requested = true;
  frame();
  EXPECT_EQ(editor_, nullptr);
  EXPECT_EQ(read_file(file), "{\"chart\": 5, \"zen\": true}");
}

}  // namespace
