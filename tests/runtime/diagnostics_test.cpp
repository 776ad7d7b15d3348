// The diagnostics report: its keys and values from the editor and the UI
// memory, the number forms, and the write through a sibling file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/title_field.h"
#include "breadcrumb/region.h"
#include "chart_view/hit_regions.h"
#include "chord_controls/wheel_overlay.h"
#include "explorer/diagnostics.h"
#include "json/read.h"
#include "runtime/diagnostics.h"
#include "support/fake_profiles.h"
#include "support/scratch_dir.h"
#include "ui/headless.h"

namespace {

// Runs a real editor in a headless UI and compares the JSON report built from it with literal
// expectations. The fixture builds each report inside a frame, after a callback has put regions or
// ids into the UI memory, so a test controls both inputs: the editor's fields, set directly, and
// what that frame published. The tests of the writer build the same frame's report whole as well
// and demand equal text. The last group needs no editor and covers the sibling's name, the
// replacement of a file and the elapsed time.
std::string read_file(const std::filesystem::path& p) {
  // Binary mode leaves line endings as they are on disk. A file that cannot be opened reads as an
  // empty string, so a comparison with a report fails instead of throwing.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Report : public ::testing::Test {
 protected:
  Report() {
    app::Session session;
    session.chart.title = "Blues";
    editor_ = std::make_unique<app::VaroviApp>(h_.context(), storage::Store("/p/guest"), session, std::nullopt,
                                               false, profiles_.files());
  }
  // The report at the end of one frame in which `publish` ran.
  template <class F>
  json::Value report(F&& publish) {
    // Filled by reference from inside the frame body. The report has to be built there, after
    // `publish`, because regions put into the memory in one frame are not reported in the next.
    json::Value out;
    h_.frame([&](ui::Context& ctx) {
      publish(ctx);
      // The frame count 7 and the 12.5 ms are fixed, so tests can expect them back under "frames"
      // and "first_frame_ms"; 12.5 is exact in binary, so plain equality holds.
      out = runtime::build_report(ctx, *editor_, 7, 12.5);
    });
    return out;
  }
  json::Value report() {
    return report([](ui::Context&) {});
  }
  // The reference points into `r`, so a test that uses it beyond one statement first keeps the
  // report in a local variable.
  const json::Value& app_value(const json::Value& r) { return *r.find("app"); }

  test_support::FakeProfiles profiles_;
  ui::Headless h_;
  // Declared last and so destroyed first, before the UI context and the fake profiles it was built
  // with.
  std::unique_ptr<app::VaroviApp> editor_;
};

TEST_F(Report, KeysAreSortedEverywhere) {
  const std::string text = *runtime::report_text(report());
  // Pretty, two spaces, no line feed after the last brace.
  EXPECT_TRUE(text.starts_with("{\n  \"app\": {\n    \"active_file\": null,")) << text.substr(0, 80);
  EXPECT_TRUE(text.ends_with("\n}"));
  // The two-space brace followed by "audio_output" marks where the app object ends; the search for
  // "zen" then runs backwards from there, so a later match cannot satisfy it.
  const std::size_t app_end = text.find("\n  },\n  \"audio_output\"");
  ASSERT_NE(app_end, std::string::npos);
  EXPECT_NE(text.rfind("\n    \"zen\": false", app_end), std::string::npos) << "\"zen\" closes the app object";

  const std::vector<std::string> top = {"app",           "audio_output",   "breadcrumb",     "buttons",        "explorer",
                                        "first_frame_ms", "frames",        "layout",         "live_controls",
                                        "notation_toggle",
                                        "quality_wheel", "repaint_causes", "settings_bars_per_row", "title_editing",
                                        "viewport"};
  // Each search starts at the previous hit, so a key that stands before its predecessor is not
  // found. The line feed and exactly two spaces in the pattern limit matches to top-level keys,
  // since nested ones are indented further.
  std::size_t at = 0;
  for (const std::string& key : top) {
    const std::size_t found = text.find("\n  \"" + key + "\": ", at);
    ASSERT_NE(found, std::string::npos) << key << " missing or out of order";
    at = found;
  }
  // The chart inside keeps sorted keys too ("bars" before "title").
  EXPECT_LT(text.find("\"bars\": ["), text.find("\"title\": \"Blues\""));
}

TEST_F(Report, AnEditorWithNothingOpenOrSelected) {
  json::Value r = report();
  const json::Value& a = app_value(r);
  for (const char* key : {"active_file", "pending_open", "save_error", "section_editor", "selected",
                          "selected_measures", "selected_note", "status_message", "workspace_root"}) {
    EXPECT_TRUE(a.find(key)->is_null()) << key;
  }
  // Switches that are off are written as false, unlike the unset values above, which are null.
  for (const char* key : {"creation_open", "document_dirty", "editor_open", "file_edit_open",
                          "general_settings_open", "locked", "notation_visible", "paste_open", "settings_open",
                          "start_dialog_open", "start_templates_page", "sync_dialog_open", "zen"}) {
    EXPECT_EQ(*a.find(key), json::Value(false)) << key;
  }
  EXPECT_EQ(*a.find("import")->find("running"), json::Value(false));
  EXPECT_TRUE(a.find("import")->find("rows")->as_array().empty());
  EXPECT_EQ(*a.find("floating"), json::Value(true));
  EXPECT_EQ(*a.find("sidebar_visible"), json::Value(true));
  EXPECT_EQ(*a.find("chart"), editor_->session.chart.to_json_value());
  EXPECT_EQ(r.find("frames")->as_unsigned(), 7u);
  EXPECT_EQ(r.find("first_frame_ms")->as_float(), 12.5);
  // Without a wheel the value is still an object, holding just "visible"; the lists below are
  // empty arrays and the other single values null.
  EXPECT_EQ(*r.find("quality_wheel"), json::parse("{\"visible\": false}").value()) << "before any wheel was shown";
  for (const char* key : {"breadcrumb", "explorer", "layout"}) EXPECT_EQ(*r.find(key), json::Value(json::Array{})) << key;
  for (const char* key : {"live_controls", "notation_toggle", "settings_bars_per_row"}) {
    EXPECT_TRUE(r.find(key)->is_null()) << key;
  }
  EXPECT_TRUE(r.find("audio_output")->is_null()) << "no sound was asked for";
  EXPECT_EQ(*r.find("title_editing"), json::Value(false));
  EXPECT_EQ(*r.find("viewport"), json::parse("[0.0, 0.0, 1024.0, 680.0]").value());
}

TEST_F(Report, SelectionsAndDialogs) {
  struct Case {
    const char* what;
    app::SheetSelection selection;
    const char* selected;
    const char* measures;
  };
  // A selection is a bar and chord pair plus an optional second bar. "selected" repeats the pair
  // unchanged, while "selected_measures" puts the two bars in ascending order: pair (6, 0) with
  // bar 4 gives [4, 6], and no second bar gives null.
  const Case cases[] = {
      {"a chord", {std::pair<std::size_t, std::size_t>{3, 1}, std::nullopt}, "[3, 1]", "null"},
      {"a range from bar 5 back to bar 2", {std::pair<std::size_t, std::size_t>{2, 0}, 5}, "[2, 0]", "[2, 5]"},
      {"a range forward", {std::pair<std::size_t, std::size_t>{6, 0}, 4}, "[6, 0]", "[4, 6]"},
  };
  for (const Case& c : cases) {
    editor_->selection = c.selection;
    json::Value r = report();
    EXPECT_EQ(*app_value(r).find("selected"), json::parse(c.selected).value()) << c.what;
    EXPECT_EQ(*app_value(r).find("selected_measures"), json::parse(c.measures).value()) << c.what;
  }
  editor_->score.selected_note = app::NotationRef{4, 2};
  // Of the section editor just the index 9 is reported, not the text. The chord editor and the
  // creation set below show up as the flags "editor_open" and "creation_open".
  editor_->section_editor = app::SectionEditor{9, "Bridge"};
  editor_->chord_editor = std::pair<std::size_t, std::size_t>{1, 0};
  editor_->creation = app::Creation{"/p/guest/Vazarediri", app::Creation::Kind::Folder, ""};
  editor_->pending_open = "/p/guest/Vazarediri/a.json";
  editor_->save_error = "Could not save chart: disk full";
  json::Value r = report();
  const json::Value& a = app_value(r);
  EXPECT_EQ(*a.find("selected_note"), json::parse("[4, 2]").value());
  EXPECT_EQ(*a.find("section_editor"), json::Value(9));
  EXPECT_EQ(*a.find("editor_open"), json::Value(true));
  EXPECT_EQ(*a.find("creation_open"), json::Value(true));
  EXPECT_EQ(*a.find("pending_open"), json::Value("/p/guest/Vazarediri/a.json"));
  EXPECT_EQ(*a.find("save_error"), json::Value("Could not save chart: disk full"));
}

TEST_F(Report, ZenModeHidesTheBreadcrumbAndTheSidebar) {
  auto publish = [](ui::Context& ctx) {
    std::vector<breadcrumb::BreadcrumbRegion> regions;
    regions.push_back({std::nullopt, "Files", breadcrumb::RegionKind::Sidebar, ui::Rect{{80, 0}, {110, 30}}});
    // A rect is given by two corners and reported as position and size: from (120, 4) to (180.5,
    // 26) comes x 120, y 4, width 60.5 and height 22.
    regions.push_back({0, "Blues", breadcrumb::RegionKind::Document, ui::Rect{{120, 4}, {180.5f, 26}}});
    ctx.memory().put(breadcrumb::kRegionsKey, std::move(regions));
  };
  json::Value shown = report(publish);
  EXPECT_EQ(*shown.find("breadcrumb"), json::parse(R"([
    {"height": 30.0, "index": null, "kind": "sidebar", "label": "Files", "width": 30.0, "x": 80.0, "y": 0.0},
    {"height": 22.0, "index": 0, "kind": "document", "label": "Blues", "width": 60.5, "x": 120.0, "y": 4.0}])")
                                             .value());

