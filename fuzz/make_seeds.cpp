// Writes the seed corpora of the fuzz targets: a few valid inputs of each
// format and a few with the faults the decoders must refuse.
// Usage: fuzz_seeds <corpus directory>   (creates <dir>/<target>/seed_NN)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.h"
#include "collab/clipboard_share.h"
#include "collab/chat_message.h"
#include "transfer/transfer_messages.h"
#include "collab/control_commands.h"
#include "screen/cursor_messages.h"
#include "screen/cursor_shape.h"
#include "screen/row_coder.h"
#include "screen/screen_encoder.h"
#include "screen/synthetic_screen.h"
#include "settings/branding_settings.h"
#include "settings/builtin_blocks.h"
#include "settings/program_items.h"
#include "wire/compression.h"
#include "wire/key_exchange.h"
#include "wire/payload_coding.h"
#include "wire/session_requests.h"

namespace {

using orv::Bytes;
using orv::ByteView;

// Copies the characters byte for byte with no terminating zero, so a seed is exactly as long as
// its text.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Flat runs with a little noise, like screen rows.
Bytes Rows(std::size_t size) {
  // A fixed seed, so every run writes the same corpora.
  std::mt19937 random(5);
  Bytes bytes(size);
  // Positions with i % 61 below 5 get a random byte and all others 0x40: bytes 0 to 4 and 61 to 65
  // are noise, and the 56 between them are one flat run.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 61 < 5 ? static_cast<std::uint8_t>(random()) : 0x40;
  return bytes;
}

// Overwrites the first four bytes with the little-endian length and leaves input shorter than four
// bytes as it is. The seeds use it to put a word at the front that disagrees with what follows,
// such as 1999 over the 2000 packed row bytes.
Bytes WithLengthWord(Bytes packed, std::uint32_t length) {
  if (packed.size() >= 4) orv::StoreLe32(packed.data(), length);
  return packed;
}

// Creates the directory with its parents, then writes the seeds in order as seed_00, seed_01 and
// so on. %02zu pads to two digits only, so a hundredth seed would be seed_100.
void Write(const std::filesystem::path& dir, const std::vector<Bytes>& seeds) {
  std::filesystem::create_directories(dir);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "seed_%02zu", i);
    // The stream is a temporary, so each file is closed at the end of its statement, before the
    // next seed is written.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
}

// A default-constructed codec, the same kind as the static one in the payload_decode target, so
// these seeds decode under that target's key.
std::vector<Bytes> PayloadSeeds() {
  const orv::PayloadCodec codec;
  Bytes too_long = codec.Encode(Bytes(12, 1));
  // Forced to 15 bytes whatever length the encoder produced, so its framing no longer matches its
  // size.
  too_long.resize(15);
  // Plain lengths 0, 12, 13 and 300 row bytes cover the empty case and neighbouring sizes. Sixteen
  // bytes of 0xFF come from no encoder.
  return {codec.Encode({}), codec.Encode(Bytes(12, 7)), codec.Encode(Bytes(13, 7)), codec.Encode(Rows(300)), too_long,
          Bytes(16, 0xFF)};
}

// A short repetitive text, 2000 row bytes, those same packed bytes under two altered leading
// words, and a five-byte input of four zeros and 0x78.
std::vector<Bytes> ZlibSeeds() {
  Bytes small, rows;
  orv::ZlibCompress(Text("hello, hello, hello"), small);
  orv::ZlibCompress(Rows(2000), rows);
  return {small, rows, WithLengthWord(rows, 1999), WithLengthWord(rows, 0xFFFFFFFF), Bytes{0, 0, 0, 0, 0x78}};
}

// The buffer starts at BlockCompressBound and is then shrunk to the byte count BlockCompress
// returns.
Bytes BlockPacked(const Bytes& plain) {
  Bytes out(orv::BlockCompressBound(plain.size()));
  out.resize(static_cast<std::size_t>(orv::BlockCompress(plain, out)));
  return out;
}

