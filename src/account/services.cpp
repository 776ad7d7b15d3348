/*
 * Helpers around the shared session handle: two take its mutex to touch the session, while
 * account_pairing only passes the handle on.
 */
#include "account/services.h"

#include <mutex>

#include "account/cloud_service.h"

namespace account {

std::optional<UserProfile> try_copy_profile(const SessionHandle& session) {
  // Waiting here could freeze the frame, because rpc holds this mutex during a whole token
  // renewal.
  std::unique_lock lock(session->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return session->session.tokens.user;
}

std::string mark_signed_out(const SessionHandle& session) {
  // The flag and the token are handled under one lock, so no renewal can replace the token in
  // between.
  std::lock_guard lock(session->mutex);
  session->session.signed_out = true;
  return session->session.tokens.access_token;
}

library_sync::Pairing account_pairing(const std::string& library_id, const SessionHandle& session) {
  library_sync::Pairing p;
  p.library_id = library_id;
  p.compact_packs = true;
  p.cloud = library_sync::Cloud{.url = SERVICE_URL(), .api_key = SERVICE_KEY(), .session = session};
  return p;
}

}  // namespace account
