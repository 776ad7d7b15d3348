// The cloud exchange against a stand-in of the service's remote procedure
// "varnok_exchange" on 127.0.0.1, whose pages come from a library of its own.
#include "sync/cloud_exchange.h"

#include <gtest/gtest.h>

#include <memory>

#include "account/session_handle.h"
#include "json/read.h"
#include "notation/base64.h"
#include "support/http_stand_in.h"
#include "sync/pack.h"
#include "tests/sync/library_fixture.h"

namespace {

using namespace library_test;
using library_sync::oid_hex;
using test_support::HttpReply;
using test_support::HttpRequest;

// Pastes its arguments into the JSON unescaped, so they must hold no quotes or backslashes;
// hexadecimal ids and base64 text never do.
std::string page(std::string_view head, std::string_view pack, bool more) {
  return std::string(R"({"head":")") + std::string(head) + R"(","pack":")" + std::string(pack) + R"(","more":)" +
         (more ? "true" : "false") + "}";
}

// Base64 of the pack that leads from `known` to `head`; without `known` it carries the whole
// history. ADD_FAILURE marks the test as failed yet lets the function go on, which the ASSERT
// macros cannot do where a value is returned.
std::string pack_text(const library_sync::Library& library, const library_sync::Oid& head,
                      std::optional<library_sync::Oid> known) {
  auto pack = library_sync::build_pack(library, head, known);
  if (!pack) ADD_FAILURE() << pack.error();
  return notation::base64::encode(pack.value_or(std::vector<std::uint8_t>{}));
}

// No session is set, so requests authorise themselves with the public key until a test puts a
// session in.
library_sync::Cloud cloud_at(const test_support::HttpStandIn& service) { return {service.url(), "public-key", {}}; }

// The device's request for its own head, nothing acknowledged.
cloud_sync::ExchangeRequest first_request(Device& device) {
  const library_sync::Oid head = device.snapshot();
  auto pack = library_sync::build_pack(device.lib(), head, std::nullopt);
  return {"pair-token", "lib-1", oid_hex(head), std::nullopt, pack.value_or(std::vector<std::uint8_t>{})};
}

json::Value body_of(const HttpRequest& request) {
  auto body = json::parse(request.body);
  if (!body) ADD_FAILURE() << request.body;
  return body.value_or(json::Value());
}

TEST(CloudExchangeJson, RequestAndRevisionTexts) {
  // The five members come out in alphabetical order, and the quote in the last one is escaped.
  EXPECT_EQ(cloud_sync::request_json({"b", "l", "p", "q", "s\""}),
            R"({"base":"b","lib":"l","payload":"p","proposed":"q","secret":"s\""})");
  struct Case {
    std::string text;
    std::optional<cloud_sync::Revision> revision;
    std::string message;
  };
  // Fields may come in another order, with unknown ones among them, or as a bare array by
  // position. A missing or repeated field is refused by name, and text after the end of the object
  // by its position.
  const std::vector<Case> cases = {
      {page("h", "AA==", true), cloud_sync::Revision{"h", "AA==", true}, ""},
      {R"({"more":false,"x":[1,{}],"pack":"","head":"h"})", cloud_sync::Revision{"h", "", false}, ""},
      {R"(["h","",false])", cloud_sync::Revision{"h", "", false}, ""},
      {R"({"head":"h","pack":""})", std::nullopt, "missing field `more`"},
      {R"({"head":"h","head":"g","pack":"","more":false})", std::nullopt, "duplicate field `head`"},
      {page("h", "", false) + "]", std::nullopt, "at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = cloud_sync::parse_revision(c.text);
    if (c.revision) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *c.revision);
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().find(c.message), std::string::npos) << got.error();
    }
  }
}

// With nothing acknowledged, `base` goes out as an empty text and the pack holds the full history.
// The service answers with the head it was sent, an empty pack and no further page, so one round
// is enough and that head comes back.
TEST(CloudExchange, TheFirstRequestSendsTheWholeHistoryWithThePublicKey) {
  Device device;
  device.write("Mine.json", chart("| G | D |", "Mine"));
  const cloud_sync::ExchangeRequest request = first_request(device);
  test_support::HttpStandIn service(
      [&](const HttpRequest&) { return HttpReply{.body = page(request.head, "", false)}; });

  auto head = cloud_sync::exchange(cloud_at(service), device.lib(), request);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(oid_hex(*head), request.head);

  const std::vector<HttpRequest> sent = service.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path(), "rest/v1/rpc/varnok_exchange");
  EXPECT_EQ(sent[0].header("apikey"), "public-key");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer public-key");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].body, cloud_sync::request_json({"", "lib-1", notation::base64::encode(request.pack), request.head,
                                                    "pair-token"}));
}