// Packs the empty input too, and alters the rows' leading word to one past the 2000 plain bytes
// and to 0x80000000.
std::vector<Bytes> BlockSeeds() {
  const Bytes rows = BlockPacked(Rows(2000));
  return {BlockPacked(Text("hello, hello, hello")), rows, BlockPacked({}), WithLengthWord(rows, 2001),
          WithLengthWord(rows, 0x80000000)};
}

// Seed 1 makes the key pair the same on every run. The layout is d and n as little-endian doubles,
// then 16 bytes of 0x5A encrypted with e and n.
std::vector<Bytes> DecryptSeeds() {
  std::mt19937_64 random(1);
  const orv::KeyPair pair = orv::NewKeyPair(random);
  Bytes keyed;
  orv::LeWriter writer(keyed);
  writer.F64(pair.d);
  writer.F64(pair.n);
  writer.Raw(orv::PublicEncrypt(Bytes(16, 0x5A), pair.e, pair.n));
  Bytes odd_digits = keyed;
  // Only the last ciphertext byte changes, so the key fields stay valid and the number that
  // follows them does not.
  odd_digits.back() = 0xAB;
  return {keyed, odd_digits, Bytes{0x12, 0x34, 0x56, 0x78}, Bytes(20, 0xFF)};
}

std::vector<Bytes> Base64Seeds() {
  // Encoder output, groups split by CRLF, a padded group, a character outside the alphabet between
  // two groups, and a lone character.
  return {Text(orv::Base64Encode(Rows(100))), Text("Zm9v\r\nYmFy\r\n"), Text("Zm8="), Text("Zm9v!Zm9v"), Text("Z")};
}

// Screen seeds: real encoder output over the synthetic screen.
class Collect : public orv::ScreenMessageSink {
 public:
  // Keeps its own copy of each message and returns true for every one.
  bool SendScreenMessage(orv::ByteView message) override {
    messages.emplace_back(message.begin(), message.end());
    return true;
  }
  std::vector<Bytes> messages;
};

// Records of the screen_receive target: [sender][form][length][body].
enum class Form : std::uint8_t { kRaw = 0, kInfo = 1, kZlibUpdate = 2, kBlockUpdate = 3 };

void Append(Bytes& out, std::uint8_t sender, Form form, const Bytes& body) {
  // The length field is 16 bits, so a longer body is dropped without a record. A 3-byte body gives
  // sender, form, 03 00 and then the body.
  if (body.size() > 0xFFFF) return;
  orv::LeWriter writer(out);
  writer.U8(sender);
  writer.U8(static_cast<std::uint8_t>(form));
  writer.U16(static_cast<std::uint16_t>(body.size()));
  writer.Raw(body);
}

// A ScreenInfo in the target's brief form.
Bytes BriefInfo(std::uint8_t owner, int width, int height, int depth) {
  Bytes body;
  orv::LeWriter writer(body);
  writer.U8(owner);
  writer.U16(static_cast<std::uint16_t>(width));
  writer.U16(static_cast<std::uint16_t>(height));
  // Depth 4 maps to 0, 8 to 1, and any other depth, 16 among them, to 2. That is the selector
  // order {4, 8, 16} of the decode_rows target.
  writer.U8(depth == 4 ? 0 : depth == 8 ? 1 : 2);
  return body;
}

