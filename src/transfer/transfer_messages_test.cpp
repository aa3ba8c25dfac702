/*
 * Tests the transfer message codec against the byte layout. One table holds a full example of each
 * subtype and drives the common checks: subtype word, total size, length word, decoding, and
 * refusal of cut, mistyped and badly sized payloads. Later tests pin each fixed field to its byte
 * offset, round-trip every field, and check that texts are cut on writing and read only inside
 * their field. They also exercise the caps on expanded listing blocks and chunk data. Small
 * helpers read little-endian fields straight from the encoded bytes, so the tests do not depend on
 * the decoder to see the layout.
 */
#include "transfer/transfer_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "wire/compression.h"

namespace orv {
namespace {

// Reads the little-endian word at `at` as signed, so a true flag written as all ones reads back as
// -1; there is no bounds check, so callers pass offsets inside the bytes.
std::int32_t I32At(const Bytes& bytes, std::size_t at) { return static_cast<std::int32_t>(LoadLe32(&bytes[at])); }
// Low word first, then high word shifted up 32; for example, words 0x23456789 and 0x00000001 give
// 0x123456789.
std::int64_t I64At(const Bytes& bytes, std::size_t at) {
  return static_cast<std::int64_t>(LoadLe32(&bytes[at]) | static_cast<std::uint64_t>(LoadLe32(&bytes[at + 4])) << 32);
}
// Stops at the first NUL; when the field has none, find gives npos and substr keeps the whole
// field.
std::string TextAt(const Bytes& bytes, std::size_t at, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(&bytes[at]), size);
  return text.substr(0, text.find('\0'));
}

// One message kind: how to make a full example, and how to decode its bytes.
struct Kind {
  const char* name;
  TransferSubtype subtype;
  // Size of the fixed part; for a variable kind, its last four bytes are the length word, so that
  // word sits at fixed - 4.
  std::size_t fixed;
  std::function<Bytes()> encode;
  std::function<bool(ByteView)> decode;
  bool variable;  // ends with a length field and that many bytes
};

// The example is captured by value, so every encode call rebuilds the same bytes; decode makes a
// fresh T each time, so no call sees fields left by an earlier decode.
template <typename T>
Kind MakeKind(const char* name, TransferSubtype subtype, std::size_t fixed, T example, bool variable) {
  return Kind{name,
              subtype,
              fixed,
              [example] { return EncodeTransferMessage(example); },
              [](ByteView bytes) {
                T out;
                return DecodeTransferMessage(bytes, out);
              },
              variable};
}

// The chunk and the listing get non-empty contents, 300 data bytes and one entry, so their
// compressed variable parts are present and their length words are not zero.
std::vector<Kind> AllKinds() {
  FileChunk chunk;
  chunk.destination = "C:\\in\\a.txt";
  chunk.data = Bytes(300, 7);
  ListAnswer listing;
  listing.ok = true;
  listing.entries.push_back(DirectoryEntry{"a.txt", "", 0x20, 5, 77});
  return {
      MakeKind("ListRequest", TransferSubtype::kListRequest, 268, ListRequest{true, "C:\\"}, false),
      MakeKind("ListAnswer", TransferSubtype::kListAnswer, 332, listing, true),
      MakeKind("FetchRequest", TransferSubtype::kFetchRequest, 16, FetchRequest{true, "C:\\a;"}, true),
      MakeKind("ExpandAnswer", TransferSubtype::kExpandAnswer, 76, ExpandAnswer{"C:\\a;"}, true),
      MakeKind("CancelTransfer", TransferSubtype::kCancelTransfer, 72, CancelTransfer{"why"}, false),
      MakeKind("FileChunk", TransferSubtype::kFileChunk, 2152, chunk, true),
      MakeKind("CheckRequest", TransferSubtype::kCheckRequest, 12, CheckRequest{"a;|b;"}, true),
      MakeKind("CheckAnswer", TransferSubtype::kCheckAnswer, 76, CheckAnswer{"a;|"}, true),
      MakeKind("MakeDirRequest", TransferSubtype::kMakeDirRequest, 268, MakeDirRequest{"C:\\new\\"}, false),
      MakeKind("MakeDirAnswer", TransferSubtype::kMakeDirAnswer, 72, MakeDirAnswer{true, ""}, false),
  };
}

TEST(TransferMessages, EveryKindHasItsSubtypeAndSizeAndDecodes) {
  for (const Kind& kind : AllKinds()) {
    const Bytes bytes = kind.encode();
    ASSERT_GE(bytes.size(), kind.fixed) << kind.name;
    EXPECT_EQ(TransferSubtypeOf(bytes), static_cast<std::int32_t>(kind.subtype)) << kind.name;
    if (kind.variable) {
      // The length word must count exactly the bytes after the fixed part; for example,
      // FetchRequest with the 5-character text gives 21 bytes and 5 at offset 12.
      EXPECT_EQ(static_cast<std::size_t>(I32At(bytes, kind.fixed - 4)), bytes.size() - kind.fixed) << kind.name;
    } else {
      EXPECT_EQ(bytes.size(), kind.fixed) << kind.name;
    }
    EXPECT_TRUE(kind.decode(bytes)) << kind.name;
    Bytes longer = bytes;
    longer.push_back(0);  // bytes after the message are ignored
    EXPECT_TRUE(kind.decode(longer)) << kind.name;
  }
}

TEST(TransferMessages, ShortPayloadsWrongSubtypesAndBadLengthsAreRefused) {
  for (const Kind& kind : AllKinds()) {
    const Bytes bytes = kind.encode();
    // Sizes tried are empty, one below kTransferMinPayload, one short of the fixed part, and one
    // short of the whole message. A size that is not below the full size is skipped, since it
    // would not be a cut payload.
    for (std::size_t size : {std::size_t{0}, std::size_t{7}, kind.fixed - 1, bytes.size() - 1}) {
      if (size >= bytes.size()) continue;
      EXPECT_FALSE(kind.decode(ByteView(bytes).first(size))) << kind.name << " " << size;
    }
    Bytes other = bytes;
    // Maps each subtype to the next one, wrapping 10 to 1 (6 becomes 7, 10 becomes 1), so the word
    // always names a different subtype.
    StoreLe32(other.data(), static_cast<std::uint32_t>(kind.subtype) % 10 + 1);
    EXPECT_FALSE(kind.decode(other)) << kind.name;
    if (!kind.variable) continue;
    // All ones reads as -1, 0x80000000 is the most negative 32-bit value, and the third promises
    // one byte more than the payload holds.
    for (std::uint32_t length : {0xFFFFFFFFu, 0x80000000u, static_cast<std::uint32_t>(bytes.size() - kind.fixed + 1)}) {
      Bytes bad = bytes;
      StoreLe32(&bad[kind.fixed - 4], length);
      EXPECT_FALSE(kind.decode(bad)) << kind.name << " " << length;
    }
  }
  // Seven bytes are too short and give 0 even though the first word is 1; eight bytes are enough
  // to read the word.
  EXPECT_EQ(TransferSubtypeOf(Bytes{1, 0, 0, 0, 0, 0, 0}), 0);
  EXPECT_EQ(TransferSubtypeOf(Bytes{9, 0, 0, 0, 0, 0, 0, 0}), 9);
}

TEST(TransferMessages, FixedFieldsSitAtTheirOffsets) {
  const Bytes list = EncodeTransferMessage(ListRequest{true, "D:\\x\\"});
  EXPECT_EQ(I32At(list, 4), 0);
  // The flag new_access = true is stored as -1 at offset 8, after a zero word at offset 4; the
  // path field then fills 12..268.
  EXPECT_EQ(I32At(list, 8), -1);
  EXPECT_EQ(TextAt(list, 12, 256), "D:\\x\\");

  // Layout: ok at 4, error text 8..72, path 72..328, and the length word at 328, which is 0 with
  // no entries, giving 332 bytes.
  const Bytes answer = EncodeTransferMessage(ListAnswer{false, "Access to file system denied.", "E:\\", {}});
  ASSERT_EQ(answer.size(), 332u);
  EXPECT_EQ(I32At(answer, 4), 0);
  EXPECT_EQ(TextAt(answer, 8, 64), "Access to file system denied.");
  EXPECT_EQ(TextAt(answer, 72, 256), "E:\\");
  EXPECT_EQ(I32At(answer, 328), 0);

  const Bytes fetch = EncodeTransferMessage(FetchRequest{false, "a;|b;"});
  EXPECT_EQ(I32At(fetch, 8), 0);
  EXPECT_EQ(I32At(fetch, 12), 5);
  EXPECT_EQ(std::string(fetch.begin() + 16, fetch.end()), "a;|b;");

  const Bytes expand = EncodeTransferMessage(ExpandAnswer{"x;"});
  EXPECT_EQ(I32At(expand, 72), 2);
  EXPECT_EQ(std::string(expand.begin() + 76, expand.end()), "x;");

  EXPECT_EQ(TextAt(EncodeTransferMessage(CancelTransfer{"stop"}), 8, 64), "stop");

  // The chunk layout: final at 4, error 8..72, source 72..1096, destination 1096..2120, offset as
  // 64-bit at 2120, two flags at 2128 and 2132, percentage at 2136, time at 2140, and the length
  // word at 2148.
  FileChunk chunk;
  chunk.final = true;
  chunk.error = "err";
  chunk.source = "C:\\s";
  chunk.destination = "D:\\d";
  chunk.offset = 0x123456789;
  chunk.last_chunk = true;
  chunk.end_of_transfer = true;
  chunk.percentage = 42;
  chunk.time = 0x0102030405060708;
  const Bytes bytes = EncodeTransferMessage(chunk);
  ASSERT_EQ(bytes.size(), 2152u);
  EXPECT_EQ(I32At(bytes, 4), -1);
  EXPECT_EQ(TextAt(bytes, 8, 64), "err");
  EXPECT_EQ(TextAt(bytes, 72, 1024), "C:\\s");
  EXPECT_EQ(TextAt(bytes, 1096, 1024), "D:\\d");
  EXPECT_EQ(I64At(bytes, 2120), 0x123456789);
  EXPECT_EQ(I32At(bytes, 2128), -1);
  EXPECT_EQ(I32At(bytes, 2132), -1);
  EXPECT_EQ(I32At(bytes, 2136), 42);
  EXPECT_EQ(I64At(bytes, 2140), 0x0102030405060708);
  // No data means a zero length word and nothing after the fixed part, which is why the size is
  // exactly 2152.
  EXPECT_EQ(I32At(bytes, 2148), 0);

  EXPECT_EQ(I32At(EncodeTransferMessage(CheckRequest{"abc"}), 8), 3);
  EXPECT_EQ(I32At(EncodeTransferMessage(CheckAnswer{"abcd"}), 72), 4);
  EXPECT_EQ(TextAt(EncodeTransferMessage(MakeDirRequest{"C:\\n\\"}), 8, 260), "C:\\n\\");
  const Bytes made = EncodeTransferMessage(MakeDirAnswer{false, "no room"});
  EXPECT_EQ(I32At(made, 4), 0);
  EXPECT_EQ(TextAt(made, 8, 64), "no room");
}

TEST(TransferMessages, RoundTripKeepsEveryField) {
  FileChunk chunk;
  chunk.source = "C:\\src\\f.bin";
  chunk.destination = "D:\\dst\\f.bin";
  chunk.offset = 200000;
  chunk.last_chunk = true;
  chunk.percentage = 100;
  chunk.time = 132000000000000000;
  // The byte pattern is i * 31 taken mod 256, so the data is not all one value and tests a real
  // expansion.
  for (std::size_t i = 0; i < 50000; ++i) chunk.data.push_back(static_cast<std::uint8_t>(i * 31));
  FileChunk read;
  ASSERT_TRUE(DecodeTransferMessage(EncodeTransferMessage(chunk), read));
  EXPECT_EQ(read.source, chunk.source);
  EXPECT_EQ(read.destination, chunk.destination);
  EXPECT_EQ(read.offset, chunk.offset);
  EXPECT_TRUE(read.last_chunk);
  EXPECT_FALSE(read.end_of_transfer);
  EXPECT_FALSE(read.final);
  EXPECT_EQ(read.percentage, 100);
  EXPECT_EQ(read.time, chunk.time);
  EXPECT_EQ(read.data, chunk.data);

  ListAnswer listing{true, "", "C:\\", {}};
  listing.entries.push_back(DirectoryEntry{"..", "", 0x10, 0, 0});
  listing.entries.push_back(DirectoryEntry{"A:\\", "Disk drive", 2, 0, 0});
  // Size and time above 32 bits check that both halves of the 64-bit entry fields survive.
  listing.entries.push_back(DirectoryEntry{"big.iso", "", 0x20, 5000000000, 131000000000000000});
  ListAnswer got;
  ASSERT_TRUE(DecodeTransferMessage(EncodeTransferMessage(listing), got));
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.path, "C:\\");
  ASSERT_EQ(got.entries.size(), 3u);
  EXPECT_EQ(got.entries[1].description, "Disk drive");
  EXPECT_EQ(got.entries[2].size, 5000000000);
  EXPECT_EQ(got.entries[2].time, 131000000000000000);
  EXPECT_EQ(got.entries[2].kind, 0x20);

