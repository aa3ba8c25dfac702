#pragma once
// Clipboard sharing: every new text on this participant's clipboard goes to
// every other participant as one clipboard message, and every text received
// is put into the own clipboard. Only single-byte text is shared; the same
// text is not sent twice in a row, and a text just received is not sent
// back when the own clipboard reports it as a change.
//
// This is the portable half: the message's coding and the rules. The
// system clipboard and the window that watches it are the platform's
// (clipboard_window_win.h).
//
// Threads: OnClipboardChanged on the clipboard thread; NoteReceived on the
// transport's receive thread; Clear from the thread that stops sharing. One
// lock guards the last text. The send, member and question callbacks are
// called on the clipboard thread without the lock held.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/byte_io.h"

namespace orv {

// The clipboard message (type 64): kind and length, 32-bit signed each, then
// the text without a terminator.
inline constexpr std::int32_t kClipboardKindText = 1;
inline constexpr std::size_t kClipboardHeaderSize = 8;

// The longest text that fits one message of the frame layer (its coded form
// in at most 1,000 fragments of 50,000 bytes).
std::size_t LongestSharedText();

Bytes EncodeClipboardText(std::string_view text);
// The text of a clipboard message; false for a message shorter than its
// header, of another kind, or whose length field is not the rest's length.
[[nodiscard]] bool DecodeClipboardText(ByteView message, std::string_view& text);

// What the clipboard held when it reported a change.
struct ClipboardContent {
  enum class Kind { kNoText, kText, kTooLarge };
  Kind kind = Kind::kNoText;
  std::string text;        // kText: the text, without its terminator
  std::uint64_t size = 0;  // kTooLarge: its size in bytes (not read)
};

enum class ClipboardOutcome { kNoText, kSame, kTooLarge, kDeclined, kAlone, kSent, kSendFailed };
const char* ClipboardOutcomeName(ClipboardOutcome outcome);

struct ClipboardLimits {
  // Texts above this are not read and not sent (the frame layer refuses them).
  std::size_t longest_text = LongestSharedText();
  // Texts above this are sent only when the user agrees.
  std::uint64_t ask_above = 1'000'000'000;
};

struct ClipboardSetup {
  std::function<bool(ByteView message)> send;  // to every other participant
  std::function<std::size_t()> members;        // how many the session's member list counts
  // The question before a large text goes: true to send it. Empty: not sent.
  std::function<bool(std::uint64_t bytes)> ask_large;
  ClipboardLimits limits;
};

class ClipboardShare {
 public:
  explicit ClipboardShare(ClipboardSetup setup) : setup_(std::move(setup)) {}

  const ClipboardLimits& Limits() const { return setup_.limits; }
  // The clipboard changed and now holds `content`: sends it when it is new.
  ClipboardOutcome OnClipboardChanged(ClipboardContent content);
  // A received text about to be put into the clipboard: it becomes the last
  // text, so the change its writing causes is not sent back.
  void NoteReceived(std::string_view text);
  void Clear();
  std::string LastText() const;

 private:
  ClipboardOutcome Send(const std::string& text);

  ClipboardSetup setup_;
  mutable std::mutex lock_;
  std::string last_;
};

}  // namespace orv
