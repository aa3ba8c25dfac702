#pragma once
// The message handler of the frame layer: routes every received message by
// its type and the local role to the part of the program that owns it,
// turns the data-arrived notification into a message for the viewer, and
// passes every message to the recorder.
//
// Threads: Dispatch runs on the transport's receive thread, one message at
// a time. The handlers are set before the frame layer starts and not
// changed afterwards.

#include <cstdint>
#include <functional>

#include "base/byte_io.h"

namespace orv {

// Message types: single bits, so each has its own reassembly slot.
enum MessageType : std::int16_t {
  kMessageNone = 0,  // with no data: the data-arrived notification
  kMessageControlCommand = 1,
  kMessageScreen = 2,
  kMessageRemoteInput = 4,
  kMessageFileTransfer = 8,
  kMessageReserved = 16,
  kMessageChat = 32,
  kMessageClipboard = 64,
  kMessageCursor = 128,
  kMessageViewerState = 256,
  kMessageRights = 512,
  kMessageSpecialCommand = 1024,
};

// A handler gets the payload and the sender's id; its result is returned
// where the routing says so.
using MessageRoute = std::function<std::int32_t(ByteView data, std::uint8_t sender)>;

struct DispatchTable {
  MessageRoute controlCommand, chat, clipboard;                    // every role, result returned
  MessageRoute fileTransfer, viewerState, rights, specialCommand;  // every role, -1 returned
  MessageRoute remote_input;                                       // role 1
  MessageRoute screenUpdate, cursor;                               // role 2
  std::function<void()> dataArrived;                               // role 2: post 15033 to the remote view window
  std::function<void(std::int16_t type, ByteView data)> record;    // the recorder
  std::function<std::int32_t()> role;                              // the local role
};

class MessageDispatcher {
 public:
  explicit MessageDispatcher(DispatchTable table) : table_(std::move(table)) {}
  // The frame layer's handler. Empty routes count as handled (-1).
  std::int32_t Dispatch(std::int16_t type, ByteView data, std::uint8_t sender);

 private:
  // The types whose handling depends on the local role.
  std::int32_t DispatchByRole(std::int32_t role, std::int16_t type, ByteView data, std::uint8_t sender);

  DispatchTable table_;
};

}  // namespace orv
