// A catalog sync pass through the account's authenticated call, against a
// stand-in of the cloud service on 127.0.0.1.
#include <gtest/gtest.h>

#include "account/cloud_service.h"
#include "account/session.h"
#include "catalog_sync/worker.h"
#include "json/write.h"
#include "support/http_stand_in.h"

namespace catalog_sync {
namespace {

class CloudPass : public ::testing::Test {
 protected:
  CloudPass() {
    cloud.add_account("ana@example.com", "pass", json::Value("11111111-2222-3333-4444-555555555555"));
    // The current settings are read, changed and stored again, so only the address and key differ.
    // This has to happen before the first pass.
    account::ServiceSettings settings = account::service_settings();
    settings.service_url = cloud.url();
    settings.service_key = cloud.key();
    account::set_service_settings(settings);
    cloud.set_procedure("varnok_catalog", [this](const test_support::HttpRequest&, const std::string& email,
                                                 const json::Value& body) {
      // The reply is read at each request, so a test can change it between two passes.
      calls.push_back(email + " " + json::to_compact(body));
      return test_support::HttpReply{.status = 200, .body = reply};
    });
    session = std::make_shared<account::SharedSession>();
    session->session.tokens.refresh_token = cloud.issue_refresh_token("ana@example.com");
    // The deadline is set to the present moment, so it has already been reached when a pass
    // starts, and the refresh token is the only token set here.
    session->session.refresh_deadline = std::chrono::steady_clock::now();
  }
  CatalogSyncResult pass(std::int64_t base_version, Catalog base, Catalog local) {
    auto [tx, rx] = channel::channel<CatalogSyncResult>();
    // The worker runs on the test's own thread, so its message must be in the channel when it
    // returns and try_recv need not wait.
    run_worker(std::move(tx), session, {}, base_version, std::move(base), std::move(local), &account::rpc);
    // A pass that sent nothing turns into a failure with a recognizable text.
    return rx.try_recv().value_or(CatalogSyncFailure{"(nothing)"});
  }

  test_support::CloudStandIn cloud;
  account::SessionHandle session;
  std::string reply;
  std::vector<std::string> calls;
};

TEST_F(CloudPass, AsksProposesAndReadsTheServicesCatalog) {
  reply = R"({"version": 7, "accepted": false, "catalog": {"favorites": ["a.json"], "tags": {}, "lists": {}}})";
  CatalogSyncResult r = pass(2, {}, {});
  // The streamed get() is evaluated only if the assertion fails, when the variant holds the
  // failure.
  ASSERT_TRUE(std::holds_alternative<CatalogSyncOutcome>(r)) << std::get<CatalogSyncFailure>(r).message;
  const Remote& remote = std::get<CatalogSyncOutcome>(r).remote;
  EXPECT_EQ(remote.version, 7);
  ASSERT_TRUE(remote.catalog);
  EXPECT_EQ(remote.catalog->favorites.count("a.json"), 1u);

  Catalog local;
  local.tags = {{"b.json", "swing"}};
  reply = R"({"version": 8, "accepted": true, "catalog": {"favorites": [], "tags": {"b.json": "swing"}, "lists": {}}})";
  r = pass(7, {}, local);
  ASSERT_TRUE(std::holds_alternative<CatalogSyncOutcome>(r));
  EXPECT_TRUE(std::get<CatalogSyncOutcome>(r).remote.accepted);
  // Base and local were equal in the first pass, so it sent an empty object without its version 2.
  // The second sent the whole local catalog with version 7.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "ana@example.com {}",
                       R"(ana@example.com {"p_catalog":{"favorites":[],"lists":{},"tags":{"b.json":"swing"}},"p_version":7})"}));
  // Two passes make exactly two requests.
  EXPECT_EQ(cloud.requests_to("rest/v1/rpc/varnok_catalog").size(), 2u);
}

TEST_F(CloudPass, FailuresComeBackAsTheirTexts) {
  // This body is not JSON, so the failure carries the parser's position.
  reply = "<html>";
  CatalogSyncResult r = pass(0, {}, {});
  ASSERT_TRUE(std::holds_alternative<CatalogSyncFailure>(r));
  EXPECT_NE(std::get<CatalogSyncFailure>(r).message.find("line 1"), std::string::npos);

  // The reply is still the broken one, so the different text shows that the closed session ended
  // the pass first.
  session->session.signed_out = true;
  r = pass(0, {}, {});
  EXPECT_EQ(std::get<CatalogSyncFailure>(r).message, "Sesión cerrada");
}

}  // namespace
}  // namespace catalog_sync
