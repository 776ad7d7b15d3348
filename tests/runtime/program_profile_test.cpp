// The program started on crafted profiles, as users' machines present them:
// an older library with a chart that cannot be read, settings files where the
// session says the library was, a sync server whose folder is gone, a library
// restored without its lock file, FIFOs where files are expected. Each time
// the program either opens the profile or refuses it, with a message that
// names the path; nothing hangs, and no file that was healthy changes.
//
// The program runs on an X server of the test's own, where the device start
// page's "Continuar en este dispositivo" is clicked with xdotool; the message
// is read from standard error (where the editor also writes it) and the lock
// state from the report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "process.h"
#include "storage/store.h"
#include "support/scratch_dir.h"
#include "sync/settings.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

const std::string kProgram = VARNOK_BINARY_DIR "/src/bin/varnok";

// Every file below `folder` with its bytes ("/" for a folder, "|" for a FIFO).
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_fifo()) {
      files[name] = "|";
    } else {
      files[name] = entry.is_directory() ? "/" : read_file(entry.path());
    }
  }
  return files;
}

// A folder's tree, or a single file's bytes.
std::map<std::string, std::string> snapshot(const fs::path& path) {
  if (fs::is_directory(path)) return tree(path);
  return {{path.filename().string(), fs::is_fifo(path) ? "|" : read_file(path)}};
}

std::string chart_text(const std::string& title) {
  model::Chart chart = model::Chart::make_default();
  chart.title = title;
  return chart.to_json().value();
}

void save_session(const fs::path& profile, const std::optional<fs::path>& workspace,
                  const std::optional<fs::path>& active = std::nullopt) {
  storage::Session session;
  session.workspace_root = workspace;
  session.active_file = active;
  session.chart.title = "The session's own";
  ASSERT_TRUE(storage::Store(profile).save(session));
}

// The report's "app" value under `key`, as text.
std::string app_text(const json::Value& report, std::string_view key) {
  const json::Value* app = report.find("app");
  const json::Value* value = app ? app->find(key) : nullptr;
  if (value == nullptr) return "<absent>";
  if (value->is_string()) return value->as_string();
  if (value->is_bool()) return value->as_bool() ? "true" : "false";
  return value->is_null() ? "null" : "<other>";
}

struct Row {
  const char* name;
  // Makes the profile under the data folder; gives the folders (or files)
  // whose bytes must not change.
  std::function<std::vector<fs::path>(const fs::path& data, const fs::path& guest)> arrange;
  bool locked;          // refused: the editor starts locked
  std::string message;  // on standard error, naming the path (filled in by `arrange`'s paths)
};

// Clicks "Continuar en este dispositivo" where the report of the start page
// shows it.
void continue_here(const json::Value& report) {
  const json::Value* buttons = report.find("buttons");
  if (!buttons) return;
  for (const json::Value& b : buttons->as_array()) {
    if (b.find("label")->as_string() != "Continuar en este dispositivo") continue;
    auto num = [&](const char* k) {
      const json::Value* v = b.find(k);
      return v->is_float() ? v->as_float() : v->is_unsigned() ? static_cast<double>(v->as_unsigned()) : 0.0;
    };
    std::string id = runtime_test::capture("xdotool search --onlyvisible --classname com.quillet.editor 2>/dev/null");
    id = id.substr(0, id.find('\n'));
    if (id.empty()) return;
    runtime_test::capture("xdotool mousemove --window " + id + " " +
                          std::to_string(static_cast<int>(num("x") + num("width") / 2)) + " " +
                          std::to_string(static_cast<int>(num("y") + num("height") / 2)) + " click 1 2>&1");
  }
}