// An encoder's update as the target takes it: the owner and the plain
// block stream, which the target compresses again in the message's own
// way. Other messages stay whole.
void AppendEncoded(Bytes& out, std::uint8_t sender, ByteView message) {
  orv::ScreenUpdate update;
  Bytes plain;
  if (orv::ParseScreenUpdate(message, update)) {
    bool unpacked = false;
    // Zlib payloads are inflated with a 1 MiB cap. Every other kind goes to BlockDecompress, which
    // fills a 1 MiB buffer and returns a negative count on failure.
    if (update.kind == orv::PayloadKind::kZlib) {
      unpacked = orv::ZlibDecompress(update.payload, 1 << 20, plain);
    } else {
      plain.resize(1 << 20);
      const std::int32_t n = orv::BlockDecompress(update.payload, plain);
      unpacked = n >= 0;
      // The count is clamped at zero, so a failed unpack never resizes with a negative value.
      plain.resize(static_cast<std::size_t>(std::max(0, n)));
    }
    if (unpacked) {
      // The owner is narrowed to one byte ahead of the plain stream, matching the record's
      // one-byte owner.
      Bytes body{static_cast<std::uint8_t>(update.owner)};
      body.insert(body.end(), plain.begin(), plain.end());
      Append(out, sender, update.kind == orv::PayloadKind::kZlib ? Form::kZlibUpdate : Form::kBlockUpdate, body);
      return;
    }
  }
  // A message that does not parse as an update, or whose payload does not unpack, goes in whole as
  // a raw record.
  Append(out, sender, Form::kRaw, Bytes(message.begin(), message.end()));
}

// A session of one screen: ScreenInfo, then the updates of a few steps.
Bytes ReceiveSeed(int width, int height, int depth, std::int64_t throughput, int steps) {
  constexpr std::int32_t kOwner = 1;
  // Seeding with depth + width gives each size and depth its own content.
  orv::SyntheticScreen screen(width, height, static_cast<std::uint32_t>(depth + width));
  orv::ScreenEncoder encoder(kOwner, width, height,
                             orv::BuiltInPalette(std::array<std::uint32_t, orv::kSystemColourSlots>{}));
  orv::ScreenInfo info;
  info.owner = kOwner;
  info.width = static_cast<std::int16_t>(width);
  info.height = static_cast<std::int16_t>(height);
  info.depth = depth;
  Bytes seed;
  // Both ScreenInfo forms reach the target. 40 x 30 = 1200 is even and goes serialized in a raw
  // record, while 37 x 21 = 777 is odd and goes in the brief form.
  if (width * height % 2 == 0) {
    Append(seed, kOwner, Form::kRaw, orv::SerializeScreenInfo(info));
  } else {
    Append(seed, kOwner, Form::kInfo, BriefInfo(kOwner, width, height, depth));
  }
  orv::DirtyList dirty(width, height, 0, 0);
  // Marking the whole screen makes the first pass encode everything.
  dirty.MarkWholeScreen();
  // Runs steps + 1 passes. The rectangles changed after each pass are queued for the next, and
  // those from the last step are never encoded.
  for (int step = 0; step <= steps; ++step) {
    Collect sink;
    encoder.EncodePass(screen.Frame(), dirty.TakeBands(), depth, throughput, sink);
    for (const Bytes& message : sink.messages) AppendEncoded(seed, kOwner, message);
    for (const orv::ScreenRect& rect : screen.Step()) dirty.Add(rect);
  }
  // Ends with ScreenClosed, so a seed covers a session from start to close.
  Append(seed, kOwner, Form::kRaw, orv::SerializeScreenClosed(kOwner));
  return seed;
}

std::vector<Bytes> ReceiveSeeds() {
  Bytes damaged = ReceiveSeed(40, 30, 8, 0, 2);
  // Flipping one byte in the middle lands somewhere inside the records.
  damaged[damaged.size() / 2] ^= 0x5A;
  // Screens above 512 x 512 too: the wide and tall ones reach the far
  // rows and columns of the decoder's checks.
  return {ReceiveSeed(40, 30, 4, 0, 3),
          ReceiveSeed(40, 30, 8, 1 << 20, 3),
          ReceiveSeed(37, 21, 16, 0, 3),
          ReceiveSeed(120, 16, 8, 0, 1),
          damaged,
          ReceiveSeed(1025, 3, 8, 0, 1),
          ReceiveSeed(5, 1031, 16, 0, 1),
          ReceiveSeed(640, 520, 4, 0, 0)};
}

