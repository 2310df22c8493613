/*
 * Checks the big-endian field helpers and the two byte movers against known byte patterns. The
 * writers and plain readers work on bare pointers and are tested for round trips and for staying
 * inside the field. The bounded readers take the whole answer with an offset and give no value
 * when the field would not fit. The movers must leave memory alone for zero or negative counts.
 */
#include "engine/devlib/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

namespace devlib {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteOrder, FieldsAreStoredMostSignificantByteFirst) {
  struct Case {
    int width;
    std::uint32_t value;
    Bytes stored;
  };
  const std::vector<Case> cases{
      {32, 150, {0x00, 0x00, 0x00, 0x96}},
      {16, 796, {0x03, 0x1C}},
      {24, 2048, {0x00, 0x08, 0x00}},
      {32, 0xFFFFFF6A, {0xFF, 0xFF, 0xFF, 0x6A}},  // LBA -150 as drives take it
      {24, 0x12345678, {0x34, 0x56, 0x78}},        // only the low bits are kept
      {16, 0xABCDEF, {0xCD, 0xEF}},
  };
  for (const Case& c : cases) {
    // The field starts at offset 1 of a buffer full of EE, so a write too early or too long
    // damages a neighbouring byte. Even four bytes, 1 to 4, leave byte 5 as a guard.
    Bytes buffer(6, 0xEE);
    switch (c.width) {
      case 16:
        PutBE16(buffer.data() + 1, c.value);
        break;
      case 24:
        PutBE24(buffer.data() + 1, c.value);
        break;
      default:
        PutBE32(buffer.data() + 1, c.value);
    }
    const Bytes written(buffer.begin() + 1, buffer.begin() + 1 + c.stored.size());
    EXPECT_EQ(written, c.stored) << c.width << " bits of " << c.value;
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(buffer[1 + c.stored.size()], 0xEE) << "wrote past the field";

    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case. For 24 bits the
    // mask is 0xFFFFFF, so 0x12345678 reads back as 0x345678.
    const std::uint32_t mask = c.width == 32 ? 0xFFFFFFFF : (1u << c.width) - 1;
    const std::uint32_t read = c.width == 16   ? GetBE16(buffer.data() + 1)
                               : c.width == 24 ? GetBE24(buffer.data() + 1)
                                               : GetBE32(buffer.data() + 1);
    EXPECT_EQ(read, c.value & mask);
  }
}

TEST(ByteOrder, BoundedReadsNeverLeaveWhatWasReceived) {
  const Bytes answer{0x00, 0x08, 0x00, 0x10, 0x20};
  EXPECT_EQ(GetBE24At(answer, 0), 2048u);
  // Offset 3 plus 2 bytes ends exactly at the 5 received, the last place a 16-bit field fits;
  // offset 4 would need a sixth byte.
  EXPECT_EQ(GetBE16At(answer, 3), 0x1020u);
  EXPECT_EQ(GetBE32At(answer, 1), 0x08001020u);
  EXPECT_FALSE(GetBE16At(answer, 4));
  EXPECT_FALSE(GetBE24At(answer, 3));
  EXPECT_FALSE(GetBE32At(answer, 2));
  EXPECT_FALSE(GetBE16At(answer, 5));
  // The largest offset there is: adding the field width to it would wrap round to 3 and seem to
  // fit, so the bounds test must hold without that sum.
  EXPECT_FALSE(GetBE32At(answer, static_cast<std::size_t>(-1)));
  EXPECT_FALSE(GetBE16At({}, 0));
}

TEST(ByteOrder, MoveBytesHandlesOverlapBothWays) {
  // A header dropped in place: 2324 bytes slide down by 8.
  std::array<std::uint8_t, 2340> buffer{};
  std::iota(buffer.begin(), buffer.end(), 0);
  std::array<std::uint8_t, 2340> expected = buffer;
  // The expected result is copied from one array into another, so overlap can't affect it. The
  // last 16 bytes stay as they were.
  std::copy(buffer.begin() + 8, buffer.begin() + 8 + 2324, expected.begin());
  MoveBytes(buffer.data(), buffer.data() + 8, 2324);
  EXPECT_EQ(buffer, expected);

  // ...and slide back up again.
  std::iota(buffer.begin(), buffer.end(), 0);
  expected = buffer;
  std::copy(buffer.begin(), buffer.begin() + 2324, expected.begin() + 8);
  // Moving up, the copy has to run from the end; from the front it would overwrite source bytes
  // before reading them and repeat the first 8.
  MoveBytes(buffer.data() + 8, buffer.data(), 2324);
  EXPECT_EQ(buffer, expected);

  const auto before = buffer;
  // Zero and negative counts and a move onto itself must all leave the buffer unchanged.
  MoveBytes(buffer.data(), buffer.data() + 1, 0);
  MoveBytes(buffer.data(), buffer.data() + 1, -5);
  MoveBytes(buffer.data(), buffer.data(), 100);
  EXPECT_EQ(buffer, before);
}

TEST(ByteOrder, CopyBytesCopiesForward) {
  const Bytes source{1, 2, 3, 4};
  // The fifth byte is a guard that stays 0 if no more than 4 bytes are copied.
  Bytes target(5, 0);
  CopyBytes(target.data(), source.data(), 4);
  EXPECT_EQ(target, (Bytes{1, 2, 3, 4, 0}));
  CopyBytes(target.data(), source.data(), 0);
  CopyBytes(target.data(), source.data(), -1);
  EXPECT_EQ(target, (Bytes{1, 2, 3, 4, 0}));
}

}  // namespace
}  // namespace devlib
