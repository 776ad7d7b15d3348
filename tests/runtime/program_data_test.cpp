// The program on data folders as users' machines present them, under an X
// server of the test's own: a session file that cannot be read, a full disk,
// a read-only profile, a second launch on a folder in use, and the fallback
// folder (HOME unset) made by another user. Each time the user must be told,
// on screen or on standard error, and no file may change.
//
// The full disk is a small tmpfs and the read-only profile a read-only bind
// mount, both in a mount namespace of the test process's own (the program
// inherits it, and the mounts never outlive the test); without root those
// rows are skipped. Screenshots are read from the X server's frame buffer.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "process.h"
#include "storage/data_folder.h"
#include "storage/store.h"
#include "support/local_access.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";
const std::string kUrl = "varnok://score/0123456789abcdef0123456789abcdef";

// ---- files ------------------------------------------------------------------

// Every file below `folder` with its bytes, and every folder (as "/").
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    files[name] = entry.is_directory() ? "/" : test_support::read_file(entry.path());
  }
  return files;
}

// The profile that "local-access.json" opens at start.
fs::path profile_of(const fs::path& data) { return data / "accounts" / std::string(test_support::kLocalAccessId); }

// The profile opened at start, its session last used with its own library
// folder, so that opening it writes nothing.
void make_profile(const fs::path& data, std::string_view session_text = {}) {
  const fs::path guest = profile_of(data);
  fs::create_directories(guest / "Vazarediri");
  test_support::write_file(data / "local-access.json",
                           "{\"library_id\": \"" + std::string(test_support::kLocalAccessId) + "\"}");
  // As the program leaves a library it has opened.
  test_support::write_file(guest / "Vazarediri" / ".quillet-lock", "");
  if (!session_text.empty()) {
    test_support::write_file(guest / "chart.json", session_text);
    return;
  }
  storage::Session session;
  session.workspace_root = guest / "Vazarediri";
  ASSERT_TRUE(storage::Store(guest).save(session));
}

// ---- the program's report -----------------------------------------------------

std::optional<json::Value> read_report(const fs::path& path) {
  auto parsed = json::parse(test_support::read_file(path));
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The report's "app" value under `key`, as text ("null" for null).
std::string app_text(const json::Value& report, std::string_view key) {
  const json::Value* app = report.find("app");
  const json::Value* value = app ? app->find(key) : nullptr;
  if (value == nullptr) return "<absent>";
  if (value->is_string()) return value->as_string();
  if (value->is_bool()) return value->as_bool() ? "true" : "false";
  return value->is_null() ? "null" : "<other>";
}

// Waits for a report that satisfies `want`; the last one read.
std::optional<json::Value> wait_for_report(const fs::path& path, const std::function<bool(const json::Value&)>& want,
                                           std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<json::Value> last;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto report = read_report(path)) {
      last = std::move(report);
      if (want(*last)) return last;
    }
    std::this_thread::sleep_for(50ms);
  }
  return last;
}

// ---- the screen -----------------------------------------------------------------

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  ui::Color32 at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], 255};
  }
};

std::uint32_t card32(const std::string& bytes, std::size_t at, bool msb_first) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const auto b = static_cast<std::uint8_t>(bytes[at + (msb_first ? k : 3 - k)]);
    v = (v << 8) | b;
  }
  return v;
}

int mask_shift(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The X server's screen, from its frame buffer file (an XWD image of 32-bit
// pixels), cut to the rectangle at (x, y).
std::optional<Image> screenshot(const fs::path& framebuffer, int x, int y, int width, int height) {
  const std::string bytes = test_support::read_file(framebuffer);
  if (bytes.size() < 100) return std::nullopt;
  const bool msb = card32(bytes, 0, true) < 4096;  // the header's size, in either byte order
  auto field = [&](int n) { return card32(bytes, static_cast<std::size_t>(n) * 4, msb); };
  const std::uint32_t header = field(0), screen_w = field(4), screen_h = field(5), byte_order = field(7);
  const std::uint32_t bits = field(11), line = field(12), red = field(14), green = field(15), blue = field(16);
  const std::uint32_t colours = field(19);
  if (bits != 32 || x < 0 || y < 0 || x + width > static_cast<int>(screen_w) || y + height > static_cast<int>(screen_h)) {
    return std::nullopt;
  }
  const std::size_t data = header + colours * 12;
  if (bytes.size() < data + static_cast<std::size_t>(line) * screen_h) return std::nullopt;
  Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const std::size_t at = data + static_cast<std::size_t>(row + y) * line + static_cast<std::size_t>(col + x) * 4;
      const std::uint32_t p = card32(bytes, at, byte_order != 0);
      std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(row) * width + col) * 4];
      out[0] = static_cast<std::uint8_t>((p & red) >> mask_shift(red));
      out[1] = static_cast<std::uint8_t>((p & green) >> mask_shift(green));
      out[2] = static_cast<std::uint8_t>((p & blue) >> mask_shift(blue));
      out[3] = 255;
    }
  }
  return image;
}