  // The same regions are published again below, so the empty breadcrumb comes from zen alone. The
  // session's own sidebar flag is not touched either, yet the report gives it as false.
  editor_->session.zen = true;
  json::Value zen = report(publish);
  EXPECT_EQ(*zen.find("breadcrumb"), json::Value(json::Array{}));
  EXPECT_EQ(*app_value(zen).find("sidebar_visible"), json::Value(false));
  EXPECT_EQ(*app_value(zen).find("zen"), json::Value(true));
}

TEST_F(Report, RegionsOfThisFrameWithTheirFloatsWidened) {
  json::Value r = report([](ui::Context& ctx) {
    // The float nearest to 0.1 is 0.10000000149011612 when widened to double, and that is what the
    // report must carry. JSON has no form for infinity or NaN, so the second region's width and
    // height become null.
    ctx.memory().put(chart_view::kHitRegionsKey,
                     std::vector<chart_view::HitRegion>{{std::nullopt, chart_view::RegionKind::Bar, 0, 0.1f, 2, 100, 50},
                                                        {1, chart_view::RegionKind::Chord, 0, 10, 2, std::numeric_limits<float>::infinity(),
                                                         std::nanf("")}});
    // The last two fields are the folder flag and the import state: 0 and 1 are reported as a file
    // that is "processing", 1 and 5 as a folder whose state is null.
    ctx.memory().put(explorer::kHitRegionsKey,
                     std::vector<explorer::ExplorerHitRegion>{{"/lib/a.json", {0, 20, 200, 44}, 0, 1},
                                                              {"/lib/sub", {0, 44, 200, 68}, 1, 5}});
    ctx.memory().put(runtime::kNotationToggleKey, ui::Rect{{10, 20}, {40, 44}});
    chord_controls::QualityWheelVisual wheel;
    wheel.visible = true;
    wheel.rect = {{10, 20}, {110, 220}};
    wheel.position = 2.5;
    wheel.opacity = 0.5f;
    wheel.selected_quality = "7";
    // The NaN here is the row's opacity and becomes null as well, while 0.9f widens to
    // 0.8999999761581421.
    wheel.rows.push_back({"dim", 60, 90, 30, 40, -0.5, std::nanf(""), 0.9f, false});
    ctx.memory().put(chord_controls::kQualityWheelVisualKey, wheel);
  });
  // The printed digits are checked on the text itself, because the comparisons below work on
  // parsed values and would not show how a number is written.
  const std::string text = *runtime::report_text(r);
  EXPECT_NE(text.find("\"x\": 0.10000000149011612"), std::string::npos) << "0.1f written as its exact double";
  EXPECT_EQ(*r.find("layout"), json::parse(R"([
    {"bar": 0, "chord": null, "height": 50.0, "kind": "bar", "width": 100.0, "x": 0.10000000149011612, "y": 2.0},
    {"bar": 0, "chord": 1, "height": null, "kind": "chord", "width": null, "x": 10.0, "y": 2.0}])")
                                   .value());
  EXPECT_EQ(*r.find("explorer"), json::parse(R"([
    {"directory": false, "height": 24.0, "import_state": "processing", "path": "/lib/a.json", "width": 200.0, "x": 0.0, "y": 20.0},
    {"directory": true, "height": 24.0, "import_state": null, "path": "/lib/sub", "width": 200.0, "x": 0.0, "y": 44.0}])")
                                     .value());
  EXPECT_EQ(*r.find("notation_toggle"), json::parse(R"({"height": 24.0, "width": 30.0, "x": 10.0, "y": 20.0})").value());
  EXPECT_EQ(*r.find("quality_wheel"), json::parse(R"({"visible": true,
    "rect": {"x": 10.0, "y": 20.0, "width": 100.0, "height": 200.0}, "position": 2.5, "opacity": 0.5,
    "selected_quality": "7", "rows": [{"quality": "dim", "x": 60.0, "y": 90.0, "width": 30.0, "height": 40.0,
    "distance": -0.5, "opacity": null, "scale": 0.8999999761581421, "current": false}]})")
                                         .value());

  // What was published in an earlier frame is not this frame's.
  json::Value next = report();
  EXPECT_EQ(*next.find("layout"), json::Value(json::Array{}));
  EXPECT_TRUE(next.find("notation_toggle")->is_null());
}

