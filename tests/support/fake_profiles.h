// Profile files in memory for the tests of the editor, the sign-in gate and
// the desktop shell: what opening a profile returns, and every session saved.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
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
  std::vector<std::filesystem::path> loaded;  // the profile folders opened, in order
  std::vector<Saved> saved;
  std::string save_error;  // when set, every save fails with it

  // Files that report here; the fake must outlive them.
  app::ProfileFiles files() {
    app::ProfileFiles f;
    f.load_library = [this](const storage::Store& store) {
      loaded.push_back(store.folder());
      return next_load;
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
