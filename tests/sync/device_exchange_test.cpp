/*
 * Checks one exchange of Git packs between paired devices, from the text of the request to the
 * outcome over TLS. The first tests call the JSON writer and reader directly. The later ones start
 * a local server with a chosen certificate and a canned answer, then run `exchange_with_computer`
 * against its address. Results come back as an expected value, so failures are checked by their
 * error text. `pairing_for` pins the shared test certificate, so a server that presents another
 * one needs its own pairing.
 */
#include "sync/device_exchange.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "json/read.h"
#include "support/device_server.h"

namespace {

using library_sync::ExchangeRequest;
using library_sync::Pairing;
using library_sync::Reply;
using test_support::DeviceServer;
using test_support::framed;

// Forty characters, the length of a SHA-1 id in hex. Replies below also use heads such as "h", so
// `parse_reply` does not insist on that form.
const std::string kHead(40, 'a');
const std::string kOther(40, 'b');

// Built on first use and then shared, so the bytes pinned by `pairing_for` are those the servers
// present. A second call to `make_certificate` with the same name counts as a stranger.
const test_support::TestCertificate& certificate() {
  static const test_support::TestCertificate cert = test_support::make_certificate("varnok-sync.local");
  return cert;
}

Pairing pairing_for(std::vector<std::string> addresses, bool compact = false) {
  Pairing p;
  p.addresses = std::move(addresses);
  p.certificate = certificate().der;
  // The quote inside the token makes missing escaping visible: the request must carry it as
  // `tok\"en`.
  p.token = "tok\"en";
  p.library_id = "lib-1";
  p.compact_packs = compact;
  return p;
}

ExchangeRequest request_with(std::vector<std::uint8_t> pack, std::optional<std::string> known = std::nullopt) {
  return {kHead, std::move(known), std::move(pack)};
}

// `pack` goes in as raw JSON, so callers bring their own brackets or quotes: `[1,2,3]` or
// `"AQID"`. `head` is quoted here but not escaped.
std::string reply_json(std::string_view head, std::string_view pack) {
  return std::string(R"({"head":")") + std::string(head) + R"(","pack":)" + std::string(pack) + "}";
}

// --- The request and reply texts --------------------------------------------------------

TEST(DeviceExchangeJson, RequestCarriesThePackInTheEncodingThePairingAsksFor) {
  // The bytes 00 01 FF split into the six-bit groups 0, 0, 7, 63, which base64 writes as `AAH/`.
  // The last one also fixes the alphabet as the one with a slash.
  const ExchangeRequest request = request_with({0, 1, 255});
  EXPECT_EQ(library_sync::exchange_request_json(pairing_for({}, false), request),
            R"({"token":"tok\"en","library_id":"lib-1","head":")" + kHead +
                R"(","known":null,"accepts_compact":true,"pack":[0,1,255]})");
  // `accepts_compact` is true in both requests: it tells what this side can read, while the
  // pairing's flag picks how this pack is written.
  EXPECT_EQ(library_sync::exchange_request_json(pairing_for({}, true), request_with({0, 1, 255}, kOther)),
            R"({"token":"tok\"en","library_id":"lib-1","head":")" + kHead + R"(","known":")" + kOther +
                R"(","accepts_compact":true,"pack":"AAH/"})");
}

TEST(DeviceExchangeJson, ReplyReadsEitherPackEncodingAndChecksItsFields) {
  struct Case {
    std::string text;
    std::optional<Reply> reply;  // none: fails
    std::string message_part;
  };
  // Accepted are both pack encodings, unknown extra fields, fields in another order, trailing
  // white space, and a plain array holding head and pack by position. Refused are a missing or
  // repeated field, a number above 255, base64 without its padding, and text after the value.
  const std::vector<Case> cases = {
      {reply_json(kHead, "[1,2,3]"), Reply{kHead, {1, 2, 3}}, ""},
      {reply_json(kHead, R"("AQID")"), Reply{kHead, {1, 2, 3}}, ""},
      {R"({"extra":{"x":[1]},"pack":[],"head":"h"} )", Reply{"h", {}}, ""},
      {R"(["h",[7]])", Reply{"h", {7}}, ""},
      {R"({"head":"h"})", std::nullopt, "missing field `pack`"},
      {R"({"head":"h","pack":[],"head":"g"})", std::nullopt, "duplicate field `head`"},
      {reply_json("h", "[256]"), std::nullopt, "at line 1"},
      {reply_json("h", R"("AQI")"), std::nullopt, "base64"},
      {reply_json("h", "7"), std::nullopt, "a base64 Git pack or a legacy byte array"},
      {reply_json("h", "[]") + " x", std::nullopt, "at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = library_sync::parse_reply(c.text);
    if (c.reply) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *c.reply);
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().find(c.message_part), std::string::npos) << got.error();
    }
  }
}

// --- Over TLS ------------------------------------------------------------------------