// The same exchange with a session: its access token replaces the public key in the Authorization
// header, and the cleared pairing token leaves `secret` empty.
TEST(CloudExchange, AnAccountsRequestCarriesItsAccessTokenAndNoSecret) {
  Device device;
  cloud_sync::ExchangeRequest request = first_request(device);
  request.token.clear();
  request.known = request.head;
  request.pack = library_sync::build_pack(device.lib(), *device.lib().head(), device.lib().head()).value();
  test_support::HttpStandIn service(
      [&](const HttpRequest&) { return HttpReply{.body = page(request.head, "", false)}; });
  auto shared = std::make_shared<account::SharedSession>();
  shared->session.tokens.access_token = "account-token";
  // An hour ahead, so that the token does not fall due for a refresh during the test.
  shared->session.refresh_deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  library_sync::Cloud cloud = cloud_at(service);
  // The cloud shares this object with the test, so setting signed_out further down takes effect in
  // the next exchange without building a new cloud.
  cloud.session = shared;

  ASSERT_TRUE(cloud_sync::exchange(cloud, device.lib(), request));
  const HttpRequest sent = service.requests().at(0);
  EXPECT_EQ(sent.header("Authorization"), "Bearer account-token");
  const json::Value body = body_of(sent);
  EXPECT_EQ(body.find("secret")->as_string(), "");
  EXPECT_EQ(body.find("base")->as_string(), request.head);
  EXPECT_EQ(body.find("payload")->as_string(), notation::base64::encode(library_sync::EMPTY_PACK))
      << "the acknowledged head is the local head: the empty pack";

  // After a sign-out no request goes out at all.
  shared->session.signed_out = true;
  auto refused = cloud_sync::exchange(cloud, device.lib(), request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Sesión cerrada");
  EXPECT_EQ(service.request_count(), 1u);
}

// Three commits give three pages. Page i holds only the step from head i-1 to head i, except the
// first, which holds the whole history up to its head. The pages therefore build on each other in
// this order, and the returned head is the last one.
TEST(CloudExchange, PagesAreStoredOneAfterAnotherUntilNoMoreFollow) {
  Device service_library;
  std::vector<library_sync::Oid> heads;
  for (const char* bars : {"| C |", "| C | F |", "| C | F | G |"}) {
    service_library.write("Song.json", chart(bars, "Song"));
    heads.push_back(service_library.snapshot());
  }
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const std::optional<library_sync::Oid> before = i == 0 ? std::nullopt : std::optional(heads[i - 1]);
    // `more` is true for pages 0 and 1 (1 < 3, 2 < 3) and false for page 2 (3 < 3), which ends the
    // exchange.
    pages.push_back(page(oid_hex(heads[i]), pack_text(service_library.lib(), heads[i], before), i + 1 < heads.size()));
  }
  std::size_t served = 0;
  // Serves one page per request; at() throws on a fourth request instead of reading past the end.
  test_support::HttpStandIn service([&](const HttpRequest&) { return HttpReply{.body = pages.at(served++)}; });

  Device device;
  const cloud_sync::ExchangeRequest request = first_request(device);
  auto head = cloud_sync::exchange(cloud_at(service), device.lib(), request);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(*head, heads[2]);
  EXPECT_TRUE(device.lib().has_commit(heads[0]));

  const std::vector<HttpRequest> sent = service.requests();
  ASSERT_EQ(sent.size(), 3u);
  // Starts at 1 because request 0 carries the device's own pack. The later ones send no payload
  // and name the head of the page just stored as both `base` and `proposed`, so the service can go
  // on from there.
  for (std::size_t i = 1; i < 3; ++i) {
    const json::Value body = body_of(sent[i]);
    EXPECT_EQ(body.find("payload")->as_string(), "");
    EXPECT_EQ(body.find("base")->as_string(), oid_hex(heads[i - 1]));
    EXPECT_EQ(body.find("proposed")->as_string(), oid_hex(heads[i - 1]));
    EXPECT_EQ(body.find("secret")->as_string(), "pair-token");
  }
}

TEST(CloudExchange, FailuresSayWhatWentWrong) {
  Device other;
  other.write("Other.json", chart("| D |", "Other"));
  const library_sync::Oid foreign = other.snapshot();
  const std::string foreign_pack = pack_text(other.lib(), foreign, std::nullopt);

  struct Case {
    const char* name;
    HttpReply reply;
    std::string message_part;
    bool stored = false;  // the foreign head is in the device's repository afterwards
  };
  // An empty message_part is found in every text, so for those two rows only the check for a
  // non-empty error says something about the message. In the row "head not in the repository" the
  // page names a commit but its pack is empty, so the device never receives it.
  const std::vector<Case> cases = {
      {"refused token", {.status = 403, .body = "{}"}, "Vuelve a iniciar sesi\u00f3n para sincronizar."},
      {"expired token", {.status = 401, .body = "{}"}, "Vuelve a iniciar sesi\u00f3n para sincronizar."},
      {"server fault", {.status = 500, .body = "{}"}, "500"},
      {"not JSON", {.body = "<html>"}, "at line 1"},
      {"head not in the repository", {.body = page(oid_hex(foreign), "", false)}, ""},
      {"not a commit id", {.body = page("xyz", "", false)}, ""},
      {"bad base64", {.body = page(oid_hex(foreign), "A", false)}, "base64"},
      // "more" with the head the request named as its base: stored, then refused.
      {"no progress", {.body = page(oid_hex(foreign), foreign_pack, true)}, "Cloud history did not advance", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    cloud_sync::ExchangeRequest request = first_request(device);
    request.known = oid_hex(foreign);  // what the device believes the service has: "base"
    test_support::HttpStandIn service([&](const HttpRequest&) { return c.reply; });
    auto head = cloud_sync::exchange(cloud_at(service), device.lib(), request);
    ASSERT_FALSE(head);
    EXPECT_FALSE(head.error().empty());
    EXPECT_NE(head.error().find(c.message_part), std::string::npos) << head.error();
    EXPECT_EQ(device.lib().has_commit(foreign), c.stored);
    // One request in each case: neither a server error nor a refused token is tried again, and a
    // head that does not advance stops the paging instead of looping for ever.
    EXPECT_EQ(service.request_count(), 1u);
  }
}

}  // namespace
