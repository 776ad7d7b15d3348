// The sign-in gate between the desktop shell and the editor.
//
// Every frame the shell hands the gate its editor slot. While no editor
// exists the gate shows the device start page or the sign-in screen
// (welcome.h), watches the Keychain poll and the running sign-in job, and
// once a profile is chosen loads its folder and builds the editor into the
// slot. While one exists it runs the editor's frame, keeps the editor's copy
// of the signed-in user's profile current and carries out a sign-out when
// the editor asks for one, after which the screens show again.
//
// On the first frame the profile that "local-access.json" names opens
// without signing in (profile_folders.h).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/auth_jobs.h"
#include "account/session_handle.h"
#include "app/profile_files.h"
#include "app/varovi_app.h"
#include "channel/channel.h"
#include "start/templates.h"
#include "ui/context.h"
#include "ui/frame.h"

namespace account {

class AccountGate;

inline constexpr std::string_view kConfirmEmailNotice = "Revisa tu correo para confirmar la cuenta y entrar.";
// A job whose thread ended without sending its outcome.
inline constexpr std::string_view kJobLost = "No se pudo completar el acceso. Int\u00e9ntalo de nuevo.";

// What the gate and its screens call outside the UI toolkit; left empty,
// each is the program's own (the sign-in jobs, the remembered session, the
// browser). Tests replace them.
struct GateServices {
  // Starts a sign-in, sign-up or, with the remembered session's text, a
  // restore: fills the form's job slot and empties its password and notice.
  std::function<void(AuthForm&, ui::Context&, std::optional<std::string>)> start_auth;
  // Sends the logout request for the access token, never awaited.
  std::function<void(std::string)> sign_out;
  // The remembered session's actions ("prompt", "poll", "forget").
  std::function<std::expected<std::string, std::string>(std::string_view, std::string_view)> saved_session;
  // Opens a page of the product's web site; false when no browser started.
  std::function<bool(std::string_view)> open_site_page;
  // The full address of a site page, for when no browser started.
  std::function<std::string(std::string_view)> site_page_url;
};

class AccountGate {
 public:
  // The gate's state at start-up: the data folder, empty form texts, and
  // whether the secret store holds a remembered session.
  // `opening`, when given, is the first profile's session being opened
  // already (`open_first_profile`).
  AccountGate(std::filesystem::path data_folder, bool saved_session_available, app::ProfileFiles files,
              std::shared_ptr<app::SessionLoad> opening = nullptr, GateServices services = {});

  // One frame of the gate, in `area` (the window below the menu bar).
  void ui(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area, const ui::Frame& frame);

  // No job runs and the Keychain is not being read: the sign-in screen takes input.
  bool interactive() const { return !form.job && !keychain_poll; }
  const GateServices& services() const { return services_; }

  // --- The gate's state, which the screens read and write ---
  // The e-mail and password fields, the notice (the one message of the
  // sign-in screen), sign-up mode, remember, and the running sign-in,
  // sign-up or restore job.
  AuthForm form;
  std::filesystem::path data_folder;
  SessionHandle session;
  bool keychain_poll = false;
  bool saved_session_available = false;
  bool window_sized = false;
  bool device_start_page = true;
  bool templates_shown = false;
  bool started = false;

 private:
  void try_local_access(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx);
  void run_editor(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area, const ui::Frame& frame);
  void sign_in_screen(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area);
  void start_screen(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area);
  void poll_keychain(ui::Context& ctx);
  // True when a signed-in account's editor was built.
  bool take_outcome(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx);
  void size_window(ui::Context& ctx);
  std::unique_ptr<app::VaroviApp> open_profile(ui::Context& ctx, const std::filesystem::path& folder,
                                               bool local_access,
                                               std::optional<library_sync::Pairing> pairing = std::nullopt);
  void open_device_profile(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, start::StartChoice choice);
  void sign_out(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx);

  app::ProfileFiles files_;
  std::shared_ptr<app::SessionLoad> opening_;
  GateServices services_;
};

// Starts opening the session of the profile that "local-access.json" names,
// so that it is read while the window opens; none without one (the device
// start page shows first).
std::shared_ptr<app::SessionLoad> open_first_profile(const std::filesystem::path& data_folder,
                                                     const app::ProfileFiles& files);

// The sign-in screen's window height: 840 with a remembered session, else
// 780, at most max(monitor height − 100, 360) when the monitor is known.
float sign_in_window_height(bool saved_session_available, std::optional<float> monitor_height);

}  // namespace account
