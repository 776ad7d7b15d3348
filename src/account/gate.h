// The sign-in gate between the desktop shell and the editor.
//
// Every frame the shell hands the gate its editor slot. While no editor
// exists the gate chooses a profile and builds the editor into the slot;
// while one exists it runs the editor's frame and carries out a sign-out when
// the editor asks for one, ending and dropping the editor.
//
// The welcome and sign-in screens are not part of the program yet: on the
// first frame the gate opens the profile that "local-access.json" names, or
// else the device profile ("guest"), and after a sign-out it shows nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/profile_files.h"
#include "app/varovi_app.h"
#include "ui/context.h"
#include "ui/frame.h"

namespace account {

class AccountGate {
 public:
  // The gate's state at start-up: the data folder, empty form texts, and
  // whether the secret store holds a remembered session.
  // `opening`, when given, is the first profile's session being opened
  // already (`open_first_profile`).
  AccountGate(std::filesystem::path data_folder, bool saved_session_available, app::ProfileFiles files,
              std::shared_ptr<app::SessionLoad> opening = nullptr);

  // One frame of the gate, in `area` (the window below the menu bar).
  void ui(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx, ui::Rect area, const ui::Frame& frame);

  const std::filesystem::path& data_folder() const { return data_folder_; }
  bool saved_session_available() const { return saved_session_available_; }
  bool device_start_page() const { return device_start_page_; }
  const std::string& notice() const { return notice_; }

 private:
  std::unique_ptr<app::VaroviApp> open_profile(ui::Context& ctx, const std::filesystem::path& folder,
                                               bool local_access);
  void sign_out(std::unique_ptr<app::VaroviApp>& editor, ui::Context& ctx);

  std::filesystem::path data_folder_;
  std::string email_;
  std::string password_;
  std::string notice_;
  bool sign_up_mode_ = false;
  bool remember_ = false;
  bool keychain_poll_ = false;
  bool saved_session_available_ = false;
  bool window_sized_ = false;
  bool device_start_page_ = true;
  bool templates_shown_ = false;
  bool started_ = false;
  app::ProfileFiles files_;
  std::shared_ptr<app::SessionLoad> opening_;
};

// Starts opening the session of the profile that the gate opens first (the
// one "local-access.json" names, else the guest profile), so that it is read
// while the window opens.
std::shared_ptr<app::SessionLoad> open_first_profile(const std::filesystem::path& data_folder,
                                                     const app::ProfileFiles& files);

}  // namespace account