TEST_F(Report, AHiddenTreeHasNoRows) {
  auto publish = [](ui::Context& ctx) {
    ctx.memory().put(explorer::kHitRegionsKey,
                     std::vector<explorer::ExplorerHitRegion>{{"/lib/a.json", {0, 20, 200, 44}, 0, 5}});
  };
  editor_->session.sidebar_visible = true;
  // The report is a temporary here, so what `find` points to lasts just until the end of the
  // statement.
  EXPECT_EQ(report(publish).find("explorer")->as_array().size(), 1u);
  editor_->session.sidebar_visible = false;
  EXPECT_EQ(*report(publish).find("explorer"), json::Value(json::Array{})) << "hidden sidebar";
  // The sidebar is switched on again so that the next empty list can come from zen alone.
  editor_->session.sidebar_visible = true;
  editor_->session.zen = true;
  EXPECT_EQ(*report(publish).find("explorer"), json::Value(json::Array{})) << "zen";
}

TEST_F(Report, TabsShowTheLiveDocumentForTheCurrentTab) {
  // This tab is not the current one, so its title, path and dirty flag are reported from its own
  // copy. The entry at index 0 takes them from the session instead, and pushing a tab leaves the
  // active index at 0.
  app::Tab other;
  other.chart.title = "Autumn Leaves";
  other.file = "/lib/autumn.json";
  other.document_dirty = true;
  editor_->tabs.push_back(other);
  editor_->session.document_dirty = true;  // the current tab's stored copy is stale
  editor_->session.active_file = "/lib/blues.json";
  json::Value r = report();
  EXPECT_EQ(*app_value(r).find("tabs"), json::parse(R"([
    {"dirty": true, "path": "/lib/blues.json", "title": "Blues"},
    {"dirty": true, "path": "/lib/autumn.json", "title": "Autumn Leaves"}])")
                                           .value());
  EXPECT_EQ(*app_value(r).find("active_tab"), json::Value(0));
}

