// The clipboard message's decoder and the sharing rules behind it: a
// message decodes only when its length field is exactly the rest, and then
// codes back to the same bytes; the decoded text, once noted as received,
// is not sent again when the clipboard reports it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collab/clipboard_share.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orv::ByteView message(data, size);
  std::string_view text;
  if (!orv::DecodeClipboardText(message, text)) return 0;
  Check(size == orv::kClipboardHeaderSize + text.size());
  const orv::Bytes again = orv::EncodeClipboardText(text);
  Check(orv::ByteView(again).size() == size && std::equal(again.begin(), again.end(), data));
  orv::ClipboardSetup setup;
  bool sent = false;
  setup.send = [&sent](orv::ByteView) { return sent = true; };
  setup.members = [] { return std::size_t{2}; };
  orv::ClipboardShare share(std::move(setup));
  share.NoteReceived(text);
  orv::ClipboardContent content;
  content.kind = orv::ClipboardContent::Kind::kText;
  content.text.assign(text);
  const orv::ClipboardOutcome outcome = share.OnClipboardChanged(content);
  Check(!sent &&
        (outcome == orv::ClipboardOutcome::kSame || (text.empty() && outcome == orv::ClipboardOutcome::kNoText)));
  return 0;
}
