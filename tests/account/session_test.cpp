#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "account/cloud_service.h"
#include "account/session.h"
#include "json/read.h"
#include "json/write.h"
#include "support/http_stand_in.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::CloudStandIn;
using test_support::HttpReply;

constexpr const char* kLibrary = "8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3c";

// For literals in the tests only: value() throws on text that is not JSON, which ends the test.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(Tokens, ReadOrNameTheFieldAtFault) {
  struct Case {
    const char* reply;
    const char* error;  // none when the reply fits
  };
  // Rows 0 and 1 are read again by index after the loop, so keep them in place. A user may be left
  // out but may not be null, and a lifetime of 0 is valid while a negative or fractional one is
  // not.
  const Case cases[] = {
      {R"({"access_token":"a","refresh_token":"r","expires_in":3600,"token_type":"bearer"})", nullptr},
      {R"({"access_token":"a","refresh_token":"r","expires_in":0,"user":{"email":"e@x","user_metadata":{"name":"N"},"id":"u"}})", nullptr},
      {R"({"refresh_token":"r","expires_in":3600})", "missing field `access_token`"},
      {R"({"access_token":"a","expires_in":3600})", "missing field `refresh_token`"},
      {R"({"access_token":"a","refresh_token":"r"})", "missing field `expires_in`"},
      {R"({"access_token":null,"refresh_token":"r","expires_in":1})", "invalid type: null, expected a string"},
      {R"({"access_token":"a","refresh_token":"r","expires_in":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"access_token":"a","refresh_token":"r","expires_in":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"access_token":"a","refresh_token":"r","expires_in":1,"user":null})", "invalid type: null, expected struct UserProfile"},
      {R"({"access_token":"a","refresh_token":"r","expires_in":1,"user":{"email":3}})", "invalid type: integer `3`, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected struct Tokens"},
  };
  for (const Case& c : cases) {
    const auto tokens = account::read_tokens(parse(c.reply));
    if (c.error == nullptr) {
      ASSERT_TRUE(tokens) << c.reply << ": " << tokens.error();
    } else {
      ASSERT_FALSE(tokens) << c.reply;
      EXPECT_EQ(tokens.error(), c.error) << c.reply;
    }
  }
  const auto full = account::read_tokens(parse(cases[1].reply)).value();
  EXPECT_EQ(full.user.email, "e@x");
  EXPECT_EQ(json::to_compact(full.user.user_metadata), R"({"name":"N"})");
  // Without a user in the reply the profile is empty: no address, and metadata that is null rather
  // than an empty object.
  const auto bare = account::read_tokens(parse(cases[0].reply)).value();
  EXPECT_EQ(bare.user.email, "");
  EXPECT_TRUE(bare.user.user_metadata.is_null());
}

