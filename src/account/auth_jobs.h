// Sign-in, sign-up, restore and sign-out, each on a short-lived detached
// thread. A sign-in, sign-up or restore job sends exactly one AuthOutcome
// over its own channel and asks for a repaint; the sign-in gate holds the
// receiving end (a new job replaces it, so an older job's outcome is dropped).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "account/session_handle.h"
#include "channel/channel.h"
#include "ui/repaint.h"

namespace account {

inline constexpr std::string_view kIncompleteReply = "Respuesta de acceso incompleta";
inline constexpr std::string_view kInvalidLibrary = "Biblioteca inválida";
inline constexpr std::string_view kSignInAgain = "Vuelve a entrar con tu contraseña";
inline constexpr std::string_view kInvalidSession = "Sesión inválida";

struct SignedIn {
  std::string library_id;
  SessionHandle session;
};
struct ConfirmEmail {};
struct Failed {
  std::string message;
};
using AuthOutcome = std::variant<SignedIn, ConfirmEmail, Failed>;

// The sign-in form's part of the gate's state, which starting a job reads
// and changes.
struct AuthForm {
  std::string email;
  std::string password;
  std::string notice;
  bool sign_up = false;
  bool remember = false;
  std::optional<channel::Receiver<AuthOutcome>> job;  // the running job, if any
};

// The input of one job, moved into its thread.
struct AuthRequest {
  std::string email;     // as typed
  std::string password;  // taken out of the form
  std::optional<std::string> saved_session;  // the remembered session's text: a restore
  bool sign_up = false;
  bool remember = false;
  channel::Sender<AuthOutcome> result;
  ui::Repainter repaint;
};

// Starts a sign-in or sign-up (no saved session) or a restore (the text read
// from the secret store): takes the password out of the form, makes the new
// job the form's running job and clears the notice.
void start_auth_job(AuthForm& form, ui::Repainter repaint, std::optional<std::string> saved_session);

// The job's body: sends one outcome, then asks for a repaint.
void auth_job(AuthRequest request);

// The sign-out request, its result ignored. Runs on its own thread.
void sign_out_job(std::string access_token);
// Starts sign_out_job on a detached thread (not awaited).
void start_sign_out_job(std::string access_token);

}  // namespace account
