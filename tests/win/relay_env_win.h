#pragma once
// What the Windows test programs that talk to the native orv-relay share:
// where their script started it (ORV_RELAY_ADDRESS and a port variable;
// both scripts use relay_start_free_ports of session_lib.sh), the session it
// holds, joining that session, and chat messages cut into frames.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "wire/key_exchange.h"
#include "wire/payload_coding.h"
#include "wire/protocol_frame.h"
#include "wire/session_requests.h"

namespace orv::test {

// The session both scripts start the relay with.
inline constexpr std::uint32_t kRelaySession = 23456;
inline constexpr std::int16_t kChatType = 32;
// Every wait on the network or a window gives up after this much real time:
// a guard against a hang, not a timing rule.
inline constexpr auto kSafetyNet = std::chrono::seconds(20);

inline std::string RelayAddress() {
  const char* address = std::getenv("ORV_RELAY_ADDRESS");
  return address != nullptr ? address : "127.0.0.1";
}

// The port the script put into `variable`; 0 when it is not set.
inline std::uint16_t RelayPortFrom(const char* variable) {
  const char* port = std::getenv(variable);
  return static_cast<std::uint16_t>(port != nullptr ? std::atoi(port) : 0);
}

// Bytes that differ from their neighbours, so that a shifted or repeated
// piece shows.
inline Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Joins the relay's session as `alias` (with `password`, may be empty)
// through `exchange(request, answer_size, answer)`: the public part of a
// fresh key pair of `keys` goes with the request, and the relay's session
// key into the codec of `keys`. Fills `identity`; false when the join failed.
template <typename Exchange>
bool JoinRelaySession(SessionKeyExchange& keys, const std::string& alias, const std::string& password,
                      Exchange exchange, SessionIdentity& identity) {
  const Bytes public_key = keys.GenerateKeyPair();
  LeReader reader(public_key);
  JoinRequest request;
  request.session_number = kRelaySession;
  request.ipv4 = 0x7F000001;
  request.password = password;
  request.alias = alias;
  reader.F64(request.key.e);
  reader.F64(request.key.n);
  Bytes answer;
  JoinAnswer joined;
  if (!reader.Ok() || !exchange(BuildJoinRequest(request), kJoinAnswerSize, answer) ||
      !ParseJoinAnswer(answer, joined) || !joined.header.success ||
      !keys.InstallSessionKeyFromServer(joined.encrypted_key)) {
    return false;
  }
  identity = {kRelaySession, joined.second_number, joined.participant_id};
  return true;
}

// A chat message from participant `from` to everyone: `plain` coded with
// `codec` and cut into frames numbered from 1, as one batch.
inline Bytes ChatFrames(const PayloadCodec& codec, std::uint8_t from, ByteView plain) {
  Bytes batch;
  std::uint32_t sequence = 1;
  for (Bytes& frame : CutIntoFragments(codec.Encode(plain), kChatType, from, kTargetEveryone)) {
    StoreFrameSequence(frame, sequence++);
    batch.insert(batch.end(), frame.begin(), frame.end());
  }
  return batch;
}

}  // namespace orv::test
