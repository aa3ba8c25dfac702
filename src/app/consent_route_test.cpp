/*
 * Checks that remote input and special commands are dropped and counted while the gate is held,
 * and reach inject with their sender once it is released.
 */
#include "app/consent_route.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

TEST(ConsentRoute, DropsInputWhileConsentIsHeldAndPassesItAfterwards) {
  SharingGate gate;
  std::atomic<std::int64_t> dropped{0};
  std::vector<std::uint8_t> injected_from;
  MessageDispatcher dispatcher([&] {
    DispatchTable table;
    const MessageRoute inject = [&](ByteView, std::uint8_t sender) {
      injected_from.push_back(sender);
      return 7;
    };
    table.remote_input = ConsentRoute(gate, inject, &dropped);
    table.specialCommand = ConsentRoute(gate, inject, &dropped);
    table.role = [] { return 1; };  // showing
    return table;
  }());
  const std::uint8_t event[] = {1, 2, 3, 4};
  gate.Hold();
  dispatcher.Dispatch(kMessageRemoteInput, ByteView(event, sizeof(event)), 2);
  dispatcher.Dispatch(kMessageSpecialCommand, ByteView(event, sizeof(event)), 2);
  EXPECT_TRUE(injected_from.empty());
  // Two dispatches while held, one through each route sharing the counter, give 2.
  EXPECT_EQ(dropped, 2);
  gate.Release();
  dispatcher.Dispatch(kMessageRemoteInput, ByteView(event, sizeof(event)), 3);
  dispatcher.Dispatch(kMessageSpecialCommand, ByteView(event, sizeof(event)), 4);
  // After release, senders 3 and 4 reach inject in order, and the count stays at 2, so passed
  // messages are not counted.
  EXPECT_EQ(injected_from, (std::vector<std::uint8_t>{3, 4}));
  EXPECT_EQ(dropped, 2);
}

}  // namespace
}  // namespace orv
