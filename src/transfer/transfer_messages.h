#pragma once
// The messages of file transfer (message type 8): every payload starts with
// a 32-bit subtype, then the subtype's fixed fields, then for some subtypes
// a variable part whose length is the last fixed field.
//
// Decoding checks every length before it reads: a payload shorter than the
// fixed part, a negative length or a length beyond the payload is refused,
// and a fixed text field is read only inside the field (a field without a
// terminator ends at the field's end). Compressed parts (a listing, a
// chunk's bytes) expand only up to a fixed cap.
//
// Portable, stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_io.h"

namespace orv {

inline constexpr std::int16_t kFileTransferMessageType = 8;

enum class TransferSubtype : std::int32_t {
  kListRequest = 1,
  kListAnswer = 2,
  kFetchRequest = 3,
  kExpandAnswer = 4,
  kCancelTransfer = 5,
  kFileChunk = 6,
  kCheckRequest = 7,
  kCheckAnswer = 8,
  kMakeDirRequest = 9,
  kMakeDirAnswer = 10,
};

// A payload shorter than this carries no subtype worth reading.
inline constexpr std::size_t kTransferMinPayload = 8;

inline constexpr std::size_t kListRequestSize = 268;
inline constexpr std::size_t kListAnswerFixedSize = 332;
inline constexpr std::size_t kDirectoryEntrySize = 404;
inline constexpr std::size_t kFetchRequestFixedSize = 16;
inline constexpr std::size_t kExpandAnswerFixedSize = 76;
inline constexpr std::size_t kCancelTransferSize = 72;
inline constexpr std::size_t kFileChunkFixedSize = 2152;
inline constexpr std::size_t kCheckRequestFixedSize = 12;
inline constexpr std::size_t kCheckAnswerFixedSize = 76;
inline constexpr std::size_t kMakeDirRequestSize = 268;
inline constexpr std::size_t kMakeDirAnswerSize = 72;

inline constexpr std::size_t kListPathField = 256;
inline constexpr std::size_t kErrorTextField = 64;
inline constexpr std::size_t kEntryNameField = 256;
inline constexpr std::size_t kEntryDescriptionField = 128;
inline constexpr std::size_t kChunkPathField = 1024;
inline constexpr std::size_t kMakeDirPathField = 260;

// File data per chunk before compression; a chunk never expands beyond it.
inline constexpr std::size_t kChunkDataSize = 100000;
// The most entries one listing carries (and a receiver expands): the same
// bound as a folder level of a selection's expansion.
inline constexpr std::size_t kMaxListingEntries = 50000;

// Entry kinds beside the file attributes and drive types.
inline constexpr std::int32_t kFolderAttribute = 0x10;
inline constexpr std::int32_t kDesktopKind = 1000;
inline constexpr std::int32_t kDocumentsKind = 1005;

struct ListRequest {
  bool new_access = false;
  std::string path;  // ends with "\"; empty = the top level
};

struct DirectoryEntry {
  std::string name;
  std::string description;
  std::int32_t kind = 0;
  std::int64_t size = 0;
  std::int64_t time = 0;  // file time (100 ns since 1601), UTC
};

struct ListAnswer {
  bool ok = false;
  std::string error;
  std::string path;
  std::vector<DirectoryEntry> entries;
};

struct FetchRequest {
  bool expand_only = false;
  std::string text;  // a list (expand_only) or a pair of lists
};

struct ExpandAnswer {
  std::string text;
};

struct CancelTransfer {
  std::string reason;  // empty for the user's cancel
};

// A part of a file, an error report (end_of_transfer with an error text) or
// the end marker (final and end_of_transfer). `data` holds the plain bytes:
// encoding compresses them, decoding expands them.
struct FileChunk {
  bool final = false;
  std::string error;
  std::string source;
  std::string destination;
  std::int64_t offset = 0;
  bool last_chunk = false;
  bool end_of_transfer = false;
  std::int32_t percentage = 0;
  std::int64_t time = 0;  // the source's time of last change (file time)
  Bytes data;
};

struct CheckRequest {
  std::string text;  // a pair: sources, destinations
};

struct CheckAnswer {
  std::string text;  // a pair: sources, the destinations that exist
};

struct MakeDirRequest {
  std::string path;  // ends with "\"
};

struct MakeDirAnswer {
  bool ok = false;
  std::string error;
};

// The subtype of a payload, or 0 when it is shorter than 8 bytes.
std::int32_t TransferSubtypeOf(ByteView payload);

// The messages' bytes. Texts longer than their fixed fields are cut to the
// field size minus one. Encoding a listing or a chunk compresses; it gives
// empty bytes only when compression fails, or for a listing of more than
// kMaxListingEntries entries or a chunk of more than kChunkDataSize bytes.
Bytes EncodeTransferMessage(const ListRequest& message);
Bytes EncodeTransferMessage(const ListAnswer& message);
Bytes EncodeTransferMessage(const FetchRequest& message);
Bytes EncodeTransferMessage(const ExpandAnswer& message);
Bytes EncodeTransferMessage(const CancelTransfer& message);
Bytes EncodeTransferMessage(const FileChunk& message);
Bytes EncodeTransferMessage(const CheckRequest& message);
Bytes EncodeTransferMessage(const CheckAnswer& message);
Bytes EncodeTransferMessage(const MakeDirRequest& message);
Bytes EncodeTransferMessage(const MakeDirAnswer& message);

// False, with `out` untouched, for another subtype, a payload shorter than
// the fixed part or than the fixed part plus its length field, a negative
// length, or compressed data that does not expand within its cap (a listing
// also when it is not a whole number of 404-byte entries). Bytes after the
// message are ignored.
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, ListRequest& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, ListAnswer& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, FetchRequest& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, ExpandAnswer& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, CancelTransfer& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, FileChunk& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, CheckRequest& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, CheckAnswer& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, MakeDirRequest& out);
[[nodiscard]] bool DecodeTransferMessage(ByteView payload, MakeDirAnswer& out);

// The listing block on its own: the entries one after the other,
// compressed as a whole (empty bytes for no entries).
Bytes EncodeDirectoryEntries(const std::vector<DirectoryEntry>& entries);
// False for a block that does not expand to at most kMaxListingEntries
// whole entries. An empty block is an empty listing.
[[nodiscard]] bool DecodeDirectoryEntries(ByteView block, std::vector<DirectoryEntry>& out);

}  // namespace orv
