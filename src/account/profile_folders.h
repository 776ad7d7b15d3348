// Which folder inside the data folder is a profile's: the device profile
// (no account), an account, or the profile that "local-access.json" names.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace account {

inline constexpr std::string_view kGuestFolder = "guest";
inline constexpr std::string_view kAccountsFolder = "accounts";
inline constexpr std::string_view kCloudSyncFile = "cloud-sync.json";
inline constexpr std::string_view kLocalAccessFile = "local-access.json";

// The device profile: the data folder's "guest".
std::filesystem::path guest_profile_folder(const std::filesystem::path& data_folder);

// An account's profile: the data folder itself when `library_id` is the
// "library_id" text of the data folder's "cloud-sync.json" (a data folder
// paired with the cloud library before accounts existed), else "accounts"
// followed by the library id. A missing, unreadable or malformed
// "cloud-sync.json" selects the latter. `library_id` must have the library id
// shape, which keeps it a single plain folder name.
std::filesystem::path account_profile_folder(const std::filesystem::path& data_folder, std::string_view library_id);

// The profile that the data folder's "local-access.json" opens at start: the
// file's "library_id" must have the library id shape, and that account's
// profile folder must hold "chart.json" and the library folder. None on any
// failure, silently.
std::optional<std::filesystem::path> local_access_profile(const std::filesystem::path& data_folder);

}  // namespace account
