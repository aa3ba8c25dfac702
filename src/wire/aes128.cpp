#include "wire/aes128.h"

#include <bit>

namespace orv {
namespace {

using Table = std::array<std::uint32_t, 256>;
using ByteTable = std::array<std::uint8_t, 256>;

constexpr std::uint8_t XTime(std::uint8_t a) { return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b != 0; b >>= 1, a = XTime(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

// The multiplicative inverse in GF(2^8) is a^254; 0 maps to 0.
constexpr std::uint8_t Inverse(std::uint8_t a) {
  std::uint8_t result = 1;
  for (int bit = 7; bit >= 0; --bit) {
    result = Multiply(result, result);
    if ((254 >> bit) & 1) result = Multiply(result, a);
  }
  return a == 0 ? 0 : result;
}

constexpr ByteTable MakeSBox() {
  ByteTable box{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t b = Inverse(static_cast<std::uint8_t>(x));
    box[x] =
        static_cast<std::uint8_t>(b ^ std::rotl(b, 1) ^ std::rotl(b, 2) ^ std::rotl(b, 3) ^ std::rotl(b, 4) ^ 0x63);
  }
  return box;
}

constexpr ByteTable MakeInverseSBox(const ByteTable& box) {
  ByteTable inverse{};
  for (int x = 0; x < 256; ++x) inverse[box[x]] = static_cast<std::uint8_t>(x);
  return inverse;
}

constexpr std::uint32_t Column(std::uint8_t r0, std::uint8_t r1, std::uint8_t r2, std::uint8_t r3) {
  return r0 | (std::uint32_t{r1} << 8) | (std::uint32_t{r2} << 16) | (std::uint32_t{r3} << 24);
}

// Round table k holds the column that one state byte of row k contributes
// after SubBytes and MixColumns (encryption) or InvSubBytes and
// InvMixColumns (decryption). Tables 1 to 3 are rotations of table 0.
constexpr std::array<Table, 4> MakeRoundTables(const ByteTable& box, std::uint8_t c0, std::uint8_t c1, std::uint8_t c2,
                                               std::uint8_t c3) {
  std::array<Table, 4> tables{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = box[x];
    const std::uint32_t word = Column(Multiply(s, c0), Multiply(s, c1), Multiply(s, c2), Multiply(s, c3));
    for (int k = 0; k < 4; ++k) tables[k][x] = std::rotl(word, 8 * k);
  }
  return tables;
}

constexpr ByteTable kSBox = MakeSBox();
constexpr ByteTable kInverseSBox = MakeInverseSBox(kSBox);
constexpr std::array<Table, 4> kEncryptTables = MakeRoundTables(kSBox, 2, 1, 1, 3);
constexpr std::array<Table, 4> kDecryptTables = MakeRoundTables(kInverseSBox, 14, 9, 13, 11);
constexpr std::uint8_t kRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

static_assert(kSBox[0x00] == 0x63 && kSBox[0x53] == 0xed && kSBox[0xff] == 0x16);

inline std::uint32_t Load(const std::uint8_t* at) { return Column(at[0], at[1], at[2], at[3]); }

inline void Store(std::uint8_t* at, std::uint32_t word) {
  at[0] = static_cast<std::uint8_t>(word);
  at[1] = static_cast<std::uint8_t>(word >> 8);
  at[2] = static_cast<std::uint8_t>(word >> 16);
  at[3] = static_cast<std::uint8_t>(word >> 24);
}

inline std::uint8_t Byte(std::uint32_t word, int row) { return static_cast<std::uint8_t>(word >> (8 * row)); }

// One output column of a full round: row r taken from the r-th word given.
inline std::uint32_t TableColumn(const std::array<Table, 4>& t, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                 std::uint32_t w3) {
  return t[0][Byte(w0, 0)] ^ t[1][Byte(w1, 1)] ^ t[2][Byte(w2, 2)] ^ t[3][Byte(w3, 3)];
}

// Both directions share one shape: whitening, nine table rounds, and a last
// round of S-box lookups. Row r of output column c comes from column
// c + r * kStep: step 1 is ShiftRows, step 3 (that is, -1) InvShiftRows.
template <int kStep>
void RunCipher(const std::array<Table, 4>& t, const ByteTable& box, const std::uint32_t* key, const std::uint8_t* in,
               std::uint8_t* out) {
  constexpr int k1 = kStep & 3, k2 = (2 * kStep) & 3, k3 = (3 * kStep) & 3;
  std::uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ key[c];
  for (int round = 1; round < Aes128::kRounds; ++round) {
    key += 4;
    const std::uint32_t n0 = TableColumn(t, s[0], s[k1], s[k2], s[k3]) ^ key[0];
    const std::uint32_t n1 = TableColumn(t, s[1], s[(1 + k1) & 3], s[(1 + k2) & 3], s[(1 + k3) & 3]) ^ key[1];
    const std::uint32_t n2 = TableColumn(t, s[2], s[(2 + k1) & 3], s[(2 + k2) & 3], s[(2 + k3) & 3]) ^ key[2];
    const std::uint32_t n3 = TableColumn(t, s[3], s[(3 + k1) & 3], s[(3 + k2) & 3], s[(3 + k3) & 3]) ^ key[3];
    s[0] = n0, s[1] = n1, s[2] = n2, s[3] = n3;
  }
  key += 4;
  for (int c = 0; c < 4; ++c) {
    const std::uint32_t word = Column(box[Byte(s[c], 0)], box[Byte(s[(c + k1) & 3], 1)], box[Byte(s[(c + k2) & 3], 2)],
                                      box[Byte(s[(c + k3) & 3], 3)]);
    Store(out + 4 * c, word ^ key[c]);
  }
}

std::uint32_t SubWord(std::uint32_t word) {
  return Column(kSBox[Byte(word, 0)], kSBox[Byte(word, 1)], kSBox[Byte(word, 2)], kSBox[Byte(word, 3)]);
}

std::uint32_t InverseMixColumn(std::uint32_t word) {
  // The decryption tables undo the S-box first, so feed them S-boxed bytes.
  const auto& t = kDecryptTables;
  return t[0][kSBox[Byte(word, 0)]] ^ t[1][kSBox[Byte(word, 1)]] ^ t[2][kSBox[Byte(word, 2)]] ^
         t[3][kSBox[Byte(word, 3)]];
}

}  // namespace

Aes128::Aes128(const Key& key) {
  auto& w = encrypt_keys_;
  for (int i = 0; i < 4; ++i) w[i] = Load(key.data() + 4 * i);
  for (int i = 4; i < kWords; ++i) {
    std::uint32_t temp = w[i - 1];
    // RotWord moves byte 1 to byte 0: a right rotation of our column word.
    if (i % 4 == 0) temp = SubWord(std::rotr(temp, 8)) ^ kRoundConstants[i / 4 - 1];
    w[i] = w[i - 4] ^ temp;
  }
  for (int round = 0; round <= kRounds; ++round) {
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t word = w[4 * (kRounds - round) + c];
      const bool outer = round == 0 || round == kRounds;
      decrypt_keys_[4 * round + c] = outer ? word : InverseMixColumn(word);
    }
  }
}

void Aes128::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  RunCipher<1>(kEncryptTables, kSBox, encrypt_keys_.data(), in, out);
}

void Aes128::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  RunCipher<3>(kDecryptTables, kInverseSBox, decrypt_keys_.data(), in, out);
}

Aes128::ExpandedKey Aes128::ExpandedKeyBytes() const {
  ExpandedKey bytes{};
  for (int i = 0; i < kWords; ++i) Store(bytes.data() + 4 * i, encrypt_keys_[i]);
  return bytes;
}

}  // namespace orv
