// Stand-ins for the sign-in jobs and the site settings until those land: a
// job answers at once that signing in is not available yet.
#include "account/services.h"

#include <utility>

#include "account/gate.h"

namespace account {

void start_auth_job(AccountGate& gate, ui::Context& ctx, std::optional<std::string>) {
  gate.password.clear();
  gate.notice.clear();
  auto [tx, rx] = channel::channel<AuthOutcome>();
  gate.auth_job.emplace(std::move(rx));
  tx.send(AuthOutcome{AuthOutcome::Failed{"No se pudo conectar con Supabase (sin servicio)."}});
  ctx.request_repaint("auth job");
}

void start_sign_out_job(std::string) {}

std::optional<UserProfile> try_copy_profile(const SessionHandle&) { return std::nullopt; }

std::string mark_signed_out(const SessionHandle& session) {
  std::lock_guard lock(session->mutex);
  session->session.signed_out = true;
  return session->session.access_token;
}

library_sync::Pairing account_pairing(const std::string& library_id, const SessionHandle&) {
  library_sync::Pairing p;
  p.library_id = library_id;
  p.compact_packs = true;
  p.cloud = library_sync::Cloud{};
  return p;
}

}  // namespace account