TEST_F(Report, TitleEditingFollowsTheFocusedWidget) {
  // An arbitrary id that no widget needs to own; the report compares the published title field
  // with the focus. Publishing it without focusing it must still give false.
  constexpr ui::WidgetId kField = 4242;
  EXPECT_EQ(*report([&](ui::Context& ctx) { ctx.memory().put(app::kTitleFieldKey, kField); }).find("title_editing"),
            json::Value(false));
  EXPECT_EQ(*report([&](ui::Context& ctx) {
               ctx.memory().put(app::kTitleFieldKey, kField);
               ctx.focus(kField);
             }).find("title_editing"),
            json::Value(true));
}

TEST_F(Report, RepaintCausesAsFileLineAndReason) {
  h_.frame([](ui::Context&) {});  // the editor's own start-up requests
  // Requested between frames, so the next frame, the one reported, has it as its cause. The call
  // must stay in this file, because the cause names the file it was made from.
  h_.context().repainter().request("files listed");
  json::Value r = report();
  const json::Array& causes = r.find("repaint_causes")->as_array();
  // Asserted rather than expected, since the next line reads the first element.
  ASSERT_EQ(causes.size(), 1u);
  const std::string& cause = causes[0].as_string();
  // The line number between the file name and the reason is left unchecked, so edits to this file
  // do not break the test.
  EXPECT_TRUE(cause.starts_with("tests/runtime/diagnostics_test.cpp:")) << cause;
  EXPECT_TRUE(cause.ends_with(" files listed")) << cause;
}

