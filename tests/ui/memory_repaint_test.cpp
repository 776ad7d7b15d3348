/*
 * Covers state that outlives a single frame: typed values kept under ids, and requests for a
 * further frame. A value stays readable across frames, but begin_frame moves on the number that
 * decides whether it counts as stored in this one. Repaint requests go through a Repainter into a
 * shared hub, which merges them by call site and hands them out once their time has come. The hub
 * takes its clock as a function, so tests can set the time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/memory.h"
#include "ui/repaint.h"

namespace {

TEST(Memory, TypedValuesUnderKeysAndWidgetIds) {
  ui::Memory m;
  m.begin_frame(1);
  m.put("app_theme", std::uint8_t{2});
  m.put(ui::Id::widget(7), std::string("seven"));
  EXPECT_EQ(*m.get<std::uint8_t>("app_theme"), 2);
  EXPECT_EQ(*m.get<std::string>(ui::Id::widget(7)), "seven");
  // A derived id has a slot of its own, and a read that finds nothing returns null.
  EXPECT_EQ(m.get<std::string>(ui::Id::widget(7).with("reveal")), nullptr);
  m.put("app_theme", 1.5f);  // replacing with another type
  EXPECT_EQ(*m.get<float>("app_theme"), 1.5f);
}

// A key holds one type: reading it as another is the caller's fault and
// stops the test with both names, whichever way it is read.
TEST(MemoryDeathTest, ReadWithTheWrongTypeStops) {
  // This style runs each death check in a freshly started process, so threads in the test program
  // cannot disturb it. The parent's memory is untouched, and one m serves every check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ui::Memory m;
  m.begin_frame(1);
  m.put("app_theme", std::uint8_t{2});
  EXPECT_DEATH(m.get<int>("app_theme"), "stored as unsigned char was read as int");
  EXPECT_DEATH(m.get_this_frame<float>("app_theme"), "read as float");
  // Only the start of the type name is compared, since standard libraries spell out their full
  // names differently.
  EXPECT_DEATH(m.get_or_insert(ui::Id::key("app_theme"), std::string()), "read as std::");
  EXPECT_DEATH(m.publish<std::vector<int>>("app_theme"), "read as std::");
  // The const overload of get has to make the same check.
  const ui::Memory& read_only = m;
  EXPECT_DEATH(read_only.get<double>("app_theme"), "read as double");
}

TEST(Memory, StoredInThisFrameReads) {
  ui::Memory m;
  m.begin_frame(1);
  m.put("chart_hit_regions", std::vector<int>{1, 2});
  EXPECT_NE(m.get_this_frame<std::vector<int>>("chart_hit_regions"), nullptr);
  m.begin_frame(2);
  EXPECT_EQ(m.get_this_frame<std::vector<int>>("chart_hit_regions"), nullptr);
  EXPECT_NE(m.get<std::vector<int>>("chart_hit_regions"), nullptr);  // still there for plain reads
}

// A view that refills its published list in place: the list is this frame's
// again and keeps its storage.
TEST(Memory, PublishedInPlace) {
  ui::Memory m;
  m.begin_frame(1);
  std::vector<int>& first = m.publish<std::vector<int>>("chart_hit_regions");
  EXPECT_TRUE(first.empty());
  first.assign({1, 2, 3});
  const int* storage = first.data();
  m.begin_frame(2);
  EXPECT_EQ(m.get_this_frame<std::vector<int>>("chart_hit_regions"), nullptr);
  std::vector<int>& again = m.publish<std::vector<int>>("chart_hit_regions");
  // publish returns the old contents as they were, so a view must clear the list before refilling
  // it. clear keeps the capacity, which is why the storage does not move.
  EXPECT_EQ(again, (std::vector<int>{1, 2, 3}));
  again.clear();
  again.push_back(4);
  EXPECT_EQ(again.data(), storage);
  ASSERT_NE(m.get_this_frame<std::vector<int>>("chart_hit_regions"), nullptr);
  EXPECT_EQ(*m.get_this_frame<std::vector<int>>("chart_hit_regions"), std::vector<int>{4});
}

TEST(Memory, KeyAndWidgetIdsDoNotCollide) {
  // A widget numbered like a key's hash, or derived ids, never alias.
  ui::Id key = ui::Id::key("x");
  // The widget takes its number from the key's hash, so the two ids can differ only if the kind of
  // id counts as well.
  EXPECT_NE(ui::Id::widget(static_cast<ui::WidgetId>(key.value)), key);
  EXPECT_NE(ui::Id::widget(5).with("a"), ui::Id::widget(5).with("b"));
  EXPECT_NE(ui::Id::widget(5).with(std::uint64_t{1}), ui::Id::widget(5).with(std::uint64_t{2}));
  EXPECT_EQ(ui::Id::key("x"), ui::Id::key("x"));
}

TEST(RepaintHub, CausesComeDueInOrderAndSitesCoalesce) {
  double now = 10;
  auto hub = std::make_shared<ui::RepaintHub>([&] { return now; });
  ui::Repainter r(hub);
  // The clock stands at 10, so these are due at 10.5 and the plain request below at once. A
  // hundred calls from one line make one entry, which gives two pending in all.
  for (int i = 0; i < 100; ++i) r.request_after(0.5, "reveal closes");  // one site, asked every frame
  r.request("worker answered");
  EXPECT_EQ(hub->pending(), 2u);
  EXPECT_EQ(hub->next_due(), 10.0);
  auto due = hub->take_due(10);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].reason, "worker answered");
  EXPECT_EQ(due[0].file, "tests/ui/memory_repaint_test.cpp");
  // Only the part up to the line number is compared, so edits above do not break the test. The
  // path is this file's own and has to follow if the file moves.
  EXPECT_EQ(due[0].text().rfind("tests/ui/memory_repaint_test.cpp:", 0), 0u);
  EXPECT_EQ(hub->next_due(), 10.5);
  EXPECT_TRUE(hub->take_due(10.4).empty());
  // The due time itself is included.
  EXPECT_EQ(hub->take_due(10.5).size(), 1u);
  EXPECT_EQ(hub->next_due(), std::nullopt);
}

// Merging applies to the entries, not to the wake-ups: 8 threads with 100 requests each wake the
// waiter 800 times but leave a single entry. The counter is atomic because requests arrive from
// several threads at once.
TEST(RepaintHub, RequestsFromOtherThreadsWakeTheWaiter) {
  auto hub = std::make_shared<ui::RepaintHub>(ui::steady_seconds);
  std::atomic<int> wakes = 0;
  hub->set_waker([&] { ++wakes; });
  ui::Repainter r(hub);
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i) {
    workers.emplace_back([r] {
      for (int j = 0; j < 100; ++j) r.request("worker answered");
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(wakes.load(), 800);
  EXPECT_EQ(hub->pending(), 1u);  // one call site
  EXPECT_EQ(hub->take_due(ui::steady_seconds()).size(), 1u);
}

TEST(GlobalRepainter, AsksTheRegisteredContextOnly) {
  // The registration is shared by the whole process, so this holds only while no earlier test has
  // left one behind. The same goes for clearing it below.
  EXPECT_FALSE(ui::request_global_repaint("shared link received"));
  double now = 0;
  auto hub = std::make_shared<ui::RepaintHub>([&] { return now; });
  ui::set_global_repainter(ui::Repainter(hub));
  std::thread url_thread([] { EXPECT_TRUE(ui::request_global_repaint("shared link received")); });
  url_thread.join();
  EXPECT_EQ(hub->pending(), 1u);
  ui::clear_global_repainter();
  EXPECT_FALSE(ui::request_global_repaint("shared link received"));
  EXPECT_FALSE(ui::Repainter());
}

}  // namespace
