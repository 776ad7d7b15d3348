/*
 * Checks the way of an incoming link: varnok_receive_url tests the address and queues its id, and
 * take_pending_score_id hands ids out in order of arrival. Every accepted address also calls the
 * stored repaint callback, if there is one, even when the full queue drops the id. The queue and
 * the callback belong to the whole process, so what one test leaves behind is seen by the next.
 * Callbacks here capture local variables by reference and therefore have to be removed before
 * their test ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "share/pending_scores.h"

namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

// Takes ids until the queue says it is empty, which also clears it for the checks that follow.
std::vector<std::string> drain() {
  std::vector<std::string> ids;
  while (auto id = share::take_pending_score_id()) ids.push_back(*id);
  return ids;
}

// Writes n into the first two digits, the lower one first, so 40 gives an id that starts with 82.
// The ids differ for n from 0 to 255.
std::string url_for(int n) {
  std::string id = kId;
  id[0] = "0123456789abcdef"[n % 16];
  id[1] = "0123456789abcdef"[n / 16 % 16];
  return "varnok://score/" + id;
}

TEST(ReceiveUrl, AcceptsOnlyTheExactShape) {
  struct Case {
    std::string url;
    bool queued;
  };
  // The last two rows still have 32 bytes after the prefix (2 + 30 and 1 + 31), so counting bytes
  // alone would let them through.
  const std::vector<Case> cases = {
      {"varnok://score/" + kId, true},
      {"varnok://score/0123456789ABCDEF0123456789abcdef", false},  // upper case
      {"varnok://score/" + kId.substr(1), false},                  // 31 digits
      {"varnok://score/" + kId + "0", false},                      // 33 digits
      {"varnok://score/" + kId + "/", false},
      {"varnok://score/" + kId + "?x=1", false},
      {"varnok://score/" + kId + "#top", false},
      {"VARNOK://score/" + kId, false},
      {"varnok://Score/" + kId, false},
      {"varnok://score/0123456789abcdeg0123456789abcdef", false},
      {"varnok://score/", false},
      {"varnok://", false},
      {"", false},
      {"varnok://score/\xC3\xA9" + kId.substr(2), false},  // UTF-8, not hexadecimal
      {"varnok://score/\xFF" + kId.substr(1), false},      // not UTF-8
  };
  for (const Case& c : cases) {
    varnok_receive_url(c.url.c_str());
    const auto ids = drain();
    if (c.queued) {
      EXPECT_EQ(ids, std::vector<std::string>{c.url.substr(15)}) << c.url;
    } else {
      EXPECT_TRUE(ids.empty()) << c.url;
    }
  }
  varnok_receive_url(nullptr);
  EXPECT_TRUE(drain().empty());
}

TEST(ReceiveUrl, QueueHoldsThirtyTwoInArrivalOrder) {
  // Numbers 0 to 32 arrive and 32 finds the queue full. Taking 0 makes room for 40, and 41 is
  // dropped again, so 1 to 31 and then 40 are left.
  for (int n = 0; n < 33; ++n) varnok_receive_url(url_for(n).c_str());
  // The 33rd is dropped; once the editor takes one, the next arrival fits again.
  EXPECT_EQ(share::take_pending_score_id(), url_for(0).substr(15));
  varnok_receive_url(url_for(40).c_str());
  varnok_receive_url(url_for(41).c_str());
  const auto ids = drain();
  ASSERT_EQ(ids.size(), 32u);
  for (int n = 1; n < 32; ++n) EXPECT_EQ(ids[n - 1], url_for(n).substr(15));
  EXPECT_EQ(ids.back(), url_for(40).substr(15));
}

TEST(ReceiveUrl, SameIdTwiceIsQueuedTwice) {
  varnok_receive_url(url_for(3).c_str());
  varnok_receive_url(url_for(3).c_str());
  EXPECT_EQ(drain().size(), 2u);
}

TEST(ReceiveUrl, RepaintIsAskedOfTheLatestStoredContext) {
  int first = 0, second = 0;
  varnok_receive_url(url_for(1).c_str());  // before any editor: queued, no repaint
  share::store_repaint_context([&] { ++first; });
  varnok_receive_url(url_for(2).c_str());
  varnok_receive_url("varnok://score/nothing");  // ignored calls wake nothing
  // Only the second address counts: the first came before the callback was stored and is not made
  // up for later, and the third was refused.
  EXPECT_EQ(first, 1);

  // A new editor replaces the context; the queue keeps its ids.
  share::store_repaint_context([&] { ++second; });
  varnok_receive_url(url_for(3).c_str());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(drain().size(), 3u);

  // A full queue drops the id but still wakes the window.
  for (int n = 0; n < 33; ++n) varnok_receive_url(url_for(n).c_str());
  // One repaint from before plus all 33 of these, although the last id had no place in the queue.
  EXPECT_EQ(second, 34);

  // An empty callback switches repaints off, so the counter stays at 34 and is not touched after
  // the test.
  share::store_repaint_context({});
  varnok_receive_url(url_for(4).c_str());
  EXPECT_EQ(second, 34);
}

TEST(ReceiveUrl, ConcurrentArrivalsNeverOverfill) {
  // Atomic because the callback runs on the sending threads, several of which may be in it at
  // once.
  std::atomic<int> repaints = 0;
  share::store_repaint_context([&] { ++repaints; });
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t) {
    senders.emplace_back([t] {
      for (int n = 0; n < 20; ++n) varnok_receive_url(url_for(t * 20 + n).c_str());
    });
  }
  std::thread taker([] {
    for (int n = 0; n < 10; ++n) share::take_pending_score_id();
  });
  for (auto& s : senders) s.join();
  taker.join();
  EXPECT_EQ(repaints, 160);
  // Of 160 arrivals at most 10 are taken, so the queue must have been full at some moment. From 32
  // no more than 10 can then be missing, which gives the lower bound of 22.
  const auto left = drain().size();
  EXPECT_LE(left, 32u);
  EXPECT_GE(left, 22u);
  share::store_repaint_context({});
}

}  // namespace
