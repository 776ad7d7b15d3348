/*
 * Builds page addresses from the VARNOK_SITE_URL environment variable, hands them to the desktop's
 * opener as a child process, and picks a display name from a profile. The two parts share no
 * state. Each open_site_page call reads the variable anew through site_page_url.
 */
#include "account/site.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace account {

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

}  // namespace

std::string site_page_url(std::string_view page) {
  const char* site = std::getenv("VARNOK_SITE_URL");
  return std::string(site ? site : "") + "/varnok/" + std::string(page);
}

bool open_site_page(std::string_view page) {
  std::string program = "xdg-open", url = site_page_url(page);
  char* argv[] = {program.data(), url.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The opener is not waited for; a thread only reaps it.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::string display_name(const UserProfile& profile) {
  if (profile.user_metadata.is_object()) {
    for (std::string_view key : {"full_name", "name", "display_name"}) {
      const json::Value* v = profile.user_metadata.find(key);
      if (v && v->is_string() && !blank(v->as_string())) return v->as_string();
    }
  }
  // Without an "@", find gives npos and substr keeps the whole address; "@host" leaves nothing and
  // falls through to "Usuario".
  const std::string local = profile.email.substr(0, profile.email.find('@'));
  if (!local.empty()) return local;
  return "Usuario";
}

}  // namespace account