// Blocks of the row coder from real frames: [width][height][selector][block].
std::vector<Bytes> DecodeSeeds() {
  // One seed per depth selector, each from a real encoder frame coded as one block.
  std::vector<Bytes> seeds;
  const int depths[3] = {4, 8, 16};
  for (int selector = 0; selector < 3; ++selector) {
    const int depth = depths[selector];
    constexpr int kWidth = 33, kHeight = 17;
    orv::SyntheticScreen screen(kWidth, kHeight, 11);
    orv::ScreenEncoder encoder(1, kWidth, kHeight,
                               orv::BuiltInPalette(std::array<std::uint32_t, orv::kSystemColourSlots>{}));
    // A freshly constructed image of the same size is the reference the frame is coded against.
    const orv::DibImage black(kWidth, kHeight, depth);
    Collect sink;
    const orv::ScreenRect whole{0, 0, kWidth - 1, kHeight - 1};
    encoder.EncodePass(screen.Frame(), std::span(&whole, 1), depth, 0, sink);
    const orv::DibImage& image = encoder.Current(depth);
    const int columns = static_cast<int>(orv::ValuesPerRow(kWidth, depth));
    const orv::CodeBand band{0, 0, columns - 1, kHeight - 1, image.stride};
    // The bound's last argument is 2 for 16-bit coding and 1 otherwise, matching the two coders.
    Bytes block(static_cast<std::size_t>(orv::EncodeRowsBound(band, depth == 16 ? 2 : 1)));
    const std::int32_t n = depth == 16 ? orv::EncodeRows16(image.bits, black.bits, band, block)
                                       : orv::EncodeRows(image.bits, black.bits, band, block);
    block.resize(static_cast<std::size_t>(n));
    // The header is completed with the body length, which is the coded count minus
    // kBlockHeaderSize.
    orv::FinishBlockHeader(block, depth, 1, n - orv::kBlockHeaderSize);
    Bytes seed;
    orv::LeWriter writer(seed);
    // The target sets the width as 1 + field % 512, so 32 is written to get 33 back. The height
    // works the same way, 16 giving 17.
    writer.U16(kWidth - 1);
    writer.U16(kHeight - 1);
    writer.U8(static_cast<std::uint8_t>(selector));
    writer.Raw(block);
    seeds.push_back(seed);
  }
  Bytes shifted = seeds[1];
  // 5 skips the target's width, height and selector prefix, so this writes byte 4 of the 8-bit
  // block.
  shifted[5 + 4] = 16;  // y0 past the image
  seeds.push_back(shifted);
  return seeds;
}

// The relay's answers as its builders make them: [parser selector][answer],
// the selectors as in session_answers_fuzz.cpp.
constexpr std::uint64_t kAnswerKeySeed = 20'241;  // as the target's

Bytes Selected(std::uint8_t selector, const Bytes& answer) {
  // One selector byte, then the answer exactly as its builder made it.
  Bytes seed{selector};
  seed.insert(seed.end(), answer.begin(), answer.end());
  return seed;
}

