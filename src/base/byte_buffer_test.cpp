/*
 * Exercises ByteBuffer: appends across growth steps, consuming a prefix, editing through Visit,
 * taking all content, and refusing an append that would pass the maximum.
 */
#include "base/byte_buffer.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

Bytes Content(ByteBuffer& buffer) {
  // Copies the content under the buffer's lock through Visit.
  return buffer.Visit([](std::span<std::uint8_t> data) { return Bytes(data.begin(), data.end()); });
}

TEST(ByteBufferTest, AppendsConsumesAndTakes) {
  ByteBuffer buffer(4, 4, 1000);
  EXPECT_TRUE(buffer.Append(Bytes{1, 2, 3}));
  EXPECT_TRUE(buffer.Append(Bytes{4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Content(buffer), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  buffer.ConsumePrefix(2);
  EXPECT_EQ(Content(buffer), (Bytes{3, 4, 5, 6, 7, 8, 9}));
  buffer.Visit([](std::span<std::uint8_t> data) { data[0] = 30; });
  EXPECT_EQ(buffer.TakeAll(), (Bytes{30, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(buffer.Size(), 0u);
  buffer.Append(Bytes{1});
  // Consuming more than is held empties the buffer.
  buffer.ConsumePrefix(10);
  EXPECT_EQ(buffer.Size(), 0u);
}

TEST(ByteBufferTest, RefusesWholeAppendPastItsMaximum) {
  ByteBuffer buffer(2, 2, 5);
  EXPECT_TRUE(buffer.Append(Bytes{1, 2, 3}));
  // 3 + 3 = 6 would pass the maximum of 5, so none of it is kept; 3 + 2 = 5 then fits exactly.
  EXPECT_FALSE(buffer.Append(Bytes{4, 5, 6}));
  EXPECT_EQ(Content(buffer), (Bytes{1, 2, 3}));
  EXPECT_TRUE(buffer.Append(Bytes{4, 5}));
  buffer.Reset();
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_TRUE(buffer.Append(Bytes{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace orv
