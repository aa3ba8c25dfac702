/*
 * Feeds built frames to FrameScanner in chunks of various sizes. A consumer records sequence
 * numbers, and the tests check which frames come out, in what order, and how many bytes stay
 * buffered. They cover cuts at many points, garbage and false magic, bad lengths and checksums, an
 * unconsumed frame hiding another, a long stream without magic, and a frame with the largest
 * payload.
 */
#include "wire/frame_scanner.h"

#include <gtest/gtest.h>

#include <set>

#include "wire/frame_test_support.h"

namespace orv {
namespace {

// Records the sequence numbers it is shown; leaves unconsumed those listed.
class RecordingConsumer final : public FrameConsumer {
 public:
  std::vector<std::uint32_t> seen;
  // Sequences for which OnFrame returns false, so only their header is skipped.
  std::set<std::uint32_t> not_consumed;

  bool OnFrame(const ProtocolFrame& header, ByteView frame) override {
    // The scanner must pass the header and the whole payload, no more.
    EXPECT_EQ(frame.size(), kProtocolFrameSize + static_cast<std::size_t>(header.length));
    seen.push_back(header.sequence);
    return not_consumed.count(header.sequence) == 0;
  }
};

Bytes Frame(std::uint32_t sequence, std::size_t payload_size) {
  Bytes payload(payload_size);
  // Payload bytes depend on the sequence, so each frame's checksum differs.
  for (std::size_t i = 0; i < payload_size; ++i) payload[i] = static_cast<std::uint8_t>(sequence + i);
  return DataFrame(sequence, 1, 255, 2, 0, 1, payload);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::vector<std::uint32_t> ScanInChunks(ByteView stream, std::size_t chunk, RecordingConsumer& consumer,
                                        FrameScanner& scanner) {
  // Scans after every append, so frames cross chunk boundaries; the last chunk may be shorter.
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    EXPECT_TRUE(scanner.Append(stream.subspan(at, std::min(chunk, stream.size() - at))));
    scanner.Scan(consumer);
  }
  return consumer.seen;
}

TEST(FrameScannerTest, FramesAreFoundWhateverTheChunking) {
  const Bytes stream = Join({Frame(1, 10), Frame(2, 0), Frame(3, 300), Frame(4, 7)});
  // The whole stream, single bytes and several other sizes cut headers and payloads at many
  // different points.
  for (std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{3}, std::size_t{26}, std::size_t{27}}) {
    FrameScanner scanner;
    RecordingConsumer consumer;
    EXPECT_EQ(ScanInChunks(stream, chunk, consumer, scanner), (std::vector<std::uint32_t>{1, 2, 3, 4})) << chunk;
    EXPECT_EQ(scanner.Buffered(), 0u) << chunk;
  }
}

TEST(FrameScannerTest, GarbageFalseMagicAndBadHeadersAreSkipped) {
  Bytes long_header = Frame(8, 0);
  // Declares 50,001 bytes, one above the largest payload, so this header is skipped.
  StoreLe32(long_header.data() + kFrameLengthOffset, 50001);
  Bytes bad_checksum = Frame(9, 8);
  // Byte 12 lies in the checksum field (the control frame below shows this), so the payload no
  // longer matches.
  bad_checksum[12] ^= 1;
  Bytes control = Frame(10, 0);
  control[12] = 0x55;  // no payload: the checksum field is not looked at
  const Bytes stream = Join({Text("garbage DIDAZ more garbage DID"), Frame(1, 5), long_header, Frame(2, 4),
                             bad_checksum, Text("DIDA"), control, Frame(3, 0)});
  FrameScanner scanner;
  RecordingConsumer consumer;
  // Frames 8 and 9 are dropped; 10 passes despite its altered checksum field because it has no
  // payload.
  EXPECT_EQ(ScanInChunks(stream, 5, consumer, scanner), (std::vector<std::uint32_t>{1, 2, 10, 3}));
  EXPECT_EQ(scanner.Buffered(), 0u);
}

TEST(FrameScannerTest, UnconsumedFrameCostsOnlyItsHeader) {
  // A frame hidden in the payload of one that is not consumed is found.
  const Bytes inner = Frame(2, 4);
  Bytes outer = DataFrame(1, 1, 255, 2, 0, 1, inner);
  FrameScanner scanner;
  RecordingConsumer consumer;
  // Frame 1 keeps its payload, and inside it frame 2 is found and consumed.
  consumer.not_consumed = {1};
  EXPECT_EQ(ScanInChunks(outer, outer.size(), consumer, scanner), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(scanner.Buffered(), 0u);
}

TEST(FrameScannerTest, StreamWithoutMagicKeepsOnlyAPossibleMagicStart) {
  FrameScanner scanner;
  RecordingConsumer consumer;
  const Bytes noise(100'000, 'x');
  // 5,000,000 bytes in all, yet nothing is kept between scans.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(scanner.Append(noise));
    scanner.Scan(consumer);
    ASSERT_EQ(scanner.Buffered(), 0u);
  }
  ASSERT_TRUE(scanner.Append(Text("xxxxDIDA")));
  scanner.Scan(consumer);
  // The four kept bytes are the start of a frame, so appending the rest of Frame(5, 3) completes
  // it.
  EXPECT_EQ(scanner.Buffered(), 4u);
  const Bytes rest = Frame(5, 3);
  ASSERT_TRUE(scanner.Append(ByteView(rest).subspan(4)));
  scanner.Scan(consumer);
  EXPECT_EQ(consumer.seen, (std::vector<std::uint32_t>{5}));
}

TEST(FrameScannerTest, UnfinishedFrameWaitsForItsLastByte) {
  // 50,000 is the largest payload a frame may declare.
  const Bytes frame = Frame(7, 50000);
  FrameScanner scanner;
  RecordingConsumer consumer;
  ASSERT_TRUE(scanner.Append(ByteView(frame).first(frame.size() - 1)));
  scanner.Scan(consumer);
  EXPECT_TRUE(consumer.seen.empty());
  // Everything is held until the last byte arrives.
  EXPECT_EQ(scanner.Buffered(), frame.size() - 1);
  ASSERT_TRUE(scanner.Append(ByteView(frame).last(1)));
  scanner.Scan(consumer);
  EXPECT_EQ(consumer.seen, (std::vector<std::uint32_t>{7}));
}

}  // namespace
}  // namespace orv
