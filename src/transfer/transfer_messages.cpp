/*
 * Encodes and decodes the file-transfer messages as fixed layouts, each one described by a Fields
 * function that lists its tag, padding, flags, texts and numbers in wire order for a visitor.
 * Messages with a variable part use a private head struct whose length gives the size of the tail
 * that follows. WithTail fills that length when encoding, and ReadWithTail checks it against the
 * payload when decoding. Directory entries and chunk data are zlib-compressed in their tails, and
 * decompression is capped at kMaxListingEntries entries and at kChunkDataSize bytes. Encoders
 * return an empty buffer on failure, and the tail-based decoders assign their output only after
 * every check passes.
 */
#include "transfer/transfer_messages.h"

#include "base/byte_layout.h"
#include "wire/compression.h"

namespace orv {
namespace {

// Each Flag field is given this as its true value.
constexpr std::uint32_t kTrue = 0xFFFFFFFFu;

constexpr std::int32_t Sub(TransferSubtype subtype) { return static_cast<std::int32_t>(subtype); }

// The fixed parts of the messages that end in a variable part; `length` is
// that part's size.
struct ListAnswerHead {
  bool ok = false;
  std::string error;
  std::string path;
  // WithTail overwrites this, so heads are built with 0.
  std::int32_t length = 0;
};

struct FetchRequestHead {
  bool expand_only = false;
  std::int32_t length = 0;
};

struct ExpandAnswerHead {
  std::int32_t length = 0;
};

struct CheckRequestHead {
  std::int32_t length = 0;
};

struct CheckAnswerHead {
  std::int32_t length = 0;
};

struct FileChunkHead {
  bool final = false;
  std::string error;
  std::string source;
  std::string destination;
  std::int64_t offset = 0;
  bool last_chunk = false;
  bool end_of_transfer = false;
  std::int32_t percentage = 0;
  std::int64_t time = 0;
  std::int32_t length = 0;
};

}  // namespace

// Subtype tag, 4 padding bytes, the new-access flag, then the path in a text field of
// kListPathField.
void Fields(auto& v, LayoutOf<ListRequest> auto& m) {
  v.Tag(Sub(TransferSubtype::kListRequest));
  v.Pad(4);
  v.Flag(m.new_access, kTrue);
  v.Text(m.path, kListPathField);
}

// This is one entry of a listing's uncompressed block. DecodeDirectoryEntries slices that block
// into pieces of kDirectoryEntrySize, one per entry.
void Fields(auto& v, LayoutOf<DirectoryEntry> auto& m) {
  v.Text(m.name, kEntryNameField);
  v.Text(m.description, kEntryDescriptionField);
  v.Field(m.kind);
  v.Field(m.size);
  v.Field(m.time);
}

void Fields(auto& v, LayoutOf<ListAnswerHead> auto& m) {
  v.Tag(Sub(TransferSubtype::kListAnswer));
  v.Flag(m.ok, kTrue);
  v.Text(m.error, kErrorTextField);
  v.Text(m.path, kListPathField);
  v.Field(m.length);
}

void Fields(auto& v, LayoutOf<FetchRequestHead> auto& m) {
  v.Tag(Sub(TransferSubtype::kFetchRequest));
  v.Pad(4);
  v.Flag(m.expand_only, kTrue);
  v.Field(m.length);
}

void Fields(auto& v, LayoutOf<ExpandAnswerHead> auto& m) {
  v.Tag(Sub(TransferSubtype::kExpandAnswer));
  // The expand and check answers share this layout: the tag, 68 padding bytes, then the length.
  v.Pad(68);
  v.Field(m.length);
}

void Fields(auto& v, LayoutOf<CancelTransfer> auto& m) {
  v.Tag(Sub(TransferSubtype::kCancelTransfer));
  v.Pad(4);
  v.Text(m.reason, kErrorTextField);
}

// The chunk's own texts and numbers come before the length, and the compressed data follows as the
// tail.
void Fields(auto& v, LayoutOf<FileChunkHead> auto& m) {
  v.Tag(Sub(TransferSubtype::kFileChunk));
  v.Flag(m.final, kTrue);
  v.Text(m.error, kErrorTextField);
  v.Text(m.source, kChunkPathField);
  v.Text(m.destination, kChunkPathField);
  v.Field(m.offset);
  v.Flag(m.last_chunk, kTrue);
  v.Flag(m.end_of_transfer, kTrue);
  v.Field(m.percentage);
  v.Field(m.time);
  v.Field(m.length);
}

void Fields(auto& v, LayoutOf<CheckRequestHead> auto& m) {
  v.Tag(Sub(TransferSubtype::kCheckRequest));
  v.Pad(4);
  v.Field(m.length);
}

void Fields(auto& v, LayoutOf<CheckAnswerHead> auto& m) {
  v.Tag(Sub(TransferSubtype::kCheckAnswer));
  v.Pad(68);
  v.Field(m.length);
}

void Fields(auto& v, LayoutOf<MakeDirRequest> auto& m) {
  v.Tag(Sub(TransferSubtype::kMakeDirRequest));
  v.Pad(4);
  v.Text(m.path, kMakeDirPathField);
}

void Fields(auto& v, LayoutOf<MakeDirAnswer> auto& m) {
  v.Tag(Sub(TransferSubtype::kMakeDirAnswer));
  v.Flag(m.ok, kTrue);
  v.Text(m.error, kErrorTextField);
}

namespace {

// The view borrows the string's bytes without copying, so it is valid only while the text lives.
ByteView TextBytes(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A head whose `length` is the size of `tail`, then the tail.
template <typename Head>
Bytes WithTail(Head head, ByteView tail) {
  head.length = static_cast<std::int32_t>(tail.size());
  Bytes out = LayoutBytes(head);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Reads a head and views the `length` bytes after it; false when the
// payload is short or the length is negative or runs past the payload.
template <typename Head>
bool ReadWithTail(ByteView payload, Head& head, ByteView& tail) {
  Head read;
  // ReadLayout fails on a payload shorter than the head. A negative length is refused before the
  // cast to size_t would turn it into a huge value.
  if (!ReadLayout(payload, read) || read.length < 0) return false;
  const std::size_t fixed = LayoutSize<Head>();
  const auto length = static_cast<std::size_t>(read.length);
  // This is a subtraction, so a length near the size_t maximum cannot wrap an addition. For
  // example, a 100-byte head in a 150-byte payload accepts a length up to 50 and refuses 51.
  if (payload.size() - fixed < length) return false;
  tail = payload.subspan(fixed, length);
  // The caller's head is assigned only after every check has passed.
  head = std::move(read);
  return true;
}

// A message that is a head and a text: reads the head and the text.
template <typename Head>
bool ReadTextTail(ByteView payload, std::string& text) {
  Head head;
  ByteView tail;
  if (!ReadWithTail(payload, head, tail)) return false;
  // The text is taken byte for byte; no terminator or character encoding is checked.
  text.assign(tail.begin(), tail.end());
  return true;
}

template <typename T>
bool ReadFixed(ByteView payload, T& out) {
  return ReadLayout(payload, out);
}

}  // namespace

// Reads the first four bytes as little-endian. A payload shorter than kTransferMinPayload gives 0,
// which the engine's switch sends to its default.
std::int32_t TransferSubtypeOf(ByteView payload) {
  if (payload.size() < kTransferMinPayload) return 0;
  return static_cast<std::int32_t>(LoadLe32(payload.data()));
}

Bytes EncodeDirectoryEntries(const std::vector<DirectoryEntry>& entries) {
  // An empty list and one with more than kMaxListingEntries both encode to nothing. The ListAnswer
  // encoder calls this only with entries, so an empty result there means failure.
  if (entries.empty() || entries.size() > kMaxListingEntries) return {};
  Bytes plain;
  plain.reserve(entries.size() * kDirectoryEntrySize);
  for (const DirectoryEntry& entry : entries) WriteLayout(plain, entry);
  Bytes packed;
  if (!ZlibCompress(plain, packed)) return {};
  return packed;
}

bool DecodeDirectoryEntries(ByteView block, std::vector<DirectoryEntry>& out) {
  std::vector<DirectoryEntry> entries;
  // An empty block decodes as no entries, and a listing without entries travels this way.
  if (!block.empty()) {
    Bytes plain;
    // Decompression is capped at the largest valid block, so a small tail cannot expand beyond
    // kMaxListingEntries entries. Output that is not a whole number of entries is refused at the
    // next step.
    if (!ZlibDecompress(block, kMaxListingEntries * kDirectoryEntrySize, plain)) return false;
    if (plain.size() % kDirectoryEntrySize != 0) return false;
    const ByteView all(plain);
    entries.resize(plain.size() / kDirectoryEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!ReadLayout(all.subspan(i * kDirectoryEntrySize, kDirectoryEntrySize), entries[i])) return false;
    }
  }
  out = std::move(entries);
  return true;
}

Bytes EncodeTransferMessage(const ListRequest& message) { return LayoutBytes(message); }

Bytes EncodeTransferMessage(const ListAnswer& message) {
  Bytes block;
  if (!message.entries.empty()) {
    block = EncodeDirectoryEntries(message.entries);
    // A listing that cannot be encoded fails the whole message, which lets ServeListing substitute
    // an error answer.
    if (block.empty()) return {};
  }
  return WithTail(ListAnswerHead{message.ok, message.error, message.path, 0}, block);
}

Bytes EncodeTransferMessage(const FetchRequest& message) {
  return WithTail(FetchRequestHead{message.expand_only, 0}, TextBytes(message.text));
}

Bytes EncodeTransferMessage(const ExpandAnswer& message) {
  return WithTail(ExpandAnswerHead{}, TextBytes(message.text));
}

Bytes EncodeTransferMessage(const CancelTransfer& message) { return LayoutBytes(message); }

Bytes EncodeTransferMessage(const FileChunk& message) {
  // Oversized data fails the encoding rather than being split.
  if (message.data.size() > kChunkDataSize) return {};
  Bytes packed;
  // Empty data is sent as an empty tail, without compressing.
  if (!message.data.empty() && !ZlibCompress(message.data, packed)) return {};
  const FileChunkHead head{
      message.final,      message.error,           message.source,     message.destination, message.offset,
      message.last_chunk, message.end_of_transfer, message.percentage, message.time,        0};
  return WithTail(head, packed);
}

Bytes EncodeTransferMessage(const CheckRequest& message) {
  return WithTail(CheckRequestHead{}, TextBytes(message.text));
}

Bytes EncodeTransferMessage(const CheckAnswer& message) { return WithTail(CheckAnswerHead{}, TextBytes(message.text)); }

Bytes EncodeTransferMessage(const MakeDirRequest& message) { return LayoutBytes(message); }

Bytes EncodeTransferMessage(const MakeDirAnswer& message) { return LayoutBytes(message); }

bool DecodeTransferMessage(ByteView payload, ListRequest& out) { return ReadFixed(payload, out); }

bool DecodeTransferMessage(ByteView payload, ListAnswer& out) {
  ListAnswerHead head;
  ByteView block;
  if (!ReadWithTail(payload, head, block)) return false;
  ListAnswer read;
  if (!DecodeDirectoryEntries(block, read.entries)) return false;
  read.ok = head.ok;
  read.error = std::move(head.error);
  read.path = std::move(head.path);
  out = std::move(read);
  return true;
}

bool DecodeTransferMessage(ByteView payload, FetchRequest& out) {
  FetchRequestHead head;
  ByteView tail;
  if (!ReadWithTail(payload, head, tail)) return false;
  out.expand_only = head.expand_only;
  out.text.assign(tail.begin(), tail.end());
  return true;
}

bool DecodeTransferMessage(ByteView payload, ExpandAnswer& out) {
  return ReadTextTail<ExpandAnswerHead>(payload, out.text);
}

bool DecodeTransferMessage(ByteView payload, CancelTransfer& out) { return ReadFixed(payload, out); }

bool DecodeTransferMessage(ByteView payload, FileChunk& out) {
  FileChunkHead head;
  ByteView packed;
  if (!ReadWithTail(payload, head, packed)) return false;
  Bytes data;
  // The decompressed data is capped at kChunkDataSize, the same limit the encoder enforces on the
  // plain data.
  if (!packed.empty() && !ZlibDecompress(packed, kChunkDataSize, data)) return false;
  out.final = head.final;
  out.error = std::move(head.error);
  out.source = std::move(head.source);
  out.destination = std::move(head.destination);
  out.offset = head.offset;
  out.last_chunk = head.last_chunk;
  out.end_of_transfer = head.end_of_transfer;
  out.percentage = head.percentage;
  out.time = head.time;
  out.data = std::move(data);
  return true;
}

bool DecodeTransferMessage(ByteView payload, CheckRequest& out) {
  return ReadTextTail<CheckRequestHead>(payload, out.text);
}

bool DecodeTransferMessage(ByteView payload, CheckAnswer& out) {
  return ReadTextTail<CheckAnswerHead>(payload, out.text);
}

bool DecodeTransferMessage(ByteView payload, MakeDirRequest& out) { return ReadFixed(payload, out); }

bool DecodeTransferMessage(ByteView payload, MakeDirAnswer& out) { return ReadFixed(payload, out); }

}  // namespace orv