  FetchRequest fetch;
  ASSERT_TRUE(DecodeTransferMessage(EncodeTransferMessage(FetchRequest{true, "C:\\a;C:\\b;"}), fetch));
  EXPECT_TRUE(fetch.expand_only);
  EXPECT_EQ(fetch.text, "C:\\a;C:\\b;");
}

TEST(TransferMessages, FixedTextsAreCutOnWritingAndReadOnlyInsideTheirField) {
  const std::string long_path(300, 'p');
  ListRequest read;
  ASSERT_TRUE(DecodeTransferMessage(EncodeTransferMessage(ListRequest{false, long_path}), read));
  // A 300-character path is cut to the 256-byte field minus one for the terminator.
  EXPECT_EQ(read.path, std::string(255, 'p'));

  // A field filled to its end without a terminator ends at the field.
  Bytes raw = EncodeTransferMessage(MakeDirRequest{""});
  // Fills the whole 260-byte path field from offset 8 with no terminator. The added 'r' lies past
  // the message, so the path reads as 260 characters, not 261.
  std::fill(raw.begin() + 8, raw.end(), 'q');
  raw.push_back('r');
  MakeDirRequest made;
  ASSERT_TRUE(DecodeTransferMessage(raw, made));
  EXPECT_EQ(made.path, std::string(260, 'q'));
}