TEST(CraftedProfiles, EachOpensOrIsRefusedWithAMessageNamingThePath) {
  runtime_test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
  unsetenv("SDL_VIDEODRIVER");
  test_support::ScratchDir dir;
  const fs::path runtime_dir = dir / "run";
  fs::create_directories(runtime_dir);
  ::chmod(runtime_dir.c_str(), 0700);

  const std::vector<Row> rows = {
      {"an unreadable chart in the older library",
       [](const fs::path& data, const fs::path& guest) {
         const fs::path old = data / "Biblioteca";
         fs::create_directories(old);
         write_file(old / "good.json", chart_text("Good"));
         write_file(old / "latin1.json", "{\"title\":\"Canci\xf3n\",\"bars\":[]}");
         save_session(guest, old, old / "latin1.json");
         return std::vector<fs::path>{old};
       },
       false, "Not copied into the library: {data}/Biblioteca/latin1.json: File must contain UTF-8 text."},
      {"settings JSON in the workspace root",
       [](const fs::path& data, const fs::path& guest) {
         const fs::path settings = data / "Settings";
         fs::create_directories(settings);
         library_sync::Pairing pairing;
         pairing.addresses = {"studio.local:7843"};
         pairing.token = "secret";
         pairing.library_id = "lib";
         EXPECT_TRUE(library_sync::save_pairing(settings / "cloud-sync.json", pairing));
         write_file(settings / "song.json", chart_text("Song"));
         save_session(guest, settings);
         return std::vector<fs::path>{settings};
       },
       false, "Not copied into the library: {data}/Settings/cloud-sync.json: Invalid chart JSON: missing field `bars`"},
      {"a sync server whose root is gone",
       [](const fs::path& data, const fs::path& guest) {
         save_session(guest, guest / "Vazarediri");
         library_sync::ServerSettings server;
         server.root = data / "Unplugged";
         server.token = "secret";
         server.library_id = "lib";
         server.port = 7843;
         EXPECT_TRUE(library_sync::save_server_settings(guest / "server.json", server));
         return std::vector<fs::path>{guest / "server.json", guest / "chart.json"};
       },
       false,
       "Sync server settings left as they are: {data}/guest/server.json: {data}/Unplugged: No such file or "
       "directory"},
      {"a library without its lock file",
       [](const fs::path&, const fs::path& guest) {
         fs::create_directories(guest / "Vazarediri" / "Set");
         // The file holds the session's chart, so reading it again changes nothing.
         write_file(guest / "Vazarediri" / "Set" / "song.json", chart_text("The session's own"));
         save_session(guest, guest / "Vazarediri", guest / "Vazarediri" / "Set" / "song.json");
         return std::vector<fs::path>{guest / "chart.json", guest / "Vazarediri" / "Set"};
       },
       false, ""},
      {"a FIFO as chart.json",
       [](const fs::path&, const fs::path& guest) {
         fs::create_directories(guest / "Vazarediri");
         EXPECT_EQ(::mkfifo((guest / "chart.json").c_str(), 0600), 0);
         return std::vector<fs::path>{guest};
       },
       true, "Could not open saved chart: {data}/guest/chart.json: Not a regular file"},
      {"a FIFO as a chart",
       [](const fs::path& data, const fs::path& guest) {
         const fs::path old = data / "Library";
         fs::create_directories(old);
         EXPECT_EQ(::mkfifo((old / "song.json").c_str(), 0600), 0);
         write_file(old / "other.json", chart_text("Other"));
         save_session(guest, old, old / "song.json");
         return std::vector<fs::path>{old};
       },
       false, ""},
      {"a FIFO as server.json",
       [](const fs::path&, const fs::path& guest) {
         save_session(guest, guest / "Vazarediri");
         EXPECT_EQ(::mkfifo((guest / "server.json").c_str(), 0600), 0);
         return std::vector<fs::path>{guest / "chart.json"};
       },
       false, "Sync server settings left as they are: {data}/guest/server.json: Not a regular file"},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = dir / row.name;
    const fs::path data = folder / "D", report = folder / "R.json", err = folder / "stderr";
    const fs::path guest = data / "guest";
    fs::create_directories(guest);
    const std::vector<fs::path> healthy = row.arrange(data, guest);
    std::vector<std::map<std::string, std::string>> before;
    for (const fs::path& p : healthy) before.push_back(snapshot(p));

    const auto started = runtime_test::Clock::now();
    runtime_test::Child program({"env", "XDG_RUNTIME_DIR=" + runtime_dir.string(), "sh", "-c",
                                 "exec \"$0\" \"$@\" 2>\"" + err.string() + "\"", kProgram, "--data-dir",
                                 data.string(), "--diagnostics", report.string()});
    // Nothing may wait on a FIFO: the opened session comes well within the
    // limit. (The first frames may show a preview of the session while it is
    // opened off the UI thread.)
    const auto opened = [&](const json::Value& r) {
      return app_text(r, "locked") == (row.locked ? "true" : "false") &&
             (row.locked || app_text(r, "workspace_root") == (guest / "Vazarediri").string());
    };
    std::optional<json::Value> first;
    while (!(first && opened(*first)) && runtime_test::Clock::now() - started < 30s) {
      if (auto parsed = json::parse(read_file(report))) first = std::move(*parsed);
      // The device start page shows first: the profile opens with "Continuar
      // en este dispositivo", offered because its session file is there.
      if (first && first->find("gate")) continue_here(*first);
      if (!(first && opened(*first))) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(first) << "no frame within the time limit: start-up hangs";
    EXPECT_EQ(app_text(*first, "locked"), row.locked ? "true" : "false");
    if (!row.locked) EXPECT_EQ(app_text(*first, "workspace_root"), (guest / "Vazarediri").string());

    // Opening the profile changed none of them (the editor's own session
    // saves, such as the one on closing, come later).
    for (std::size_t i = 0; i < healthy.size(); ++i) {
      const fs::path& p = healthy[i];
      EXPECT_EQ(snapshot(p), before[i]) << p << " changed";
    }
    ::kill(program.pid(), SIGTERM);
    int status = 0;
    ::waitpid(program.pid(), &status, 0);
    program.forget();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::string message = row.message;
    for (std::size_t at; (at = message.find("{data}")) != std::string::npos;) message.replace(at, 6, data.string());
    const std::string said = read_file(err);
    if (message.empty()) {
      EXPECT_EQ(said.find(data.string()), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find(message + "\n"), std::string::npos) << said;
    }
    EXPECT_TRUE(fs::is_regular_file(guest / "Vazarediri" / ".quillet-lock") || row.locked);
  }
}

}  // namespace
