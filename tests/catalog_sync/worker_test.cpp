// One sync pass: its request, its reading of the reply, its one message.
#include <gtest/gtest.h>

#include "catalog_sync/worker.h"
#include "json/read.h"
#include "json/write.h"

namespace catalog_sync {
namespace {

// Unwraps the parsed value, so a mistyped literal in a test does not pass for a reply that
// read_remote refuses.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(SyncRequest, EmptyWhenNothingChangedElseTheProposal) {
  Catalog base, local;
  // Equal catalogs give an empty object, and version 3 is left out as well.
  EXPECT_EQ(json::to_compact(sync_params(3, base, local).value()), "{}");
  local.favorites = {"b.json", "a.json"};
  local.tags = {{"b.json", "t"}};
  local.lists = {{"Z", {"b.json"}}, {"A", {}}};
  // Favorites were given as b, a and come out in path order. The object keys are alphabetical, so
  // lists stands before tags, and p_version is the base version passed in.
  EXPECT_EQ(json::to_compact(sync_params(3, base, local).value()),
            R"({"p_catalog":{"favorites":["a.json","b.json"],"lists":{"A":[],"Z":["b.json"]},"tags":{"b.json":"t"}},"p_version":3})");
  // The byte ff never occurs in UTF-8. One such path makes the whole request an error instead of
  // being dropped from it.
  local.favorites.insert("\xff.json");
  EXPECT_EQ(sync_params(3, base, local).error(), kInvalidUtf8Path);
}

// Version and accepted are required with their exact types, while the catalog may be absent or
// null and unknown keys are ignored. A version equal to the base is accepted, a lower one is not.
TEST(SyncReply, ShapesAndVersions) {
  const struct {
    const char* reply;
    std::int64_t base_version;
    const char* failure;  // none: accepted
  } cases[] = {
      {R"({"version": 4, "accepted": true})", 3, nullptr},
      {R"({"version": 3, "accepted": false, "catalog": null, "other": 1})", 3, nullptr},
      {R"({"version": 4, "accepted": false, "catalog": {"favorites": [], "tags": {}, "lists": {}}})", 3, nullptr},
      {R"({"version": 4})", 3, "Respuesta de repertorio incompleta"},
      {R"({"accepted": true})", 3, "Respuesta de repertorio incompleta"},
      {R"({"version": 1.5, "accepted": true})", 0, "Respuesta de repertorio incompleta"},
      {R"({"version": "4", "accepted": true})", 0, "Respuesta de repertorio incompleta"},
      {R"({"version": 4, "accepted": 1})", 0, "Respuesta de repertorio incompleta"},
      {R"({"version": 4, "accepted": true, "catalog": {"favorites": []}})", 0, "Respuesta de repertorio incompleta"},
      {R"([4, true])", 0, "Respuesta de repertorio incompleta"},
      {R"({"version": 2, "accepted": true})", 3, "Versión de repertorio inválida"},
      {R"({"version": 4, "accepted": true, "catalog": {"favorites": ["../x.json"], "tags": {}, "lists": {}}})", 3,
       "Versión de repertorio inválida"},
  };
  // The last two cases have the right shape but fail on content: version 2 is below base 3, and
  // the catalog holds a path with "..". Both give the version message, whereas a catalog lacking
  // fields counts as incomplete.
  for (const auto& c : cases) {
    const auto remote = read_remote(parse(c.reply), c.base_version);
    if (c.failure) {
      // The assertion guards the error() call below, which needs a result without a value.
      ASSERT_FALSE(remote) << c.reply;
      EXPECT_EQ(remote.error(), c.failure) << c.reply;
    } else {
      EXPECT_TRUE(remote) << c.reply << ": " << (remote ? "" : remote.error());
    }
  }
  // A refusal without a catalog is still a valid reply, and the library text is passed on.
  const Remote r = read_remote(parse(R"({"version": 5, "accepted": false, "library": "lib"})"), 0).value();
  EXPECT_EQ(r.version, 5);
  EXPECT_FALSE(r.catalog);
  EXPECT_EQ(r.library, "lib");
}

TEST(SyncPass, SendsOneResultAndAsksForARepaint) {
  auto hub = std::make_shared<ui::RepaintHub>([] { return 0.0; });
  Catalog base, local;
  local.favorites = {"a.json"};
  std::string asked;
  auto [tx, rx] = channel::channel<CatalogSyncResult>();
  // A lambda takes the place of the service call and never touches the session, so a null session
  // will do here. Moving tx in leaves the test without a sender of its own.
  run_worker(std::move(tx), nullptr, ui::Repainter(hub), 2, base, local,
             [&](const account::SessionHandle&, std::string_view name, const json::Value& params)
                 -> std::expected<json::Value, std::string> {
               asked = std::string(name) + " " + json::to_compact(params);
               return parse(R"({"version": 3, "accepted": true})");
             });
  EXPECT_EQ(asked, R"(varnok_catalog {"p_catalog":{"favorites":["a.json"],"lists":{},"tags":{}},"p_version":2})");
  const auto result = rx.try_recv();
  ASSERT_TRUE(result);
  const auto& outcome = std::get<CatalogSyncOutcome>(*result);
  // The outcome keeps the version the pass started from, 2, beside the service's new one, 3.
  EXPECT_EQ(outcome.base_version, 2);
  EXPECT_EQ(outcome.remote.version, 3);
  // True only if that was the single message and the worker's sender is gone.
  EXPECT_TRUE(rx.disconnected());
  // The finished pass leaves one repaint request at the hub.
  EXPECT_EQ(hub->pending(), 1u);

  auto [tx2, rx2] = channel::channel<CatalogSyncResult>();
  // A repainter without a hub is accepted, and the error text of the call arrives unchanged as the
  // failure message.
  run_worker(std::move(tx2), nullptr, ui::Repainter(), 0, base, base,
             [](const account::SessionHandle&, std::string_view, const json::Value&)
                 -> std::expected<json::Value, std::string> { return std::unexpected(std::string("Sesión cerrada")); });
  EXPECT_EQ(std::get<CatalogSyncFailure>(*rx2.try_recv()).message, "Sesión cerrada");
}

}  // namespace
}  // namespace catalog_sync
