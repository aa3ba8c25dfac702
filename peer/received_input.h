#pragma once
// The lines orv-peer prints for the remote input it receives while it
// shows, one per message, so that tests can read what a viewer sent:
//   input FROM mouse X Y flags 0xF wheel W
//   input FROM key VK SCAN flags 0xF
//   input FROM unreadable LENGTH
//   action FROM ACTION VALUE          (or: action FROM unreadable LENGTH)
// Numbers are decimal except the flags. Portable, stateless.
#include <cstdint>
#include <string>

#include "base/byte_io.h"

namespace orv {

std::string ReceivedInputLine(ByteView data, std::uint8_t sender);
std::string ReceivedActionLine(ByteView data, std::uint8_t sender);

}  // namespace orv