// A ListAnswer carrying `block` as its data.
Bytes AnswerWith(const Bytes& block) {
  Bytes bytes = EncodeTransferMessage(ListAnswer{true, "", "C:\\", {}});
  StoreLe32(&bytes[328], static_cast<std::uint32_t>(block.size()));
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

TEST(TransferMessages, ListingBlockMustExpandToWholeEntriesWithinTheCap) {
  struct Case {
    const char* name;
    // An all-zero plain buffer of this size is compressed. Entries are 404 bytes, so 403 and 405
    // are not whole entries, while 50000 * 404 = 20,200,000 is the largest allowed size.
    std::size_t plain_size;  // a compressed block of this many bytes; 0 = empty data
    bool ok;
  };
  const Case cases[] = {
      {"no data", 0, true},
      {"one entry", 404, true},
      {"two entries", 808, true},
      {"part of an entry", 403, false},
      {"an entry and a bit", 405, false},
      {"the most entries", kMaxListingEntries * kDirectoryEntrySize, true},
      {"one entry too many", (kMaxListingEntries + 1) * kDirectoryEntrySize, false},
  };
  for (const Case& c : cases) {
    Bytes block;
    if (c.plain_size > 0) {
      ASSERT_TRUE(ZlibCompress(Bytes(c.plain_size, 0), block)) << c.name;
    }
    ListAnswer read;
    EXPECT_EQ(DecodeTransferMessage(AnswerWith(block), read), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(read.entries.size(), c.plain_size / kDirectoryEntrySize) << c.name;
    }
  }
  // A damaged stream, and a length word that promises more than it holds.
  Bytes block;
  // Per the test's comment, the block's first word is the promised plain length. 1212 is three
  // entries while the stream holds two (808 bytes), and 0x7FFFFFFF is far beyond the cap.
  ASSERT_TRUE(ZlibCompress(Bytes(808, 1), block));
  Bytes damaged = block;
  damaged[damaged.size() / 2] ^= 0xFF;
  Bytes overstated = block;
  StoreLe32(overstated.data(), 1212);
  Bytes huge = block;
  StoreLe32(huge.data(), 0x7FFFFFFF);
  for (const Bytes& bad : {damaged, overstated, huge}) {
    ListAnswer read;
    EXPECT_FALSE(DecodeTransferMessage(AnswerWith(bad), read));
  }
  // The cap holds on encoding too: 50001 entries give empty bytes rather than a listing the
  // receiver would refuse.
  std::vector<DirectoryEntry> too_many(kMaxListingEntries + 1);
  EXPECT_TRUE(EncodeDirectoryEntries(too_many).empty());
}

// Exactly kChunkDataSize plain bytes round-trip. One byte more is refused by the encoder, and when
// the test builds such a message by hand with the length word at 2148, the decoder refuses it too.
TEST(TransferMessages, ChunkDataExpandsToAtMostOneChunk) {
  FileChunk chunk;
  chunk.data = Bytes(kChunkDataSize, 3);
  FileChunk read;
  ASSERT_TRUE(DecodeTransferMessage(EncodeTransferMessage(chunk), read));
  EXPECT_EQ(read.data.size(), kChunkDataSize);

  chunk.data.push_back(3);
  EXPECT_TRUE(EncodeTransferMessage(chunk).empty());
  Bytes packed;
  ASSERT_TRUE(ZlibCompress(chunk.data, packed));
  Bytes bytes = EncodeTransferMessage(FileChunk{});
  StoreLe32(&bytes[2148], static_cast<std::uint32_t>(packed.size()));
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  EXPECT_FALSE(DecodeTransferMessage(bytes, read));

  // An empty file travels with no data at all.
  FileChunk empty;
  empty.last_chunk = true;
  // `read` still holds the 100000 bytes from the first decode, so this also shows that a
  // successful decode replaces the data rather than appending to it.
  ASSERT_TRUE(DecodeTransferMessage(EncodeTransferMessage(empty), read));
  EXPECT_TRUE(read.data.empty());
  EXPECT_TRUE(read.last_chunk);
}

}  // namespace
}  // namespace orv
