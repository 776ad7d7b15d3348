/*
 * Hands an action and its value to the native shim as C strings and turns the reply into a text or
 * an error message. saved_session checks both arguments before the call; read_shim_reply then owns
 * the returned pointer, repairs its UTF-8 and picks out the failure replies. remember_session goes
 * through saved_session, so it gets the same checks and messages. Nothing is kept here between
 * calls.
 */
#include "account/saved_session.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "json/value.h"
#include "json/write.h"
#include "native/shim/shim.h"

namespace account {
namespace {

// Replies are released with free, so a pointer given to read_shim_reply must come from malloc or
// its relatives, not from new.
struct FreeReply {
  void operator()(char* text) const { std::free(text); }
};

// Rejects texts that cannot become C strings, naming the first NUL.
std::expected<std::string, std::string> c_string(std::string_view text) {
  // A NUL inside the text would end the C string early, and the shim would receive a shortened
  // value.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    return std::unexpected("nul byte found in provided data at position: " + std::to_string(nul));
  }
  return std::string(text);
}

// Decodes one UTF-8 sequence at text[i]; its length, or 0 when it is invalid
// (in which case the maximal invalid prefix is `bad` bytes long).
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(text[i]);
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  // Stray continuation bytes, C0 and C1 (overlong forms) and F5 upwards (beyond U+10FFFF) match no
  // branch and count as one bad byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second-byte ranges exclude overlong forms after E0 and F0, surrogates after ED,
    // and values beyond U+10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[i + k]);
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (byte < lo || byte > hi) return 0;
    // In E2 82 41 the byte 82 fits, so bad becomes 2, and 41 then fails. The first two bytes turn
    // into one U+FFFD and 41 is read again as "A".
    bad = k + 1;
  }
  return length;
}

// Invalid sequences become U+FFFD, one per maximal invalid prefix.
std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t bad = 1;
    const std::size_t length = utf8_sequence(text, i, bad);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> read_shim_reply(std::string_view action, char* reply) {
  // Owned before any check, so each return below frees the reply.
  const std::unique_ptr<char, FreeReply> owned(reply);
  if (!owned) return std::unexpected(std::string(kKeychainUnavailable));
  std::string text = lossy_utf8(owned.get());
  if (text == "error") return std::unexpected(std::string(kKeychainLocked));
  // An empty reply is a failure for "poll" alone; other actions return it as a success.
  if (action == "poll" && text.empty()) return std::unexpected(std::string(kKeychainLocked));
  return text;
}

std::expected<std::string, std::string> saved_session(std::string_view action,
                                                      std::string_view value) {
  if (action == "prompt") return std::string();
  const auto action_text = c_string(action);
  if (!action_text) return std::unexpected(action_text.error());
  const auto value_text = c_string(value);
  if (!value_text) return std::unexpected(value_text.error());
  return read_shim_reply(action, varnok_saved_session(action_text->c_str(), value_text->c_str()));
}

std::expected<void, std::string> remember_session(std::string_view library_id,
                                                  std::string_view refresh_token) {
  json::Object saved;
  saved.insert("library", json::Value(library_id));
  saved.insert("refresh", json::Value(refresh_token));
  auto stored = saved_session("save", json::to_compact(json::Value(std::move(saved))));
  if (!stored) return std::unexpected(std::move(stored.error()));
  return {};
}

}  // namespace account
