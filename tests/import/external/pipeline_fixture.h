// A recognition run against the stand-ins of tests/tools: a private HOME
// (and so import tools folder), TMPDIR and PATH, no installed program seen,
// and a record of every stand-in call.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/external/env_guard.h"
#include "import/external/pipeline.h"
#include "import/external/tools.h"
#include "support/scratch_dir.h"

namespace test_support {

inline const std::filesystem::path kToolsDir = std::filesystem::path(VARNOK_SOURCE_DIR) / "tests" / "tools";
inline const std::filesystem::path kFixtures =
    std::filesystem::path(VARNOK_SOURCE_DIR) / "tests" / "fixtures" / "import_external";

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    import::external::detail::skip_system_locations(true);
    for (const char* name : {"home", "tmp", "bin", "in"}) std::filesystem::create_directory(dir_ / name);
    env_.set("HOME", (dir_ / "home").string());
    env_.set("TMPDIR", (dir_ / "tmp").string());
    env_.set("PATH", (dir_ / "bin").string());
    for (const char* name : {"VARNOK_MUSESCORE", "VARNOK_AUDIVERIS", "VARNOK_PREPARE_PRINTED", "VARNOK_HANDWRITTEN",
                             "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "MSCORE_MODE", "AUDIVERIS_MODE",
                             "PREPARE_MODE", "RECOVER_MODE", "HANDWRITTEN_MODE", "STANDIN_REPORT", "STANDIN_MAPPING"}) {
      env_.unset(name);
    }
    env_.set("STANDIN_RECORD", (dir_ / "record").string());
    set_score("lead.musicxml");
  }
  void TearDown() override { import::external::detail::skip_system_locations(false); }

  // Names a stand-in by its variable.
  void use(const char* variable, const char* tool) { env_.set(variable, (kToolsDir / tool).string()); }
  void use_all_printed() {
    use("VARNOK_PREPARE_PRINTED", "prepare-printed");
    use("VARNOK_AUDIVERIS", "audiveris");
  }
  void set(const char* variable, const std::string& value) { env_.set(variable, value); }
  void set_score(const std::string& fixture) { env_.set("STANDIN_SCORE", (kFixtures / fixture).string()); }
  // A file of the test's own for a stand-in to copy.
  std::string file(const char* name, std::string_view content) {
    write_file(dir_ / name, content);
    return (dir_ / name).string();
  }

  static std::span<const std::uint8_t> bytes() {
    static constexpr std::string_view kData = "original document";
    return {reinterpret_cast<const std::uint8_t*>(kData.data()), kData.size()};
  }

  import::ImportOutcome recognize(const char* name, import::RecognitionEngine engine = import::RecognitionEngine::Printed) {
    return import::external::recognize(dir_ / "in" / name, bytes(), engine, cancel_);
  }

  // The stand-in calls, one a line: program and argument base names.
  std::string record() const { return read_file(dir_ / "record"); }
  bool work_folders_gone() const { return entries(dir_ / "tmp").empty(); }

  ScratchDir dir_;
  EnvGuard env_;
  import::CancelFlag cancel_{false};
};

}  // namespace test_support
