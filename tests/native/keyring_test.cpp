// Runs under with-keyring.sh: a private D-Bus session with gnome-keyring.
// The tests share that store and may run in any order, one process for all.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "account/saved_session.h"
#include "native/shim/keyring.h"
#include "native/shim/shim.h"

namespace {

const std::string kSession = R"({"library":"8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3c","refresh":"r1"})";

std::string shim(const char* action, const char* value = "") {
  char* reply = varnok_saved_session(action, value);
  EXPECT_NE(reply, nullptr) << action;
  std::string text = reply != nullptr ? reply : "<none>";
  std::free(reply);
  return text;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

std::string secret_tool_lookup() {
  return run("secret-tool lookup service com.quillet.editor.session account varnok 2>/dev/null");
}

int secret_tool_items() {
  const std::string listed =
      run("secret-tool search --all service com.quillet.editor.session account varnok 2>&1");
  int items = 0;
  for (std::size_t at = listed.find("label = "); at != std::string::npos;
       at = listed.find("label = ", at + 1)) {
    ++items;
  }
  return items;
}

constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
constexpr std::string_view kPassword = "test-pass";  // with-keyring.sh's

void lock_keyring() {
  ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                        "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                        "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null"),
            0);
}

// One D-Bus call to the secret store; the reply (to unref), or none with the
// error's text in `failure`.
GVariant* call_store(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                     GVariant* arguments, std::string& failure) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, arguments,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (error != nullptr) {
    failure = error->message;
    g_error_free(error);
  }
  return reply;
}

// Unlocks the collection with its password, as the store's own unlock prompt
// would, through gnome-keyring's interface for that (the password travels
// in a plain session of this connection).
std::string unlock_keyring() {
  std::string failure;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return "no session bus";
  GVariant* opened = call_store(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                                g_variant_new("(sv)", "plain", g_variant_new_string("")), failure);
  if (opened != nullptr) {
    GVariant* output = nullptr;
    const char* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword.data(), kPassword.size(), 1), "text/plain");
    GVariant* unlocked = call_store(bus, "/org/freedesktop/secrets",
                                    "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                    "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", kCollection, secret),
                                    failure);
    if (unlocked != nullptr) g_variant_unref(unlocked);
    g_variant_unref(output);
    g_variant_unref(opened);
  }
  g_object_unref(bus);
  return failure;
}

// Every test starts from an unlocked store holding no item, whatever ran before.
class Keyring : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs the D-Bus session of with-keyring.sh";
    }
    native::set_secret_call_limit(native::kSecretCallLimit);
    ASSERT_EQ(unlock_keyring(), "");
    ASSERT_EQ(std::system("secret-tool clear service com.quillet.editor.session account varnok 2>/dev/null; true"),
              0);
    ASSERT_EQ(secret_tool_items(), 0);
  }
};

TEST_F(Keyring, NothingStoredYet) {
  EXPECT_EQ(shim("available"), "");
  EXPECT_EQ(shim("credentials"), "");
  EXPECT_EQ(shim("forget"), "");  // no item is not a failure
  EXPECT_EQ(account::saved_session("available", "").value(), "");
  EXPECT_EQ(account::saved_session("poll", "").error(), account::kKeychainLocked);
  EXPECT_EQ(account::saved_session("forget", "").value(), "");
}

TEST_F(Keyring, SaveReadReplaceForget) {
  EXPECT_EQ(shim("save", kSession.c_str()), "");
  EXPECT_EQ(shim("available"), "yes");
  EXPECT_EQ(shim("credentials"), kSession);
  EXPECT_EQ(account::saved_session("poll", "").value(), kSession);
  EXPECT_EQ(secret_tool_lookup(), kSession);

  // A second save replaces the value of the one item.
  const std::string renewed = R"({"library":"8d3c6a52-5d0e-4a58-9d52-0c1e0f1b2a3c","refresh":"r2"})";
  EXPECT_EQ(account::saved_session("save", renewed).value(), "");
  EXPECT_EQ(shim("poll"), renewed);
  EXPECT_EQ(secret_tool_lookup(), renewed);
  EXPECT_EQ(secret_tool_items(), 1);

  EXPECT_EQ(account::saved_session("forget", "").value(), "");
  EXPECT_EQ(shim("available"), "");
  EXPECT_EQ(secret_tool_lookup(), "");
  EXPECT_EQ(secret_tool_items(), 0);
}

TEST_F(Keyring, ItemMadeByOtherToolsIsTheSameItem) {
  ASSERT_EQ(std::system("printf %s 'from-tool' | secret-tool store --label=Varnok "
                        "service com.quillet.editor.session account varnok"),
            0);
  EXPECT_EQ(shim("available"), "yes");
  EXPECT_EQ(shim("poll"), "from-tool");
  EXPECT_EQ(shim("save", kSession.c_str()), "");
  EXPECT_EQ(secret_tool_items(), 1);
  EXPECT_EQ(secret_tool_lookup(), kSession);
}

