// The chat message as a receiver reads it, and the input line's joining of
// line breaks. Input: [frame sender], then the payload. A payload is taken
// only at 580 bytes; its text stays inside its field (at most 511 bytes, no
// zero byte), the entry's author is the frame's sender, and the text written
// again reads back the same. Joining the payload's bytes as an input line
// leaves no CR LF pair.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "collab/chat_message.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t sender = data[0];
  const orv::ByteView payload(data + 1, size - 1);
  orv::ChatMessage message;
  const bool taken = orv::DecodeChatMessage(payload, message);
  Check(taken == (payload.size() == orv::kChatMessageSize));
  orv::ChatEntry entry;
  Check(orv::ChatEntryFromMessage(payload, sender, entry) == taken);
  if (taken) {
    Check(message.text.size() <= orv::kChatTextMax);
    Check(message.text.find('\0') == std::string::npos);
    Check(entry.author == sender && entry.text == message.text);
    orv::ChatMessage again;
    Check(orv::DecodeChatMessage(orv::EncodeChatMessage(message.sender_id, message.text), again));
    Check(again.sender_id == message.sender_id && again.text == message.text);
  }
  std::string line(reinterpret_cast<const char*>(payload.data()), payload.size());
  orv::JoinInputLines(line);
  Check(line.find("\r\n") == std::string::npos);
  return 0;
}
