// Sections:
//   1. readers of secret fields
//   2. record readers
//   3. writers
//   4. files
#include "sync/settings.h"

#include <system_error>

#include "json/text_record.h"
#include "json/write.h"
#include "storage/file_io.h"

namespace library_sync {
namespace {

using json::Error;
using json::Reader;
using Next = json::Reader::Next;

// ---------------------------------------------------------------------------
// 1. Readers of secret fields
//
// The reader's usual messages quote the value they found. In a field that
// holds a secret that value may be the secret itself (a token given as a
// number, a key given as text), so these readers name only its kind.

Error redacted_type_error(Reader& r, std::string_view expected) {
  // Peeking picks the word for the message without consuming anything. Each kind set here must be
  // a fixed word, never text taken from the value.
  const char* kind = nullptr;
  switch (r.peek()) {
    case Next::Null: kind = "null"; break;
    case Next::Bool: kind = "boolean"; break;
    case Next::String: kind = "string"; break;
    case Next::Array: kind = "sequence"; break;
    case Next::Object: kind = "map"; break;
    // A number is read instead of skipped, because only the parsed number tells a float from an
    // integer. A token given as 12.5 is reported as "floating point", without its digits.
    case Next::Number: {
      auto number = r.read_number();
      if (!number) return number.error();
      return r.error(json::invalid_type(number->is_float() ? "floating point" : "integer", expected));
    }
    // Not a value at all: the syntax fault, which quotes nothing.
    case Next::End:
    case Next::Invalid: return json::type_error(r, expected);
  }
  // The value is passed over before the error is built, so a syntax fault inside it, such as an
  // array that is never closed, is reported in place of the wrong type.
  if (auto skipped = r.skip_value(); !skipped) return skipped.error();
  return r.error(json::invalid_type(kind, expected));
}

std::expected<void, Error> read_secret_string(Reader& r, std::string& out) {
  // The kind is tested before reading, so a value of the wrong kind never reaches the ordinary
  // message that would quote it. A token written as 123456 yields a message with "integer" and "a
  // string".
  if (r.peek() != Next::String) return std::unexpected(redacted_type_error(r, "a string"));
  auto text = r.read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  out = std::move(*text);
  return {};
}

std::expected<void, Error> read_secret_bytes(Reader& r, std::vector<std::uint8_t>& out) {
  if (r.peek() != Next::Array) return std::unexpected(redacted_type_error(r, "a sequence"));
  if (auto begun = r.begin_array(); !begun) return begun;
  // Bytes are appended straight to `out`, so a failure part way leaves the earlier ones there: [1,
  // 2, 300] fails with 1 and 2 stored. Use `out` only after success.
  out.clear();
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    // Elements need the same care as the field itself, since a key's bytes may have been given as
    // text inside the array.
    if (r.peek() != Next::Number) return std::unexpected(redacted_type_error(r, "u8"));
    auto number = r.read_number();
    if (!number) return std::unexpected(std::move(number.error()));
    if (number->is_float()) return std::unexpected(r.error(json::invalid_type("floating point", "u8")));
    // The sign is tested first, so as_unsigned is asked only of a number that is unsigned. Both -1
    // and 256 are refused here, and the message says "integer" without the value.
    if (!number->is_unsigned() || number->as_unsigned() > 255) {
      return std::unexpected(r.error(json::invalid_value("integer", "u8")));
    }
    out.push_back(static_cast<std::uint8_t>(number->as_unsigned()));
  }
}

// ---------------------------------------------------------------------------
// 2. Record readers

std::expected<void, Error> read_path(Reader& r, std::filesystem::path& out) {
  std::string text;
  if (auto v = json::read_into(r, text); !v) return v;
  // Assigned only after a successful read. The text is taken as it stands: whether the folder
  // exists is not looked at here.
  out = std::move(text);
  return {};
}

std::expected<void, Error> read_optional_path(Reader& r, std::optional<std::filesystem::path>& out) {
  std::optional<std::string> text;
  if (auto v = json::read_into(r, text); !v) return v;
  // An absent text clears `out` instead of leaving it alone, so a value set earlier does not
  // survive a null.
  if (text) {
    out = std::filesystem::path(std::move(*text));
  } else {
    out.reset();
  }
  return {};
}

// In these tables a row gives the key, whether it must be present, and the function that stores
// its value. The writers below spell the same keys by hand, so a key that is renamed or added has
// to change in both places.
constexpr json::TextField<Cloud> kCloudFields[] = {
    {"url", json::kRequired, [](Reader& r, Cloud& c) { return json::read_into(r, c.url); }},
    {"api_key", json::kRequired, [](Reader& r, Cloud& c) { return json::read_into(r, c.api_key); }},
};

std::expected<void, Error> read_optional_cloud(Reader& r, std::optional<Cloud>& out) {
  // Peeking does not consume the null, so it still has to be read, or the reader would stay in
  // front of it.
  if (r.peek() == Next::Null) {
    out.reset();
    return r.read_null();
  }
  // Filled in a local first, so `out` changes only when the whole record was read. A cloud object
  // without one of its two keys fails the pairing and is not treated as absent.
  Cloud cloud;
  if (auto v = json::read_text_record(r, "struct Cloud", kCloudFields, cloud); !v) return v;
  out = std::move(cloud);
  return {};
}

// The last three keys are optional, so a file without them still loads. Making one of them
// required would refuse such files.
constexpr json::TextField<Pairing> kPairingFields[] = {
    {"addresses", json::kRequired, [](Reader& r, Pairing& p) { return json::read_into(r, p.addresses); }},
    {"certificate", json::kRequired, [](Reader& r, Pairing& p) { return json::read_into(r, p.certificate); }},
    {"token", json::kRequired, [](Reader& r, Pairing& p) { return read_secret_string(r, p.token); }},
    {"library_id", json::kRequired, [](Reader& r, Pairing& p) { return json::read_into(r, p.library_id); }},
    {"workspace", json::kOptional, [](Reader& r, Pairing& p) { return read_optional_path(r, p.workspace); }},
    {"compact_packs", json::kOptional, [](Reader& r, Pairing& p) { return json::read_into(r, p.compact_packs); }},
    {"cloud", json::kOptional, [](Reader& r, Pairing& p) { return read_optional_cloud(r, p.cloud); }},
};

// The token and the private key go through the readers that keep values out of messages, while the
// certificate, which is public, uses the ordinary one. Unlike a pairing, this record has no
// optional keys.
constexpr json::TextField<ServerSettings> kServerFields[] = {
    {"root", json::kRequired, [](Reader& r, ServerSettings& s) { return read_path(r, s.root); }},
    {"token", json::kRequired, [](Reader& r, ServerSettings& s) { return read_secret_string(r, s.token); }},
    {"library_id", json::kRequired, [](Reader& r, ServerSettings& s) { return json::read_into(r, s.library_id); }},
    {"certificate", json::kRequired,
     [](Reader& r, ServerSettings& s) { return json::read_into(r, s.certificate); }},
    {"private_key", json::kRequired,
     [](Reader& r, ServerSettings& s) { return read_secret_bytes(r, s.private_key); }},
    {"port", json::kRequired, [](Reader& r, ServerSettings& s) { return json::read_into(r, s.port); }},
};

// ---------------------------------------------------------------------------
// 3. Writers

std::unexpected<std::string> invalid_path_text() {
  return std::unexpected(std::string("path contains invalid UTF-8 characters"));
}

// Writes plain numbers, the form read_secret_bytes accepts: the bytes 1 and 255 become an array of
// 1 and 255, and no bytes become an empty array.
void write_bytes(json::PrettyWriter& w, std::string_view key, const std::vector<std::uint8_t>& bytes) {
  w.key(key);
  w.begin_array();
  for (const std::uint8_t byte : bytes) w.u64(byte);
  w.end_array();
}

void write_string(json::PrettyWriter& w, std::string_view key, std::string_view text) {
  w.key(key);
  w.string(text);
}

// ---------------------------------------------------------------------------
// 4. Files

// A path ending in a root (or empty) has no parent folder; a bare file name
// has the current folder.
bool has_parent(const std::filesystem::path& path) { return path.has_relative_path(); }

std::expected<void, std::string> prepare_folder(const std::filesystem::path& path) {
  // For "/" this fails; "settings.json" passes and needs no folder; "a/b/settings.json" goes on to
  // create "a/b".
  if (!has_parent(path)) return std::unexpected(std::string("Missing settings directory"));
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return {};
  std::error_code ec;
  // The error_code form reports a failure instead of throwing. A folder that already exists is no
  // error, so saving again works.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(storage::with_path(folder, ec.message()));
  return {};
}

std::expected<void, std::string> write_settings(const std::filesystem::path& path,
                                                const std::expected<std::string, std::string>& text) {
  // A serialisation that failed is handed on before the file is touched, so the settings already
  // on disk stay as they were.
  if (!text) return std::unexpected(text.error());
  // This is the cap that read_settings_file uses. The two have to agree, or a file could be
  // written that is later refused on loading.
  return storage::atomic_write(path, *text, storage::SETTINGS_FILE_CAP);
}

}  // namespace

