// The sign-in gate, frame by frame:
//
//   1. Services and the first profile
//   2. The frame: local access, the editor, the screens
//   3. The sign-in screen: Keychain poll, the job's outcome, window size
//   4. The device start page
//   5. Opening a profile
//   6. Signing out
#include "account/gate.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>
#include <variant>

#include "account/profile_folders.h"
#include "account/saved_session.h"
#include "account/cloud_service.h"
#include "account/services.h"
#include "account/welcome.h"
#include "start/apply_choice.h"
#include "storage/store.h"
#include "ui/panels.h"
#include "ui/scroll.h"
#include "ui/widgets.h"

namespace account {

namespace {

// --- 1. Services and the first profile ------------------------------------------------------

GateServices with_defaults(GateServices s) {
  if (!s.start_auth) s.start_auth = [](AuthForm& form, ui::Context& ctx, std::optional<std::string> saved) {
    start_auth_job(form, ctx.repainter(), std::move(saved));
  };
  if (!s.sign_out) s.sign_out = start_sign_out_job;
  if (!s.saved_session) s.saved_session = saved_session;
  if (!s.open_site_page) s.open_site_page = open_site_page;
  if (!s.site_page_url) s.site_page_url = [](std::string_view page) {
    return SITE_URL() + "/varnok/" + std::string(page);
  };
  return s;
}

// What opening a local-access profile changes in its session.
app::SessionLoad::Adjust local_access_adjust(bool local_access) {
  if (!local_access) return {};
  return [](app::Session& s) {
    s.zen = false;
    s.sidebar_visible = true;
  };
}

constexpr ui::Color32 kScreenFill = ui::Color32::hex(0x090909);

// Neutral greys for the screens' widgets, in place of the toolkit's blue
// dark default, so that they sit with the start page's own buttons.
void grey_widgets(ui::Visuals& v) {
  const auto state = [](ui::WidgetVisuals& w, std::uint32_t fill, std::uint32_t stroke) {
    w.bg_fill = w.weak_bg_fill = ui::Color32::hex(fill);
    w.bg_stroke = {1, ui::Color32::hex(stroke)};
    w.rounding = 6;
  };
  state(v.widgets.inactive, 0x1f1f1f, 0x2a2a2a);
  state(v.widgets.hovered, 0x2a2a2a, 0x3a3a3a);
  state(v.widgets.active, 0x333333, 0x444444);
  v.extreme_bg_color = ui::Color32::hex(0x141414);
  v.selection.bg_fill = ui::Color32::hex(0x2a2a2a);
}

// The device start page's look: the window's style on the screens' greys.
ui::Style start_page_style(const ui::Style& base) {
  ui::Style s = base;
  grey_widgets(s.visuals);
  s.visuals.panel_fill = kScreenFill;
  return s;
}

// The sign-in screen's look (the gate's drawing setup).
ui::Style sign_in_style(const ui::Style& base) {
  ui::Style s = base;
  s.visuals = ui::Visuals::dark();
  grey_widgets(s.visuals);
  s.visuals.override_text_color = kScreenColors.primary;
  s.visuals.weak_text_color = kScreenColors.secondary;
  s.visuals.panel_fill = kScreenFill;
  s.spacing.item_spacing = {8, 12};
  s.spacing.button_padding = {14, 12};
  s.spacing.interact_height = 48;
  return s;
}

}  // namespace

AccountGate::AccountGate(std::filesystem::path data_folder_in, bool saved_session_available_in,
                         app::ProfileFiles files, std::shared_ptr<app::SessionLoad> opening, GateServices services)
    : data_folder(std::move(data_folder_in)),
      saved_session_available(saved_session_available_in),
      files_(std::move(files)),
      opening_(std::move(opening)),
      services_(with_defaults(std::move(services))) {}

std::shared_ptr<app::SessionLoad> open_first_profile(const std::filesystem::path& data_folder,
                                                     const app::ProfileFiles& files) {
  std::optional<std::filesystem::path> local = local_access_profile(data_folder);
  if (!local) return nullptr;
  return std::make_shared<app::SessionLoad>(storage::Store(*local), files, std::nullopt, local_access_adjust(true));
}

float sign_in_window_height(bool saved_session_available, std::optional<float> monitor_height) {
  float target = saved_session_available ? 840.0f : 780.0f;
  if (monitor_height) target = std::min(target, std::max(*monitor_height - 100.0f, 360.0f));
  return target;
}

// --- 2. The frame: local access, the editor, the screens -----------------------------------

void AccountGate::ui(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area,
                     const ui::Frame& frame) {
  if (!started) {
    started = true;
    if (!editor) try_local_access(editor, ctx);
  }
  if (editor) {
    run_editor(editor, ctx, area, frame);
    return;
  }
  if (device_start_page) {
    start_screen(editor, ctx, area);
  } else {
    sign_in_screen(editor, ctx, area);
  }
}

void AccountGate::try_local_access(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx) {
  std::optional<std::filesystem::path> local = local_access_profile(data_folder);
  if (!local) {
    opening_.reset();
    return;
  }
  editor = open_profile(ctx, *local, true);
  ctx.request_repaint("local access");
}

void AccountGate::run_editor(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area,
                             const ui::Frame& frame) {
  // A busy lock (a token renewal on another thread) only delays the copy.
  if (session) {
    if (std::optional<UserProfile> profile = try_copy_profile(session)) editor->signed_in_profile = std::move(profile);
  }
  editor->ui(ctx, area, frame);
  if (editor->sign_out_requested) sign_out(editor, ctx);
}

// --- 3. The sign-in screen ------------------------------------------------------------------

void AccountGate::sign_in_screen(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area) {
  poll_keychain(ctx);
  if (take_outcome(editor, ctx)) return;
  if (!window_sized) size_window(ctx);
  ui::StyleScope look(ctx, sign_in_style(ctx.style()));
  ui::PanelLayout panels(ctx, area);
  panels.central(ui::PanelFrame::margin(0, kScreenFill), [&] {
    ui::scroll_area(ctx, "welcome_scroll", {}, [&] { welcome_screen(*this, ctx, interactive(), kScreenColors); });
  });
}

void AccountGate::poll_keychain(ui::Context& ctx) {
  if (!keychain_poll) return;
  ctx.request_repaint_after(0.15, "keychain poll");
  std::expected<std::string, std::string> read = services_.saved_session("poll", "");
  if (!read) {
    keychain_poll = false;
    form.notice = std::move(read.error());
  } else if (!read->empty()) {
    keychain_poll = false;
    services_.start_auth(form, ctx, std::move(*read));
  }
}

bool AccountGate::take_outcome(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx) {
  if (!form.job) return false;
  std::optional<AuthOutcome> outcome = form.job->try_recv();
  if (!outcome) {
    // A job whose thread ended without an answer would leave the form disabled for good.
    if (form.job->disconnected()) {
      form.job.reset();
      form.notice = kJobLost;
    }
    return false;
  }
  form.job.reset();
  if (std::holds_alternative<ConfirmEmail>(*outcome)) {
    form.notice = kConfirmEmailNotice;
    form.sign_up = false;
    return false;
  }
  if (auto* failed = std::get_if<Failed>(&*outcome)) {
    form.notice = std::move(failed->message);
    return false;
  }
  auto& in = std::get<SignedIn>(*outcome);
  const std::filesystem::path folder = account_profile_folder(data_folder, in.library_id);
  session = in.session;
  editor = open_profile(ctx, folder, false, account_pairing(in.library_id, in.session));
  editor->account_session = in.session;
  editor->share.session = in.session;
  editor->guest_library = guest_profile_folder(data_folder) / storage::LIBRARY_FOLDER;
  ctx.request_repaint("signed in");
  return true;
}

void AccountGate::size_window(ui::Context& ctx) {
  window_sized = true;
  const ui::ViewportInfo& view = ctx.viewport();
  if (!view.inner_rect) return;
  const ui::Vec2 content = view.inner_rect->size();
  std::optional<float> monitor_height;
  if (view.monitor_size) monitor_height = view.monitor_size->y;
  const float target = sign_in_window_height(saved_session_available, monitor_height);
  // A window already at least as high is neither resized nor moved.
  if (content.y >= target) return;
  ctx.send(ui::ViewportCommand::inner_size({content.x, target}));
  if (view.monitor_size) {
    ctx.send(ui::ViewportCommand::outer_position(
        {(view.monitor_size->x - content.x) / 2, (view.monitor_size->y - target) / 2}));
  }
}

// --- 4. The device start page ---------------------------------------------------------------

void AccountGate::start_screen(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area) {
  std::error_code ec;
  // Whatever lies there: a session file that cannot be read still makes a
  // device profile, which opens locked.
  const bool guest_exists = std::filesystem::exists(guest_profile_folder(data_folder) / storage::SESSION_FILE, ec);
  start::StartChoice code = start::StartChoice::None;
  {
    ui::StyleScope look(ctx, start_page_style(ctx.style()));
    ui::PanelLayout panels(ctx, area);
    panels.central(ui::PanelFrame::margin(0, kScreenFill), [&] { code = account::device_start_page(ctx, *this, guest_exists); });
  }
  switch (code) {
    case start::StartChoice::None: return;
    case start::StartChoice::SignIn:
      form.notice.clear();
      device_start_page = false;
      ctx.request_repaint("sign-in screen");
      return;
    default: open_device_profile(editor, ctx, code); return;
  }
}

void AccountGate::open_device_profile(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx,
                                      start::StartChoice choice) {
  form.notice.clear();
  std::unique_ptr<app::VaroviApp> opened = open_profile(ctx, guest_profile_folder(data_folder), false);
  if (choice != start::StartChoice::ContinueHere) {
    // The new editor takes the whole session in before it opens the choice.
    if (opened->loading()) opened->wait_for_session(ctx);
    start::apply_choice(*opened, choice, ctx);
  }
  editor = std::move(opened);
  ctx.request_repaint("device profile opened");
}

// --- 5. Opening a profile -------------------------------------------------------------------

// A failed load still builds an editor, which then starts locked. The
// session is opened off the UI thread: with a preview of it the editor shows
// that at once and takes the whole session in on a later frame.
std::unique_ptr<app::VaroviApp> AccountGate::open_profile(ui::Context& ctx, const std::filesystem::path& folder,
                                                         bool local_access,
                                                         std::optional<library_sync::Pairing> pairing) {
  const bool signed_in = pairing.has_value();
  storage::Store store(folder);
  std::shared_ptr<app::SessionLoad> load = std::move(opening_);
  if (load && load->store().folder() == folder) {
    load->attach(ctx.repainter());
  } else {
    load = std::make_shared<app::SessionLoad>(store, files_, ctx.repainter(), local_access_adjust(local_access));
  }
  auto first = load->first();
  if (auto* preview = std::get_if<app::Session>(&first)) {
    return std::make_unique<app::VaroviApp>(ctx, std::move(store), std::move(*preview), std::move(load),
                                            std::move(pairing), signed_in, files_);
  }
  auto opened = std::get<app::SessionLoad::Opened>(std::move(first));
  load.reset();
  std::optional<std::string> profile_notice;
  std::expected<app::Session, std::string> loaded = std::unexpected(std::string());
  if (opened) {
    loaded = std::move(opened->session);
    profile_notice = std::move(opened->notice);
  } else {
    loaded = std::unexpected(std::move(opened.error()));
  }
  auto editor = std::make_unique<app::VaroviApp>(ctx, std::move(store), std::move(loaded), std::move(pairing),
                                                 signed_in, files_);
  if (profile_notice) editor->report_profile_notice(std::move(*profile_notice));
  return editor;
}

// --- 6. Signing out -------------------------------------------------------------------------

void AccountGate::sign_out(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx) {
  editor->on_exit();
  editor.reset();
  // Leaving an account returns to the device start page; leaving a profile
  // without a session leads to the sign-in screen.
  SessionHandle ended = std::move(session);
  session.reset();
  device_start_page = ended != nullptr;
  templates_shown = false;
  if (ended) {
    services_.sign_out(mark_signed_out(ended));
    (void)services_.saved_session("forget", "");
    saved_session_available = false;
  }
  window_sized = false;
  form.remember = false;
  form.notice.clear();
  ctx.send(ui::ViewportCommand::title("Varnok"));
  ctx.send(ui::ViewportCommand::decorations(true));
  ctx.memory().clear();
  ctx.request_repaint("signed out");
}

}  // namespace account