std::vector<Bytes> AnswerSeeds() {
  orv::PayloadCodec codec;
  // The same seed as the target, so the key pair here is the one the target's exchange generates.
  orv::SessionKeyExchange keys(codec, kAnswerKeySeed);
  const Bytes public_key = keys.GenerateKeyPair();
  orv::LeReader reader(public_key);
  double e = 0, n = 0;
  reader.F64(e);
  // The public key is read as two little-endian doubles, e then n. The join answer's key is then
  // 16 bytes of 0x5A encrypted under them.
  reader.F64(n);
  orv::JoinAnswer join;
  join.header.success = true;
  join.second_number = 0x1234;
  join.participant_id = 2;
  join.third_value = 45'678;
  join.encrypted_key = orv::PublicEncrypt(Bytes(16, 0x5A), e, n);

  std::vector<orv::ClientRecord> clients;
  std::vector<orv::ParticipantRecord> participants;
  for (std::int32_t id = 1; id <= 3; ++id) {
    clients.push_back({id, "member " + std::to_string(id)});
    participants.push_back(
        {id, "member " + std::to_string(id), id == 1 ? 0 : 1, -1, 12, 30, static_cast<std::uint16_t>(id)});
  }
  // kMaxListRecords copies of one record with a 40-character name, so the list is full.
  std::vector<orv::ClientRecord> full(orv::kMaxListRecords, orv::ClientRecord{7, std::string(40, 'n')});
  // Selectors 0 to 7 each pick a parser in the target. Each is given a success and a failure, or a
  // short and a full form, where the builders allow it.
  return {Selected(0, orv::BuildAnswer(orv::kAnswerHeaderSize, true)),
          Selected(0, orv::BuildAnswer(orv::kAnswerHeaderSize, false, "bad password")),
          Selected(1, orv::BuildJoinAnswer(join)),
          Selected(1, orv::BuildFailureAnswer(orv::SessionOp::kJoin, "invalid session id")),
          Selected(2, orv::BuildEventAnswer(3, "member 2")),
          Selected(3, orv::BuildClientListAnswer(clients)),
          Selected(3, orv::BuildClientListAnswer(full)),
          Selected(4, orv::BuildParticipantListAnswer(participants)),
          Selected(5, orv::BuildTextAnswer("2.4.1")),
          Selected(6, orv::BuildBoardDownloadAnswer(9000, Rows(700))),
          Selected(7, orv::BuildBoardListAnswer("report.txt\t1200\r\nscreen.png\t90210\r\n"))};
}

std::vector<Bytes> ServerListSeeds() {
  // Valid lists with blank lines and a trailing note, spaces around the separators, very long host
  // names, a reversed range such as 1-0, a leading minus and the largest 32-bit bound.
  return {Text("10000-99999:relay.example.test;tunnel.example.test\r\n\r\norv-relay list, tunnel hosts above\r\n"),
          Text("10000-49999:a1.example.test;a2.example.test\r\n50000-99999 : b1.example.test ; tunnel.example.test\r\n"
               "1-0:x;y\r\n\r\n"),
          Text("12-34:" + std::string(80, 'h') + ";tunnel" + std::string(70, 't') + "\r\n"),
          Text("-5-7:a;b\r\n4294967295-1:tunnel;c\r\n")};
}

std::vector<Bytes> ProxyPrefsSeeds() {
  // Files with CRLF and LF breaks, mixed-case names with extra spaces and a trailing comment, a
  // bare line with no break, and lines cut off before their arguments.
  return {Text("# Mozilla User Preferences\r\n\r\nuser_pref(\"network.proxy.type\", 1);\r\n"
               "user_pref(\"network.proxy.http\", \"proxy.example.test\");\r\nuser_pref(\"network.proxy.http_port\", "
               "3128);\r\n"),
          Text("user_pref(\"network.proxy.type\", 2);\nuser_pref(\"network.proxy.autoconfig_url\", "
               "\"http://wpad.example.test/p.pac\");\n"),
          Text("USER_PREF( \"Network.Proxy.Type\" , 4 ) ; /* detect */\r\n"),
          Text("user_pref(\"network.proxy.type\", 0);"), Text("user_pref(\"network.proxy.type\"\r\nuser_pref(,\r\n")};
}

// Every key of the settings text with its default, and a few values of each
// kind the readers take.
std::vector<Bytes> SettingsSeeds() {
  std::string all;
  for (const orv::SettingsKey& key : orv::SettingsKeys()) {
    // A key with no default is given the value "someone", so every line still has one.
    all += std::string(key.key) + " = " + (key.default_value != nullptr ? key.default_value : "someone") + "\r\n";
  }
  all += "\r\n";
  const ByteView builtin = orv::BuiltInSettingsBlock();
  // Besides every key and the built-in block, one seed has a trailing comment, a colour, a
  // negative fraction and a list. Another has an empty value, a number too large, an empty key and
  // a final key with no equals sign or line break.
  return {Text(all), Bytes(builtin.begin(), builtin.end()),
          Text("appname = Support$CRDesk // the name\r\nframetextcolour = #00FF80\r\nhsvoffseth = -2.5\r\n"
               "appfilterlist = Notepad;CALC\r\n\r\n"),
          Text("starttext=\nhalf\r\nstartzoom=99999999999\r\n=\r\nx")};
}

