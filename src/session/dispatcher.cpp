#include "session/dispatcher.h"

namespace orv {
namespace {

constexpr std::int32_t kHandled = -1;
constexpr std::int32_t kRoleUndecided = 0;
constexpr std::int32_t kRoleShowing = 1;
constexpr std::int32_t kRoleViewing = 2;

// A route that is not set counts as handled: the part that owns the type is
// simply not present in this program (or this test).
std::int32_t Call(const MessageRoute& route, ByteView data, std::uint8_t sender) {
  return route ? route(data, sender) : kHandled;
}

}  // namespace

std::int32_t MessageDispatcher::Dispatch(std::int16_t type, ByteView data, std::uint8_t sender) {
  const std::int32_t role = table_.role ? table_.role() : kRoleUndecided;
  if (data.empty() && type == kMessageNone) {
    // The frame layer's data-arrived notification: only a viewer repaints.
    if (role == kRoleViewing && table_.dataArrived) table_.dataArrived();
    return kHandled;
  }

  std::int32_t result = kHandled;
  switch (type) {
    case kMessageControlCommand:
      result = Call(table_.controlCommand, data, sender);
      break;
    case kMessageChat:
      result = Call(table_.chat, data, sender);
      break;
    case kMessageClipboard:
      result = Call(table_.clipboard, data, sender);
      break;
    case kMessageFileTransfer:
      Call(table_.fileTransfer, data, sender);
      break;
    case kMessageViewerState:
      Call(table_.viewerState, data, sender);
      break;
    case kMessageRights:
      Call(table_.rights, data, sender);
      break;
    case kMessageSpecialCommand:
      Call(table_.specialCommand, data, sender);
      break;
    default:
      result = DispatchByRole(role, type, data, sender);
      break;
  }
  // The recorder sees every message after routing, also those this role
  // does not handle.
  if (table_.record) table_.record(type, data);
  return result;
}

std::int32_t MessageDispatcher::DispatchByRole(std::int32_t role, std::int16_t type, ByteView data,
                                               std::uint8_t sender) {
  switch (role) {
    case kRoleShowing:
      return type == kMessageRemoteInput ? Call(table_.remote_input, data, sender) : kHandled;
    case kRoleViewing:
      if (type == kMessageScreen) return Call(table_.screenUpdate, data, sender);
      if (type == kMessageCursor) return Call(table_.cursor, data, sender);
      return kHandled;
    case kRoleUndecided:
      return kHandled;
    default:
      return 0;
  }
}

}  // namespace orv
