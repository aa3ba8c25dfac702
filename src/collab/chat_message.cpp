#include "collab/chat_message.h"

#include "base/byte_layout.h"

namespace orv {

void Fields(auto& v, LayoutOf<ChatMessage> auto& message) {
  v.Field(message.sender_id);
  v.Pad(kChatNameFieldSize);
  v.Text(message.text, kChatTextFieldSize);
}

Bytes EncodeChatMessage(std::int32_t own_id, std::string_view text) {
  ChatMessage message;
  message.sender_id = own_id;
  message.text = std::string(text.substr(0, kChatTextMax));
  return LayoutBytes(message);
}

bool DecodeChatMessage(ByteView payload, ChatMessage& out) {
  if (payload.size() != kChatMessageSize) return false;
  ChatMessage read;
  if (!ReadLayout(payload, read)) return false;
  if (read.text.size() > kChatTextMax) read.text.resize(kChatTextMax);
  out = std::move(read);
  return true;
}

bool ChatEntryFromMessage(ByteView payload, std::uint8_t frame_sender, ChatEntry& out) {
  ChatMessage message;
  if (!DecodeChatMessage(payload, message)) return false;
  out.author = frame_sender;
  out.text = std::move(message.text);
  return true;
}

std::string ChatAuthorName(const ParticipantList& list, std::int32_t author) {
  std::string name = "(?)";
  for (const ParticipantRecord& record : list.records) {
    if (record.id == author) name = record.name;
  }
  return name;
}

std::string ShownChatText(std::string_view text) { return std::string(text.substr(0, kChatShownMax)); }

// A pair removed may bring a CR and an LF together ("\r\r\n\n"); they
// go as well, so that the line sent never holds a line break.
bool JoinInputLines(std::string& text) {
  std::string joined;
  joined.reserve(text.size());
  for (const char c : text) {
    if (c == '\n' && !joined.empty() && joined.back() == '\r') {
      joined.pop_back();
    } else {
      joined += c;
    }
  }
  const bool found = joined.size() != text.size();
  text = std::move(joined);
  return found;
}

}  // namespace orv
