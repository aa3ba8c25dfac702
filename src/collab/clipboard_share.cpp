#include "collab/clipboard_share.h"

#include "wire/payload_coding.h"
#include "wire/protocol_frame.h"

namespace orv {

std::size_t LongestSharedText() {
  // The coded form is whole 16-byte blocks holding the 4-byte length word,
  // the message header and the text.
  constexpr std::size_t kMostCoded = static_cast<std::size_t>(kMaxMessageFragments) * kMaxFramePayload;
  constexpr std::size_t kMostBlocks = kMostCoded / kPayloadBlockSize * kPayloadBlockSize;
  return kMostBlocks - kPayloadLengthSize - kClipboardHeaderSize;
}

Bytes EncodeClipboardText(std::string_view text) {
  Bytes message;
  message.reserve(kClipboardHeaderSize + text.size());
  LeWriter writer(message);
  writer.I32(kClipboardKindText);
  writer.I32(static_cast<std::int32_t>(text.size()));
  writer.Raw(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return message;
}

bool DecodeClipboardText(ByteView message, std::string_view& text) {
  LeReader reader(message);
  std::int32_t kind = 0;
  std::int32_t length = 0;
  if (!reader.I32(kind) || !reader.I32(length)) return false;
  if (kind != kClipboardKindText || length < 0 || static_cast<std::size_t>(length) != reader.Remaining()) return false;
  ByteView bytes;
  if (!reader.Raw(static_cast<std::size_t>(length), bytes)) return false;
  text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

const char* ClipboardOutcomeName(ClipboardOutcome outcome) {
  switch (outcome) {
    case ClipboardOutcome::kNoText:
      return "no text";
    case ClipboardOutcome::kSame:
      return "same text, not sent";
    case ClipboardOutcome::kTooLarge:
      return "too large for one message, not sent";
    case ClipboardOutcome::kDeclined:
      return "large text declined";
    case ClipboardOutcome::kAlone:
      return "no other member, not sent";
    case ClipboardOutcome::kSent:
      return "sent";
    case ClipboardOutcome::kSendFailed:
      return "send failed";
  }
  return "?";
}

ClipboardOutcome ClipboardShare::OnClipboardChanged(ClipboardContent content) {
  if (content.kind == ClipboardContent::Kind::kTooLarge || content.text.size() > setup_.limits.longest_text) {
    // Not read whole, so it cannot be compared later: the next text counts
    // as new whatever it is.
    Clear();
    return ClipboardOutcome::kTooLarge;
  }
  if (content.kind == ClipboardContent::Kind::kNoText || content.text.empty()) return ClipboardOutcome::kNoText;
  {
    // Taken as the last text before it is sent: a text received while a
    // long one goes out then wins, and its own change is not sent back.
    std::lock_guard<std::mutex> lock(lock_);
    if (content.text == last_) return ClipboardOutcome::kSame;
    last_ = content.text;
  }
  return Send(content.text);
}

ClipboardOutcome ClipboardShare::Send(const std::string& text) {
  if (text.size() > setup_.limits.ask_above && !(setup_.ask_large && setup_.ask_large(text.size()))) {
    return ClipboardOutcome::kDeclined;
  }
  if (!setup_.members || setup_.members() <= 1) return ClipboardOutcome::kAlone;
  const Bytes message = EncodeClipboardText(text);
  return setup_.send && setup_.send(message) ? ClipboardOutcome::kSent : ClipboardOutcome::kSendFailed;
}

void ClipboardShare::NoteReceived(std::string_view text) {
  std::lock_guard<std::mutex> lock(lock_);
  last_.assign(text);
}

void ClipboardShare::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  last_.clear();
  last_.shrink_to_fit();
}

std::string ClipboardShare::LastText() const {
  std::lock_guard<std::mutex> lock(lock_);
  return last_;
}

}  // namespace orv
