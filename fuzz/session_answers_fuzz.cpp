// The client's parsers of the relay's answers. Input: [parser selector]
// [answer]. The selector picks the join, event, client list, participant
// list, text, board download or board list answer, or the bare header; a
// join answer that parses also goes through the key exchange, as the join
// does. Whatever a parser takes stays within its fields: at most 16 list
// records, texts no longer than their fields, key and board pieces within
// their caps.

#include <cstdint>
#include <cstdlib>

#include "wire/key_exchange.h"
#include "wire/payload_coding.h"
#include "wire/session_requests.h"

namespace {

// The seed program makes its join answers' keys with a pair from this seed,
// so that the seeds decrypt; the fuzzer then works on real key blobs.
constexpr std::uint64_t kKeySeed = 20'241;

enum class Parser : std::uint8_t {
  kHeader,
  kJoin,
  kEvent,
  kClientList,
  kParticipantList,
  kText,
  kBoardDownload,
  kBoardList,
  kCount,
};

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckHeader(const orv::AnswerHeader& header) { Check(header.error.size() <= orv::kErrorTextSize); }

orv::SessionKeyExchange& Keys() {
  static orv::PayloadCodec codec;
  static orv::SessionKeyExchange keys(codec, kKeySeed);
  static const bool generated = !keys.GenerateKeyPair().empty();
  Check(generated);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const orv::ByteView answer(data + 1, size - 1);
  switch (static_cast<Parser>(data[0] % static_cast<std::uint8_t>(Parser::kCount))) {
    case Parser::kHeader: {
      orv::AnswerHeader out;
      if (orv::ParseAnswerHeader(answer, out)) CheckHeader(out);
      break;
    }
    case Parser::kJoin: {
      orv::JoinAnswer out;
      if (!orv::ParseJoinAnswer(answer, out)) break;
      CheckHeader(out.header);
      Check(out.encrypted_key.size() <= orv::kEncryptedKeyFieldSize);
      if (out.header.success) Keys().InstallSessionKeyFromServer(out.encrypted_key);
      break;
    }
    case Parser::kEvent: {
      orv::EventAnswer out;
      if (!orv::ParseEventAnswer(answer, out)) break;
      CheckHeader(out.header);
      Check(out.text.size() <= orv::kShortTextSize);
      break;
    }
    case Parser::kClientList: {
      orv::ClientList out;
      if (!orv::ParseClientList(answer, out)) break;
      CheckHeader(out.header);
      Check(out.records.size() <= orv::kMaxListRecords);
      Check(out.count <= 0 || out.records.size() <= static_cast<std::size_t>(out.count));
      for (const orv::ClientRecord& record : out.records) Check(record.name.size() <= orv::kShortTextSize);
      break;
    }
    case Parser::kParticipantList: {
      orv::ParticipantList out;
      if (!orv::ParseParticipantList(answer, out)) break;
      CheckHeader(out.header);
      Check(out.records.size() <= orv::kMaxListRecords);
      Check(out.count <= 0 || out.records.size() <= static_cast<std::size_t>(out.count));
      for (const orv::ParticipantRecord& record : out.records) Check(record.name.size() <= orv::kShortTextSize);
      break;
    }
    case Parser::kText: {
      orv::TextAnswer out;
      if (!orv::ParseTextAnswer(answer, out)) break;
      CheckHeader(out.header);
      Check(out.text.size() <= orv::kShortTextSize);
      break;
    }
    case Parser::kBoardDownload: {
      orv::BoardDownloadAnswer out;
      if (!orv::ParseBoardDownloadAnswer(answer, out)) break;
      CheckHeader(out.header);
      Check(out.piece.size() <= orv::kBoardPieceMax);
      break;
    }
    case Parser::kBoardList: {
      orv::BoardListAnswer out;
      if (!orv::ParseBoardListAnswer(answer, out)) break;
      CheckHeader(out.header);
      Check(out.listing.size() <= orv::kBoardListTextMax);
      break;
    }
    case Parser::kCount:
      break;
  }
  return 0;
}