TEST_F(Report, APathThatIsNotUtf8CannotBeWritten) {
  // The byte 0xFF never occurs in valid UTF-8. The dot after it also ends the hex escape, which
  // would otherwise swallow following hex digits.
  editor_->session.active_file = std::filesystem::path("/lib/\xff.json");
  EXPECT_FALSE(runtime::report_text(report()));
}

// The writer keeps the chart's text between frames: each frame's report is
// still the one built whole, after edits of the chart, of a bar, of its
// title with characters the writer escapes, and with no chart change at all;
// a path that is not UTF-8 still gives no report.
TEST_F(Report, TheKeptChartTextGivesTheWholeReport) {
  // One writer serves all the steps, since the text it keeps from earlier frames is what is being
  // tested.
  runtime::ReportWriter writer;
  const auto both = [&](const char* what) {
    SCOPED_TRACE(what);
    h_.frame([&](ui::Context& ctx) {
      // Both forms are built in the same frame from the same state, so a difference can come only
      // from the kept text.
      const auto parts = writer.text(ctx, *editor_, 7, 12.5);
      const auto whole = runtime::report_text(runtime::build_report(ctx, *editor_, 7, 12.5));
      ASSERT_EQ(parts.has_value(), whole.has_value());
      // In the step with the bad path neither form has a value, and there is nothing to join and
      // compare.
      if (!whole) return;
      EXPECT_EQ(std::string((*parts)[0]) + std::string((*parts)[1]) + std::string((*parts)[2]), *whole);
    });
  };
  both("first frame");
  both("nothing changed");
  editor_->session.chart.bars[0].section = "Verse";
  both("a bar changed");
  // The title imitates the line that holds the chart's key. Its quotes and line feed are escaped
  // when written, and the writer must not mistake it for the place where the chart goes.
  editor_->session.chart.title = "\"chart\": null\n    \"chart\": ";
  both("a title like the slot");
  editor_->session.active_file = std::filesystem::path("/lib/\xff.json");
  both("not UTF-8");
  // Without this reset the last step would again have no report and would compare nothing.
  editor_->session.active_file.reset();
  editor_->session.chart.notation.visible = !editor_->session.chart.notation.visible;
  both("the view switched");
}