TEST(Tokens, RenewalDeadline) {
  const Clock::time_point now = Clock::now();
  // The deadline lies 60 seconds before the token expires, so 3600 gives 3540 and 61 gives 1.
  // Lifetimes up to 60 would put it in the past and are held at now, which means renewing at the
  // next use.
  EXPECT_EQ(account::refresh_deadline_after(now, 3600), now + 3540s);
  EXPECT_EQ(account::refresh_deadline_after(now, 61), now + 1s);
  for (std::uint64_t short_life : {0ull, 1ull, 59ull, 60ull}) {
    EXPECT_EQ(account::refresh_deadline_after(now, short_life), now) << short_life;
  }
  // Lifetimes the clock cannot hold end at its end, never earlier than now.
  for (std::uint64_t huge : {std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
    // In nanoseconds, 2^40 seconds is about 1.1e21, more than a signed 64-bit count can hold.
    // Adding without a check would overflow and could make the token look long expired.
    EXPECT_EQ(account::refresh_deadline_after(now, huge), Clock::time_point::max()) << huge;
  }
}

TEST(DisplayName, MetadataThenAddressThenUsuario) {
  struct Case {
    const char* email;
    const char* metadata;
    const char* name;
  };
  // The order is full_name, name, display_name, then the part of the address before the @, then
  // "Usuario". Values that are blank, also with Unicode spaces, or not strings are passed over,
  // but a chosen name keeps its own spaces, as " Ana " shows.
  const Case cases[] = {
      {"ana@example.com", R"({"full_name":"Ana Ruiz","name":"Ana"})", "Ana Ruiz"},
      {"ana@example.com", R"({"full_name":"   ","name":" Ana "})", " Ana "},
      {"ana@example.com", R"({"display_name":"Anita"})", "Anita"},
      {"ana@example.com", R"({"full_name":"\u3000\u00a0","display_name":"Anita"})", "Anita"},
      {"ana@example.com", R"({"display_name":7})", "ana"},
      {"ana@example.com", R"(["Ana"])", "ana"},
      {"ana@example.com", "null", "ana"},
      {"no-at-sign", "{}", "no-at-sign"},
      {"@example.com", "{}", "Usuario"},
      {"", R"({"name":"\t\n"})", "Usuario"},
  };
  for (const Case& c : cases) {
    const account::UserProfile profile{c.email, parse(c.metadata)};
    EXPECT_EQ(account::display_name(profile), c.name) << c.email << " " << c.metadata;
  }
}

// A session as a sign-in leaves it, against the stand-in.
class Refresh : public ::testing::Test {
 protected:
  Refresh() {
    cloud_.add_account("ana@example.com", "secret", json::Value(kLibrary), parse(R"({"full_name":"Ana"})"));
    // Must come before the first renewal: the session is not told the service's address and finds
    // it in these settings, which are shared by the whole process.
    account::set_service_settings({cloud_.url(), cloud_.key(), "https://site.example"});
    handle_ = std::make_shared<account::SharedSession>();
    auto& s = handle_->session;
    s.tokens.refresh_token = cloud_.issue_refresh_token("ana@example.com");
    s.library_id = kLibrary;
    s.refresh_deadline = Clock::now();  // as restored: due at once
  }

  std::size_t renewals() const { return cloud_.requests_to("auth/v1/token?grant_type=refresh_token").size(); }

  CloudStandIn cloud_;
  account::SessionHandle handle_;
};

TEST_F(Refresh, RenewsWhenDueThenReusesTheToken) {
  auto& s = handle_->session;
  const std::string first_refresh = s.tokens.refresh_token;
  // Taken before the call so that the deadline can be enclosed: it has to lie 3540 seconds after
  // some moment between this one and the check.
  const Clock::time_point before = Clock::now();
  const auto token = s.fresh_access_token();
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(renewals(), 1u);
  EXPECT_EQ(*token, s.tokens.access_token);
  // The service replaces the refresh token at each renewal, so the session has to store the new
  // one; the old one is used up.
  EXPECT_NE(s.tokens.refresh_token, first_refresh);
  EXPECT_EQ(s.tokens.user.email, "ana@example.com") << "the profile arrives with the renewal";
  EXPECT_EQ(account::display_name(s.tokens.user), "Ana");
  EXPECT_GE(s.refresh_deadline, before + 3540s);
  EXPECT_LE(s.refresh_deadline, Clock::now() + 3540s);

  const auto request = cloud_.requests_to("auth/v1/token?grant_type=refresh_token").at(0);
  EXPECT_EQ(request.body, R"({"refresh_token":")" + first_refresh + R"("})");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + cloud_.key());

  EXPECT_EQ(s.fresh_access_token().value(), *token);
  EXPECT_EQ(renewals(), 1u) << "reused before the deadline";

  // Moves the deadline into the past instead of waiting for it.
  s.refresh_deadline = Clock::now() - 1s;
  const auto renewed = s.fresh_access_token();
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_NE(*renewed, *token);
  EXPECT_EQ(renewals(), 2u);
}

TEST_F(Refresh, ShortLifetimeRenewsEveryTime) {
  // A lifetime of 60 less the 60 seconds of margin puts the deadline at the moment of renewal, so
  // the second call is due again.
  cloud_.set_expires_in(60);
  auto& s = handle_->session;
  ASSERT_TRUE(s.fresh_access_token());
  ASSERT_TRUE(s.fresh_access_token());
  EXPECT_EQ(renewals(), 2u);
}

TEST_F(Refresh, FailedRenewalKeepsTheOldTokens) {
  auto& s = handle_->session;
  // A copy, since the session's own tokens are what must stay unchanged.
  const account::Tokens old = s.tokens;
  cloud_.force("auth/v1/token?grant_type=refresh_token",
               HttpReply::json(parse(R"({"access_token":"new","expires_in":3600})")));
  // The reply has a usable access token but no refresh token. Nothing of it may be taken over,
  // because half a renewal would leave the session unable to renew later.
  const auto incomplete = s.fresh_access_token();
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(incomplete.error(), "missing field `refresh_token`");
  EXPECT_EQ(s.tokens.refresh_token, old.refresh_token);
  EXPECT_EQ(s.tokens.access_token, old.access_token);

  cloud_.force("auth/v1/token?grant_type=refresh_token", HttpReply::json(parse("{}"), 400));
  EXPECT_EQ(s.fresh_access_token().error(),
            "Comprueba el correo, la contraseña y la confirmación del correo.");
  cloud_.clear_forced("auth/v1/token?grant_type=refresh_token");
  EXPECT_TRUE(s.fresh_access_token()) << "the next call tries again";
}