TEST(DeviceExchange, SendsOneFramedRequestAndReadsTheReply) {
  DeviceServer server(certificate(), [](const std::string&) { return framed(reply_json(kOther, R"("AQID")")); });
  // The pairing asks for compact packs, so 09 09 leaves as `CQk=`, with one padding character for
  // the missing third byte.
  auto reply = library_sync::exchange_with_computer(pairing_for({server.address()}, true), request_with({9, 9}));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, (Reply{kOther, {1, 2, 3}}));
  // Must stop the test on failure, since the next line indexes the first request.
  ASSERT_EQ(server.requests().size(), 1u);
  auto sent = json::parse(server.requests()[0]);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->find("pack")->as_string(), "CQk=");
  EXPECT_TRUE(sent->find("known")->is_null());
}

TEST(DeviceExchange, AnUnreachableFirstAddressFallsThroughToTheNext) {
  DeviceServer server(certificate(), [](const std::string&) { return framed(reply_json(kOther, "[]")); });
  const std::string dead = "127.0.0.1:" + std::to_string(test_support::unused_port());
  // The first address cannot be resolved and the second has no listener, so both kinds of failure
  // must lead on to the third.
  auto reply = library_sync::exchange_with_computer(pairing_for({"no such host.invalid:1", dead, server.address()}),
                                                    request_with({}));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->head, kOther);
  EXPECT_EQ(server.connections(), 1u);
}

TEST(DeviceExchange, RefusesAComputerThatIsNotThePinnedOne) {
  // Another certificate for the right name, then the pinned one under another name.
  const test_support::TestCertificate stranger = test_support::make_certificate("varnok-sync.local");
  const test_support::TestCertificate misnamed = test_support::make_certificate("elsewhere.local");
  for (const test_support::TestCertificate* presented : {&stranger, &misnamed}) {
    DeviceServer server(*presented, [](const std::string&) { return framed(reply_json(kOther, "[]")); });
    Pairing pairing = pairing_for({server.address()});
    // With this certificate pinned, the name is the only thing left that can cause the refusal.
    if (presented == &misnamed) pairing.certificate = misnamed.der;
    auto reply = library_sync::exchange_with_computer(pairing, request_with({}));
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("certificate"), std::string::npos) << reply.error();
    // The refusal comes before the request is sent, so neither token nor pack reaches the wrong
    // computer.
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST(DeviceExchange, FailsWithoutAttemptsOrWithTheLastAttemptsText) {
  // With no address there is no attempt whose error could be reported, hence the general text.
  auto none = library_sync::exchange_with_computer(pairing_for({}), request_with({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Computer unavailable");

  Pairing broken = pairing_for({"127.0.0.1:1"});
  // Three bytes that are no certificate. The error only has to be non-empty, as its wording is
  // left open.
  broken.certificate = {1, 2, 3};
  auto bad_certificate = library_sync::exchange_with_computer(broken, request_with({}));
  ASSERT_FALSE(bad_certificate);
  EXPECT_FALSE(bad_certificate.error().empty());

  const std::string dead = "127.0.0.1:" + std::to_string(test_support::unused_port());
  auto refused = library_sync::exchange_with_computer(pairing_for({dead}), request_with({}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Connection refused");
}

TEST(DeviceExchange, ABadReplyFailsTheAttempt) {
  struct Case {
    std::string answer;
    std::string message_part;
  };
  // The length prefix is four bytes, highest first: 0x06000001 is 96 MiB plus one. The explicit
  // size 4 is needed because the text holds zero bytes. `framed("{}")` is six bytes long, so
  // cutting it to five leaves the body one byte short.
  const std::vector<Case> cases = {
      // A length over 96 MiB is refused before any body is read.
      {std::string("\x06\x00\x00\x01", 4), "Transfer too large"},
      {framed(R"({"head":"h"})"), "missing field `pack`"},
      {framed("{}").substr(0, 5), "connection closed"},
      {"", "connection closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_part);
    DeviceServer server(certificate(), [&](const std::string&) { return c.answer; });
    auto reply = library_sync::exchange_with_computer(pairing_for({server.address()}), request_with({}));
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find(c.message_part), std::string::npos) << reply.error();
  }
}

TEST(DeviceExchange, TheServerNameIsASetting) {
  const test_support::TestCertificate other = test_support::make_certificate("studio.local");
  DeviceServer server(other, [](const std::string&) { return framed(reply_json(kOther, "[]")); });
  Pairing pairing = pairing_for({server.address()});
  pairing.certificate = other.der;
  ::setenv("VARNOK_DEVICE_SERVER_NAME", "studio.local", 1);
  // The variable belongs to the whole process. It is unset before the assertions, so a failure
  // here cannot change the name for later tests.
  auto reply = library_sync::exchange_with_computer(pairing, request_with({}));
  ::unsetenv("VARNOK_DEVICE_SERVER_NAME");
  ASSERT_TRUE(reply) << reply.error();
  // The default is back once the variable is gone, so the name is not remembered from the
  // exchange.
  EXPECT_EQ(library_sync::device_server_name(), "varnok-sync.local");
}

}  // namespace
