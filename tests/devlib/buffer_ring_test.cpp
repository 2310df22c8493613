/*
 * Drives the ring from both sides, producer and consumer, and checks order, byte counts and its
 * limits. The producer fills the buffer from FreeSlot and commits it with Put; the consumer looks
 * at the oldest one with Get and releases it with Advance. A ring of n buffers holds n - 1 at
 * most, and a call that can't be served returns null or false and changes nothing.
 */
#include "engine/devlib/buffer_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

namespace devlib {
namespace {

TEST(CwBufferRing, HoldsOneBufferLessThanItHas) {
  CwBufferRing ring(30, 132000);
  ASSERT_TRUE(ring.Allocated());
  EXPECT_TRUE(ring.IsEmpty());
  for (int i = 0; i < 29; ++i) {
    EXPECT_FALSE(ring.IsFull()) << i;
    ASSERT_NE(ring.FreeSlot(), nullptr);
    // A buffer that has not been used yet must be zeroed over its full size.
    EXPECT_TRUE(std::all_of(ring.FreeSlot(), ring.FreeSlot() + 132000,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(ring.Put(132000));
  }
  EXPECT_TRUE(ring.IsFull());
  EXPECT_EQ(ring.FreeSlot(), nullptr);
  EXPECT_FALSE(ring.Put(1));

  // Releasing one buffer makes room for exactly one more. A count of 5 takes up a whole buffer
  // just as 132000 does.
  EXPECT_TRUE(ring.Advance());
  EXPECT_FALSE(ring.IsFull());
  EXPECT_TRUE(ring.Put(5));
  EXPECT_TRUE(ring.IsFull());
}

TEST(CwBufferRing, HandsBuffersOnInOrderAcrossTheWrap) {
  // A model queue beside the ring: every buffer comes out with its own bytes
  // and count, in the order it went in, however the two sides interleave.
  CwBufferRing ring(4, 64);
  ASSERT_TRUE(ring.Allocated());
  std::deque<std::pair<std::uint8_t, std::size_t>> model;
  // The fixed seed makes the sequence repeat on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uint8_t tag = 0;
  for (int step = 0; step < 2000; ++step) {
    if (random() % 2 == 0) {
      std::uint8_t* slot = ring.FreeSlot();
      // The modulus of 65 yields 0 to 64, covering both an empty and a completely filled buffer.
      const std::size_t count = random() % 65;
      if (model.size() == 3) {
        EXPECT_EQ(slot, nullptr);
        EXPECT_FALSE(ring.Put(count));
        continue;
      }
      ASSERT_NE(slot, nullptr);
      // The whole buffer is filled whatever the count, so the first and last byte can both be
      // checked later. The tag wraps after 255, which is harmless with at most 3 buffers queued.
      std::fill(slot, slot + 64, ++tag);
      ASSERT_TRUE(ring.Put(count));
      model.emplace_back(tag, count);
    } else {
      // 99 can't be a real count here, so an untouched output would be noticed.
      std::size_t count = 99;
      const std::uint8_t* data = ring.Get(count);
      if (model.empty()) {
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(ring.Advance());
        continue;
      }
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data[0], model.front().first);
      EXPECT_EQ(data[63], model.front().first);
      EXPECT_EQ(count, model.front().second);
      // Get only looks; the buffer stays at the front until Advance succeeds, and the model is
      // popped in step with it.
      ASSERT_TRUE(ring.Advance());
      model.pop_front();
    }
    EXPECT_EQ(ring.IsEmpty(), model.empty());
    EXPECT_EQ(ring.IsFull(), model.size() == 3);
  }
}

TEST(CwBufferRing, CountsBeyondABufferAreRefused) {
  CwBufferRing ring(3, 16);
  // One byte over the size is refused and leaves the ring empty, while exactly 16 is accepted.
  EXPECT_FALSE(ring.Put(17));
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_TRUE(ring.Put(16));
  std::size_t count = 0;
  EXPECT_NE(ring.Get(count), nullptr);
  EXPECT_EQ(count, 16u);
}

TEST(CwBufferRing, RingsThatCannotWorkAreUnusableNotBroken) {
  for (auto [count, size] : {std::pair{0, std::size_t{16}}, std::pair{-1, std::size_t{16}},
                             std::pair{3, std::size_t{0}}, std::pair{40000, std::size_t{16}}}) {
    CwBufferRing ring(count, size);
    EXPECT_FALSE(ring.Allocated());
    // Full and empty at once: a producer finds no room and a consumer no data, so neither side
    // touches memory that was not allocated.
    EXPECT_TRUE(ring.IsFull());
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.FreeSlot(), nullptr);
    EXPECT_FALSE(ring.Put(0));
    std::size_t bytes = 7;
    EXPECT_EQ(ring.Get(bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(ring.Advance());
  }

  // One buffer can never hold data.
  CwBufferRing single(1, 16);
  // With one buffer the usable count is 1 - 1 = 0, so the ring is full from the start.
  EXPECT_TRUE(single.IsFull());
  EXPECT_FALSE(single.Put(1));
}

}  // namespace
}  // namespace devlib
