// The remembered session as one item of the user's Secret Service (libsecret):
// attributes service "com.quillet.editor.session" and account "varnok", in the
// default collection, which is readable only while the user's keyring is
// unlocked. It is never kept anywhere else.
#include <libsecret/secret.h>

#include <cstring>
#include <string>
#include <string_view>

#include "native/shim/shim.h"

namespace {

constexpr const char* kService = "com.quillet.editor.session";
constexpr const char* kAccount = "varnok";
constexpr const char* kLabel = "Varnok";

const SecretSchema* session_schema() {
  static const SecretSchema schema = {
      "com.quillet.editor.Session",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

struct Error {
  GError* error = nullptr;
  Error() = default;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() {
    if (error != nullptr) g_error_free(error);
  }
  explicit operator bool() const { return error != nullptr; }
};

// With the session bus reachable: nothing owns, or can be started for, the
// service's name. Anything else is a failure of the service.
bool service_missing(const GError* error) {
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

// The session bus itself; without one there is no Secret Service at all.
bool bus_reachable() {
  Error error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error.error);
  if (bus == nullptr) return false;
  g_object_unref(bus);
  return true;
}

char* reply(std::string_view text) {
  return strndup(text.data(), text.size());
}

char* no_service() { return nullptr; }

// Deletes the item. Unlike a missing item, a failed delete is an error: the
// refresh token would stay behind while sign-out believes it gone. With no
// Secret Service at all nothing can be stored, so there is nothing to delete.
char* forget() {
  Error error;
  secret_password_clear_sync(session_schema(), nullptr, &error.error, "service", kService,
                             "account", kAccount, nullptr);
  if (error && !service_missing(error.error)) return reply("error");
  return reply("");
}

char* save(const char* value) {
  Error error;
  const gboolean stored =
      secret_password_store_sync(session_schema(), SECRET_COLLECTION_DEFAULT, kLabel, value,
                                 nullptr, &error.error, "service", kService, "account", kAccount,
                                 nullptr);
  if (error && service_missing(error.error)) return no_service();
  return reply(stored && !error ? "" : "error");
}

// Looks for the item without unlocking anything or reading its secret.
char* available() {
  Error error;
  GList* items = secret_password_search_sync(session_schema(), SECRET_SEARCH_NONE, nullptr,
                                             &error.error, "service", kService, "account",
                                             kAccount, nullptr);
  const bool found = items != nullptr;
  g_list_free_full(items, g_object_unref);
  if (error && service_missing(error.error)) return no_service();
  return reply(found ? "yes" : "");
}

// The stored text; an empty text when there is none or it cannot be read,
// including content that is not UTF-8 or holds a NUL (no program stores that).
char* read() {
  Error error;
  SecretValue* value = secret_password_lookup_binary_sync(
      session_schema(), nullptr, &error.error, "service", kService, "account", kAccount, nullptr);
  if (error && service_missing(error.error)) return no_service();
  if (value == nullptr) return reply("");
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  const bool text = data != nullptr && g_utf8_validate_len(data, length, nullptr);
  char* answer = reply(text ? std::string_view(data, length) : std::string_view());
  secret_value_unref(value);
  return answer;
}

}  // namespace

extern "C" char* varnok_saved_session(const char* action, const char* value) {
  if (action == nullptr) action = "";
  if (value == nullptr) value = "";
  if (!bus_reachable()) {
    // Nothing can be stored without a bus, so "forget" has nothing to remove.
    return std::strcmp(action, "forget") == 0 ? reply("") : no_service();
  }
  if (std::strcmp(action, "forget") == 0) return forget();
  if (std::strcmp(action, "save") == 0) return save(value);
  if (std::strcmp(action, "available") == 0) return available();
  return read();
}
