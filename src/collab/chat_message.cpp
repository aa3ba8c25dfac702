/*
 * Encodes and decodes the fixed chat message and builds the texts that the chat pages show, send
 * and keep. The layout is the 32-bit sender id, a 64-byte name field that is always written as
 * padding, and a 512-byte text field, which add up to the 580 bytes that decoding demands. The
 * other functions are stateless helpers for entry authors, time-stamped history lines, trimming
 * the history and handling typed line breaks.
 */
#include "collab/chat_message.h"

#include "base/byte_layout.h"
#include "base/text_util.h"

namespace orv {

void Fields(auto& v, LayoutOf<ChatMessage> auto& message) {
  v.Field(message.sender_id);
  v.Pad(kChatNameFieldSize);
  v.Text(message.text, kChatTextFieldSize);
}

Bytes EncodeChatMessage(std::int32_t own_id, std::string_view text) {
  ChatMessage message;
  message.sender_id = own_id;
  // Cut to 511 bytes so that a zero byte always fits at the end of the 512-byte field.
  message.text = std::string(text.substr(0, kChatTextMax));
  return LayoutBytes(message);
}

bool DecodeChatMessage(ByteView payload, ChatMessage& out) {
  // Any other length is refused before anything is read, and `out` stays as it was.
  if (payload.size() != kChatMessageSize) return false;
  ChatMessage read;
  if (!ReadLayout(payload, read)) return false;
  // Even a field with no zero byte yields at most 511 bytes.
  if (read.text.size() > kChatTextMax) read.text.resize(kChatTextMax);
  out = std::move(read);
  return true;
}

bool ChatEntryFromMessage(ByteView payload, std::uint8_t frame_sender, ChatEntry& out) {
  ChatMessage message;
  if (!DecodeChatMessage(payload, message)) return false;
  // The frame's sender is used; the id carried inside the message is ignored.
  out.author = frame_sender;
  out.text = std::move(message.text);
  return true;
}

std::string ChatAuthorName(const ParticipantList& list, std::int32_t author) {
  std::string name = "(?)";
  // The loop does not stop at the first match, so the last record with the id wins.
  for (const ParticipantRecord& record : list.records) {
    if (record.id == author) name = record.name;
  }
  return name;
}

std::string ShownChatText(std::string_view text) { return std::string(text.substr(0, kChatShownMax)); }

namespace {
std::string TwoDigits(int value) {
  // A negative value shows as "00", and values of 100 or more keep their last two digits: 123
  // gives "23", 7 gives "07".
  const int clamped = value < 0 ? 0 : value % 100;
  return std::string{static_cast<char>('0' + clamped / 10), static_cast<char>('0' + clamped % 10)};
}
}  // namespace

std::string PublicChatLine(const LocalDateTime& time, std::string_view name, std::string_view text) {
  std::string line = TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second) + ": ";
  line += name;
  line += " says:\r\n";
  line += text;
  line += "\r\n";
  return line;
}

// The input is cut to 2,500 bytes before trimming, so 2,500 blanks followed by text give an empty
// result.
std::string PublicChatText(std::string_view input) { return std::string(TrimBlanks(input.substr(0, kChatInputMax))); }

std::size_t PublicHistoryCut(std::string_view history, std::size_t adding, std::size_t capacity) {
  if (adding > capacity) return history.size();
  if (history.size() <= capacity - adding) return 0;
  const std::size_t least = history.size() - (capacity - adding);
  const std::size_t line_end = history.find("\r\n", least >= 2 ? least - 2 : 0);
  return line_end == std::string_view::npos ? history.size() : line_end + 2;
}

// A pair removed may bring a CR and an LF together ("\r\r\n\n"); they
// go as well, so that the line sent never holds a line break.
bool JoinInputLines(std::string& text) {
  std::string joined;
  joined.reserve(text.size());
  for (const char c : text) {
    // Comparing with the last kept character catches pairs that a removal brings together:
    // "x\r\r\n\ny" becomes "x\r\r", then "x\r", then "x", and finally "xy".
    if (c == '\n' && !joined.empty() && joined.back() == '\r') {
      joined.pop_back();
    } else {
      joined += c;
    }
  }
  // Every removal shortens the text, so a change in length means a pair was found.
  const bool found = joined.size() != text.size();
  text = std::move(joined);
  return found;
}

}  // namespace orv
