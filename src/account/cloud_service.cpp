/*
 * Decides which cloud service and web site the program talks to, sends JSON requests to the one
 * and opens pages of the other. The settings are loaded on first use and kept behind a mutex;
 * callers get copies, so the lock is not held during network traffic. post_json reduces every
 * result to a JSON value or one message for the user. Pages are opened by a child process, with a
 * small thread collecting its exit.
 */
#include "account/cloud_service.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "json/read.h"
#include "json/write.h"
#include "net/http.h"

// POSIX leaves this declaration to the program. It passes our environment on to the page opener,
// which needs it to find the user's desktop.
extern char** environ;

namespace account {
namespace {

// Guards settings_in_force, which stays empty until the first read or set.
std::mutex settings_mutex;
std::optional<ServiceSettings> settings_in_force;

// Paths are joined with their own "/", so "host//" becomes "host" and the result has a single
// slash.
std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Keeps an unset variable (nullopt) apart from one set to nothing (an empty string). The name is
// copied because getenv needs a terminating null, which a string_view does not promise.
std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The settings file's members over the defaults; a file that is missing or
// does not read leaves them as they are.
void read_settings_file(const std::filesystem::path& file, ServiceSettings& settings) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file of exactly 65,536 bytes is still read; a larger one counts as no settings at all.
  if (text.size() > 65'536) return;
  const auto value = json::parse(text);
  if (!value || !value->is_object()) return;
  const auto take = [&](std::string_view key, std::string& field) {
    // Each member is taken on its own: a missing key or a value that is not a string leaves that
    // field alone and does not affect the others.
    if (const json::Value* v = value->find(key); v != nullptr && v->is_string()) field = v->as_string();
  };
  take("service_url", settings.service_url);
  take("service_key", settings.service_key);
  take("site_url", settings.site_url);
}

}  // namespace

// A variable set to nothing counts as unset here. With neither variable usable the path is empty,
// and read_service_settings then skips the file.
std::filesystem::path default_config_folder() {
  if (const auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    return std::filesystem::path(*xdg) / "varnok";
  }
  if (const auto home = environment("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".config" / "varnok";
  }
  return {};
}

// Applies the sources from weakest to strongest: defaults, file, environment. A variable that is
// set but empty still replaces the file's value.
ServiceSettings read_service_settings(const std::filesystem::path& config_folder) {
  ServiceSettings settings;
  if (!config_folder.empty()) read_settings_file(config_folder / kServiceSettingsFile, settings);
  if (auto v = environment(kServiceUrlVariable)) settings.service_url = std::move(*v);
  if (auto v = environment(kServiceKeyVariable)) settings.service_key = std::move(*v);
  if (auto v = environment(kSiteUrlVariable)) settings.site_url = std::move(*v);
  // Done last, so the trimming covers the addresses from every source.
  settings.service_url = without_trailing_slash(std::move(settings.service_url));
  settings.site_url = without_trailing_slash(std::move(settings.site_url));
  return settings;
}

// The lock is held while the file is read, so threads arriving together on first use load it once.
ServiceSettings service_settings() {
  std::lock_guard lock(settings_mutex);
  if (!settings_in_force) settings_in_force = read_service_settings(default_config_folder());
  return *settings_in_force;
}

// Called before the first use, this keeps the file and the environment from being read at all.
// Requests already under way keep the copy they took.
void set_service_settings(ServiceSettings settings) {
  settings.service_url = without_trailing_slash(std::move(settings.service_url));
  settings.site_url = without_trailing_slash(std::move(settings.site_url));
  std::lock_guard lock(settings_mutex);
  settings_in_force = std::move(settings);
}

std::string SERVICE_URL() { return service_settings().service_url; }
std::string SERVICE_KEY() { return service_settings().service_key; }
std::string SITE_URL() { return service_settings().site_url; }

std::expected<json::Value, std::string> post_json(std::string_view path, std::string_view bearer,
                                                  const json::Value& body) {
  // One copy for the whole request, so the address and the key belong to the same settings even if
  // they are replaced meanwhile.
  const ServiceSettings settings = service_settings();
  net::Request request;
  request.method = net::Method::Post;
  request.url = settings.service_url + "/" + std::string(path);
  request.headers = {
      {"apikey", settings.service_key},
      {"Authorization", "Bearer " + std::string(bearer)},
      {"Content-Type", "application/json"},
  };
  request.body = json::to_compact(body);
  request.timeout = kRequestTimeout;
  request.body_limit = kReplyLimit;

  auto reply = net::send(request);
  if (!reply) {
    const net::Failure& failure = reply.error();
    // Only statuses with advice for the user get their own message: a 422 from a sign-up tells
    // them to check their details, a 429 to wait. Others, such as 500, leave the switch and reach
    // the connection message below.
    if (failure.kind == net::FailureKind::Status) {
      switch (failure.status) {
        case 400:
        case 401:
        case 403:
        case 422:
          return std::unexpected(std::string(kRefusedMessage));
        case 429:
          return std::unexpected(std::string(kTooManyMessage));
        default:
          break;
      }
    }
    if (failure.kind == net::FailureKind::Body) return std::unexpected(failure.description);
    return std::unexpected("No se pudo conectar con Supabase (" + failure.description + ").");
  }
  // An empty body is a success and gives JSON null, so callers must check the type before using
  // the value, as the library request does with is_string.
  if (reply->body.empty()) return json::Value();
  auto value = json::parse(reply->body);
  if (!value) return std::unexpected(value.error().text());
  return std::move(*value);
}

// True means only that the opener process started, not that a page appeared.
bool open_site_page(std::string_view page) {
  std::string program = "xdg-open";
  std::string address = SITE_URL() + "/varnok/" + std::string(page);
  // The argument array takes writable char pointers, so both strings are named variables that
  // outlive the spawn call.
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself rather than -1, so anything but zero is a
  // failure.
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Not tracked otherwise: a thread only collects the opener's exit.
  try {
    // The pid is captured by value because this function returns before the opener ends. Without
    // the wait, the finished child would remain as a zombie process.
    std::thread([pid] {
      int status = 0;
      // Waits again when a signal interrupts the call; any other error ends the loop.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the opener's exit stays uncollected; it still runs.
  }
  return true;
}

// The notice is left as it was when the opener starts.
void open_password_recovery(std::string& notice) {
  if (open_site_page("recuperar")) return;
  const std::string address = SITE_URL() + "/varnok/recuperar";
  notice = "Abre " + address + " en tu navegador.";
}

}  // namespace account