TEST_F(Keyring, ContentThatIsNotTextReadsAsUnreadable) {
  for (const char* bytes : {"'\\377\\376'", "'a\\000b'"}) {
    ASSERT_EQ(std::system((std::string("printf ") + bytes +
                           " | secret-tool store --label=Varnok service com.quillet.editor.session "
                           "account varnok")
                              .c_str()),
              0);
    EXPECT_EQ(shim("available"), "yes") << bytes;
    EXPECT_EQ(shim("poll"), "") << bytes;
    EXPECT_EQ(account::saved_session("poll", "").error(), account::kKeychainLocked);
  }
}

TEST_F(Keyring, LockedKeyring) {
  ASSERT_EQ(shim("save", kSession.c_str()), "");
  lock_keyring();
  // The item is still known to exist, but neither read, replaced nor deleted.
  EXPECT_EQ(shim("available"), "yes");
  EXPECT_EQ(account::saved_session("poll", "").error(), account::kKeychainLocked);
  EXPECT_EQ(account::saved_session("save", "{}").error(), account::kKeychainLocked);
  // A delete that fails says so: the refresh token is still stored.
  EXPECT_EQ(shim("forget"), "error");
  EXPECT_EQ(account::saved_session("forget", "").error(), account::kKeychainLocked);
  EXPECT_EQ(secret_tool_items(), 1);
}

// The process that owns the store's name on this test's bus.
pid_t store_daemon() {
  const std::string reply =
      run("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
          "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets");
  const std::size_t at = reply.find("uint32 ");
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::stol(reply.substr(at + 7)));
}

// Stops the store's daemon, so that no call gets any answer, until dropped.
class StalledStore {
 public:
  explicit StalledStore(pid_t daemon) : daemon_(daemon) { stopped_ = daemon > 0 && kill(daemon, SIGSTOP) == 0; }
  ~StalledStore() {
    if (stopped_) kill(daemon_, SIGCONT);
  }
  bool stopped() const { return stopped_; }

 private:
  pid_t daemon_;
  bool stopped_ = false;
};

struct Answer {
  std::string text;  // the reply, or the message
  double seconds = 0;
};

// `count` saves at once, each on its own thread.
std::vector<Answer> concurrent_saves(int count) {
  std::vector<Answer> answers(static_cast<std::size_t>(count));
  std::vector<std::thread> threads;
  for (auto& answer : answers) {
    threads.emplace_back([&answer] {
      const auto start = std::chrono::steady_clock::now();
      const auto saved = account::saved_session("save", kSession);
      answer.text = saved ? "stored" : saved.error();
      answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (auto& thread : threads) thread.join();
  return answers;
}

TEST_F(Keyring, ConcurrentSavesIntoALockedKeyringAnswerWithinTheLimit) {
  ASSERT_EQ(shim("save", kSession.c_str()), "");
  lock_keyring();
  constexpr std::chrono::milliseconds kLimit{1500};
  const double limit = kLimit.count() / 1000.0;
  native::set_secret_call_limit(kLimit);
  for (const Answer& a : concurrent_saves(4)) {
    EXPECT_EQ(a.text, account::kKeychainLocked);
    EXPECT_LT(a.seconds, limit + 0.5);
  }
  // A store that does not answer at all: each call gives up at its own limit.
  {
    const StalledStore stalled(store_daemon());
    ASSERT_TRUE(stalled.stopped());
    for (const Answer& a : concurrent_saves(4)) {
      EXPECT_EQ(a.text, account::kKeychainLocked);
      EXPECT_GT(a.seconds, limit - 0.1);
      EXPECT_LT(a.seconds, limit + 0.5);
    }
    // A sign-out must not believe the token gone when the store never answered.
    EXPECT_EQ(shim("forget"), "error");
  }
  // Once unlocked, the store answers again, and nothing was replaced.
  native::set_secret_call_limit(native::kSecretCallLimit);
  ASSERT_EQ(unlock_keyring(), "");
  EXPECT_EQ(shim("poll"), kSession);
  EXPECT_EQ(secret_tool_items(), 1);
}

TEST_F(Keyring, CallsFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<std::string> replies(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &replies] {
      const std::string value = "{\"refresh\":\"" + std::to_string(t) + "\"}";
      char* reply = varnok_saved_session(t % 2 == 0 ? "save" : "available", value.c_str());
      replies[t] = reply != nullptr ? reply : "<none>";
      std::free(reply);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; t += 2) EXPECT_EQ(replies[t], "") << t;
  EXPECT_EQ(secret_tool_items(), 1);
  EXPECT_TRUE(shim("poll").starts_with("{\"refresh\":\""));
}

}  // namespace
