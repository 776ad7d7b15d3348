#include "account/gate.h"

#include <optional>
#include <utility>
#include <variant>

#include "account/profile_folders.h"

namespace account {

namespace {

// What opening a local-access profile changes in its session.
app::SessionLoad::Adjust local_access_adjust(bool local_access) {
  if (!local_access) return {};
  return [](app::Session& s) {
    s.zen = false;
    s.sidebar_visible = true;
  };
}

}  // namespace

AccountGate::AccountGate(std::filesystem::path data_folder, bool saved_session_available, app::ProfileFiles files,
                         std::shared_ptr<app::SessionLoad> opening)
    : data_folder_(std::move(data_folder)),
      saved_session_available_(saved_session_available),
      files_(std::move(files)),
      opening_(std::move(opening)) {}

std::shared_ptr<app::SessionLoad> open_first_profile(const std::filesystem::path& data_folder,
                                                     const app::ProfileFiles& files) {
  std::optional<std::filesystem::path> local = local_access_profile(data_folder);
  storage::Store store(local ? *local : guest_profile_folder(data_folder));
  return std::make_shared<app::SessionLoad>(std::move(store), files, std::nullopt,
                                            local_access_adjust(local.has_value()));
}

void AccountGate::ui(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area,
                     const ui::Frame& frame) {
  if (!started_) {
    started_ = true;
    if (!editor) {
      std::optional<std::filesystem::path> local = local_access_profile(data_folder_);
      editor = local ? open_profile(ctx, *local, true) : open_profile(ctx, guest_profile_folder(data_folder_), false);
      ctx.request_repaint("profile opened");
    }
  }
  if (!editor) return;
  editor->ui(ctx, area, frame);
  if (editor->sign_out_requested) sign_out(editor, ctx);
}

// A profile opened without signing in: no pairing, no sync. A failed load
// still builds an editor, which then starts locked. The session is opened
// off the UI thread: with a preview of it the editor shows that at once and
// takes the whole session in on a later frame.
std::unique_ptr<app::VaroviApp> AccountGate::open_profile(ui::Context& ctx, const std::filesystem::path& folder,
                                                         bool local_access) {
  storage::Store store(folder);
  std::shared_ptr<app::SessionLoad> load = std::move(opening_);
  if (load && load->store().folder() == folder) {
    load->attach(ctx.repainter());
  } else {
    load = std::make_shared<app::SessionLoad>(store, files_, ctx.repainter(), local_access_adjust(local_access));
  }
  auto first = load->first();
  if (auto* preview = std::get_if<app::Session>(&first)) {
    return std::make_unique<app::VaroviApp>(ctx, std::move(store), std::move(*preview), std::move(load), std::nullopt,
                                            false, files_);
  }
  auto opened = std::get<app::SessionLoad::Opened>(std::move(first));
  load.reset();
  std::optional<std::string> notice;
  std::expected<app::Session, std::string> loaded = std::unexpected(std::string());
  if (opened) {
    loaded = std::move(opened->session);
    notice = std::move(opened->notice);
  } else {
    loaded = std::unexpected(std::move(opened.error()));
  }
  auto editor = std::make_unique<app::VaroviApp>(ctx, std::move(store), std::move(loaded), std::nullopt, false, files_);
  if (notice) editor->report_profile_notice(std::move(*notice));
  return editor;
}

void AccountGate::sign_out(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx) {
  editor->on_exit();
  editor.reset();
  // Profiles opened without an account hold no session: the sign-in screen follows.
  device_start_page_ = false;
  templates_shown_ = false;
  window_sized_ = false;
  remember_ = false;
  notice_.clear();
  ctx.send(ui::ViewportCommand::title("Varnok"));
  ctx.send(ui::ViewportCommand::decorations(true));
  ctx.memory().clear();
  ctx.request_repaint("signed out");
}

}  // namespace account
