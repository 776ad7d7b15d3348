/*
 * Checks how requests to the cloud service are sent and how their replies turn into JSON values or
 * messages for the user. A local HTTP server takes the requests and answers as each test tells it
 * to, so both the bytes sent and the handling of every prepared reply can be compared. The
 * remaining tests read settings from a scratch folder and the environment, and open site pages
 * through a script found on PATH. Settings and environment are shared by the whole process, so the
 * tests set what they need before they call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "account/cloud_service.h"
#include "json/read.h"
#include "json/write.h"
#include "support/http_stand_in.h"
#include "support/scratch_dir.h"

namespace {

using test_support::HttpReply;
using test_support::HttpRequest;
using test_support::HttpStandIn;

class PostJson : public ::testing::Test {
 protected:
  // The handler holds mutex_ while it answers and reply_with() takes the same lock, so a reply
  // can't be swapped halfway through a request.
  PostJson()
      : server_([this](const HttpRequest& r) {
          std::lock_guard lock(mutex_);
          return reply_(r);
        }) {
    // The address is known only once the server exists, so the settings are made here in the body.
    account::set_service_settings({server_.url(), "public-key", "https://site.example"});
  }

  void reply_with(std::function<HttpReply(const HttpRequest&)> f) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(f);
  }
  void reply_with(int status, std::string body) {
    // Status and body are captured by value, because the function outlives this call and may
    // answer several requests.
    reply_with([status, body](const HttpRequest&) {
      HttpReply r;
      r.status = status;
      r.body = body;
      return r;
    });
  }

  std::mutex mutex_;
  std::function<HttpReply(const HttpRequest&)> reply_ = [](const HttpRequest&) { return HttpReply{}; };
  // Declared last on purpose: the mutex and the reply function exist before the server can call
  // its handler, and the server is destroyed before them.
  HttpStandIn server_;
};

TEST_F(PostJson, SendsKeyBearerAndCompactBodyWithSortedKeys) {
  reply_with(200, R"({"ok": [1, 2]})");
  json::Object inner;
  inner.insert("varnok_origin", json::Value("signup"));
  json::Object body;
  // The members go in as password, email, data and arrive in alphabetical order, while the spaces
  // in the password are kept.
  body.insert("password", json::Value(" pass word "));
  body.insert("email", json::Value("ana@example.com"));
  body.insert("data", json::Value(std::move(inner)));
  const auto reply = account::post_json("auth/v1/signup", "token-1", json::Value(std::move(body)));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(json::to_compact(*reply), R"({"ok":[1,2]})");

  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/auth/v1/signup");
  EXPECT_EQ(seen[0].body, R"({"data":{"varnok_origin":"signup"},"email":"ana@example.com","password":" pass word "})");
  // The HTTP client adds headers of its own, so only these three are picked out. They are compared
  // as a list, which fixes their order and rules out duplicates.
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& h : seen[0].headers) {
    if (h.first == "apikey" || h.first == "Authorization" || h.first == "Content-Type") ours.push_back(h);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"apikey", "public-key"}, {"Authorization", "Bearer token-1"}, {"Content-Type", "application/json"}};
  EXPECT_EQ(ours, expected);
}

TEST_F(PostJson, RepliesAndFailuresBecomeValuesOrMessages) {
  const std::string refused = "Comprueba el correo, la contraseña y la confirmación del correo.";
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string expected;  // the compact value, or the message
  };
  // A success without a body counts as null, and blanks around a value are allowed. In {"a":1,}
  // the closing brace is the eighth character, hence column 8. The statuses 400, 401, 403 and 422
  // share one message and the service's own text is dropped; 429 has its own, and the other
  // failures name the status.
  const Case cases[] = {
      {200, "", true, "null"},
      {204, "", true, "null"},
      {201, " \"8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3c\" ", true, "\"8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3c\""},
      {200, "<html>Bad gateway</html>", false, "expected value at line 1 column 1"},
      {200, "{\"a\":1,}", false, "trailing comma at line 1 column 8"},
      {400, "{}", false, refused},
      {401, "", false, refused},
      {403, "", false, refused},
      {422, "{\"msg\":\"weak password\"}", false, refused},
      {429, "", false, "Demasiados intentos. Espera un momento."},
      {404, "", false, "No se pudo conectar con Supabase (HTTP status 404 Not Found)."},
      {500, "", false, "No se pudo conectar con Supabase (HTTP status 500 Internal Server Error)."},
  };
  for (const Case& c : cases) {
    reply_with(c.status, c.body);
    const auto reply = account::post_json("rest/v1/rpc/varnok_my_library", "t", json::Value(json::Object{}));
    ASSERT_EQ(reply.has_value(), c.ok) << c.status << " " << c.body << ": " << (reply ? "" : reply.error());
    EXPECT_EQ(c.ok ? json::to_compact(*reply) : reply.error(), c.expected) << c.status << " " << c.body;
  }
}

TEST_F(PostJson, ReplyOfMoreThan256KiBFailsWithTheClientsTextAlone) {
  // 256 KiB is 262,144 bytes, so the pair tests the last size accepted and the first one refused.
  for (const std::size_t size : {std::size_t{262'144}, std::size_t{262'145}}) {
    // Two quotes around size - 2 letters make a JSON string of exactly the wanted size.
    std::string body = "\"" + std::string(size - 2, 'x') + "\"";
    // 262,144 spaces and a digit are still valid JSON, so only the size can make this reply fail.
    if (size == 262'145) body = std::string(size - 1, ' ') + "1";
    reply_with(200, body);
    const auto reply = account::post_json("rest/v1/rpc/varnok_catalog", "t", json::Value(json::Object{}));
    if (size == 262'144) {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(reply->as_string().size(), size - 2);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(), "reply body exceeds the limit of 262144 bytes");
    }
  }
}

TEST_F(PostJson, NoConnectionGivesTheConnectionMessage) {
  reply_with([](const HttpRequest&) {
    HttpReply r;
    // The connection closes without an answer. The text in the brackets comes from the client, so
    // only the start and the end of the message are compared.
    r.hang_up = true;
    return r;
  });
  const auto hung_up = account::post_json("auth/v1/logout?scope=local", "", json::Value(json::Object{}));
  ASSERT_FALSE(hung_up);
  EXPECT_TRUE(hung_up.error().starts_with("No se pudo conectar con Supabase (")) << hung_up.error();
  EXPECT_TRUE(hung_up.error().ends_with(").")) << hung_up.error();

  // An empty service address fails in the same form, and the server's count of one shows that
  // nothing reached it.
  account::set_service_settings({"", "public-key", "https://site.example"});
  const auto unset = account::post_json("auth/v1/signup", "k", json::Value(json::Object{}));
  ASSERT_FALSE(unset);
  EXPECT_TRUE(unset.error().starts_with("No se pudo conectar con Supabase (")) << unset.error();
  EXPECT_TRUE(server_.requests().size() == 1u);
}

TEST(ServiceSettings, FileThenEnvironment) {
  test_support::ScratchDir dir;
  // Variables inherited from the shell would override the file, so they are removed before the
  // first read.
  unsetenv("VARNOK_SERVICE_URL");
  unsetenv("VARNOK_SERVICE_KEY");
  unsetenv("VARNOK_SITE_URL");
  // The folder is still empty: a missing file isn't an error and leaves the defaults.
  const auto defaults = account::read_service_settings(dir.path());
  EXPECT_EQ(defaults.service_url, "");
  EXPECT_EQ(defaults.service_key, "");
  EXPECT_EQ(defaults.site_url, "https://varnok.app");

  std::ofstream(dir / "service.json")
      << R"({"service_url": "https://project.example/", "service_key": "file-key", "site_url": 5})";
  const auto from_file = account::read_service_settings(dir.path());
  EXPECT_EQ(from_file.service_url, "https://project.example") << "no trailing slash";
  EXPECT_EQ(from_file.service_key, "file-key");
  EXPECT_EQ(from_file.site_url, "https://varnok.app") << "a member of another type is ignored";

  // Each variable overrides only its own setting, so service_url still comes from the file. The
  // trailing slash is cut from an environment value as well.
  setenv("VARNOK_SERVICE_KEY", "env-key", 1);
  setenv("VARNOK_SITE_URL", "http://127.0.0.1:9/", 1);
  const auto from_env = account::read_service_settings(dir.path());
  EXPECT_EQ(from_env.service_url, "https://project.example");
  EXPECT_EQ(from_env.service_key, "env-key");
  EXPECT_EQ(from_env.site_url, "http://127.0.0.1:9");
  // Removed again so that later tests in this process don't inherit them.
  unsetenv("VARNOK_SERVICE_KEY");
  unsetenv("VARNOK_SITE_URL");

  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(account::default_config_folder(), dir.path() / "varnok");
}

// A stand-in for xdg-open that writes its arguments to a file.
std::filesystem::path fake_opener(const test_support::ScratchDir& dir) {
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  const auto script = bin / "xdg-open";
  // The arguments go to a partial file that is then renamed, so whoever waits for "opened" never
  // reads half of it. mv is called by its full path because PATH holds nothing but this folder.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (dir / "opened.partial").string() << "\"\n/bin/mv \""
                        << (dir / "opened.partial").string() << "\" \"" << (dir / "opened").string() << "\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return bin;
}

// Waits up to 2000 times 10 ms, about 20 seconds, since the opener runs on its own. If the file
// never comes, the result is an empty text and the caller's comparison fails.
std::string wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SitePages, OpenInTheBrowserOrLeaveTheAddressToType) {
  test_support::ScratchDir dir;
  // Copied into a string because the later setenv calls may invalidate the pointer that getenv
  // returns.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  account::set_service_settings({"", "", "https://site.example"});

  setenv("PATH", fake_opener(dir).c_str(), 1);
  std::string notice = "old";
  account::open_password_recovery(notice);
  EXPECT_EQ(notice, "old") << "the opener started";
  EXPECT_EQ(wait_for_file(dir / "opened"), "https://site.example/varnok/recuperar\n");
  // Without this the next wait would end at once with the first page's address.
  std::filesystem::remove(dir / "opened");
  EXPECT_TRUE(account::open_site_page("guia; rm -rf ~"));
  EXPECT_EQ(wait_for_file(dir / "opened"), "https://site.example/varnok/guia; rm -rf ~\n") << "one argument, no shell";

  // The folder doesn't exist, so no opener can be found. The page call then returns false, and the
  // recovery call puts the address in the notice that it left alone before.
  setenv("PATH", (dir / "nothing-here").c_str(), 1);
  EXPECT_FALSE(account::open_site_page("soporte"));
  account::open_password_recovery(notice);
  EXPECT_EQ(notice, "Abre https://site.example/varnok/recuperar en tu navegador.");
  setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
