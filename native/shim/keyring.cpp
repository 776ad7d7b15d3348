// The remembered session as one item of the user's Secret Service (libsecret),
// identified by exactly two attributes, service "com.quillet.editor.session"
// and account "varnok", like any generic secret (secret-tool finds the same
// item). It lives in the default collection, readable only while the user's
// keyring is unlocked, and is never kept anywhere else.
//
// Every call runs on one worker thread, one after the other, and each has a
// time limit: a locked collection makes the store wait for an unlock prompt
// that may never open, and a call whose time is up answers "error".
#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "native/shim/keyring.h"
#include "native/shim/shim.h"

namespace {

constexpr const char* kService = "com.quillet.editor.session";
constexpr const char* kAccount = "varnok";
constexpr const char* kLabel = "Varnok";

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
bool bus_reachable(GCancellable* cancel) {
  Error error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, &error.error);
  if (bus == nullptr) return false;
  g_object_unref(bus);
  return true;
}

// The service proxy and the item's attributes for one call, and the call's
// cancellation once its time is up.
struct Store {
  SecretService* service = nullptr;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  GCancellable* cancel = nullptr;
  explicit Store(GCancellable* c) : cancel(c) {
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(kService));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(kAccount));
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() {
    g_hash_table_unref(attributes);
    if (service != nullptr) g_object_unref(service);
  }
};

// A malloc'ed copy for the caller to free.
char* reply(std::string_view text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// No Secret Service: the caller is told that there is no keychain.
char* no_service() { return nullptr; }

// Every matching item, locked ones included; the store is asked to unlock
// them (it may ask the user). Empty on failure, with `error` set.
GList* matching_items(Store& store, Error& error) {
  return secret_service_search_sync(
      store.service, nullptr, store.attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), store.cancel,
      &error.error);
}

// Deletes every matching item, locked ones included (the library's own
// "clear" skips locked items and still reports success, which would leave the
// refresh token behind while sign-out believes it gone). A failed delete is an
// error; no item is not.
char* forget(Store& store) {
  Error error;
  GList* items = matching_items(store, error);
  // No Secret Service: nothing can be stored, so nothing is left behind.
  if (error) return reply(service_missing(error.error) ? "" : "error");
  bool failed = false;
  for (GList* item = items; item != nullptr; item = item->next) {
    Error deleting;
    if (!secret_item_delete_sync(SECRET_ITEM(item->data), store.cancel, &deleting.error)) failed = true;
  }
  g_list_free_full(items, g_object_unref);
  return reply(failed ? "error" : "");
}

// Replaces the value of the matching item, or adds the item to the default
// collection when there is none.
char* save(Store& store, const char* value) {
  Error error;
  GList* items = matching_items(store, error);
  if (error) return service_missing(error.error) ? no_service() : reply("error");
  SecretValue* secret = secret_value_new(value, -1, "text/plain");
  bool stored = true;
  for (GList* item = items; item != nullptr; item = item->next) {
    Error updating;
    if (!secret_item_set_secret_sync(SECRET_ITEM(item->data), secret, store.cancel, &updating.error)) {
      stored = false;
    }
  }
  if (items == nullptr) {
    stored = secret_service_store_sync(store.service, nullptr, store.attributes,
                                       SECRET_COLLECTION_DEFAULT, kLabel, secret, store.cancel,
                                       &error.error) &&
             !error;
  }
  secret_value_unref(secret);
  g_list_free_full(items, g_object_unref);
  return reply(stored ? "" : "error");
}

// Looks for the item without unlocking anything or reading its secret.
char* available(Store& store) {
  Error error;
  GList* items = secret_service_search_sync(store.service, nullptr, store.attributes,
                                            SECRET_SEARCH_NONE, store.cancel, &error.error);
  const bool found = items != nullptr;
  g_list_free_full(items, g_object_unref);
  if (error && service_missing(error.error)) return no_service();
  return reply(found ? "yes" : "");
}

// The stored text; an empty text when there is none or it cannot be read,
// including content that is not UTF-8 or holds a NUL (the program stores
// neither), so that the reply is always a valid C string of UTF-8 text.
char* read(Store& store) {
  Error error;
  SecretValue* value =
      secret_service_lookup_sync(store.service, nullptr, store.attributes, store.cancel, &error.error);
  if (error && service_missing(error.error)) return no_service();
  if (value == nullptr) return reply("");
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  const bool text = data != nullptr && g_utf8_validate_len(data, length, nullptr);
  char* answer = reply(text ? std::string_view(data, length) : std::string_view());
  secret_value_unref(value);
  return answer;
}

// One call of the shim, on the secret store's worker.
char* perform(const std::string& action, const std::string& value, GCancellable* cancel) {
  const bool forgetting = action == "forget";
  // Without a bus there is no Secret Service, and nothing stored to forget.
  if (!bus_reachable(cancel)) return forgetting ? reply("") : no_service();
  Store store(cancel);
  Error error;
  store.service = secret_service_get_sync(SECRET_SERVICE_NONE, cancel, &error.error);
  if (store.service == nullptr) {
    if (error && !service_missing(error.error)) return reply("error");
    return forgetting ? reply("") : no_service();
  }
  if (forgetting) return forget(store);
  if (action == "save") return save(store, value.c_str());
  if (action == "available") return available(store);
  return read(store);
}

// A call waiting for, or running on, the worker. The caller gives up at its
// deadline; the worker then skips the call, or cancels it where it waits
// (for a prompt that may never open, say), and drops its reply.
struct Call {
  std::string action, value;
  GCancellable* cancel = g_cancellable_new();
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  char* reply = nullptr;

  Call(std::string a, std::string v) : action(std::move(a)), value(std::move(v)) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    std::free(reply);
    g_object_unref(cancel);
  }
};

// The one thread that talks to the secret store, taking calls in order: the
// store answers concurrent calls on a locked collection by waiting for ever.
class Worker {
 public:
  Worker() { std::thread([this] { run(); }).detach(); }

  void submit(std::shared_ptr<Call> call) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(call));
    }
    waiting_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::shared_ptr<Call> call;
      {
        std::unique_lock lock(mutex_);
        waiting_.wait(lock, [this] { return !queue_.empty(); });
        call = std::move(queue_.front());
        queue_.pop_front();
      }
      if (g_cancellable_is_cancelled(call->cancel)) continue;
      char* answer = perform(call->action, call->value, call->cancel);
      std::lock_guard lock(call->mutex);
      if (call->abandoned) {
        std::free(answer);
        continue;
      }
      call->reply = answer;
      call->done = true;
      call->answered.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<std::shared_ptr<Call>> queue_;
};

std::atomic<std::int64_t> call_limit_ms{native::kSecretCallLimit.count()};

Worker& worker() {
  // Lives as long as the process; its thread never ends.
  static Worker* const instance = new Worker;
  return *instance;
}

}  // namespace

namespace native {

void set_secret_call_limit(std::chrono::milliseconds limit) { call_limit_ms = limit.count(); }

}  // namespace native

extern "C" char* varnok_saved_session(const char* action, const char* value) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(call_limit_ms.load());
  auto call = std::make_shared<Call>(action != nullptr ? action : "", value != nullptr ? value : "");
  worker().submit(call);
  std::unique_lock lock(call->mutex);
  if (!call->answered.wait_until(lock, deadline, [&] { return call->done; })) {
    call->abandoned = true;
    g_cancellable_cancel(call->cancel);
    return reply("error");
  }
  return std::exchange(call->reply, nullptr);
}
