// Sections:
//   1. fixtures
//   2. loading: missing and unreadable files
//   3. loading: the record, its defaults, repairs and limits
//   4. saving: the exact text, repairs and refusals
//   5. round trips
#include "storage/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "json/read.h"
#include "storage/chart_fixtures.h"
#include "storage/file_io.h"
#include "storage/store.h"
#include "support/chart_generator.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using storage::Session;
using storage::Store;
using storage::StoredTab;
using storage_test::chart_file;
using storage_test::compact;
using storage_test::titled;
using test_support::entries;
using test_support::mode_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

// ---------------------------------------------------------------------------
// 1. Fixtures

const std::string C1 = chart_file("One");
const std::string C2 = chart_file("Two");
const std::string C3 = chart_file("Three");

// `text` of a chart file with the zoom out of range.
std::string with_bad_zoom(std::string text) {
  // The searched text is 12 characters long, which is the count that replace takes out. If the
  // chart text did not hold it, find would give npos and replace would throw while the constants
  // are being set up, before any test runs.
  const auto at = text.find("\"zoom\":100.0");
  text.replace(at, 12, "\"zoom\":500.0");
  return text;
}
const std::string C_BAD = with_bad_zoom(chart_file("Bad"));

// `members` goes straight after the chart, so it must be empty or begin with a comma: ",\"zen\":1"
// gives {"chart":...,"zen":1}.
std::string session_of(const std::string& members) { return "{\"chart\":" + C1 + members + "}"; }

// n tabs "[C1,...]" as a JSON array of tab objects.
std::string tab_list(std::size_t n, const std::string& chart = C1) {
  // The comma comes before every element but the first, so n = 0 gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? ",{\"chart\":" : "{\"chart\":") + chart + "}";
  return out + "]";
}

// Starts from a default session holding the chart that C1 loads as. A table row therefore names
// just the fields in which its result differs from session_of("").
Session with(const std::function<void(Session&)>& change) {
  Session s;
  s.chart = titled("One");
  change(s);
  return s;
}

StoredTab tab(const char* title, std::optional<fs::path> file = std::nullopt, bool dirty = false) {
  return StoredTab{titled(title), std::move(file), dirty};
}

// A fresh folder and store for each test. `dir` has to stay declared before `store`, because
// members are initialised in that order and the store is built from the folder's path.
struct Profile : testing::Test {
  ScratchDir dir;
  Store store{dir.path()};

  // Writes the text straight into the session file without going through save, so that malformed
  // or outdated records reach the loader as they are.
  std::expected<Session, std::string> load_text(const std::string& text) {
    write_file(store.session_file(), text);
    return store.load();
  }
};

// ---------------------------------------------------------------------------
// 2. Loading: missing and unreadable files

TEST_F(Profile, NoSessionFileGivesTheDefaultSession) {
  auto session = store.load();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(*session, Session{});
  // The values are spelled out as well, since the comparison with Session{} would go along with
  // any change of the defaults.
  EXPECT_EQ(session->chart, model::Chart::make_default());
  EXPECT_EQ(session->theme, theme::Theme::Dark);
  EXPECT_TRUE(session->floating);
  EXPECT_TRUE(session->sidebar_visible);
  EXPECT_EQ(session->sheet_width, 794.0f);
  // Loading a profile that has no session file must not create one.
  EXPECT_TRUE(entries(dir.path()).empty());
}

// The stage of the failure decides the message: a folder can be opened and fails on reading, while
// the link loop and the FIFO are already refused at opening. In each case the load must return an
// error instead of falling back to the default session.
TEST_F(Profile, FilesThatCannotBeReadLeaveTheFileAsItWas) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {"chart.json is a folder", [&] { fs::create_directory(store.session_file()); },
       "Could not read chart: " + store.session_file().string() + ": Is a directory"},
      {"chart.json is a link loop", [&] { fs::create_symlink("chart.json", store.session_file()); },
       "Could not open saved chart: " + store.session_file().string() + ": Too many levels of symbolic links"},
      // A FIFO would keep a plain open waiting for a writer for ever.
      {"chart.json is a FIFO", [&] { ASSERT_EQ(::mkfifo(store.session_file().c_str(), 0600), 0); },
       "Could not open saved chart: " + store.session_file().string() + ": Not a regular file"},
      {"over 192 MiB",
       [&] {
         write_file(store.session_file(), "");
         // Growing the empty file sets its size to one byte above the cap without writing 192 MiB
         // of data.
         fs::resize_file(store.session_file(), storage::SESSION_FILE_CAP + 1);
       },
       "File exceeds the 192 MB limit."},
      {"not UTF-8", [&] { write_file(store.session_file(), session_of(",\"zen\":\"\xe9\"")); },
       "File must contain UTF-8 text."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the row before planted, whether a folder, a link or a FIFO. remove_all removes a
    // link itself and does not follow it, so the looping link is no obstacle.
    fs::remove_all(store.session_file());
    c.arrange();
    struct stat before{};
    // lstat looks at the entry itself; stat would fail on the link loop.
    ASSERT_EQ(::lstat(store.session_file().c_str(), &before), 0);
    auto session = store.load();
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), c.message);
    struct stat after{};
    ASSERT_EQ(::lstat(store.session_file().c_str(), &after), 0);
    // An unchanged inode shows that no new file was renamed over the old one, which equal sizes
    // alone would not prove.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
  }

  // Here the profile folder itself is a plain file. That must be reported as an error and not be
  // taken for a missing session file, which would give the default session.
  write_file(dir / "file", "");
  auto inside_a_file = Store(dir / "file").load();
  ASSERT_FALSE(inside_a_file);
  EXPECT_EQ(inside_a_file.error(),
            "Could not open saved chart: " + (dir / "file" / "chart.json").string() + ": Not a directory");
}

