// Profile files in memory for the tests of the editor, the sign-in gate and
// the desktop shell: what opening a profile returns, and every session saved.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/profile_files.h"

namespace test_support {

struct FakeProfiles {
  struct Saved {
    std::filesystem::path folder;
    app::Session session;
  };
  std::expected<app::Session, std::string> next_load = app::Session{};
  std::optional<std::string> next_notice;  // what the next opening leaves as it was
  std::vector<std::filesystem::path> loaded;  // the profile folders opened, in order
  std::vector<Saved> saved;
  std::string save_error;  // when set, every save fails with it

  // Files that report here; the fake must outlive them.
  app::ProfileFiles files() {
    app::ProfileFiles f;
    f.load_library = [this](const storage::Store& store) -> std::expected<storage::OpenedProfile, std::string> {
      loaded.push_back(store.folder());
      if (!next_load) return std::unexpected(next_load.error());
      return storage::OpenedProfile{*next_load, next_notice};
    };
    f.save = [this](const storage::Store& store, const app::Session& session) -> std::expected<void, std::string> {
      if (!save_error.empty()) return std::unexpected(save_error);
      saved.push_back({store.folder(), session});
      return {};
    };
    return f;
  }
};

}  // namespace test_support