std::vector<Bytes> ProgramItemSeeds() {
  const ByteView settings = orv::BuiltInSettingsBlock();
  const ByteView logo = orv::BuiltInSmallLogoBlock();
  Bytes both = Text("MZ program bytes before the items");
  // first() needs the built-in blocks to be at least 400 and 600 bytes long.
  const Bytes first = orv::MakeProgramItem(orv::kSettingsTextItem, settings.first(400));
  const Bytes second = orv::MakeProgramItem(orv::kSmallLogoItem, logo.first(600));
  // Both items follow leading program bytes, as they would when found inside a program file.
  both.insert(both.end(), first.begin(), first.end());
  both.insert(both.end(), second.begin(), second.end());
  Bytes unclosed = orv::MakeProgramItem(orv::kLogoItem, Text("no end {\\\"}"));
  // Dropping the last byte leaves the item unterminated.
  unclosed.pop_back();
  // The last seed is hand-made text of braces, equals signs, quotes and backslashes that
  // MakeProgramItem never produced.
  return {both, orv::MakeProgramItem("NAME1", Text("a\\b{c}d\"e")), unclosed, Text("{}=\"{A}=\"\\\\{B}=\"x")};
}

std::vector<Bytes> BitmapSeeds() {
  const ByteView logo = orv::BuiltInLogoBlock();
  const ByteView small = orv::BuiltInSmallLogoBlock();
  // The small logo turned upside down (a negative height: rows top-down).
  Bytes top_down(small.begin(), small.end());
  // In a Windows bitmap file the 32-bit height sits at offset 22, after the 14-byte file header
  // and the width. Storing -33 as its two's-complement word turns the height negative.
  orv::StoreLe32(&top_down[22], static_cast<std::uint32_t>(-33));
  // The first 2000 bytes of the logo, which needs the logo to be at least that long.
  Bytes cut(logo.begin(), logo.begin() + 2000);
  return {Bytes(logo.begin(), logo.end()), Bytes(small.begin(), small.end()), top_down, cut};
}

// [role][loop flags][member count], then [sender][length][payload].
Bytes CommandSeed(std::uint8_t role, std::uint8_t flags, std::uint8_t members,
                  const std::vector<std::pair<std::int32_t, std::int32_t>>& commands) {
  Bytes seed{role, flags, members};
  // Senders count up from 2 in record order. The length byte is the payload size narrowed to 8
  // bits.
  std::uint8_t sender = 2;
  for (const auto& [command, ack] : commands) {
    const Bytes payload = orv::EncodeControlCommand({command, ack});
    seed.push_back(sender++);
    seed.push_back(static_cast<std::uint8_t>(payload.size()));
    seed.insert(seed.end(), payload.begin(), payload.end());
  }
  return seed;
}

std::vector<Bytes> ControlSeeds() {
  using orv::kAckFlag;
  // The member byte m gives 1 + m % 8 members with master (m / 8) % 4, so 2 gives three members
  // with no known master. Flags 2 and 4 set the showing and viewing loops. The last seed has role
  // 0, flags 0 and two members, then sender 2 with a 4-byte payload of zeros.
  return {CommandSeed(0, 0, 2, {{orv::kPing, 0}, {orv::kAssignShowRole, 0}, {orv::kAssignViewOnlyRole, 0}}),
          CommandSeed(1, 2, 3, {{orv::kChangeDirection, 0}, {9, 0}, {12, 0}, {15, 0}, {orv::kQuitSession, 0}}),
          CommandSeed(2, 4, 1, {{orv::kSwapDirections, 0}, {orv::kChangeDirection, kAckFlag}, {orv::kBecomeMaster, 0}}),
          CommandSeed(2, 4, 3, {{orv::kSwapDirections, 0}, {orv::kShowingStarted, 0}, {orv::kPing, kAckFlag}}),
          Bytes{0, 0, 1, 2, 4, 0, 0, 0, 0}};
}

