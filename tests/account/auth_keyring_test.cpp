// Runs under with-keyring.sh: the jobs and the token renewal with a real
// Secret Service holding the remembered session.
#include <gtest/gtest.h>

#include <chrono>

#include "account/auth_jobs.h"
#include "account/cloud_service.h"
#include "account/saved_session.h"
#include "account/session.h"
#include "json/read.h"
#include "support/http_stand_in.h"

namespace {

using test_support::CloudStandIn;

// The first group is in upper case, so a job that changed the case of the id would fail the
// comparisons below.
constexpr const char* kLibrary = "8D3C6A52-5d0e-4a58-9d52-0c1e0f1b2a3c";

class RememberedSession : public ::testing::Test {
 protected:
  RememberedSession() {
    // The metadata holds a name, which shows later when the profile has arrived from the service.
    cloud_.add_account("ana@example.com", "secret", json::Value(kLibrary),
                       json::parse(R"({"name":"Ana"})").value());
    account::set_service_settings({cloud_.url(), cloud_.key(), "https://site.example"});
  }

  // Any outcome but SignedIn returns an empty value whose session is null, so callers assert the
  // session first. A Failed also adds its message to the test's report.
  account::SignedIn sign_in(bool remember, bool sign_up = false, std::string email = "ana@example.com") {
    form_.email = std::move(email);
    form_.password = "secret";
    form_.remember = remember;
    form_.sign_up = sign_up;
    account::start_auth_job(form_, ui::Repainter(), std::nullopt);
    auto outcome = form_.job->recv();
    EXPECT_TRUE(outcome.has_value());
    if (outcome) {
      if (auto* failed = std::get_if<account::Failed>(&*outcome)) ADD_FAILURE() << failed->message;
      if (auto* done = std::get_if<account::SignedIn>(&*outcome)) return *done;
    }
    return {};
  }

  // Gives either the stored text or the error message, so one comparison serves both cases.
  static std::string stored() {
    auto text = account::saved_session("poll", "");
    return text ? *text : text.error();
  }

  CloudStandIn cloud_;
  account::AuthForm form_;
};

TEST_F(RememberedSession, SignInWithRememberStoresLibraryAndRefreshToken) {
  const auto before = std::chrono::steady_clock::now();
  const account::SignedIn done = sign_in(true);
  ASSERT_TRUE(done.session);
  EXPECT_EQ(done.library_id, kLibrary);
  const account::AuthSession& s = done.session->session;
  EXPECT_EQ(s.tokens.access_token, "access-1");
  EXPECT_EQ(s.tokens.user.email, "ana@example.com");
  EXPECT_TRUE(s.remember);
  // The time is taken before the job starts, so this lower bound holds however long the sign-in
  // takes.
  EXPECT_GE(s.refresh_deadline, before + std::chrono::seconds(3540));
  EXPECT_EQ(stored(), std::string(R"({"library":")") + kLibrary + R"(","refresh":"refresh-1"})");
  EXPECT_EQ(account::saved_session("available", "").value(), "yes");
}

TEST_F(RememberedSession, SignInWithoutRememberForgetsAnEarlierSession) {
  // Plants a session first, so that its absence afterwards shows that it was removed and not
  // merely never written.
  ASSERT_TRUE(account::remember_session(kLibrary, "old-token"));
  EXPECT_EQ(account::saved_session("available", "").value(), "yes");
  const account::SignedIn done = sign_in(false);
  ASSERT_TRUE(done.session);
  EXPECT_FALSE(done.session->session.remember);
  // With nothing stored, "available" succeeds with an empty text, whereas "poll" fails with a
  // message.
  EXPECT_EQ(account::saved_session("available", "").value(), "");
  EXPECT_EQ(stored(), "Desbloquea el llavero o entra con contraseña.");
}

TEST_F(RememberedSession, SignUpThatOpensASessionSignsIn) {
  // No confirmation is required here, so sign-up opens a session at once. The new account's
  // library isn't known beforehand: only its form is checked, and the expected text is built from
  // the returned values.
  const account::SignedIn done = sign_in(true, true, "  nuevo@example.com ");
  ASSERT_TRUE(done.session);
  EXPECT_TRUE(account::is_library_id(done.library_id));
  EXPECT_EQ(done.session->session.tokens.user.email, "nuevo@example.com");
  EXPECT_EQ(stored(), R"({"library":")" + done.library_id + R"(","refresh":")" +
                          done.session->session.tokens.refresh_token + R"("})");
}

TEST_F(RememberedSession, RestoreThenEveryRenewalStoresTheNewRefreshToken) {
  const std::string refresh = cloud_.issue_refresh_token("ana@example.com");
  ASSERT_TRUE(account::remember_session(kLibrary, refresh));
  const auto saved = account::saved_session("poll", "");
  ASSERT_TRUE(saved) << saved.error();

  // Passing the saved text makes this a restore, so the empty form isn't used for credentials.
  account::start_auth_job(form_, ui::Repainter(), *saved);
  auto outcome = form_.job->recv();
  ASSERT_TRUE(outcome && std::holds_alternative<account::SignedIn>(*outcome));
  const account::SessionHandle handle = std::get<account::SignedIn>(*outcome).session;
  EXPECT_EQ(account::display_name(handle->session.tokens.user), "Usuario") << "no profile before a request";

  // Gives the request below something to call; the empty object it returns is of no interest.
  cloud_.set_procedure("varnok_catalog", [](const auto&, const std::string&, const json::Value&) {
    return test_support::HttpReply::json(json::Value(json::Object{}));
  });
  // A restored session has no access token, so this call renews it before asking for the catalog.
  // The renewal also brings the profile, which changes the name from "Usuario" to "Ana".
  ASSERT_TRUE(account::rpc(handle, "varnok_catalog", json::Value(json::Object{})));
  EXPECT_EQ(account::display_name(handle->session.tokens.user), "Ana");
  EXPECT_FALSE(cloud_.refresh_token_valid(refresh)) << "used up by the renewal";
  const std::string renewed = handle->session.tokens.refresh_token;
  EXPECT_NE(renewed, refresh);
  // Each refresh token works once, so the store must already hold the new one or the next start
  // couldn't restore the session.
  EXPECT_EQ(stored(), std::string(R"({"library":")") + kLibrary + R"(","refresh":")" + renewed + R"("})");

  // A fresh restore from the store works with what was stored last.
  handle->session.refresh_deadline = std::chrono::steady_clock::now();
  // The deadline was just moved to the present, which makes the access token due and forces a
  // second renewal without waiting for it to expire.
  ASSERT_TRUE(handle->session.fresh_access_token());
  EXPECT_EQ(stored(), std::string(R"({"library":")") + kLibrary + R"(","refresh":")" +
                          handle->session.tokens.refresh_token + R"("})");
}

}  // namespace