// ---------------------------------------------------------------------------
// 3. Loading: the record, its defaults, repairs and limits

// Either the session that the text loads as, or the load's message.
using Outcome = std::variant<Session, std::string>;

// Failures in reading the record carry this prefix. The messages about zoom limits and tab counts
// reach the caller without it.
std::string unreadable(const std::string& why) { return "Could not read saved session: " + why; }

// Each row overwrites the same session file and loads it. The rows with two faults fix the order
// of the checks: the current chart is normalised before the tabs are counted, and open tabs are
// counted before closed ones. Changing that order changes which message the user sees.
TEST_F(Profile, LoadTable) {
  model::Chart stale = titled("Stale");
  stale.version = 1;
  // Together with the old version number, this gives a chart that normalisation has to turn back
  // into titled("Stale"), which is what the rows using it expect.
  stale.bars[0].varovi[0].beats = 9;
  model::Chart waltz = titled("Waltz");
  waltz.beatsPerBar = 3;
  waltz.meter = "3/4";
  waltz = *model::Chart::normalize(waltz);
  std::string waltz_without_meter = compact(waltz);
  // The 14 characters are the whole member with its trailing comma, so the text stays valid JSON.
  // Loading it must bring back "3/4" from the three beats per bar.
  waltz_without_meter.erase(waltz_without_meter.find("\"meter\":\"3/4\","), 14);
  std::string proto = C1;
  // Position 1 is just behind the opening brace, which is why the inserted member ends with a
  // comma.
  proto.insert(1, "\"__proto__\":{},");

  const struct {
    const char* name;
    std::string text;
    Outcome outcome;
  } cases[] = {
      // Defaults and the older form.
      {"only a chart", session_of(""), with([](Session&) {})},
      {"older form: a bare chart", C1, with([](Session&) {})},
      {"older form is normalised", stale.to_pretty_json(), with([](Session& s) { s.chart = titled("Stale"); })},
      {"older form: an empty object", "{}", model::Chart::from_json("{}").error()},
      {"older form: an array", "[]", model::Chart::from_json("[]").error()},
      {"syntax error", "{\"chart\":", "Invalid saved chart JSON: " + json::parse("{\"chart\":").error().text()},
      // Switches and their kinds.
      {"every switch", session_of(",\"floating\":false,\"zen\":true,\"sidebar_visible\":false,"
                                  "\"document_dirty\":true,\"import_queue_paused\":true"),
       with([](Session& s) {
         // Each value is the opposite of its default, so a switch that the loader passed over
         // would show up as a difference.
         s.floating = false;
         s.zen = true;
         s.sidebar_visible = false;
         s.document_dirty = true;
         s.import_queue_paused = true;
       })},
      {"floating null", session_of(",\"floating\":null"), unreadable("invalid type: null, expected a boolean")},
      {"zen as a number", session_of(",\"zen\":1"), unreadable("invalid type: integer `1`, expected a boolean")},
      {"unknown keys are skipped", session_of(",\"colour\":[1,{}],\"zen\":true"),
       with([](Session& s) { s.zen = true; })},
      {"the later of two keys", session_of(",\"zen\":true,\"zen\":false"), with([](Session&) {})},
      // Theme.
      {"theme by name", session_of(",\"theme\":\"light\""), with([](Session& s) { s.theme = theme::Theme::Light; })},
      {"theme as a one-key map", session_of(",\"theme\":{\"sepia\":null}"),
       with([](Session& s) { s.theme = theme::Theme::Sepia; })},
      {"theme blue", session_of(",\"theme\":\"blue\""),
       unreadable("unknown variant `blue`, expected one of `light`, `dark`, `sepia`")},
      {"theme in capitals", session_of(",\"theme\":\"Dark\""),
       unreadable("unknown variant `Dark`, expected one of `light`, `dark`, `sepia`")},
      // Paths.
      {"paths", session_of(",\"workspace_root\":\"/w\",\"active_file\":null,\"expanded_folders\":[\"/w/a\",\"\"]"),
       with([](Session& s) {
         // The null active file of this row loads as no file, so it is not set here. The empty
         // string among the expanded folders is kept as an empty path and not dropped.
         s.workspace_root = "/w";
         s.expanded_folders = {"/w/a", ""};
       })},
      {"a path that is a number", session_of(",\"active_file\":7"),
       unreadable("invalid type: integer `7`, expected a string")},
      // Sizes.
      {"window size", session_of(",\"window_size\":[800,600.5]"),
       with([](Session& s) { s.window_size = std::array<float, 2>{800.0f, 600.5f}; })},
      {"window size null", session_of(",\"window_size\":null"), with([](Session&) {})},
      {"window size of one", session_of(",\"window_size\":[800]"),
       unreadable("invalid length 1, expected a tuple of size 2")},
      {"window size of three", session_of(",\"window_size\":[800,600,1]"),
       unreadable("invalid length 3, expected a tuple of size 2")},
      {"window size with a null", session_of(",\"window_size\":[800,null]"),
       unreadable("invalid type: null, expected f64")},
      {"sheet width 100", session_of(",\"sheet_width\":100"), with([](Session& s) { s.sheet_width = 320.0f; })},
      {"sheet width 100000", session_of(",\"sheet_width\":100000"),
       with([](Session& s) { s.sheet_width = 16384.0f; })},
      {"sheet width past the floats", session_of(",\"sheet_width\":1e39"), with([](Session&) {})},
      {"sheet width past the floats, negative", session_of(",\"sheet_width\":-1e39"), with([](Session&) {})},
      {"sheet width kept", session_of(",\"sheet_width\":1000.25"),
       with([](Session& s) { s.sheet_width = 1000.25f; })},
      {"sheet width as text", session_of(",\"sheet_width\":\"wide\""),
       unreadable("invalid type: string \"wide\", expected f64")},
      // Tabs and the current tab.
      {"active tab past the last", session_of(",\"active_tab\":7,\"tabs\":[{\"chart\":" + C1 + "},{\"chart\":" + C2 +
                                              "},{\"chart\":" + C3 +
                                              ",\"active_file\":\"/l/3.json\",\"document_dirty\":true}]"),
       with([](Session& s) {
         // Index 7 is past the three tabs and is pulled back to the last one, 2. The current
         // document then comes from that tab: the chart is "Three" although the record's own chart
         // is "One", and the file and the dirty flag follow it too.
         s.tabs = {tab("One"), tab("Two"), tab("Three", "/l/3.json", true)};
         s.active_tab = 2;
         s.chart = titled("Three");
         s.active_file = "/l/3.json";
         s.document_dirty = true;
       })},
      {"active tab without tabs", session_of(",\"active_tab\":5,\"active_file\":\"/l/x.json\""),
       with([](Session& s) {
         // With no tabs there is nothing to limit the index to, so 5 stays as read, and the
         // record's own chart and active file remain the current document.
         s.active_tab = 5;
         s.active_file = "/l/x.json";
       })},
      {"active tab negative", session_of(",\"active_tab\":-1"),
       unreadable("invalid value: integer `-1`, expected u64")},
      {"active tab with a fraction", session_of(",\"active_tab\":1.5"),
       unreadable("invalid type: floating point `1.5`, expected u64")},
      {"tabs as arrays", session_of(",\"tabs\":[[" + C1 + "],[" + C2 + ",\"/l/2.json\"],[" + C3 + ",null,true]]"),
       with([](Session& s) {
         // In array form the members go by position: chart, file, dirty flag. Trailing ones may be
         // left out and take their defaults, and null stands for no file.
         s.tabs = {tab("One"), tab("Two", "/l/2.json"), tab("Three", std::nullopt, true)};
         s.document_dirty = false;
       })},
      {"a tab array of four", session_of(",\"tabs\":[[" + C1 + ",null,false,1]]"),
       unreadable("invalid length 4, expected fewer elements in array")},
      {"an empty tab array", session_of(",\"tabs\":[[]]"),
       unreadable("invalid length 0, expected struct StoredTab with 3 elements")},
      {"a tab without a chart", session_of(",\"closed_tabs\":[{\"active_file\":null}]"),
       unreadable("missing field `chart`")},
      {"32 open and 10 closed tabs", session_of(",\"tabs\":" + tab_list(32) + ",\"closed_tabs\":" + tab_list(10)),
       with([](Session& s) {
         // 32 open and 10 closed tabs are the largest counts accepted; the next rows go one above
         // each.
         s.tabs.assign(32, tab("One"));
         s.closed_tabs.assign(10, tab("One"));
       })},
      {"33 open tabs", session_of(",\"tabs\":" + tab_list(33)), "Too many open tabs in this session."},
      {"11 closed tabs", session_of(",\"closed_tabs\":" + tab_list(11)), "Too many closed tabs in this session."},
      {"both too many", session_of(",\"tabs\":" + tab_list(33) + ",\"closed_tabs\":" + tab_list(11)),
       "Too many open tabs in this session."},
      // Charts: the reduced reading, then normalisation.
      {"a chart that is not normalised", "{\"chart\":" + stale.to_pretty_json() + "}",
       with([](Session& s) { s.chart = titled("Stale"); })},
      {"a missing meter follows the beats", "{\"chart\":" + waltz_without_meter + "}",
       with([&](Session& s) { s.chart = waltz; })},
      {"a chart with __proto__", "{\"chart\":" + proto + "}",
       unreadable("The chart contains an unsupported property.")},
      {"a bar that is not an object", "{\"chart\":{\"bars\":[1]}}",
       unreadable("Chart, measures and chords must be objects.")},
      {"a chart without bars", "{\"chart\":{\"title\":\"x\"}}", unreadable("missing field `bars`")},
      {"the chart fails normalisation", "{\"chart\":" + C_BAD + "}", "Zoom must be between 35 and 240."},
      {"a closed tab fails normalisation", session_of(",\"closed_tabs\":" + tab_list(1, C_BAD)),
       "Zoom must be between 35 and 240."},
      {"the chart fails before the tab count", "{\"chart\":" + C_BAD + ",\"tabs\":" + tab_list(33) + "}",
       "Zoom must be between 35 and 240."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = load_text(c.text);
    // The kind of outcome held by the row decides whether the load must succeed with this session
    // or fail with exactly this message.
    if (const auto* expected = std::get_if<Session>(&c.outcome)) {
      ASSERT_TRUE(session) << session.error();
      EXPECT_TRUE(*session == *expected);
    } else {
      ASSERT_FALSE(session);
      EXPECT_EQ(session.error(), std::get<std::string>(c.outcome));
    }
  }
}

// ---------------------------------------------------------------------------
// 4. Saving: the exact text, repairs and refusals

const std::string DEFAULT_CHART = compact(*model::Chart::normalize(model::Chart::make_default()));

// The text is compared in full, because the order of the keys, null for absent values and the ".0"
// of whole floats are all part of the expected output.
TEST_F(Profile, TheDefaultSessionIsWrittenWithEveryKeyInOrder) {
  ASSERT_TRUE(store.save(Session{}));
  EXPECT_EQ(read_file(store.session_file()),
            "{\"theme\":\"dark\",\"chart\":" + DEFAULT_CHART +
                ",\"floating\":true,\"zen\":false,\"workspace_root\":null,\"expanded_folders\":[],"
                "\"sidebar_visible\":true,\"active_file\":null,\"document_dirty\":false,\"tabs\":[],\"active_tab\":0,"
                "\"closed_tabs\":[],\"sheet_width\":794.0,\"window_size\":null,\"import_queue_paused\":false}");
  // The session file is readable and writable by its owner alone.
  EXPECT_EQ(mode_of(store.session_file()), 0600u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
}

TEST_F(Profile, KeysComeInTheirOrderWithoutTheExtraOnes) {
  // Every key, in reverse order, with unknown ones among them.
  const std::string loaded =
      "{\"import_queue_paused\":true,\"window_size\":[1024.5,680],\"sheet_width\":900,\"extra\":1,"
      "\"closed_tabs\":[{\"document_dirty\":true,\"active_file\":\"/l/old.json\",\"chart\":" + C2 + "}],"
      "\"active_tab\":0,\"tabs\":[{\"chart\":" + C1 + ",\"active_file\":\"/l/\\\"one\\\".json\"}],"
      "\"document_dirty\":false,\"active_file\":\"/l/\\\"one\\\".json\",\"sidebar_visible\":false,"
      "\"expanded_folders\":[\"/l\",\"/l/set\"],\"workspace_root\":\"/l\",\"zen\":true,\"floating\":false,"
      "\"chart\":" + C1 + ",\"theme\":{\"sepia\":null},\"more\":{\"x\":null}}";
  // Loading drops the unknown keys and fills the gaps, so the saved text differs from the loaded
  // one: the theme map becomes the plain name "sepia", the open tab gains its missing
  // document_dirty, and 680 becomes 680.0. The active file is the same in the record and in tab 0,
  // so taking the current document from that tab changes nothing.
  auto session = load_text(loaded);
  ASSERT_TRUE(session) << session.error();
  ASSERT_TRUE(store.save(*session));
  EXPECT_EQ(read_file(store.session_file()),
            "{\"theme\":\"sepia\",\"chart\":" + C1 +
                ",\"floating\":false,\"zen\":true,\"workspace_root\":\"/l\",\"expanded_folders\":[\"/l\",\"/l/set\"],"
                "\"sidebar_visible\":false,\"active_file\":\"/l/\\\"one\\\".json\",\"document_dirty\":false,"
                "\"tabs\":[{\"chart\":" + C1 + ",\"active_file\":\"/l/\\\"one\\\".json\",\"document_dirty\":false}],"
                "\"active_tab\":0,\"closed_tabs\":[{\"chart\":" + C2 +
                ",\"active_file\":\"/l/old.json\",\"document_dirty\":true}],\"sheet_width\":900.0,"
                "\"window_size\":[1024.5,680.0],\"import_queue_paused\":true}");
}

// Finite sheet widths are moved to the nearer limit, 320 or 16384, but one that is not finite
// becomes the default 794; even minus infinity does not end up at 320. A window size with one bad
// number is given up as a whole and written as null.
TEST_F(Profile, SavingWritesARepairedNormalisedCopy) {
  model::Chart stale = titled("Stale");
  stale.bars[0].varovi[0].beats = 9;
  const struct {
    const char* name;
    std::function<void(Session&)> change;
    std::string written;  // the part of the text that shows the repair
  } cases[] = {
      {"sheet width 100", [](Session& s) { s.sheet_width = 100.0f; }, "\"sheet_width\":320.0"},
      {"sheet width 1e6", [](Session& s) { s.sheet_width = 1e6f; }, "\"sheet_width\":16384.0"},
      {"sheet width NaN", [](Session& s) { s.sheet_width = NAN; }, "\"sheet_width\":794.0"},
      {"sheet width infinite", [](Session& s) { s.sheet_width = -INFINITY; }, "\"sheet_width\":794.0"},
      {"a window size that is not finite",
       [](Session& s) { s.window_size = std::array<float, 2>{INFINITY, 600.0f}; }, "\"window_size\":null"},
      {"a chart that is not normalised", [&](Session& s) { s.chart = stale; },
       "\"chart\":" + compact(titled("Stale")) + ","},
      {"a tab chart that is not normalised", [&](Session& s) { s.closed_tabs = {StoredTab{stale, {}, false}}; },
       "\"closed_tabs\":[{\"chart\":" + compact(titled("Stale")) + ","},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    c.change(session);
    // Kept to show that save left its argument alone. The width is compared by its bytes because
    // in the NaN row the two values would never compare equal.
    const Session before = session;
    ASSERT_TRUE(store.save(session));
    EXPECT_NE(read_file(store.session_file()).find(c.written), std::string::npos) << read_file(store.session_file());
    // Taken by reference, never changed.
    EXPECT_EQ(std::memcmp(&before.sheet_width, &session.sheet_width, sizeof(float)), 0);
    EXPECT_TRUE(before.chart == session.chart);
    // The repaired file also has to pass the loader's own checks.
    auto back = store.load();
    ASSERT_TRUE(back) << back.error();
  }
}

// Some values are repaired on saving, but these make the whole save fail. In the last row an
// earlier tab has a bad path and a later one a bad chart, and the error is the chart's: both tabs
// are normalised before the paths are turned into text.
TEST_F(Profile, ASessionThatBreaksALimitNeverReplacesTheFile) {
  const std::string bad_name = "/l/caf\xe9.json";  // Latin-1, not UTF-8
  const std::string invalid_path = "Could not prepare chart for saving: path contains invalid UTF-8 characters";
  model::Chart broken = titled("Broken");
  // Outside 35 to 240. Unlike the sheet width, a zoom out of range is refused and not moved to the
  // limit.
  broken.zoom = 500.0f;
  const struct {
    const char* name;
    std::function<void(Session&)> change;
    std::string message;
  } cases[] = {
      {"33 open tabs", [](Session& s) { s.tabs.assign(33, tab("One")); }, "Too many open tabs in this session."},
      {"11 closed tabs", [](Session& s) { s.closed_tabs.assign(11, tab("One")); },
       "Too many closed tabs in this session."},
      {"the chart fails normalisation", [&](Session& s) { s.chart = broken; }, "Zoom must be between 35 and 240."},
      {"an open tab fails", [&](Session& s) { s.tabs = {tab("One"), StoredTab{broken, {}, false}}; },
       "Zoom must be between 35 and 240."},
      {"a closed tab fails", [&](Session& s) { s.closed_tabs = {StoredTab{broken, {}, false}}; },
       "Zoom must be between 35 and 240."},
      {"a tab's file is not UTF-8", [&](Session& s) { s.tabs = {tab("One", bad_name)}; }, invalid_path},
      {"a closed tab's file", [&](Session& s) { s.closed_tabs = {tab("One", bad_name)}; }, invalid_path},
      {"the active file", [&](Session& s) { s.active_file = bad_name; }, invalid_path},
      {"the workspace root", [&](Session& s) { s.workspace_root = bad_name; }, invalid_path},
      {"an expanded folder", [&](Session& s) { s.expanded_folders = {"/l", bad_name}; }, invalid_path},
      {"a bad path before a bad chart",
       [&](Session& s) { s.tabs = {tab("One", bad_name), StoredTab{broken, {}, false}}; },
       "Zoom must be between 35 and 240."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker text that no save would produce, so any write to the file, even a partial one,
    // shows in the comparison below.
    write_file(store.session_file(), "previous");
    Session session;
    c.change(session);
    auto saved = store.save(session);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.message);
    EXPECT_EQ(read_file(store.session_file()), "previous");
    // A refused save must not leave a temporary file beside the session file either.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"chart.json"});
  }
}

// ---------------------------------------------------------------------------
// 5. Round trips

fs::path random_path(std::mt19937_64& rng) {
  // Spaces, quotes, a backslash and characters outside ASCII make the paths pass through JSON
  // escaping and UTF-8 handling on both the way out and the way back.
  static const char* parts[] = {"Vazarediri", "set list", "Canción", "\"quoted\"", "back\\slash", "♭ flat", "a"};
  fs::path p = "/home/ana";
  // Between one and four parts are added, with repeats possible.
  for (int n = static_cast<int>(rng() % 4) + 1; n > 0; --n) p /= parts[rng() % std::size(parts)];
  return p;
}

std::optional<fs::path> maybe_path(std::mt19937_64& rng) {
  if (rng() % 3 == 0) return std::nullopt;
  // replace_extension supplies the missing dot, so a last part "a" becomes "a.json".
  return random_path(rng).replace_extension("json");
}

// A valid session that saving and loading give back unchanged: charts are
// normalised and the current document is the active tab's.
Session random_session(std::uint64_t seed) {
  // The random draws below come from this one generator, so the seed named in a failure's trace is
  // enough to build the same session again.
  std::mt19937_64 rng(seed);
  test_support::ChartOptions options;
  options.max_bars = 6;
  // Chart seeds count up from here. A session takes at most seven charts, four open and three
  // closed, so the ranges of neighbouring session seeds, such as 1001 onwards and 2001 onwards, do
  // not meet.
  std::uint64_t chart_seed = seed * 1000;
  auto stored = [&] {
    options.source = rng() % 4 == 0;
    // Items in a braced initialiser are evaluated from left to right, which keeps the order of the
    // draws fixed. Function arguments would not give that guarantee.
    return StoredTab{test_support::random_chart(++chart_seed, options), maybe_path(rng), rng() % 2 == 0};
  };
  Session s;
  s.theme = *theme::Theme::from_byte(static_cast<std::uint8_t>(rng() % 3));
  s.floating = rng() % 2;
  s.zen = rng() % 2;
  if (rng() % 2) s.workspace_root = random_path(rng);
  for (int n = static_cast<int>(rng() % 4); n > 0; --n) s.expanded_folders.push_back(random_path(rng));
  s.sidebar_visible = rng() % 2;
  s.import_queue_paused = rng() % 2;
  for (int n = static_cast<int>(rng() % 5); n > 0; --n) s.tabs.push_back(stored());
  for (int n = static_cast<int>(rng() % 4); n > 0; --n) s.closed_tabs.push_back(stored());
  // Drawn from within the limits that saving applies; a width outside them would be repaired and
  // could not read back equal.
  s.sheet_width = std::uniform_real_distribution<float>(320.0f, 16384.0f)(rng);
  if (rng() % 2) {
    s.window_size = std::array<float, 2>{std::uniform_real_distribution<float>(1, 5000)(rng),
                                         std::uniform_real_distribution<float>(1, 5000)(rng)};
  }
  if (s.tabs.empty()) {
    const StoredTab current = stored();
    s.chart = current.chart;
    s.active_file = current.active_file;
    s.document_dirty = current.document_dirty;
    // Without tabs the index is saved and loaded as it is, so values that fit no tab, 0 to 39, are
    // fine here.
    s.active_tab = rng() % 40;
  } else {
    s.active_tab = rng() % s.tabs.size();
    // Loading replaces the current document with the active tab's. If these three fields differed
    // from the tab, the session read back would not equal the one saved.
    s.chart = s.tabs[s.active_tab].chart;
    s.active_file = s.tabs[s.active_tab].active_file;
    s.document_dirty = s.tabs[s.active_tab].document_dirty;
  }
  return s;
}

TEST_F(Profile, SessionsReadBackEqualAndWriteBackTheSameBytes) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Session session = random_session(seed);
    ASSERT_TRUE(store.save(session));
    const std::string text = read_file(store.session_file());
    // The file is a single line; line breaks inside strings appear as escapes.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text, *storage::session_file_text(session));
    auto back = store.load();
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == session);
    // Saving the loaded session must reproduce the text byte for byte, so repeated loading and
    // saving cannot make the file drift.
    ASSERT_TRUE(store.save(*back));
    EXPECT_EQ(read_file(store.session_file()), text);
  }
}

