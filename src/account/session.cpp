/*
 * Keeps a signed-in session usable and makes cloud calls with it. rpc locks the session and asks
 * fresh_access_token for a token, which renews it once the deadline has passed and stores the new
 * refresh token if the session is remembered. The call itself is then posted with the lock
 * released. read_tokens turns the service's JSON into the struct that renewal puts in place, and
 * refresh_deadline_after sets when the next renewal is due.
 */
#include "account/session.h"

#include <algorithm>

#include "account/cloud_service.h"
#include "account/saved_session.h"
#include "json/record.h"
#include "notation/text.h"

namespace account {
namespace {

using Clock = std::chrono::steady_clock;

std::expected<void, std::string> read_profile(const json::Value& v, UserProfile& out) {
  static constexpr json::Field<UserProfile> kFields[] = {
      {"email", json::kOptional, [](const json::Value& v, UserProfile& p) { return json::read_into(v, p.email); }},
      {"user_metadata", json::kOptional,
       [](const json::Value& v, UserProfile& p) -> std::expected<void, std::string> {
         // Kept as raw JSON of whatever type; display_name checks the types when it reads a name
         // from it.
         p.user_metadata = v;
         return {};
       }},
  };
  return json::read_record(v, "struct UserProfile", kFields, out);
}

constexpr json::Field<Tokens> kTokenFields[] = {
    {"access_token", json::kRequired, [](const json::Value& v, Tokens& t) { return json::read_into(v, t.access_token); }},
    {"refresh_token", json::kRequired,
     [](const json::Value& v, Tokens& t) { return json::read_into(v, t.refresh_token); }},
    {"expires_in", json::kRequired, [](const json::Value& v, Tokens& t) { return json::read_into(v, t.expires_in); }},
    {"user", json::kOptional, [](const json::Value& v, Tokens& t) { return read_profile(v, t.user); }},
};

std::string trim(std::string_view text) {
  std::string out(text);
  notation::trim_unicode_space(out);
  return out;
}

}  // namespace

std::expected<Tokens, std::string> read_tokens(const json::Value& reply) {
  Tokens tokens;
  if (auto r = json::read_record(reply, "struct Tokens", kTokenFields, tokens); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return tokens;
}

Clock::time_point refresh_deadline_after(Clock::time_point now, std::uint64_t expires_in) {
  // Renewal is due 60 seconds early, so that a token does not expire on its way: 3600 gives 3540.
  // A lifetime of 60 or less gives 0, which makes the next call renew; a bare unsigned subtraction
  // would wrap to a huge number.
  const std::uint64_t seconds = expires_in > 60 ? expires_in - 60 : 0;
  // A lifetime beyond what the clock can hold ends at the clock's end.
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
  if (seconds >= static_cast<std::uint64_t>(room)) return Clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

// The caller must hold the session's mutex, as rpc does, since this reads and replaces the tokens.
// It can block on the network.
std::expected<std::string, std::string> AuthSession::fresh_access_token() {
  if (signed_out) return std::unexpected(std::string(kSessionClosed));
  if (Clock::now() < refresh_deadline) return tokens.access_token;

  json::Object body;
  body.insert("refresh_token", json::Value(tokens.refresh_token));
  auto reply = post_json("auth/v1/token?grant_type=refresh_token", SERVICE_KEY(), json::Value(std::move(body)));
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto renewed = read_tokens(*reply);
  if (!renewed) return std::unexpected(std::move(renewed.error()));

  // Replaced only after the reply was read in full, so a failed renewal leaves the old tokens and
  // deadline as they were.
  tokens = std::move(*renewed);
  refresh_deadline = refresh_deadline_after(Clock::now(), tokens.expires_in);
  if (remember) {
    // The new tokens are already in place, so a failed save fails this call, while later calls
    // return the new token until its deadline.
    if (auto stored = remember_session(library_id, tokens.refresh_token); !stored) {
      return std::unexpected(std::move(stored.error()));
    }
  }
  return tokens.access_token;
}

std::expected<json::Value, std::string> rpc(const SessionHandle& handle, std::string_view name,
                                            const json::Value& body) {
  if (!handle) return std::unexpected(std::string(kSessionClosed));
  std::string token;
  {
    // Held through a renewal, so a second caller waits and then finds the new token instead of
    // sending the same refresh token again.
    std::lock_guard lock(handle->mutex);
    auto fresh = handle->session.fresh_access_token();
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    token = std::move(*fresh);
  }
  // Posted from a copy of the token, outside the lock, so a slow call does not hold up other users
  // of the session.
  return post_json("rest/v1/rpc/" + std::string(name), token, body);
}

std::string display_name(const UserProfile& profile) {
  if (profile.user_metadata.is_object()) {
    for (const std::string_view key : {"full_name", "name", "display_name"}) {
      const json::Value* v = profile.user_metadata.find(key);
      // Trimming only detects blank names, which pass the turn to the next key; the name is
      // returned with its spaces.
      if (v != nullptr && v->is_string() && !trim(v->as_string()).empty()) return v->as_string();
    }
  }
  const std::string_view email = profile.email;
  const std::string_view local = email.substr(0, email.find('@'));
  if (!local.empty()) return std::string(local);
  return "Usuario";
}

}  // namespace account
