/*
 * Checks the channel from both ends: values leave in the order they were sent, and each side can
 * tell when the other is gone. The receiver counts as disconnected only after the last sender has
 * closed and the queue is drained, which is why the tests close or move away their own senders.
 * Blocking, timed and non-blocking receives follow that rule, and a bounded channel adds a limit
 * on waiting values.
 */
#include "channel/channel.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using channel::channel;

TEST(Channel, DeliversInArrivalOrderWithoutBlocking) {
  auto [tx, rx] = channel<int>();
  EXPECT_FALSE(rx.try_recv());
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx.send(2));
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_FALSE(rx.try_recv());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = channel<int>();
  { auto gone = std::move(rx); }
  // The receiver was moved into the inner scope and ended with it. The moved-from rx does not keep
  // the channel open.
  EXPECT_FALSE(tx.send(1));
}

TEST(Channel, DisconnectedOnlyWhenDrainedAndEverySenderIsGone) {
  auto [tx, rx] = channel<int>();
  // A copy is a sender in its own right, so closing tx leaves the channel connected.
  auto copy = tx;
  tx.send(1);
  tx.close();
  EXPECT_FALSE(rx.disconnected());
  copy.close();
  EXPECT_FALSE(rx.disconnected()) << "a value is still waiting";
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, ManySendersOnOtherThreadsLoseNothing) {
  constexpr int THREADS = 4, EACH = 2000;
  auto [tx, rx] = channel<std::pair<int, int>>();
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([sender = tx, t]() mutable {
      for (int i = 0; i < EACH; ++i) sender.send({t, i});
    });
  }
  // Without this close the test's own sender would keep the channel connected and the loop below
  // would never end.
  tx.close();
  std::vector<int> next(THREADS, 0);
  int received = 0;
  while (!rx.disconnected()) {
    while (auto v = rx.try_recv()) {
      // Values of different threads may mix freely, so the expected number is kept per sender.
      ASSERT_EQ(v->second, next[v->first]) << "values of one sender arrive in order";
      ++next[v->first];
      ++received;
    }
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(received, THREADS * EACH);
}

TEST(Channel, RecvWaitsForAValueAndEndsOnceEverySenderIsGone) {
  auto [tx, rx] = channel<int>();
  std::thread producer([sender = std::move(tx)]() mutable {
    // The pause makes it likely that recv() is already waiting when the first value comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sender.send(7);
    sender.send(8);
  });
  EXPECT_EQ(rx.recv(), 7);
  EXPECT_EQ(rx.recv(), 8) << "a value sent before the last sender left is still delivered";
  // This returns because the only sender was moved into the thread and ended with it.
  EXPECT_EQ(rx.recv(), std::nullopt);
  producer.join();
}

TEST(Channel, RecvUntilTellsATimeoutFromTheLastSenderLeaving) {
  using channel::RecvTimeoutError;
  auto [tx, rx] = channel<int>();
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(10); };
  // The sender still exists, so an empty channel gives Timeout here, not Disconnected.
  EXPECT_EQ(rx.recv_until(soon()), std::unexpected(RecvTimeoutError::Timeout));
  tx.send(3);
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::time_point{}), 3) << "a waiting value comes even past the deadline";
  std::thread producer([sender = std::move(tx)]() mutable { sender.send(4); });
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() + std::chrono::hours(1)), 4);
  producer.join();
  // The error comes from the sender's end, not from the deadline an hour away.
  EXPECT_EQ(rx.recv_until(std::chrono::steady_clock::now() + std::chrono::hours(1)),
            std::unexpected(RecvTimeoutError::Disconnected));
}

TEST(BoundedChannel, RefusesWhileFullAndReportsTheLastSenderGone) {
  auto [tx, rx] = channel::bounded<int>(1);
  auto second = tx;
  EXPECT_TRUE(tx.send(1));
  // The capacity of 1 is shared by all senders, and a send to a full channel returns false instead
  // of waiting.
  EXPECT_FALSE(second.send(2)) << "the one slot is taken";
  tx.close();
  second.close();
  EXPECT_FALSE(rx.disconnected()) << "the first value is still waiting";
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(rx.disconnected());
}

}  // namespace