// Saves keep each chart's text for the next save; a changed chart, and one
// that comes back, must still be written as they are now.
TEST_F(Profile, EverySaveWritesTheChartsAsTheyAreNow) {
  Session session;
  session.tabs = {tab("One"), tab("Two")};
  // Tab 0 is the active one, so the edits to tab 1 below leave the current document as it is.
  session.chart = session.tabs[0].chart;
  ASSERT_TRUE(store.save(session));
  const std::string first = read_file(store.session_file());

  Session edited = session;
  edited.tabs[1].chart.bars[0].varovi[0].root = "F";
  ASSERT_TRUE(store.save(edited));
  // session_file_text is given just the session and not the store, so it serves as the reference
  // for what a save through the store's kept texts must write.
  EXPECT_EQ(read_file(store.session_file()), *storage::session_file_text(edited));
  // Makes sure the edit is visible in the file at all; otherwise the comparison above could not
  // reveal an outdated text.
  EXPECT_NE(read_file(store.session_file()), first);

  Session broken = edited;
  broken.tabs[1].chart.zoom = 500.0f;
  // A failed save comes between two good ones. With the zoom put back to 100 the session equals
  // `edited` again, so the next save must write that text, with nothing left over from the
  // failure.
  ASSERT_FALSE(store.save(broken));
  broken.tabs[1].chart.zoom = 100.0f;
  ASSERT_TRUE(store.save(broken));
  EXPECT_EQ(read_file(store.session_file()), *storage::session_file_text(edited));

  ASSERT_TRUE(store.save(session));
  // Returning to the first version after other texts were kept must give the first file again,
  // byte for byte.
  EXPECT_EQ(read_file(store.session_file()), first);
}

