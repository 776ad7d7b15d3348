// The share jobs against a stand-in of the publishing service and of the
// cloud service on 127.0.0.1: what each request carries, and what every kind
// of reply becomes.
#include <gtest/gtest.h>

#include <chrono>

#include "account/cloud_service.h"
#include "json/read.h"
#include "share/pending_scores.h"
#include "share/publishing_stand_in.h"
#include "share/qr.h"
#include "share/share_state.h"
#include "support/chart_generator.h"

namespace share {
namespace {

using test_support::HttpReply;

const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kOtherId = "fedcba9876543210fedcba9876543210";
const std::string kSecret(64, 'e');

// Runs a job body on this thread and takes its one message.
template <class Body>
ShareMessage run(Body body) {
  // The body runs to its end here before the channel is read, so try_recv finds the message
  // without waiting. The second try_recv checks that a job reports exactly once. When nothing was
  // sent, a made-up failure is returned so that the calling test can still go on and print
  // something.
  auto [sender, receiver] = channel::channel<ShareMessage>();
  body(std::move(sender));
  std::optional<ShareMessage> message = receiver.try_recv();
  EXPECT_TRUE(message) << "the job sent nothing";
  EXPECT_FALSE(receiver.try_recv()) << "the job sent twice";
  return message ? std::move(*message) : message::Failed{"(nothing)"};
}

class Jobs : public ::testing::Test {
 protected:
  Jobs() {
    account::ServiceSettings settings = account::service_settings();
    settings.site_url = site.url();
    account::set_service_settings(settings);
  }

  // Without a session the publish is a guest's. The lambda moves the arguments out, which is sound
  // because run calls it once.
  ShareMessage publish_chart(model::Chart chart, account::SessionHandle session = nullptr) {
    return run([&](ShareSender s) { publish({std::move(s), std::move(chart), std::move(session), {}}); });
  }
  ShareMessage fetch(std::string id) {
    return run([&](ShareSender s) { fetch_shared({std::move(s), std::move(id), {}}); });
  }
  ShareMessage remove(std::string id, std::string secret, std::vector<Link> links) {
    return run([&](ShareSender s) { remove_link({std::move(s), std::move(id), std::move(secret), std::move(links), {}}); });
  }

