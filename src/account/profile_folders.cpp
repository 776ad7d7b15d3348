/*
 * Turns a library id into the folder that holds its profile, reading small JSON files in the data
 * folder where they decide the answer. local_access_profile takes an id from one of them, checks
 * its shape and passes it to account_profile_folder, so both resolve an id to the same path. No
 * folder is created here.
 */
#include "account/profile_folders.h"

#include <cassert>
#include <expected>
#include <string>
#include <system_error>

#include "account/library_id.h"
#include "json/read.h"
#include "storage/file_io.h"
#include "storage/store.h"

namespace account {

namespace {

// The "library_id" text of a small JSON settings file, if it has one.
std::optional<std::string> library_id_member(const std::filesystem::path& file) {
  auto opened = storage::File::open_read(file);
  if (!opened) return std::nullopt;
  auto text = storage::read_text_limited(std::move(*opened), storage::SETTINGS_FILE_CAP);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  const json::Value* id = value->find("library_id");
  if (!id || !id->is_string()) return std::nullopt;
  return id->as_string();
}

}  // namespace

std::filesystem::path guest_profile_folder(const std::filesystem::path& data_folder) {
  return data_folder / kGuestFolder;
}

std::filesystem::path account_profile_folder(const std::filesystem::path& data_folder, std::string_view library_id) {
  // The assert is gone when NDEBUG is defined, so callers check the id before it becomes a path
  // component below.
  assert(is_library_id(library_id) && "a profile folder needs a checked library id");
  // An empty optional never equals a text, so a file without a usable id falls through to the
  // accounts folder.
  if (library_id_member(data_folder / kCloudSyncFile) == library_id) return data_folder;
  return data_folder / kAccountsFolder / std::string(library_id);
}

std::optional<std::filesystem::path> local_access_profile(const std::filesystem::path& data_folder) {
  std::optional<std::string> id = library_id_member(data_folder / kLocalAccessFile);
  if (!id || !is_library_id(*id)) return std::nullopt;
  std::filesystem::path folder = account_profile_folder(data_folder, *id);
  // With an error_code these tests answer false on a filesystem error instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder / storage::SESSION_FILE, ec)) return std::nullopt;
  if (!std::filesystem::is_directory(folder / storage::LIBRARY_FOLDER, ec)) return std::nullopt;
  return folder;
}

}  // namespace account
