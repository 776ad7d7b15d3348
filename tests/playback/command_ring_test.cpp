/*
 * Checks the command ring through its two ends, a sender and a receiver that share a fixed number
 * of slots. The cases cover order and capacity, what the sender sees once the receiver is gone,
 * ownership of queued values, and a long run across two threads. Sending and receiving report full
 * or empty instead of blocking, so a caller that wants to wait has to retry.
 */
#include "playback/command_ring.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

using playback::ring;
using playback::SendResult;

TEST(CommandRing, HoldsItsCapacityInOrderWithoutWaiting) {
  auto [tx, rx] = ring<int, 4>();
  EXPECT_FALSE(rx.try_recv());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tx.try_send(i), SendResult::Sent);
  EXPECT_EQ(tx.try_send(4), SendResult::Full);
  EXPECT_EQ(rx.try_recv(), 0);
  EXPECT_EQ(tx.try_send(5), SendResult::Sent) << "a taken slot is free again";
  for (int want : {1, 2, 3, 5}) EXPECT_EQ(rx.try_recv(), want);
  EXPECT_FALSE(rx.try_recv());
}

TEST(CommandRing, TheSenderSeesAVanishedReceiver) {
  auto [tx, rx] = ring<int, 4>();
  rx.close();
  EXPECT_EQ(tx.try_send(1), SendResult::Closed);
  auto [tx2, rx2] = ring<int, 4>();
  { auto gone = std::move(rx2); }
  EXPECT_EQ(tx2.try_send(1), SendResult::Closed);
}

TEST(CommandRing, ValuesMoveOutSoTheReceiverReleasesWhatTheyOwn) {
  auto [tx, rx] = ring<std::shared_ptr<int>, 2>();
  auto owned = std::make_shared<int>(7);
  ASSERT_EQ(tx.try_send(owned), SendResult::Sent);
  EXPECT_EQ(owned.use_count(), 2) << "the slot holds a share while it waits";
  auto taken = rx.try_recv();
  ASSERT_TRUE(taken);
  // The two shares are now `owned` and `taken`; a copy left in the slot would make three.
  EXPECT_EQ(owned.use_count(), 2) << "the slot keeps nothing behind";
  taken.reset();
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(CommandRing, OneProducerAndOneConsumerLoseNothing) {
  // This is 6250 times the capacity of 32, so slots are reused constantly while both threads run.
  constexpr int kCount = 200000;
  auto [tx, rx] = ring<int, 32>();
  std::thread consumer([rx = std::move(rx)]() mutable {
    int expected = 0;
    while (expected < kCount) {
      if (auto v = rx.try_recv()) {
        ASSERT_EQ(*v, expected);
        ++expected;
      } else {
        std::this_thread::yield();
      }
    }
  });
  for (int i = 0; i < kCount;) {
    if (tx.try_send(i) == SendResult::Sent) {
      ++i;
    } else {
      std::this_thread::yield();
    }
  }
  consumer.join();
}

}  // namespace