// Charts far beyond a megabyte keep their texts too, bar by bar: an edit of
// one bar, of the chart's settings, a bar changed in place where nothing else
// held it, a bar shared by two tabs and changed in one, and the first
// version back again are each written as they are now.
TEST_F(Profile, LargeChartsAreWrittenAsTheyAreNowAfterEveryKindOfEdit) {
  // 512 bars of 32 eighth notes in four voices: about 2 MB of text.
  model::Chart large = test_support::plain_chart(512);
  for (std::size_t b = 0; b < large.bars.size(); ++b) {
    for (std::uint8_t voice = 0; voice < 4; ++voice) {
      for (std::uint32_t i = 0; i < 8; ++i) {
        notation::MidiNote n;
        n.voice = voice;
        // Pitches run from 48 to 77. The bar number is part of the sum, so neighbouring bars hold
        // different notes and a text written for the wrong one of them would be noticed.
        n.pitch = static_cast<std::uint8_t>(48 + (b + i + voice) % 30);
        // Eighth notes lie 240 apart, so the eight in a voice start at 0, 240 and so on up to
        // 1680, without gaps or overlaps.
        n.start = i * 240;
        n.duration = notation::NoteDuration::Eighth;
        large.bars[b].notation.notes.push_back(n);
      }
    }
  }
  // Normalised up front, so that saving has nothing left to repair and the size measured below is
  // that of the text that gets written.
  large = *model::Chart::normalize(large);
  std::string text;
  large.to_compact_json(text);
  // Guards the premise: if the chart came out at 1,048,576 bytes or less, the checks below would
  // no longer cover the large case.
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  Session session;
  session.tabs = {{large, "/lib/large.json", false}, {large, std::nullopt, true}};
  session.chart = large;
  session.active_file = "/lib/large.json";
  // Saves, then compares the file with a text made from the session alone. It returns a bool, so a
  // mismatch does not print megabytes of JSON.
  const auto saved_as_now = [&](const Session& s) {
    if (!store.save(s)) return false;
    return read_file(store.session_file()) == *storage::session_file_text(s);
  };
  ASSERT_TRUE(saved_as_now(session));
  const std::string first = read_file(store.session_file());
  // The same session again, with nothing changed, now that the first save has had the chance to
  // keep its texts.
  ASSERT_TRUE(saved_as_now(session));

  Session edited = session;
  // Only the second tab changes. The first tab and the current chart still hold the old bar 200,
  // so the file must contain both versions of it.
  edited.tabs[1].chart.bars[200].section = "Bridge";
  EXPECT_TRUE(saved_as_now(edited));
  // Changes a setting of the chart and none of its bars; the section changed before has to stay in
  // the text.
  edited.tabs[1].chart.title = "Retitled";
  EXPECT_TRUE(saved_as_now(edited));

  // The session holds bar 3 alone now: it is written in place.
  Session sole;
  sole.chart = *model::Chart::normalize(large);
  sole.chart.bars[3] = sole.chart.bars[4];
  // This save has to come before the change below, so that a text for the old state of bar 3 can
  // have been kept.
  ASSERT_TRUE(saved_as_now(sole));
  // If the kept text were still taken for this bar after the change, the file would show the old
  // section.
  sole.chart.bars[3].section = "Changed in place";
  EXPECT_TRUE(saved_as_now(sole));

  EXPECT_TRUE(saved_as_now(session));
  EXPECT_TRUE(read_file(store.session_file()) == first);
}

}  // namespace