// The program's way: reports handed to the writer thread frame after frame.
// Once it has caught up the file holds the newest frame's whole report, an
// edit of the chart included; the writer's end writes what is still waiting.
TEST_F(Report, TheWriterThreadCatchesUpWithTheNewestFrame) {
  // Declared outside the writer's block, so the folder still exists when the writer ends and when
  // the file is read afterwards.
  test_support::ScratchDir dir;
  const auto file = dir / "state.json";
  std::string newest;
  auto post = [&](runtime::ReportWriter& writer, std::uint64_t frames) {
    h_.frame([&](ui::Context& ctx) {
      writer.post(file, ctx, *editor_, frames, 12.5);
      // Built in the frame that was posted, so it is the text the file must hold once the thread
      // has caught up; after the loop below it is that of frame 5.
      newest = *runtime::report_text(runtime::build_report(ctx, *editor_, frames, 12.5));
    });
  };
  {
    runtime::ReportWriter writer;
    for (std::uint64_t f = 1; f <= 5; ++f) post(writer, f);
    // Waiting comes before reading, as the file is written on another thread. Only a lower bound
    // is checked, because the number of writes depends on timing.
    EXPECT_GE(writer.wait_written(), 1u);
    EXPECT_EQ(read_file(file), newest);
    EXPECT_FALSE(std::filesystem::exists(dir / "state.writing"));

    editor_->session.chart.bars[0].section = "Bridge";
    post(writer, 6);
    writer.wait_written();
    EXPECT_EQ(read_file(file), newest) << "the edited chart reached the file";

    editor_->session.chart.title = "Last";
    // There is no wait after this post: the closing brace ends the writer, and the check below
    // relies on that to get frame 7 into the file.
    post(writer, 7);
  }
  EXPECT_EQ(read_file(file), newest) << "the report waiting at the end was written";
}

TEST(ReportFile, SiblingPaths) {
  // Only the last extension is replaced, so a.b.json keeps its "a.b"; a name without an extension
  // gains one, and a relative path stays relative.
  const std::pair<const char*, const char*> cases[] = {
      {"/t/state.json", "/t/state.writing"},
      {"/t/state", "/t/state.writing"},
      {"/t/a.b.json", "/t/a.b.writing"},
      {"state.json", "state.writing"},
  };
  for (auto [report, sibling] : cases) {
    EXPECT_EQ(runtime::sibling_path(report), std::filesystem::path(sibling)) << report;
  }
}

TEST(ReportFile, WrittenWholeByRename) {
  test_support::ScratchDir dir;
  const std::filesystem::path report = dir / "state.json";
  ASSERT_TRUE(runtime::write_report(report, "{\"frames\": 1}"));
  EXPECT_EQ(read_file(report), "{\"frames\": 1}");
  EXPECT_FALSE(std::filesystem::exists(dir / "state.writing"));
  // The second text is shorter than the first, 2 bytes against 13, so any leftover of the old
  // report would show.
  ASSERT_TRUE(runtime::write_report(report, "{}"));
  EXPECT_EQ(read_file(report), "{}");

  // A failed write leaves the previous report in place.
  EXPECT_FALSE(runtime::write_report(dir / "missing" / "state.json", "{}"));
  // Here the parent folder exists, so the sibling can be created and the failure comes from the
  // rename, a later step than with the missing folder above. The inner folder keeps the target
  // from being empty.
  std::filesystem::create_directory(dir / "taken");
  std::filesystem::create_directory(dir / "taken" / "state.json");
  std::filesystem::create_directory(dir / "taken" / "state.json" / "inside");
  EXPECT_FALSE(runtime::write_report(dir / "taken" / "state.json", "{}")) << "a rename over a full folder fails";
  EXPECT_EQ(read_file(report), "{}");
}

TEST(ReportFile, ElapsedTime) {
  const runtime::Instant start = std::chrono::steady_clock::now();
  // An end before the start gives zero, not a negative time.
  EXPECT_EQ(runtime::elapsed_ms(start, start - std::chrono::milliseconds(5)), 0.0);
  // 2500 microseconds are 2.5 ms, so fractions of a millisecond are kept. Both times are offsets
  // from one instant, so the test never has to sleep.
  EXPECT_DOUBLE_EQ(runtime::elapsed_ms(start, start + std::chrono::microseconds(2500)), 2.5);
}

}  // namespace
