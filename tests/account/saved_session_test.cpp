#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "account/saved_session.h"

namespace {

using account::kKeychainLocked;
using account::kKeychainUnavailable;

// The reply as the shim hands it over: malloc'ed, or none.
char* shim_reply(const char* text) { return text == nullptr ? nullptr : strdup(text); }

TEST(SavedSession, RepliesBecomeResults) {
  struct Case {
    const char* action;
    const char* reply;
    std::string value;  // the text returned, or the message of the failure
    bool ok;
  };
  const std::vector<Case> cases = {
      {"available", "yes", "yes", true},
      {"available", "", "", true},
      {"save", "", "", true},
      {"save", "error", std::string(kKeychainLocked), false},
      {"forget", "", "", true},
      {"forget", "error", std::string(kKeychainLocked), false},
      {"poll", R"({"library":"x","refresh":"y"})", R"({"library":"x","refresh":"y"})", true},
      {"poll", "", std::string(kKeychainLocked), false},  // unreadable counts as locked
      {"credentials", "", "", true},
      {"poll", "error", std::string(kKeychainLocked), false},
      {"poll", nullptr, std::string(kKeychainUnavailable), false},
      {"save", nullptr, std::string(kKeychainUnavailable), false},
      {"poll", "errors", "errors", true},
  };
  for (const Case& c : cases) {
    const auto result = account::read_shim_reply(c.action, shim_reply(c.reply));
    ASSERT_EQ(result.has_value(), c.ok) << c.action << " / " << (c.reply ? c.reply : "none");
    EXPECT_EQ(c.ok ? *result : result.error(), c.value) << c.action;
  }
}

TEST(SavedSession, InvalidUtf8IsReplaced) {
  struct Case {
    const char* reply;
    const char* text;
  };
  const Case cases[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong: each byte on its own
      {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},            // cut sequence: one replacement
      {"x\xF0\x9F\x8E", "x\xEF\xBF\xBD"},              // cut at the end
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(account::read_shim_reply("poll", shim_reply(c.reply)).value(), c.text);
  }
}

TEST(SavedSession, PromptAndNulBytesNeverReachTheShim) {
  // With no session bus at all the shim has nothing to ask, yet "prompt" answers.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnok-test-bus", 1);
  unsetenv("DISPLAY");
  EXPECT_EQ(account::saved_session("prompt", "").value(), "");
  EXPECT_EQ(account::saved_session(std::string("po\0ll", 5), "").error(),
            "nul byte found in provided data at position: 2");
  EXPECT_EQ(account::saved_session("save", std::string("{\"a\":\0}", 7)).error(),
            "nul byte found in provided data at position: 5");
}

TEST(SavedSession, WithoutSecretServiceTheKeychainIsUnavailable) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnok-test-bus", 1);
  unsetenv("DISPLAY");
  for (const char* action : {"available", "save", "poll", "credentials"}) {
    EXPECT_EQ(account::saved_session(action, "{}").error(), kKeychainUnavailable) << action;
  }
  // Nothing can be stored without one, so there is nothing left to forget.
  EXPECT_EQ(account::saved_session("forget", "").value(), "");
}

}  // namespace
