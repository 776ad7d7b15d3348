// Sign-in, sign-up and restore jobs up to the secret store, against the
// stand-in of the cloud service. Here no Secret Service can be reached, so a
// job that gets as far as the store fails with its message; the keyring tests
// go on from there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "account/auth_jobs.h"
#include "account/cloud_service.h"
#include "json/read.h"
#include "support/http_stand_in.h"

namespace {

using namespace std::chrono_literals;
using test_support::CloudStandIn;
using test_support::HttpReply;

constexpr const char* kLibrary = "8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3c";
// One text covers a wrong password at sign-in and a refused sign-up.
const std::string kRefused = "Comprueba el correo, la contraseña y la confirmación del correo.";

json::Value parse(std::string_view text) { return json::parse(text).value(); }

class AuthJob : public ::testing::Test {
 protected:
  AuthJob() {
    // The bus address names a socket that doesn't exist, and without DISPLAY a session bus can't
    // be started on demand either. Both are set before the first job, so a job that reaches the
    // store fails the same way on every machine.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnok-test-bus", 1);
    unsetenv("DISPLAY");
    // The password begins and ends with spaces, so a job that trimmed it would be refused.
    cloud_.add_account("ana@example.com", "  two spaces  ", json::Value(kLibrary));
    account::set_service_settings({cloud_.url(), cloud_.key(), "https://site.example"});
  }

  // Starts a job from the form and waits for its one outcome.
  account::AuthOutcome run(std::optional<std::string> saved = std::nullopt) {
    // Without saved text the form decides between sign-in and sign-up; with it the job restores
    // that session. The checks below run before the outcome is received, so the form must already
    // be changed when the start returns.
    account::start_auth_job(form_, ui::Repainter(), std::move(saved));
    EXPECT_TRUE(form_.password.empty()) << "the password is taken out of the form";
    EXPECT_TRUE(form_.notice.empty());
    EXPECT_TRUE(form_.job.has_value());
    // Blocks until the job reports. A channel that closes without an outcome is turned into a
    // Failed, so that callers can always inspect a result.
    auto outcome = form_.job->recv();
    EXPECT_TRUE(outcome.has_value());
    return outcome ? std::move(*outcome) : account::AuthOutcome(account::Failed{"no outcome"});
  }

  // Any other outcome gives a text that matches no expected message, so a comparison fails
  // readably instead of throwing.
  static std::string failure(const account::AuthOutcome& outcome) {
    if (const auto* f = std::get_if<account::Failed>(&outcome)) return f->message;
    return "<not failed>";
  }

  // Call this before each run, which empties the password. The notice is filled in so that run()
  // can see it cleared.
  void fill(std::string email, std::string password, bool sign_up = false) {
    form_.email = std::move(email);
    form_.password = std::move(password);
    form_.sign_up = sign_up;
    form_.notice = "an earlier notice";
  }

