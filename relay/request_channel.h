#pragma once
// The relay's side of the request channel, the same for the direct port and
// the HTTP front end: where a request ends in a byte stream, the decoding of
// coded requests under the session key, and the dispatch of every operation
// to the session registry with the origin it came from. Transport-free; the servers act on the outcome.
// Thread-safe as far as the registry is (the channel keeps no state of its
// own besides its configuration).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "session_registry.h"
#include "wire/session_requests.h"

namespace orv {

inline constexpr std::size_t kMaxBatchBytes = 256u << 10;  // one operation 7 batch
inline constexpr std::size_t kMaxCodedRequest = 512;       // the largest coded request is 188 bytes
inline constexpr std::size_t kMaxRequestBytes = kSendFramesHeaderSize + kMaxBatchBytes;
inline constexpr std::size_t kSendFramesReplySize = 4;

// Where the relay looks into a request before parsing it: the code and the
// coded length in the header (the session number that picks the key and the
// length fields of the two requests with an extra body are the layouts' own
// named offsets).
inline constexpr std::size_t kOpCodeOffset = 0;
inline constexpr std::size_t kCodedLengthOffset = 2;
static_assert(kSendFramesLengthOffset + 4 == kSendFramesHeaderSize);
static_assert(kBoardUploadLengthOffset + 4 == kBoardUploadRequestSize);

enum class RequestSize { kNeedMore, kComplete, kInvalid };

struct Measured {
  RequestSize state = RequestSize::kNeedMore;
  std::size_t total = 0;  // the whole request's size, once the prefix tells it
};

// How long the request at the start of `prefix` is. Invalid for unknown
// codes, coded requests of an impossible length, and bodies over their caps.
[[nodiscard]] Measured MeasureRequest(ByteView prefix);

// The request bytes of a tunnel URL: "/req?" + base64 + ":" + a number.
// Nothing when the target is not of that form.
[[nodiscard]] std::optional<Bytes> ParseTunnelTarget(std::string_view target);

struct ChannelConfig {
  std::string required_version;                      // operation 10; empty: no update
  std::map<std::string, std::string> server_values;  // operation 13
};

struct ChannelOutcome {
  enum class Kind {
    kAnswer,      // send `answer`
    kFramesSent,  // operation 7 done; `answer` is the direct port's short reply
    kWaitEvent,   // operation 3: hold until PollEvent has something (EventAnswer)
    kStream,      // operation 8: deliver the participant's frames
    kReject,      // not a request of this channel: drop the connection
  };
  Kind kind = Kind::kReject;
  Bytes answer;
  ParticipantKey key;
};

class RequestChannel {
 public:
  RequestChannel(SessionRegistry& registry, ChannelConfig config) : registry_(registry), config_(std::move(config)) {}

  // One whole request, exactly as MeasureRequest sized it, from `origin`.
  [[nodiscard]] ChannelOutcome Handle(ByteView request, const RequestOrigin& origin = {});

  // The answer that ends a held operation 3: the event, an empty event of
  // kind 0 when the hold ran out (the client asks again), or a failure once
  // the participant is no longer in the session.
  [[nodiscard]] static Bytes EventAnswer(const EventPoll& poll, bool hold_expired);

 private:
  ChannelOutcome HandleCoded(ByteView request, const RequestOrigin& origin);
  ChannelOutcome HandlePlain(ByteView request, bool coded, const RequestOrigin& origin);
  Bytes MemberOnly(SessionOp op, ByteView request, bool coded, const RequestOrigin& origin);

  SessionRegistry& registry_;
  const ChannelConfig config_;
};

}  // namespace orv