// A text, an empty text, and messages whose length field or kind is wrong.
std::vector<Bytes> ClipboardSeeds() {
  Bytes longer = orv::EncodeClipboardText("one byte short");
  // Raises byte 4 by one. The next seed sets byte 0 to 2, and the last is seven bytes starting
  // with 1.
  longer[4] = static_cast<std::uint8_t>(longer[4] + 1);
  Bytes other_kind = orv::EncodeClipboardText("kind");
  other_kind[0] = 2;
  return {orv::EncodeClipboardText("copied\r\ntext"), orv::EncodeClipboardText(""), longer, other_kind,
          Bytes{1, 0, 0, 0, 0, 0, 0}};
}

// Chat messages as senders write them, one whose text fills its field
// without a terminator, one a byte short, and an input with line breaks.
std::vector<Bytes> ChatSeeds() {
  auto with_sender = [](std::uint8_t sender, Bytes payload) {
    // The sender byte goes in front, as the chat target reads its input.
    payload.insert(payload.begin(), sender);
    return payload;
  };
  Bytes unterminated = orv::EncodeChatMessage(77, "");
  // Overwrites the last 512 bytes of an empty message with 'z', leaving no zero byte among them.
  std::fill(unterminated.end() - 512, unterminated.end(), static_cast<std::uint8_t>('z'));
  Bytes short_one = orv::EncodeChatMessage(2, "short");
  short_one.pop_back();
  // Not an encoded message: raw text with CRLF, a blank line, a lone CR and a lone LF after the
  // sender byte.
  const std::string lines = "a\r\nb\r\n\r\nc\rd\n";
  return {with_sender(1, orv::EncodeChatMessage(1, "Hello")),
          with_sender(2, orv::EncodeChatMessage(2, std::string(600, 'x'))), with_sender(3, unterminated),
          with_sender(4, short_one), with_sender(5, Bytes(lines.begin(), lines.end()))};
}

// Every subtype from the encoder, a shape with a hot spot outside the
// cursor, and messages one byte short.
std::vector<Bytes> CursorSeeds() {
  orv::CursorImage mono;
  mono.hot_x = 3;
  mono.hot_y = 4;
  // The first 128 mask bytes are 0 and the rest 0xF0, so both halves of the mask appear.
  for (std::size_t i = 0; i < mono.mask.size(); ++i) mono.mask[i] = static_cast<std::uint8_t>(i < 128 ? 0 : 0xF0);
  orv::CursorImage colour = mono;
  colour.has_colour = true;
  // Colour bytes are i * 13 narrowed to 8 bits, giving a varied pattern.
  for (std::size_t i = 0; i < colour.colour.size(); ++i) colour.colour[i] = static_cast<std::uint8_t>(i * 13);
  orv::CursorImage outside = mono;
  outside.hot_x = 200;
  outside.hot_y = -5;
  std::vector<Bytes> seeds = {orv::EncodeCursorPosition(100, 200), orv::EncodeCursorPosition(-1, 32767),
                              orv::EncodeCursorStandard(orv::kTextBeamCursor), orv::EncodeCursorStandard(40000)};
  for (const orv::CursorImage* image : {&mono, &colour, &outside}) {
    Bytes shape;
    orv::EncodeCursorShape(*image, shape);
    seeds.push_back(shape);
  }
  // The seeds so far are two positions, two standard ids and three shapes, so index 0 is a
  // position and index 4 the monochrome shape.
  seeds.push_back(Bytes(seeds[0].begin(), seeds[0].end() - 1));
  seeds.push_back(Bytes(seeds[4].begin(), seeds[4].begin() + 40));
  return seeds;
}