  CloudStandIn cloud_;
  account::AuthForm form_;
};

TEST_F(AuthJob, SignInSendsTheTrimmedAddressAndTheExactPassword) {
  fill(" \n ana@example.com\t\n", "  two spaces  ");
  form_.remember = true;
  // The credentials are right; remembering the session needs the store.
  EXPECT_EQ(failure(run()), "Llavero no disponible");
  EXPECT_EQ(form_.email, " \n ana@example.com\t\n") << "the form keeps the address as typed";

  const auto sign_in = cloud_.requests_to("auth/v1/token?grant_type=password");
  ASSERT_EQ(sign_in.size(), 1u);
  // Only the address loses its surrounding blanks; the password goes out byte for byte.
  EXPECT_EQ(sign_in[0].body, R"({"email":"ana@example.com","password":"  two spaces  "})");
  // There is no access token yet at sign-in, so the service key takes its place as bearer.
  EXPECT_EQ(sign_in[0].header("Authorization"), "Bearer " + cloud_.key());
  const auto lookup = cloud_.requests_to("rest/v1/rpc/varnok_my_library");
  ASSERT_EQ(lookup.size(), 1u);
  EXPECT_EQ(lookup[0].body, "{}");
  EXPECT_EQ(lookup[0].header("Authorization"), "Bearer access-1") << "the new access token";
}

TEST_F(AuthJob, RefusedOrThrottledSignInFailsWithTheRequestsMessage) {
  fill("ana@example.com", "wrong");
  EXPECT_EQ(failure(run()), kRefused);
  // The forced reply overrides the right password used next, so this failure comes from the status
  // 429 alone.
  cloud_.force("auth/v1/token?grant_type=password", HttpReply::json(parse("{}"), 429));
  fill("ana@example.com", "  two spaces  ");
  EXPECT_EQ(failure(run()), "Demasiados intentos. Espera un momento.");
  // Both attempts stop at the sign-in request and never ask for a library.
  EXPECT_TRUE(cloud_.requests_to("rest/v1/rpc/varnok_my_library").empty());
}

TEST_F(AuthJob, SignUpWaitingForConfirmation) {
  // The service now creates the account without opening a session, so the job ends with
  // ConfirmEmail and has nothing to look up or store.
  cloud_.set_confirmation_required(true);
  fill("new@example.com", "a long password", true);
  const auto outcome = run();
  EXPECT_TRUE(std::holds_alternative<account::ConfirmEmail>(outcome)) << failure(outcome);
  const auto sign_up = cloud_.requests_to("auth/v1/signup");
  ASSERT_EQ(sign_up.size(), 1u);
  EXPECT_EQ(sign_up[0].body,
            R"({"data":{"varnok_origin":"signup"},"email":"new@example.com","password":"a long password"})");
  EXPECT_TRUE(cloud_.requests_to("rest/v1/rpc/varnok_my_library").empty()) << "no lookup";

  fill("new@example.com", "short", true);
  EXPECT_EQ(failure(run()), kRefused) << "422";
}

TEST_F(AuthJob, UnusableRepliesEndTheJob) {
  struct Case {
    const char* path;
    const char* reply;
    std::string message;
  };
  // A token reply needs both tokens and a numeric expires_in: the rows drop the refresh token, put
  // the number in quotes, and send nothing at all. A library reply must be a string in the form of
  // an id. In the fourth library row the first hyphen sits one place too far right, so the length
  // is still 36 and only the grouping is wrong.
  const Case cases[] = {
      {"auth/v1/token?grant_type=password", R"({"access_token":"a","expires_in":3600})", "Respuesta de acceso incompleta"},
      {"auth/v1/token?grant_type=password", R"({"access_token":"a","refresh_token":"r","expires_in":"3600"})",
       "Respuesta de acceso incompleta"},
      {"auth/v1/token?grant_type=password", "", "Respuesta de acceso incompleta"},
      {"rest/v1/rpc/varnok_my_library", "null", "Biblioteca inválida"},
      {"rest/v1/rpc/varnok_my_library", "42", "Biblioteca inválida"},
      {"rest/v1/rpc/varnok_my_library", R"(["8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3c"])", "Biblioteca inválida"},
      {"rest/v1/rpc/varnok_my_library", R"("8d3c6a525-d0e-4a58-9d52-0c1e0f1b2a3c")", "Biblioteca inválida"},
      {"rest/v1/rpc/varnok_my_library", R"({"code":"x"})", "Biblioteca inválida"},
  };
  for (const Case& c : cases) {
    HttpReply reply;
    reply.body = c.reply;
    cloud_.force(c.path, reply);
    fill("ana@example.com", "  two spaces  ");
    EXPECT_EQ(failure(run()), c.message) << c.path << " " << c.reply;
    // Without this the forced reply would stay in place, and a bad token reply would stop the
    // later library rows before their lookup.
    cloud_.clear_forced(c.path);
  }
  // Sign-in succeeds here and the lookup fails, so a server error is told apart from a reply that
  // arrives but can't be used.
  cloud_.force("rest/v1/rpc/varnok_my_library", HttpReply::json(parse("{}"), 500));
  fill("ana@example.com", "  two spaces  ");
  EXPECT_EQ(failure(run()), "No se pudo conectar con Supabase (HTTP status 500 Internal Server Error).");
}

TEST_F(AuthJob, RestoreReadsTheSavedSessionWithoutTheNetwork) {
  struct Case {
    std::string saved;
    std::string message;  // empty: signed in
  };
  const std::string id = kLibrary;
  // Member order and extra members don't matter. Text that isn't JSON asks for the password again.
  // The library is checked before the refresh token: ["x"] has neither and is reported as a bad
  // library, while a good library with the number 5 as refresh token is reported as a bad session.
  // One id ends in "g", which is no hexadecimal digit.
  const Case cases[] = {
      {R"({"library":")" + id + R"(","refresh":"r-1"})", ""},
      {R"({"refresh":"r-1","library":")" + id + R"(","extra":true})", ""},
      {"not json", "Vuelve a entrar con tu contraseña"},
      {"", "Vuelve a entrar con tu contraseña"},
      {R"({"library":")" + id + R"(","refresh":5})", "Sesión inválida"},
      {R"({"library":")" + id + R"("})", "Sesión inválida"},
      {R"({"library":"8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3g","refresh":"r"})", "Biblioteca inválida"},
      {R"({"refresh":"r"})", "Biblioteca inválida"},
      {R"(["x"])", "Biblioteca inválida"},
  };
  for (const Case& c : cases) {
    form_.sign_up = true;  // ignored by a restore
    form_.remember = false;
    form_.password = "typed";
    // Taken before the job starts, as the lower bound for the deadline checked below.
    const auto before = std::chrono::steady_clock::now();
    const auto outcome = run(c.saved);
    if (!c.message.empty()) {
      EXPECT_EQ(failure(outcome), c.message) << c.saved;
      continue;
    }
    const auto* signed_in = std::get_if<account::SignedIn>(&outcome);
    ASSERT_NE(signed_in, nullptr) << c.saved << ": " << failure(outcome);
    EXPECT_EQ(signed_in->library_id, kLibrary);
    ASSERT_TRUE(signed_in->session);
    const account::AuthSession& s = signed_in->session->session;
    // Only the refresh token is known from the saved text, so the access token, lifetime and
    // profile stay empty until a request renews the session.
    EXPECT_EQ(s.tokens.access_token, "");
    EXPECT_EQ(s.tokens.refresh_token, "r-1");
    EXPECT_EQ(s.tokens.expires_in, 0u);
    EXPECT_EQ(s.tokens.user.email, "");
    EXPECT_TRUE(s.tokens.user.user_metadata.is_null());
    EXPECT_EQ(s.library_id, kLibrary);
    // The form says not to remember, yet a restored session is remembered, since it came from a
    // saved one.
    EXPECT_TRUE(s.remember);
    EXPECT_FALSE(s.signed_out);
    // The deadline is the moment of the restore, so it has already passed and the first request
    // has to renew.
    EXPECT_GE(s.refresh_deadline, before);
    EXPECT_LE(s.refresh_deadline, std::chrono::steady_clock::now());
  }
  // No row, good or bad, sent anything.
  EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(AuthJob, SignOutRequestIsSentAndItsFailureIgnored) {
  fill("ana@example.com", "  two spaces  ");
  (void)run();  // signs in at the service (access-1), then stops at the store
  // Runs in this thread, so its effect can be counted on the next line.
  account::sign_out_job("access-1");
  EXPECT_EQ(cloud_.sign_outs(), 1u);

  // A restored session that never made a request has no access token yet.
  account::start_sign_out_job("");
  // The fourth request is the second sign-out, after the sign-in, the lookup and the first
  // sign-out. The job runs in the background, so the test has to wait for it.
  ASSERT_TRUE(cloud_.http().wait_for_requests(4));
  const auto logouts = cloud_.requests_to("auth/v1/logout?scope=local");
  ASSERT_EQ(logouts.size(), 2u);
  EXPECT_EQ(logouts[0].header("Authorization"), "Bearer access-1");
  // With an empty token the space after "Bearer" may be trimmed on the way, so only the word is
  // compared.
  EXPECT_EQ(logouts[1].header("Authorization").value_or("<none>").substr(0, 6), "Bearer");
  EXPECT_EQ(logouts[1].body, "{}");
  // The count stays at 1: the request arrived but ended no session, and nothing was reported back.
  EXPECT_EQ(cloud_.sign_outs(), 1u);
}

}  // namespace
