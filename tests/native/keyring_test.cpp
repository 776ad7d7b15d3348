// Runs under with-keyring.sh: a private D-Bus session with gnome-keyring.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "account/saved_session.h"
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

void lock_keyring() {
  ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                        "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                        "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null"),
            0);
}

class Keyring : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "needs the D-Bus session of with-keyring.sh";
    }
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