// An imported source long enough to go from where it lies into the file,
// without being copied into the session's text: the file holds it in its
// place, once per chart that carries it, on every save and through the charts
// kept from the last one; strings that need escapes are never spliced.
TEST_F(Profile, LongSourcesAreWrittenInTheirPlace) {
  Session session;
  model::Chart scanned = storage_test::with_source(storage_test::titled("Scan"), 300'000);
  // Long, but with quotes and a line break at its end, so it has to go through escaping and cannot
  // be copied to the file as it lies in memory.
  scanned.notation.source->geometry_result = notation::SharedText(std::string(100'000, 'g') + "\"quoted\"\n");
  scanned = *model::Chart::normalize(scanned);
  // Two open tabs carry the scan and a plain tab sits between them, so the long text has to land
  // at the right places among short ones.
  session.tabs = {{scanned, "/lib/scan.json", false}, tab("Plain"), {scanned, std::nullopt, true}};
  session.closed_tabs = {{scanned, std::nullopt, false}};
  session.chart = scanned;
  session.active_file = "/lib/scan.json";

  std::string written;
  // The first save starts with nothing kept; the second and third go over the same unchanged
  // charts and must give the same result.
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    ASSERT_TRUE(store.save(session));
    written = read_file(store.session_file());
    // Read back by the reader the way it is written: compact chart JSON.
    std::string expected = "{\"theme\":\"dark\",\"chart\":" + storage_test::compact(scanned);
    // Pins the start of the file independently of session_file_text: the theme, then the current
    // chart with its long source in place.
    EXPECT_TRUE(written.starts_with(expected));
    EXPECT_TRUE(written == *storage::session_file_text(session));
    auto back = store.load();
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == session);
  }
  std::size_t copies = 0;
  // Each search resumes one character after the last match, so the loop moves on and ends once
  // find returns npos.
  for (std::size_t at = written.find(scanned.notation.source->data.view()); at != std::string::npos;
       at = written.find(scanned.notation.source->data.view(), at + 1)) {
    ++copies;
  }
  EXPECT_EQ(copies, 4u);  // the current document, two open tabs and a closed one

  // A changed source is written as it is now.
  Session changed = session;
  // Only tab 0 and the current document get the new source. The third tab and the closed one keep
  // the old, so both must appear in one file, each in its own chart.
  changed.tabs[0].chart = storage_test::with_source(storage_test::titled("Scan"), 300'001);
  // The current document has to follow tab 0, because loading takes it from the active tab and the
  // final comparison would fail otherwise.
  changed.chart = changed.tabs[0].chart;
  ASSERT_TRUE(store.save(changed));
  EXPECT_TRUE(read_file(store.session_file()) == *storage::session_file_text(changed));
  auto back = store.load();
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(*back == changed);
}