TEST_F(Refresh, RenewalThatCannotBeRememberedKeepsTheNewTokens) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnok-test-bus", 1);
  unsetenv("DISPLAY");
  auto& s = handle_->session;
  // The renewed tokens must now be stored in the keychain as well, which cannot work without a
  // session bus. The service has already used up the old refresh token, so going back to it would
  // lose the session.
  s.remember = true;
  EXPECT_EQ(s.fresh_access_token().error(), "Llavero no disponible");
  EXPECT_EQ(s.tokens.access_token, "access-2") << "the renewal stays in the session";
  // The deadline moved with the renewal, so this call returns the held token without trying the
  // keychain again.
  EXPECT_EQ(s.fresh_access_token().value(), "access-2");
  EXPECT_EQ(renewals(), 1u) << "not renewed again";
}

TEST_F(Refresh, SignedOutSessionGivesNoToken) {
  handle_->session.signed_out = true;
  EXPECT_EQ(handle_->session.fresh_access_token().error(), "Sesión cerrada");
  EXPECT_EQ(account::rpc(handle_, "varnok_catalog", json::Value(json::Object{})).error(), "Sesión cerrada");
  EXPECT_EQ(account::rpc(nullptr, "varnok_catalog", json::Value(json::Object{})).error(), "Sesión cerrada");
  // The session was due for renewal, so this also shows that the signed-out check comes before the
  // deadline check. A null handle counts as signed out.
  EXPECT_TRUE(cloud_.requests().empty()) << "nothing is sent";
}

TEST_F(Refresh, RemoteProcedureCallCarriesTheFreshToken) {
  cloud_.set_procedure("varnok_catalog", [](const test_support::HttpRequest&, const std::string& email,
                                            const json::Value& body) {
    json::Object reply;
    reply.insert("who", json::Value(email));
    reply.insert("got", body);
    return HttpReply::json(json::Value(std::move(reply)));
  });
  const auto reply = account::rpc(handle_, "varnok_catalog", parse(R"({"p_version":3,"p_catalog":{}})"));
  ASSERT_TRUE(reply) << reply.error();
  // Keys come out in alphabetical order, whatever the order of insertion: "got" stands before
  // "who", and p_catalog before p_version in the request body.
  EXPECT_EQ(json::to_compact(*reply), R"({"got":{"p_catalog":{},"p_version":3},"who":"ana@example.com"})");
  const auto call = cloud_.requests_to("rest/v1/rpc/varnok_catalog").at(0);
  EXPECT_EQ(call.header("Authorization"), "Bearer " + handle_->session.tokens.access_token);
  EXPECT_EQ(call.header("apikey"), cloud_.key());
  EXPECT_EQ(call.body, R"({"p_catalog":{},"p_version":3})");

  // A token the service no longer accepts is the call's failure, not a renewal.
  cloud_.expire_access_tokens();
  // The deadline is still ahead, so the session sends the token it holds. The count of 1 below is
  // the renewal made by the first call.
  EXPECT_EQ(account::rpc(handle_, "varnok_catalog", json::Value(json::Object{})).error(),
            "Comprueba el correo, la contraseña y la confirmación del correo.");
  EXPECT_EQ(renewals(), 1u);
}

TEST_F(Refresh, ConcurrentCallersShareOneRenewal) {
  // The stand-in uses a refresh token up: a second renewal with the same one
  // would be refused, so every caller must receive the one renewed token.
  cloud_.set_procedure("varnok_my_links", [](const test_support::HttpRequest& r, const std::string&,
                                             const json::Value&) {
    return HttpReply::json(json::Value(r.header("Authorization").value_or("")));
  });
  std::vector<std::thread> callers;
  // Sized before the threads start, so each can write its own element without a lock and no
  // element moves.
  std::vector<std::string> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    callers.emplace_back([&, i] {
      auto reply = account::rpc(handle_, "varnok_my_links", parse(R"({"p_remove":null})"));
      // An error is kept as text, so a caller that was refused shows its reason in the comparison
      // below.
      seen[i] = reply ? reply->as_string() : reply.error();
    });
  }
  // The results and the session's token are read without a lock below, which is correct only after
  // all threads have ended.
  for (auto& t : callers) t.join();
  EXPECT_EQ(renewals(), 1u);
  for (const std::string& s : seen) EXPECT_EQ(s, "Bearer " + handle_->session.tokens.access_token);
}

}  // namespace
