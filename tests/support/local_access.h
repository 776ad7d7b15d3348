// A data folder whose first frame opens a profile at once, the way
// "local-access.json" does, instead of showing the device start page: for
// tests of the editor in the desktop shell and of the whole program.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "storage/store.h"

namespace test_support {

inline constexpr std::string_view kLocalAccessId = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// The profile "accounts/<id>" of `data` with "local-access.json" naming it.
// The profile needs a session file and its library folder to open; without
// `session` (the session file's text) a file "{}" only marks it, for tests
// whose profile files are fakes.
inline std::filesystem::path local_access(const std::filesystem::path& data, std::string_view session = "{}") {
  const std::filesystem::path profile = data / "accounts" / std::string(kLocalAccessId);
  std::filesystem::create_directories(profile / "Vazarediri");
  if (!std::filesystem::exists(profile / "chart.json")) {
    std::ofstream(profile / "chart.json", std::ios::binary) << session;
  }
  std::ofstream(data / "local-access.json", std::ios::binary)
      << "{\"library_id\": \"" << kLocalAccessId << "\"}";
  return profile;
}

// The same for the program itself: the profile gets a fresh session file as
// storage writes it, unless one was written there already.
inline std::filesystem::path program_local_access(const std::filesystem::path& data) {
  const std::filesystem::path profile = data / "accounts" / std::string(kLocalAccessId);
  if (!std::filesystem::exists(profile / "chart.json")) {
    std::filesystem::create_directories(profile);
    (void)storage::Store(profile).save(storage::Session{});
  }
  return local_access(data);
}

}  // namespace test_support