std::expected<Pairing, std::string> Pairing::from_json_bytes(std::string_view bytes) {
  auto pairing = json::read_text_document(bytes, "struct Pairing", kPairingFields);
  // The reader's error object is reduced to its text here, so callers see plain strings from
  // parsing as they do from the file functions.
  if (!pairing) return std::unexpected(pairing.error().text());
  return std::move(*pairing);
}

std::expected<ServerSettings, std::string> ServerSettings::from_json_bytes(std::string_view bytes) {
  auto settings = json::read_text_document(bytes, "struct ServerSettings", kServerFields);
  if (!settings) return std::unexpected(settings.error().text());
  return std::move(*settings);
}

std::expected<std::string, std::string> pairing_json(const Pairing& pairing) {
  // A POSIX path may hold any bytes except NUL, but JSON text has to be UTF-8. Checking before the
  // writer starts means no partial document is built.
  if (pairing.workspace && !storage::is_utf8(pairing.workspace->native())) return invalid_path_text();
  json::PrettyWriter w;
  w.begin_object();
  json::write_pretty_entry_string_list(w, "addresses", pairing.addresses);
  write_bytes(w, "certificate", pairing.certificate);
  write_string(w, "token", pairing.token);
  write_string(w, "library_id", pairing.library_id);
  // The key is written even without a workspace, as null, which read_optional_path turns back into
  // an empty value.
  w.key("workspace");
  if (pairing.workspace) {
    w.string(pairing.workspace->native());
  } else {
    w.null();
  }
  json::write_pretty_entry_bool(w, "compact_packs", pairing.compact_packs);
  // Unlike "workspace", an absent cloud entry leaves its key out.
  if (pairing.cloud) {
    w.key("cloud");
    w.begin_object();
    write_string(w, "url", pairing.cloud->url);
    write_string(w, "api_key", pairing.cloud->api_key);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

// Writes every key that kServerFields requires, so the result can be read back. The text contains
// the token and the private key in the clear, and callers have to treat it as a secret too.
std::expected<std::string, std::string> server_settings_json(const ServerSettings& settings) {
  if (!storage::is_utf8(settings.root.native())) return invalid_path_text();
  json::PrettyWriter w;
  w.begin_object();
  write_string(w, "root", settings.root.native());
  write_string(w, "token", settings.token);
  write_string(w, "library_id", settings.library_id);
  write_bytes(w, "certificate", settings.certificate);
  write_bytes(w, "private_key", settings.private_key);
  w.key("port");
  w.u64(settings.port);
  w.end_object();
  return w.take();
}

std::expected<void, std::string> save_pairing(const std::filesystem::path& path, const Pairing& pairing) {
  // The folder comes first, so a pairing whose workspace is not valid UTF-8 can fail after the
  // folder has been created, though before any file is written.
  if (auto ready = prepare_folder(path); !ready) return ready;
  return write_settings(path, pairing_json(pairing));
}

std::expected<void, std::string> save_server_settings(const std::filesystem::path& path,
                                                      const ServerSettings& settings) {
  if (auto ready = prepare_folder(path); !ready) return ready;
  return write_settings(path, server_settings_json(settings));
}

std::expected<std::string, std::string> read_settings_file(const std::filesystem::path& path) {
  // This step gets only the text; parsing is left to the from_json_bytes functions. A missing file
  // therefore fails here and a malformed one there.
  auto file = storage::File::open_read(path);
  if (!file) return std::unexpected(file.error());
  return storage::read_text_limited(std::move(*file), storage::SETTINGS_FILE_CAP, path);
}

}  // namespace library_sync
