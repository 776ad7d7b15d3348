// Requests to the hosted cloud service, and pages of the product's web site.
//
// The service's base URL and public key and the web site's base URL are
// settings of the deployment, fixed for the life of the process: read once,
// on first use, from the environment ("VARNOK_SERVICE_URL",
// "VARNOK_SERVICE_KEY", "VARNOK_SITE_URL"), else from the settings file
// "service.json" ({"service_url", "service_key", "site_url"}) in
// $XDG_CONFIG_HOME/varnok (~/.config/varnok when unset). Nothing is built in
// but the web site's address; without a service URL every request fails with
// the connection message.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/value.h"

namespace account {

struct ServiceSettings {
  std::string service_url;  // no trailing slash
  std::string service_key;  // the project's public anonymous key
  std::string site_url = "https://varnok.app";
};

inline constexpr std::string_view kServiceUrlVariable = "VARNOK_SERVICE_URL";
inline constexpr std::string_view kServiceKeyVariable = "VARNOK_SERVICE_KEY";
inline constexpr std::string_view kSiteUrlVariable = "VARNOK_SITE_URL";
inline constexpr std::string_view kServiceSettingsFile = "service.json";

// The settings in force (read on first use).
ServiceSettings service_settings();
// Replaces the settings in force (start-up with a chosen file, tests).
void set_service_settings(ServiceSettings settings);
// Reads the settings the way the first use does: the file (when it exists
// and reads), then each environment variable that is set over it.
ServiceSettings read_service_settings(const std::filesystem::path& config_folder);
// $XDG_CONFIG_HOME/varnok, or ~/.config/varnok.
std::filesystem::path default_config_folder();

std::string SERVICE_URL();
std::string SERVICE_KEY();
std::string SITE_URL();

inline constexpr std::chrono::milliseconds kRequestTimeout{30'000};
inline constexpr std::size_t kReplyLimit = 262'144;

inline constexpr std::string_view kRefusedMessage =
    "Comprueba el correo, la contraseña y la confirmación del correo.";
inline constexpr std::string_view kTooManyMessage = "Demasiados intentos. Espera un momento.";

// POST of the body, as compact JSON, to SERVICE_URL + "/" + path with the
// public key and the bearer token. The reply's JSON value (null for an empty
// body) or one message to show unchanged. Blocks for up to 30 s: background
// threads only.
std::expected<json::Value, std::string> post_json(std::string_view path, std::string_view bearer,
                                                  const json::Value& body);

// Opens SITE_URL + "/varnok/" + page in the user's browser (xdg-open, not
// waited for). True when the opener could be started.
bool open_site_page(std::string_view page);
// Opens the password-recovery page; when no opener starts, puts the page's
// address in `notice` ("Abre {} en tu navegador.") for the user to type.
void open_password_recovery(std::string& notice);

}  // namespace account
