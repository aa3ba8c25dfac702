/*
 * Builds the input events and special actions a viewing participant sends. Button names map to
 * down and up flags, and a click becomes two or three absolute pointer events at one point. Typed
 * text becomes key down and up pairs, with scan codes looked up in fixed tables by character
 * offset. Action names map through a fixed table. No function keeps state, and an unknown name or
 * character is reported by returning false.
 */
#include "peer_input.h"

#include <cctype>

namespace orv {

namespace {

constexpr std::uint16_t kScanShift = 0x2A;

// Set-1 scan codes of the US layout: letters a..z, digits 0..9.
constexpr std::uint16_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::uint16_t kDigitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

struct CharKey {
  char plain, shifted;
  std::uint16_t virtual_key, scan_code;
};
constexpr CharKey kOtherKeys[] = {
    {' ', 0, 0x20, 0x39},   {'\n', 0, 0x0D, 0x1C},  {'-', '_', 0xBD, 0x0C}, {'=', '+', 0xBB, 0x0D},
    {'.', '>', 0xBE, 0x34}, {',', '<', 0xBC, 0x33}, {'/', '?', 0xBF, 0x35}, {';', ':', 0xBA, 0x27},
};

// Shift goes down before the key and up after it, so a shifted character yields four events and a
// plain one two.
void Press(std::vector<KeyInput>& keys, std::uint16_t key, std::uint16_t scan, bool shift) {
  if (shift) keys.push_back({kKeyShift, kScanShift, 0});
  keys.push_back({key, scan, 0});
  keys.push_back({key, scan, kKeyUp});
  if (shift) keys.push_back({kKeyShift, kScanShift, kKeyUp});
}

}  // namespace

bool ButtonFlags(std::string_view name, std::uint32_t& down, std::uint32_t& up) {
  if (name == "left") {
    down = kMouseLeftDown, up = kMouseLeftUp;
  } else if (name == "right") {
    down = kMouseRightDown, up = kMouseRightUp;
  } else if (name == "middle") {
    down = kMouseMiddleDown, up = kMouseMiddleUp;
  } else {
    return false;
  }
  return true;
}

std::vector<MouseInput> ClickEvents(std::int32_t x, std::int32_t y, std::uint32_t down, std::uint32_t up,
                                    bool double_click) {
  // Every event carries the absolute and move flags, so each one also places the pointer at (x,
  // y).
  const std::uint32_t at = kMouseAbsolute | kMouseMove;
  std::vector<MouseInput> events = {{x, y, 0, at | down}, {x, y, 0, at | up}};
  if (double_click) events.push_back({x, y, 0, at | down | up});
  return events;
}

bool TypeTextEvents(std::string_view text, std::vector<KeyInput>& keys) {
  // Built in a local vector and moved into keys only on success, so a refused text leaves keys as
  // it was.
  std::vector<KeyInput> out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::islower(u)) {
      // Lower- and upper-case letters share the upper-case character as virtual key and differ
      // only by Shift; the scan code comes from the letter's offset from 'a' or 'A'.
      Press(out, static_cast<std::uint16_t>(std::toupper(u)), kLetterScan[u - 'a'], false);
    } else if (std::isupper(u)) {
      Press(out, u, kLetterScan[u - 'A'], true);
    } else if (std::isdigit(u)) {
      // Digits use their own character as virtual key.
      Press(out, u, kDigitScan[u - '0'], false);
    } else {
      bool found = false;
      for (const CharKey& key : kOtherKeys) {
        // The shifted != 0 test keeps a NUL character from matching entries without a shifted
        // form. Shift is pressed only when c is the shifted character, so '?' gives Shift around
        // the '/' key.
        if (c == key.plain || (key.shifted != 0 && c == key.shifted)) {
          Press(out, key.virtual_key, key.scan_code, c != key.plain);
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
  }
  keys = std::move(out);
  return true;
}

bool SpecialActionNamed(std::string_view name, SpecialAction& action) {
  struct Named {
    const char* name;
    SpecialAction action;
  };
  static constexpr Named kNamed[] = {
      {"alttab", {kActionPressKeys, kPressAltTab}},
      {"ctrlesc", {kActionPressKeys, kPressCtrlEsc}},
      {"ctrlaltdel", {kActionPressKeys, kPressSecureAttention}},
      {"taskman", {kActionTaskManager, 0}},
      {"hidedesktop", {kActionHideDesktop, -1}},
      {"showdesktop", {kActionHideDesktop, 0}},
      {"lock", {kActionInputLock, -1}},
      {"unlock", {kActionInputLock, 0}},
  };
  // Linear search on exact names; action is left untouched when nothing matches.
  for (const Named& named : kNamed) {
    if (name == named.name) {
      action = named.action;
      return true;
    }
  }
  return false;
}

}  // namespace orv
