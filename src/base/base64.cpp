/*
 * Encodes bytes as standard base64 with "=" padding and decodes it back, using a 256-entry table
 * built at compile time from the 64-character alphabet. Encoding turns each whole 3-byte group
 * into 4 characters and pads the last 1 or 2 bytes; decoding gathers 6 bits per character and
 * emits a byte whenever 8 are there.
 */
#include "base/base64.h"

#include <array>

namespace orv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kNotInAlphabet = -1;

// Every byte outside the alphabet maps to -1, which the decoder takes as the end of the text.
constexpr std::array<std::int8_t, 256> MakeValues() {
  std::array<std::int8_t, 256> values{};
  values.fill(kNotInAlphabet);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}

constexpr std::array<std::int8_t, 256> kValues = MakeValues();

}  // namespace

std::string Base64Encode(ByteView bytes) {
  std::string text;
  // Four characters per started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 63]);
  }
  const std::size_t left = bytes.size() - at;
  if (left > 0) {
    // One byte left gives two characters and "==", two bytes give three and "="; "f" (0x66)
    // becomes "Zg==".
    const std::uint32_t group = (bytes[at] << 16) | (left == 2 ? bytes[at + 1] << 8 : 0);
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    text.push_back(left == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    text.push_back('=');
  }
  return text;
}

Bytes Base64Decode(std::string_view text) {
  Bytes bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n') continue;
    const std::int8_t value = kValues[static_cast<unsigned char>(c)];
    if (value == kNotInAlphabet) break;  // "=" or a foreign character ends the text
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> bit_count));
      // Drops the bits already emitted, so fewer than 8 remain between characters and the
      // accumulator never overflows.
      bits &= (1u << bit_count) - 1;
    }
  }
  return bytes;
}

}  // namespace orv
