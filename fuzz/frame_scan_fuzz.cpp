// The receiving side of the frame layer on arbitrary bytes: scanning,
// header checks, sequencing, reassembly, decoding and delivery, with every
// participant id active. The first input byte chooses how the rest is cut
// into transport chunks and whether the session has more than two
// participants.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/frame_receiver.h"

namespace {

class NoWindow final : public orv::ReceiveActions {
 public:
  void NoteChunk(std::size_t) override {}
  bool ResendFrom(orv::ByteView frame) override { return frame.size() == orv::kProtocolFrameSize; }
  bool PeerAcked(orv::ByteView frame) override { return frame.size() == orv::kProtocolFrameSize; }
  void RequestResend(std::uint8_t, std::uint32_t) override {}
  void NoteInOrder(std::uint8_t, std::uint32_t) override {}
  void NoteDuplicate(std::uint8_t) override {}
};

class QuietSession final : public orv::SessionLink {
 public:
  explicit QuietSession(std::int32_t participants) : participants_(participants) {}
  std::int32_t ParticipantCount() override { return participants_; }
  bool Ending() override { return false; }
  void EnsureKeepAlive() override {}
  void RequestRestart() override {}
  void EndSession(std::int32_t, std::string_view) override {}

 private:
  std::int32_t participants_;
};

const orv::PayloadCodec& Codec() {
  static const orv::PayloadCodec* codec = [] {
    auto* made = new orv::PayloadCodec;
    orv::PayloadCodec::Key key;
    key.fill(0x42);  // the key the seed corpus was coded with
    made->SetSessionKey(key);
    return made;
  }();
  return *codec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + static_cast<std::size_t>(data[0] >> 1) * 61;
  NoWindow window;
  QuietSession session((data[0] & 1) != 0 ? 3 : 2);
  orv::FrameReceiver receiver(Codec(), session, window);
  receiver.SetOwnId(1);
  for (std::int32_t id = 0; id < orv::kPeerSlots; ++id) receiver.ActivatePeer(id);
  receiver.SetHandler([](std::int16_t, orv::ByteView data, std::uint8_t) {
    std::uint8_t sum = 0;
    for (std::uint8_t byte : data) sum ^= byte;  // every delivered byte is read
    return static_cast<std::int32_t>(sum);
  });
  const orv::ByteView input(data + 1, size - 1);
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    receiver.OnTransportBytes(input.subspan(at, std::min(chunk, input.size() - at)));
  }
  return 0;
}