// Pixels of text drawn in (about) `colour` between the rows `top` and `bottom`.
int pixels_near(const Image& image, ui::Color32 colour, int top, int bottom) {
  int found = 0;
  for (int y = top; y < bottom && y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const ui::Color32 c = image.at(x, y);
      // The message is set at 17 points in a thin face: its smoothed edges
      // count when they keep most of the colour.
      if (std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) < 150 && c.r > c.b + 30) ++found;
    }
  }
  return found;
}

// The Dark theme's message colour.
constexpr ui::Color32 kMessageColour{240, 185, 170, 255};

// ---- the program in a window ------------------------------------------------------

std::string first_line(std::string text) { return text.substr(0, text.find('\n')); }

// The program's window once it is shown.
std::string window_id() {
  return first_line(runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null"));
}

int window_count() {
  const std::string ids = runtime_test::capture("xdotool search --classname com.quillet.editor 2>/dev/null");
  int n = 0;
  for (char c : ids) n += c == '\n';
  return n;
}

// "Absolute upper-left X/Y" of the window.
std::optional<std::pair<int, int>> window_origin(const std::string& id) {
  const std::string info = runtime_test::capture("xwininfo -id " + id);
  const std::size_t x = info.find("Absolute upper-left X:"), y = info.find("Absolute upper-left Y:");
  if (x == std::string::npos || y == std::string::npos) return std::nullopt;
  return std::pair{std::stoi(info.substr(x + 22)), std::stoi(info.substr(y + 22))};
}

class CraftedDataFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The namespace first: the process must still have one thread.
    mounts_ = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    fs::create_directories(dir_ / "fb");
    xvfb_.emplace((dir_ / "fb").string());
    ASSERT_TRUE(xvfb_->ready()) << "Xvfb did not start";
    unsetenv("SDL_VIDEODRIVER");
    runtime_ = dir_ / "run";
    fs::create_directories(runtime_);
    chmod(runtime_.c_str(), 0700);
  }

  // Starts the program on `data`, its report at `report`, with its own
  // runtime folder (no running instance to hand anything to).
  std::unique_ptr<runtime_test::Child> start(const fs::path& data, const fs::path& report) {
    return std::make_unique<runtime_test::Child>(std::vector<std::string>{
        "env", "XDG_RUNTIME_DIR=" + runtime_.string(), "sh", "-c",
        "exec \"$0\" \"$@\" 2>\"" + (report.parent_path() / "stderr").string() + "\"", kProgram, "--data-dir",
        data.string(), "--diagnostics", report.string()});
  }

  // Closes the window as a user would; the program's exit status.
  int close(runtime_test::Child& program) {
    kill(program.pid(), SIGTERM);
    int status = 0;
    waitpid(program.pid(), &status, 0);
    program.forget();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::optional<Image> window_shot() {
    const std::string id = window_id();
    const auto origin = window_origin(id);
    if (!origin) return std::nullopt;
    return screenshot(dir_ / "fb" / "Xvfb_screen0", origin->first, origin->second, 1024, 680);
  }

  // Waits until the message is drawn in its strip under the sheet, and keeps the picture.
  std::optional<Image> wait_for_message(const std::string& png) {
    std::optional<Image> shot;
    for (int i = 0; i < 100; ++i) {
      shot = window_shot();
      if (shot && pixels_near(*shot, kMessageColour, shot->height - 140, shot->height - 44) > 30) break;
      std::this_thread::sleep_for(50ms);
    }
    if (shot) {
      stbi_write_png((std::string(VARNOK_BINARY_DIR "/") + png).c_str(), shot->width, shot->height, 4,
                     shot->rgba.data(), shot->width * 4);
    }
    return shot;
  }

  test_support::ScratchDir dir_;
  bool mounts_ = false;
  std::optional<runtime_test::Xvfb> xvfb_;
  fs::path runtime_;
};

