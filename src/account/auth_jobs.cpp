/*
 * Turns the sign-in form or a remembered session into one AuthOutcome on a background thread.
 * start_auth_job runs on the caller's side: it moves the input into an AuthRequest and leaves the
 * receiving end of a channel in the form. auth_job then either restores the saved text without any
 * network traffic or signs in over HTTP, sends the outcome and wakes the window. The thread never
 * touches the form, so the form needs no lock. Signing out is a separate request whose result
 * nobody waits for.
 */
#include "account/auth_jobs.h"

#include <system_error>
#include <thread>

#include "account/cloud_service.h"
#include "account/library_id.h"
#include "account/saved_session.h"
#include "account/session.h"
#include "json/read.h"
#include "notation/text.h"

namespace account {
namespace {

using Clock = std::chrono::steady_clock;

std::string trim(std::string_view text) {
  std::string out(text);
  notation::trim_unicode_space(out);
  return out;
}

// The session is complete before it is shared, so no other thread sees it half filled.
SessionHandle new_handle(AuthSession session) {
  auto handle = std::make_shared<SharedSession>();
  handle->session = std::move(session);
  return handle;
}

// Runs in a fixed order: credentials, tokens, library id, remembered session, handle. Each step
// returns at its first failure, so the secret store is changed only once the service has accepted
// the user and named a valid library.
AuthOutcome sign_in_or_up(const AuthRequest& request) {
  json::Object body;
  // Only the email is trimmed; spaces in a password may be part of it.
  body.insert("email", json::Value(trim(request.email)));
  body.insert("password", json::Value(request.password));
  if (request.sign_up) {
    json::Object data;
    data.insert("varnok_origin", json::Value("signup"));
    body.insert("data", json::Value(std::move(data)));
  }
  const std::string_view path = request.sign_up ? "auth/v1/signup" : "auth/v1/token?grant_type=password";
  // There is no user token yet, so the public key also serves as the bearer. The library request
  // further down uses the new access token instead, which tells the service whose library is
  // meant.
  auto reply = post_json(path, SERVICE_KEY(), json::Value(std::move(body)));
  if (!reply) return Failed{std::move(reply.error())};
  // A sign-up accepted without tokens is waiting for the email confirmation. This has to be tested
  // before read_tokens, or that normal reply would be reported as incomplete.
  if (request.sign_up && reply->find("access_token") == nullptr) return ConfirmEmail{};

  auto tokens = read_tokens(*reply);
  if (!tokens) return Failed{std::string(kIncompleteReply)};

  auto library = post_json("rest/v1/rpc/varnok_my_library", tokens->access_token, json::Value(json::Object{}));
  if (!library) return Failed{std::move(library.error())};
  if (!library->is_string() || !is_library_id(library->as_string())) return Failed{std::string(kInvalidLibrary)};
  const std::string library_id = library->as_string();

  // Either branch can fail the whole sign-in. Without "remember", an earlier saved session is
  // removed, so the next start does not bring back a previous user.
  if (request.remember) {
    if (auto stored = remember_session(library_id, tokens->refresh_token); !stored) {
      return Failed{std::move(stored.error())};
    }
  } else if (auto forgot = saved_session("forget", ""); !forgot) {
    return Failed{std::move(forgot.error())};
  }

  AuthSession session;
  // Computed before the next line moves the tokens away.
  session.refresh_deadline = refresh_deadline_after(Clock::now(), tokens->expires_in);
  session.tokens = std::move(*tokens);
  session.library_id = library_id;
  session.remember = request.remember;
  return SignedIn{library_id, new_handle(std::move(session))};
}

// Needs an object with the strings "library" and "refresh". Text that does not parse asks the user
// to enter the password again; a missing or unsuitable member gets its own message.
AuthOutcome restore(std::string_view saved) {
  const auto value = json::parse(saved);
  if (!value) return Failed{std::string(kSignInAgain)};
  const json::Value* library = value->find("library");
  if (library == nullptr || !library->is_string() || !is_library_id(library->as_string())) {
    return Failed{std::string(kInvalidLibrary)};
  }
  const json::Value* refresh = value->find("refresh");
  if (refresh == nullptr || !refresh->is_string()) return Failed{std::string(kInvalidSession)};

  // No access token yet: the first authenticated request renews the tokens
  // and brings the user's profile.
  AuthSession session;
  session.tokens.refresh_token = refresh->as_string();
  session.library_id = library->as_string();
  // A deadline of now is already due, so the empty access token is not taken for a current one.
  session.refresh_deadline = Clock::now();
  session.remember = true;
  return SignedIn{library->as_string(), new_handle(std::move(session))};
}

}  // namespace

void auth_job(AuthRequest request) {
  AuthOutcome outcome = request.saved_session ? restore(*request.saved_session) : sign_in_or_up(request);
  // A gate that moved on to another job has dropped the receiver: the send fails unseen.
  request.result.send(std::move(outcome));
  // Must follow the send: the frame this wakes polls the channel, and would find it empty if the
  // order were reversed.
  request.repaint.request("account job finished");
}

void start_auth_job(AuthForm& form, ui::Repainter repaint, std::optional<std::string> saved_session) {
  AuthRequest request{
      .email = form.email,
      .password = std::move(form.password),
      .saved_session = std::move(saved_session),
      .sign_up = false,
      .remember = true,
      .result = channel::Sender<AuthOutcome>(nullptr),
      .repaint = repaint,
  };
  // A moved-from string may still hold text, so it is emptied explicitly.
  form.password.clear();
  // A restore keeps the values set above, no sign-up and remembered, whatever the form's boxes
  // say.
  if (!request.saved_session) {
    request.sign_up = form.sign_up;
    request.remember = form.remember;
  }
  // Storing the new receiver drops the one of an earlier job, whose outcome then goes nowhere.
  auto [sender, receiver] = channel::channel<AuthOutcome>();
  request.result = std::move(sender);
  form.job = std::move(receiver);
  form.notice.clear();

  // The request is moved into the thread only once the thread exists, so a
  // failed start still reports to the gate.
  auto shared = std::make_shared<AuthRequest>(std::move(request));
  // The lambda holds only a shared pointer and moves the request out when it runs. If the thread
  // cannot be created, it never ran, so the sender and repainter are still intact for the handler.
  try {
    std::thread([shared] { auth_job(std::move(*shared)); }).detach();
  } catch (const std::system_error& e) {
    shared->result.send(Failed{std::string("No se pudo iniciar la sesión (") + e.what() + ")."});
    shared->repaint.request("account job not started");
  }
}

// The user's own token is the bearer here, since it identifies the session to end. The call can
// block until the request times out, hence the separate thread.
void sign_out_job(std::string access_token) {
  (void)post_json("auth/v1/logout?scope=local", access_token, json::Value(json::Object{}));
}

void start_sign_out_job(std::string access_token) {
  try {
    // `mutable` lets the body move the captured token on instead of copying it.
    std::thread([token = std::move(access_token)]() mutable { sign_out_job(std::move(token)); }).detach();
  } catch (const std::system_error&) {
    // Local sign-out never depends on this request.
  }
}

}  // namespace account
