// The frame layer's hot paths: the payload checksum, scanning a 10 MB
// stream of full frames delivered in 50,000-byte reads, and the whole
// receive path (scanning, sequencing, reassembly, decoding) on the same
// amount of coded messages.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

#include "session/frame_receiver.h"
#include "wire/frame_scanner.h"

namespace orv {
namespace {

// Decimal sizes: 10,000,000 bytes read 50,000 at a time is 200 reads.
constexpr std::size_t kStreamSize = 10 * 1000 * 1000;
constexpr std::size_t kReadSize = 50000;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  // The i / 977 term shifts the byte sequence every 977 bytes, so i * 31 alone does not simply
  // repeat every 256.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
  return bytes;
}

// One codec for all benchmarks. The lambda runs once and sets the key before the first use.
PayloadCodec& Codec() {
  static PayloadCodec codec;
  static const bool keyed = [] {
    PayloadCodec::Key key;
    key.fill(0x17);
    codec.SetSessionKey(key);
    return true;
  }();
  (void)keyed;
  return codec;
}

// Messages of 1 MB from participant 2, numbered from 1, about 10 MB in all.
Bytes MessageStream() {
  Bytes stream;
  std::uint32_t sequence = 1;
  const Bytes plain = Pattern(1000 * 1000);
  // Whole messages are appended until the stream reaches the size, so it can pass 10 MB by up to
  // one coded message.
  while (stream.size() < kStreamSize) {
    for (Bytes& frame : CutIntoFragments(Codec().Encode(plain), 2, 2, 255)) {
      // Sequence numbers keep rising across messages, so the stream's frames are numbered 1, 2, 3
      // and so on without a gap.
      StoreFrameSequence(frame, sequence++);
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
  }
  return stream;
}

void BM_PayloadChecksum(benchmark::State& state) {
  const Bytes payload = Pattern(50000);
  for (auto _ : state) benchmark::DoNotOptimize(PayloadChecksum(payload));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_PayloadChecksum);

class CountingConsumer final : public FrameConsumer {
 public:
  std::size_t frames = 0;
  bool OnFrame(const ProtocolFrame&, ByteView) override {
    ++frames;
    return true;
  }
};

void BM_FrameScan10MB(benchmark::State& state) {
  const Bytes stream = MessageStream();
  // A new scanner and consumer per iteration, so no buffered bytes or counts carry over.
  for (auto _ : state) {
    FrameScanner scanner;
    CountingConsumer consumer;
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      // The last read is shorter when the stream is not a multiple of 50,000 bytes. Frames
      // straddle reads, so the scanner has to keep partial frames between Append calls.
      scanner.Append(ByteView(stream).subspan(at, std::min(kReadSize, stream.size() - at)));
      scanner.Scan(consumer);
    }
    benchmark::DoNotOptimize(consumer.frames);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_FrameScan10MB)->Unit(benchmark::kMillisecond);

// Does nothing and accepts everything, so only the receive path itself is timed.
class NoWindow final : public ReceiveActions {
 public:
  void NoteChunk(std::size_t) override {}
  bool ResendFrom(ByteView) override { return true; }
  bool PeerAcked(ByteView) override { return true; }
  void RequestResend(std::uint8_t, std::uint32_t) override {}
  void NoteInOrder(std::uint8_t, std::uint32_t) override {}
  void NoteDuplicate(std::uint8_t) override {}
};

class TwoParticipants final : public SessionLink {
 public:
  std::int32_t ParticipantCount() override { return 2; }
  bool Ending() override { return false; }
  void EnsureKeepAlive() override {}
  void RequestRestart() override {}
  void EndSession(std::int32_t, std::string_view) override {}
};

void BM_ReceiveMessages10MB(benchmark::State& state) {
  const Bytes stream = MessageStream();
  NoWindow window;
  TwoParticipants session;
  for (auto _ : state) {
    // A new receiver per iteration restarts sequencing, so it expects the stream's first number
    // again.
    FrameReceiver receiver(Codec(), session, window);
    receiver.ActivatePeer(2);
    std::size_t delivered = 0;
    receiver.SetHandler([&](std::int16_t type, ByteView data, std::uint8_t) {
      // Only messages of non-zero type add to delivered.
      if (type != 0) delivered += data.size();
      return 0;
    });
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      receiver.OnTransportBytes(ByteView(stream).subspan(at, std::min(kReadSize, stream.size() - at)));
    }
    benchmark::DoNotOptimize(delivered);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ReceiveMessages10MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