TEST_F(CraftedDataFolder, FailuresAreShownAndChangeNothing) {
  struct Row {
    const char* name;
    std::string session;      // the session file's text; empty: a valid session
    bool locked;              // the editor starts locked
    const char* message;      // found in the report's "save_error", on screen and on standard error
  };
  const Row rows[] = {
      {"corrupt", "{\"theme\": \"dark\", \"chart\": ", true, "Invalid saved chart JSON: "},
      {"full", "", false, "No space left on device"},
      {"readonly", "", false, "Read-only file system"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = dir_ / row.name;
    const fs::path data = folder / "D", report = folder / "R.json";
    fs::create_directories(data);
    const bool needs_mount = std::string_view(row.name) != "corrupt";
    if (needs_mount && !mounts_) {
      std::printf("%s: skipped, mounting needs root and a mount namespace\n", row.name);
      continue;
    }
    if (std::string_view(row.name) == "full") {
      ASSERT_EQ(mount("tmpfs", data.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0) << std::strerror(errno);
    }
    make_profile(data, row.session);
    // Taken by earlier runs, so that the data folder holds it already.
    test_support::write_file(data / storage::EDITOR_LOCK_FILE, "");
    if (std::string_view(row.name) == "full") {
      // Fill what is left.
      std::ofstream filler(data / "filler", std::ios::binary);
      const std::string block(64 * 1024, 'x');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    }
    if (std::string_view(row.name) == "readonly") {
      const fs::path guest = profile_of(data);
      ASSERT_EQ(mount(guest.c_str(), guest.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
      ASSERT_EQ(mount(nullptr, guest.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
          << std::strerror(errno);
    }
    const auto before = tree(profile_of(data));

    auto program = start(data, report);
    auto first = wait_for_report(report, [](const json::Value&) { return true; });
    ASSERT_TRUE(first) << "no report";
    EXPECT_EQ(app_text(*first, "locked"), row.locked ? "true" : "false");
    auto has_error = [](const json::Value& r) { return app_text(r, "save_error") != "null"; };
    std::optional<json::Value> failed;
    if (row.locked) {
      failed = wait_for_report(report, has_error);
    } else {
      EXPECT_EQ(app_text(*first, "save_error"), "null");
      // A change that saves the session: the sidebar, by its key equivalent,
      // once the window is there to take it.
      for (int attempt = 0; attempt < 20 && !(failed && has_error(*failed)); ++attempt) {
        const std::string id = window_id();
        if (!id.empty()) runtime_test::capture("xdotool windowfocus --sync " + id + " key ctrl+b 2>&1");
        failed = wait_for_report(report, has_error, 1s);
      }
    }
    ASSERT_TRUE(failed);
    const std::string save_error = app_text(*failed, "save_error");
    EXPECT_NE(save_error.find(row.message), std::string::npos) << save_error;

    const auto shot = wait_for_message(std::string("crafted_") + row.name + ".png");
    ASSERT_TRUE(shot) << "no screenshot";
    EXPECT_GT(pixels_near(*shot, kMessageColour, shot->height - 140, shot->height - 44), 30)
        << "the message in its strip under the sheet, above the notation mode bar";

    EXPECT_EQ(close(*program), 0);
    const std::string err = test_support::read_file(folder / "stderr");
    EXPECT_NE(err.find(save_error), std::string::npos) << err;
    EXPECT_EQ(tree(profile_of(data)), before) << "the profile is as it was";
  }
}

TEST_F(CraftedDataFolder, ASecondEditorOnTheSameFolderStops) {
  const fs::path data = dir_ / "D", report = dir_ / "R.json";
  make_profile(data);
  auto first = start(data, report);
  ASSERT_TRUE(wait_for_report(report, [](const json::Value&) { return true; })) << "the first editor";
  const auto before = tree(data);

  // Its link cannot be handed over: the second launch has no running
  // instance in its own runtime folder.
  const fs::path other_runtime = dir_ / "other-run";
  fs::create_directories(other_runtime);
  chmod(other_runtime.c_str(), 0700);
  const runtime_test::Outcome second =
      runtime_test::run({kProgram, "--data-dir", data.string(), kUrl}, {"XDG_RUNTIME_DIR=" + other_runtime.string()});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("Error: Varnok is already running with the data folder " + data.string() + ".\n"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(window_count(), 1);
  EXPECT_EQ(tree(data), before);
  EXPECT_EQ(close(*first), 0);

  // Once the first has ended, the folder is free again.
  fs::remove(report);
  auto again = start(data, report);
  EXPECT_TRUE(wait_for_report(report, [](const json::Value&) { return true; }));
  EXPECT_EQ(close(*again), 0);
}

TEST_F(CraftedDataFolder, AFallbackFolderMadeByAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a folder another user's needs root (the storage tests fake the owner)";
  const fs::path temporary = dir_ / "tmp";
  const fs::path quillet = temporary / "Library/Application Support/Quillet";
  fs::create_directories(quillet / "guest");
  test_support::write_file(quillet / "guest" / "chart.json", R"({"chart": {"title": "Theirs"}})");
  for (const fs::path& p : {temporary / "Library", temporary / "Library/Application Support", quillet,
                            quillet / "guest", quillet / "guest" / "chart.json"}) {
    ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
    chmod(p.c_str(), fs::is_directory(p) ? 0777 : 0666);
  }
  const auto before = tree(temporary);
  const runtime_test::Outcome r = runtime_test::run({kProgram}, {"TMPDIR=" + temporary.string(),
                                                                 "XDG_RUNTIME_DIR=" + runtime_.string()},
                                                    {"HOME"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Refusing the data folder: " + (temporary / "Library").string() +
                       " belongs to another user.\n");
  EXPECT_EQ(window_count(), 0);
  EXPECT_EQ(tree(temporary), before);
}

}  // namespace