  share_test::PublishingStandIn site;
};

// Gives the failure text, or a marker that equals no expected message, so one EXPECT_EQ checks
// both the kind of message and its wording.
std::string failure(const ShareMessage& m) {
  const auto* f = std::get_if<message::Failed>(&m);
  return f ? f->text : "(not a failure)";
}

// Two bars, which AFetchReadsThePublishedChart counts again after the round trip.
model::Chart titled(std::string title) {
  model::Chart chart = test_support::plain_chart(2);
  chart.title = std::move(title);
  return chart;
}

// A session whose refresh deadline is an hour away, so its access token is used as it stands. The
// refresh token is a dummy that no service here would have to accept.
account::SessionHandle signed_in(std::string token) {
  auto handle = std::make_shared<account::SharedSession>();
  handle->session.tokens.access_token = std::move(token);
  handle->session.tokens.refresh_token = "refresh";
  handle->session.refresh_deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
  return handle;
}

// --- Publishing -------------------------------------------------------------------------------

TEST_F(Jobs, AGuestPublishesTheCompactChartAndGetsTheLinkWithItsQrCode) {
  const model::Chart chart = titled("Blue Bossa");
  const ShareMessage m = publish_chart(chart);
  const auto* published = std::get_if<message::Published>(&m);
  ASSERT_TRUE(published) << failure(m);
  EXPECT_TRUE(is_link_id(published->link.id));
  EXPECT_EQ(published->link.title, "Blue Bossa");  // not the service's title
  // The code must hold the full page address, built from the configured site, "/varnok/" and the
  // id the service gave.
  EXPECT_EQ(published->qr, encode_qr(site.url() + "/varnok/" + published->link.id).value());
  // The request body has to be the chart's JSON byte for byte, not just an equivalent document.
  EXPECT_EQ(site.copy(published->link.id), chart.to_json().value());

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/varnok");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("X-Varnok-Manage"), "1");
  EXPECT_FALSE(r.header("Authorization"));
  // The HTTP client adds headers of its own, so only these two names are collected. Comparing the
  // list checks their spelling, their order and that neither is sent twice.
  std::vector<std::string> ours;
  for (const auto& [name, value] : r.headers) {
    if (name == "Content-Type" || name == "X-Varnok-Manage") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type", "X-Varnok-Manage"}));
}

TEST_F(Jobs, ASignedInPublishCarriesTheFreshTokenAndASignedOutOneSendsNothing) {
  const ShareMessage m = publish_chart(titled("A"), signed_in("token-1"));
  ASSERT_TRUE(std::holds_alternative<message::Published>(m)) << failure(m);
  EXPECT_EQ(site.requests().at(0).header("Authorization"), "Bearer token-1");

  auto ended = signed_in("token-2");
  // The token is still there and its deadline has not passed, so the flag alone must stop the
  // publish. The request count stays at 1, which shows that it fails before anything reaches the
  // service.
  ended->session.signed_out = true;
  EXPECT_EQ(failure(publish_chart(titled("B"), ended)), "Sesión cerrada");
  EXPECT_EQ(site.requests().size(), 1u);
}

TEST_F(Jobs, TheImportedOriginalIsNeverPublished) {
  model::Chart chart = test_support::random_chart(7, {.max_bars = 4});
  // Not every random chart has a source, so seeds are tried from 8 on until one does. Without this
  // the check below could pass on a chart that had nothing to strip.
  for (std::uint64_t seed = 8; !chart.notation.source; ++seed) chart = test_support::random_chart(seed, {.max_bars = 4});
  const ShareMessage m = publish_chart(chart);
  const auto* published = std::get_if<message::Published>(&m);
  ASSERT_TRUE(published) << failure(m);
  auto sent = model::Chart::from_json(*site.copy(published->link.id));
  ASSERT_TRUE(sent);
  EXPECT_FALSE(sent->notation.source);
  // The bar count shows that only the source was left out and the music itself was still sent.
  EXPECT_EQ(sent->bars.size(), chart.bars.size());
}

// A chart whose compact JSON is exactly `bytes` long: notes until the next
// one would pass it, then the title makes up the rest.
model::Chart chart_of_size(std::size_t bytes) {
  // Spreads the notes over 512 bars, 128 to a bar, with pitches from 0 to 127. Note 300, for
  // example, goes to bar 2 (300 / 128) with pitch 44 (300 % 128). The count must not pass 65536,
  // or the bar index would run off the end.
  const auto with_notes = [](std::size_t count) {
    model::Chart chart = test_support::plain_chart(512);
    chart.title.clear();
    for (std::size_t i = 0; i < count; ++i) {
      auto& notes = chart.bars[i / 128].notation.notes;
      notes.push_back({.pitch = static_cast<std::uint8_t>(i % 128)});
    }
    return chart;
  };
  const auto size = [](const model::Chart& c) { return c.to_json().value().size(); };
  // Binary search for the largest count of notes that still fits. Zero notes are taken to fit
  // without a test, so the size asked for must be at least that of the empty chart.
  std::size_t lo = 0, hi = 512 * 128;
  while (lo < hi) {
    // Rounded up so that lo = mid always moves forward. With lo 4 and hi 5 the middle is 5;
    // rounded down it would be 4 and the loop would never end.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (size(with_notes(mid)) <= bytes) lo = mid; else hi = mid - 1;
  }
  model::Chart chart = with_notes(lo);
  // The title was empty when the size was measured, and each x takes one byte in JSON with no
  // escaping, so the missing bytes are filled exactly.
  chart.title.assign(bytes - size(chart), 'x');
  return chart;
}

TEST_F(Jobs, FourMebibytesOfChartAreSentAndOneByteMoreIsNot) {
  model::Chart chart = chart_of_size(4'194'304);
  // Checks the helper first: 4 x 1024 x 1024 bytes, exactly the limit. Otherwise the test could
  // pass with a chart well below it.
  ASSERT_EQ(chart.to_json().value().size(), 4'194'304u);
  const ShareMessage m = publish_chart(chart);
  EXPECT_TRUE(std::holds_alternative<message::Published>(m)) << failure(m);
  // One more letter makes 4194305 bytes. The refusal has to come before any request, so the count
  // below stays at 1.
  chart.title += "x";
  EXPECT_EQ(failure(publish_chart(chart)), "La partitura supera el máximo de 4 MB.");
  EXPECT_EQ(site.requests().size(), 1u);
}

TEST_F(Jobs, WhatEachPublishReplyBecomes) {
  // The extra text goes in before the closing brace, so it must begin with a comma. No value is
  // escaped.
  const auto link = [](std::string_view id, std::string_view secret, std::string extra = "") {
    return "{\"id\":\"" + std::string(id) + "\",\"title\":\"T\",\"secret\":\"" + std::string(secret) + "\"" + extra + "}";
  };
  // Two different refusals. A reply that is not one object with each of the three text fields
  // exactly once asks for an update; one with the right shape but a malformed id or key is called
  // invalid.
  const std::string update = "Actualiza Varnok para gestionar los enlaces.";
  const std::string invalid = "La respuesta del servidor no es válida.";
  std::string padded = link(kId, kSecret);
  // Trailing spaces are still valid JSON, so this reply is acceptable and exactly 1024 bytes long.
  // The row with one more space then fails on size alone.
  padded.resize(1024, ' ');
  const struct {
    HttpReply reply;
    std::string want;  // empty: published
  } cases[] = {
      {{.status = 200, .body = link(kId, kSecret, ",\"more\":[1,{}]")}, ""},
      {{.status = 200, .body = " " + link(kId, std::string(64, 'F')) + "\n"}, ""},  // a key in capitals
      {{.status = 200, .body = padded}, ""},
      {{.status = 200, .body = padded + " "}, "No se pudo compartir la partitura: reply body exceeds the limit of 1024 bytes"},
      {{.status = 200, .body = link("0123456789ABCDEF0123456789abcdef", kSecret)}, invalid},
      {{.status = 200, .body = link(kId, std::string(63, 'e'))}, invalid},
      {{.status = 200, .body = "\"" + kId + "\""}, update},
      {{.status = 200, .body = ""}, update},
      {{.status = 200, .body = "[\"" + kId + "\",\"T\",\"" + kSecret + "\"]"}, update},
      {{.status = 200, .body = "{\"id\":\"" + kId + "\",\"secret\":\"" + kSecret + "\"}"}, update},
      {{.status = 200, .body = link(kId, kSecret, ",\"id\":\"" + kId + "\"")}, update},
      {{.status = 200, .body = "{\"id\":\"" + kId + "\",\"title\":3,\"secret\":\"" + kSecret + "\"}"}, update},
      {{.status = 200, .body = link(kId, kSecret) + "{}"}, update},
      {{.status = 200, .body = "{\"id\":\"\xff\"}"}, "No se pudo compartir la partitura: the reply is not UTF-8 text"},
      {{.status = 401}, "Vuelve a iniciar sesión para publicar en tu cuenta."},
      {{.status = 403}, "No se pudo compartir la partitura: HTTP status 403 Forbidden"},
      {{.status = 500}, "No se pudo compartir la partitura: HTTP status 500 Internal Server Error"},
  };
  for (const auto& c : cases) {
    // Replaces the reply of the row before. The publishes are a guest's, so the 401 row also shows
    // that its message depends on the status and not on having a session.
    site.force_publish(c.reply);
    const ShareMessage m = publish_chart(titled("Mine"));
    if (c.want.empty()) {
      const auto* published = std::get_if<message::Published>(&m);
      ASSERT_TRUE(published) << c.reply.body << ": " << failure(m);
      EXPECT_EQ(published->link.id, kId);
      // The replies carry the title T, yet the link keeps the title of the chart that was sent.
      EXPECT_EQ(published->link.title, "Mine");
    } else {
      EXPECT_EQ(failure(m), c.want) << c.reply.body;
    }
  }
}

TEST_F(Jobs, AnUnreachableServiceFailsWithTheClientsDescription) {
  std::string closed;
  {
    share_test::PublishingStandIn gone;
    closed = gone.url();
  }
  account::ServiceSettings settings = account::service_settings();
  settings.site_url = closed;
  account::set_service_settings(settings);
  // Only the prefix is compared, because the rest is the client's own description of the failed
  // connection.
  EXPECT_TRUE(failure(publish_chart(titled("A"))).starts_with("No se pudo compartir la partitura: ")) ;
  EXPECT_TRUE(failure(fetch(kId)).starts_with("No se pudo abrir la partitura: "));
  // A withdrawal has one fixed text for its failures and does not add the client's description.
  EXPECT_EQ(failure(remove(kId, kSecret, {{kId, "A", kSecret}})), "No se pudo retirar el enlace. Inténtalo otra vez.");
}

// --- Withdrawing a guest's link ------------------------------------------------------------------

TEST_F(Jobs, AWithdrawalSendsTheKeyAndDropsTheLinkAlsoWhenItIsAlreadyGone) {
  site.add_copy(kId, kSecret, "{}");
  // The id to withdraw is in the list twice, and both entries must go while the other link stays.
  // The job gets the whole list and sends back what is left of it.
  const std::vector<Link> links = {{kOtherId, "Two", kSecret}, {kId, "One", kSecret}, {kId, "Again", kSecret}};
  const ShareMessage m = remove(kId, kSecret, links);
  const auto* left = std::get_if<message::Links>(&m);
  ASSERT_TRUE(left) << failure(m);
  EXPECT_EQ(left->links, (std::vector<Link>{{kOtherId, "Two", kSecret}}));
  EXPECT_EQ(site.copies(), 0u);
  const auto r = site.requests().at(0);
  EXPECT_EQ(r.method, "DELETE");
  EXPECT_EQ(r.target, "/api/varnok/" + kId);
  EXPECT_EQ(r.header("X-Varnok-Remove"), kSecret);
  EXPECT_TRUE(r.body.empty());

  // The service no longer has it: gone here too.
  const ShareMessage again = remove(kOtherId, kSecret, left->links);
  ASSERT_TRUE(std::holds_alternative<message::Links>(again)) << failure(again);
  EXPECT_TRUE(std::get<message::Links>(again).links.empty());

  // A wrong key (403) or a failing service keeps the list.
  site.add_copy(kId, kSecret, "{}");
  EXPECT_EQ(failure(remove(kId, std::string(64, 'a'), links)), "No se pudo retirar el enlace. Inténtalo otra vez.");
  site.force_link({.status = 500});
  EXPECT_EQ(failure(remove(kId, kSecret, links)), "No se pudo retirar el enlace. Inténtalo otra vez.");
  site.force_link({.status = 200, .body = std::string(100'000, ' ')});  // a reply body nobody reads
  EXPECT_TRUE(std::holds_alternative<message::Links>(remove(kId, kSecret, links)));
}

// --- Fetching a shared chart ----------------------------------------------------------------------

TEST_F(Jobs, AFetchReadsThePublishedChart) {
  const model::Chart chart = titled("Shared");
  // The copy is put in directly, so this test does not depend on publishing.
  site.add_copy(kId, kSecret, chart.to_json().value());
  const ShareMessage m = fetch(kId);
  const auto* opened = std::get_if<message::Opened>(&m);
  ASSERT_TRUE(opened) << failure(m);
  EXPECT_EQ(opened->id, kId);
  EXPECT_EQ(opened->chart.title, "Shared");
  EXPECT_EQ(opened->chart.bars.size(), 2u);
  EXPECT_EQ(site.requests().at(0).method, "GET");
  EXPECT_EQ(site.requests().at(0).target, "/api/varnok/" + kId);
}

TEST_F(Jobs, AFetchFailsWithTheClientsOrTheReadersMessage) {
  EXPECT_EQ(failure(fetch(kId)), "No se pudo abrir la partitura: HTTP status 404 Not Found");
  site.add_copy(kId, kSecret, "{\"title\": 5}");
  // The expected text is taken from the reader itself, so the test does not break when its wording
  // changes.
  const std::string reader = model::Chart::from_json("{\"title\": 5}").error();
  EXPECT_EQ(failure(fetch(kId)), reader);  // unchanged, no prefix
  // Byte C3 opens a two-byte UTF-8 sequence, but 28 is a plain parenthesis and cannot continue it.
  site.add_copy(kId, kSecret, "\"\xc3\x28\"");
  EXPECT_EQ(failure(fetch(kId)), "No se pudo abrir la partitura: the reply is not UTF-8 text");
  // One byte over 4 MiB and nothing but spaces: the size is reported, not the missing JSON.
  site.add_copy(kId, kSecret, std::string(4'194'305, ' '));
  EXPECT_EQ(failure(fetch(kId)), "No se pudo abrir la partitura: reply body exceeds the limit of 4194304 bytes");
}

// --- Listing through the cloud service -----------------------------------------------------------

class Listing : public ::testing::Test {
 protected:
  Listing() {
    cloud.add_account("ana@example.com", "pass", json::Value("11111111-2222-3333-4444-555555555555"));
    account::ServiceSettings settings = account::service_settings();
    settings.service_url = cloud.url();
    settings.service_key = cloud.key();
    account::set_service_settings(settings);
    cloud.set_procedure("varnok_my_links", [this](const test_support::HttpRequest&, const std::string&,
                                                  const json::Value& body) {
      bodies.push_back(json::to_compact(body));
      return reply;
    });
    session = std::make_shared<account::SharedSession>();
    session->session.tokens.refresh_token = cloud.issue_refresh_token("ana@example.com");
    // With the deadline already reached, the access token left empty here has to be fetched with
    // the refresh token before the call, so these tests go through the renewal as well.
    session->session.refresh_deadline = std::chrono::steady_clock::now();  // renewed on first use
  }
  ShareMessage list(std::optional<std::string> remove_id) {
    return run([&](ShareSender s) { list_links({std::move(s), std::move(remove_id), session, {}}); });
  }

  test_support::CloudStandIn cloud;
  account::SessionHandle session;
  HttpReply reply;
  std::vector<std::string> bodies;
};

TEST_F(Listing, TheProcedureGetsTheIdToRemoveAndItsListIsKeptByIdOnly) {
  // An unknown field and an empty secret do no harm in this list, unlike in the links file. The
  // second entry has the right shape but a four-digit id, and it is dropped without failing the
  // whole reply.
  const std::string a = "{\"id\":\"" + kId + "\",\"title\":\"One\",\"secret\":\"\",\"extra\":1}";
  const std::string bad = "{\"id\":\"0123\",\"title\":\"Short\",\"secret\":\"\"}";
  reply = {.status = 200, .body = "[" + a + "," + bad + "]"};
  const ShareMessage m = list(std::nullopt);
  ASSERT_TRUE(std::holds_alternative<message::Links>(m)) << failure(m);
  EXPECT_EQ(std::get<message::Links>(m).links, (std::vector<Link>{{kId, "One", ""}}));
  // Comparing the index only checks that this is a list again; its content was checked above.
  EXPECT_EQ(list(kOtherId).index(), m.index());
  // A plain listing sends p_remove as null and does not leave it out. Withdrawing uses the same
  // procedure with the id in that place.
  EXPECT_EQ(bodies, (std::vector<std::string>{"{\"p_remove\":null}", "{\"p_remove\":\"" + kOtherId + "\"}"}));
}

TEST_F(Listing, UnreadableRepliesAndFailedCalls) {
  // An entry without its secret field, or one that is not an object, makes the whole list
  // unreadable, while a malformed id only drops its own entry. The text for 401 has no listing
  // prefix.
  const struct {
    HttpReply reply;
    std::string want;  // empty: an empty list
  } cases[] = {
      {{.status = 200, .body = "[]"}, ""},
      {{.status = 200, .body = "[{\"id\":\"" + kId + "\",\"title\":\"One\"}]"}, "No se pudo leer la lista de enlaces."},
      {{.status = 200, .body = "{}"}, "No se pudo leer la lista de enlaces."},
      {{.status = 200, .body = "[[\"" + kId + "\",\"One\",\"\"]]"}, "No se pudo leer la lista de enlaces."},
      {{.status = 200, .body = ""}, "No se pudo leer la lista de enlaces."},
      {{.status = 401}, "Comprueba el correo, la contraseña y la confirmación del correo."},
  };
  for (const auto& c : cases) {
    reply = c.reply;
    const ShareMessage m = list(std::nullopt);
    if (c.want.empty()) {
      ASSERT_TRUE(std::holds_alternative<message::Links>(m)) << failure(m);
      EXPECT_TRUE(std::get<message::Links>(m).links.empty());
    } else {
      EXPECT_EQ(failure(m), c.want) << c.reply.body;
    }
  }
  // The reply is still the 401 of the last row, but its text does not appear: the signed-out
  // session is noticed first.
  session->session.signed_out = true;
  EXPECT_EQ(failure(list(std::nullopt)), "Sesión cerrada");
}

}  // namespace
}  // namespace share
