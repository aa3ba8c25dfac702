#pragma once
// Chat between participants: the message that carries one entry, and the
// rules of the entry's text on both ends.
//
// A message travels as message type 32 to everyone: the author's id, a name
// field that no receiver reads, and the text (at most 511 bytes, in the
// machine's code page, no conversion anywhere). A receiver shows the entry
// under the participant that sent the frame: the id inside the message is
// the author's own claim and proves nothing.
//
// Portable, stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "base/local_time.h"
#include "wire/session_requests.h"

namespace orv {

inline constexpr std::size_t kChatMessageSize = 580;
inline constexpr std::size_t kChatNameFieldSize = 64;
inline constexpr std::size_t kChatTextFieldSize = 512;
inline constexpr std::size_t kChatTextMax = kChatTextFieldSize - 1;
// What the chat page reads from its input line, and what one entry shows.
inline constexpr std::size_t kChatInputMax = 2500;
inline constexpr std::size_t kChatShownMax = 4095;
// The author of an entry whose sender is not known (no name is looked up).
inline constexpr std::int32_t kChatNoAuthor = -1;

// The 64-byte name field between id and text is written as zeros and read
// by no one.
struct ChatMessage {
  std::int32_t sender_id = 0;
  std::string text;
};

// The message of `own_id` with the first 511 bytes of `text` (a zero byte
// ends the text early).
Bytes EncodeChatMessage(std::int32_t own_id, std::string_view text);
// False for a payload of any length but 580. The text ends at its first zero
// byte, and at most 511 bytes are taken from the field, so a field without a
// terminator never leads a reader past it.
[[nodiscard]] bool DecodeChatMessage(ByteView payload, ChatMessage& out);

// One entry to show: who wrote it (kChatNoAuthor: nobody named) and its text.
struct ChatEntry {
  std::int32_t author = kChatNoAuthor;
  std::string text;
};
// A received message as an entry of the frame's sender; false when the
// payload is no chat message.
[[nodiscard]] bool ChatEntryFromMessage(ByteView payload, std::uint8_t frame_sender, ChatEntry& out);
// The name an entry shows for `author`: that participant's name in the
// list (the last record with the id wins), "(?)" when it is not there.
std::string ChatAuthorName(const ParticipantList& list, std::int32_t author);
// The text as an entry shows it: at most 4,095 bytes.
std::string ShownChatText(std::string_view text);

// One entry of the public chat window's history: the local time as
// "hh:mm:ss", ": ", the name, " says:", CR LF, the text, CR LF.
std::string PublicChatLine(const LocalDateTime& time, std::string_view name, std::string_view text);
// What the public chat window sends for its input: the text without
// leading and trailing blanks, at most kChatInputMax bytes read before.
// Empty means nothing is sent.
std::string PublicChatText(std::string_view input);
// How many characters to drop from the front of a history of `history`
// so that `adding` more fit into `capacity`: 0 when they fit, else up to
// the end of a whole line (CR LF), or all of it when no line ends soon
// enough. The public chat window's history never grows past its capacity.
std::size_t PublicHistoryCut(std::string_view history, std::size_t adding, std::size_t capacity);

// The input line's text after a change: every CR LF pair removed, also one
// that the removal of another brings together. True when
// there was one, which means a line break was typed (or pasted) and the line
// is to be sent as it now reads.
bool JoinInputLines(std::string& text);

}  // namespace orv