// Every file-transfer subtype from the encoder, with paths a peer may and
// may not name, a listing, a chunk, and a listing cut short.
std::vector<Bytes> TransferSeeds() {
  orv::ListAnswer listing;
  listing.ok = true;
  listing.path = "C:\\docs\\";
  listing.entries = {{"a.txt", "", 0x20, 5, 132000000000000000},
                     {"sub", "", 0x10, 0, 132000000000000000},
                     {"C:\\", "", 3, 0, 0}};
  orv::FileChunk chunk;
  chunk.source = "C:\\docs\\a.txt";
  chunk.destination = "D:\\into\\a.txt";
  chunk.last_chunk = true;
  chunk.percentage = 100;
  chunk.data = {'h', 'e', 'l', 'l', 'o'};
  // The listing without its last three bytes.
  Bytes cut = orv::EncodeTransferMessage(listing);
  cut.resize(cut.size() - 3);
  // Request paths include a parent step and a device name, fetch and check lists end in ';', and
  // some lists have a '|' between two groups.
  return {orv::EncodeTransferMessage(orv::ListRequest{true, "C:\\docs\\"}),
          orv::EncodeTransferMessage(orv::ListRequest{false, "C:\\..\\con.txt\\"}),
          orv::EncodeTransferMessage(listing),
          cut,
          orv::EncodeTransferMessage(orv::FetchRequest{true, "C:\\docs\\a.txt;C:\\docs\\sub;"}),
          orv::EncodeTransferMessage(orv::FetchRequest{false, "C:\\docs\\a.txt;|D:\\into\\a.txt;"}),
          orv::EncodeTransferMessage(orv::ExpandAnswer{"C:\\docs\\sub\\b.bin;\\\\?\\C:\\x;"}),
          orv::EncodeTransferMessage(orv::CancelTransfer{"stopped"}),
          orv::EncodeTransferMessage(chunk),
          orv::EncodeTransferMessage(orv::CheckRequest{"C:\\a;C:\\b;|D:\\a;D:\\b:stream;"}),
          orv::EncodeTransferMessage(orv::CheckAnswer{"C:\\a;|D:\\a;"}),
          orv::EncodeTransferMessage(orv::MakeDirRequest{"D:\\into\\new\\"}),
          orv::EncodeTransferMessage(orv::MakeDirAnswer{false, "exists"})};
}

}  // namespace

int main(int argc, char** argv) {
  // Anything but a single directory argument prints usage and exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus directory>\n");
    return 2;
  }
  const std::filesystem::path top(argv[1]);
  // Each subdirectory name must match the corpus name its target is run with.
  Write(top / "payload_decode", PayloadSeeds());
  Write(top / "zlib_decompress", ZlibSeeds());
  Write(top / "block_decompress", BlockSeeds());
  Write(top / "private_decrypt", DecryptSeeds());
  Write(top / "base64_decode", Base64Seeds());
  Write(top / "screen_receive", ReceiveSeeds());
  Write(top / "decode_rows", DecodeSeeds());
  Write(top / "session_answers", AnswerSeeds());
  Write(top / "server_list", ServerListSeeds());
  Write(top / "proxy_prefs", ProxyPrefsSeeds());
  Write(top / "settings_text", SettingsSeeds());
  Write(top / "program_items", ProgramItemSeeds());
  Write(top / "bitmap_check", BitmapSeeds());
  Write(top / "control_commands", ControlSeeds());
  Write(top / "cursor_decode", CursorSeeds());
  Write(top / "clipboard_message", ClipboardSeeds());
  Write(top / "chat_decode", ChatSeeds());
  Write(top / "transfer_messages", TransferSeeds());
  return 0;
}
