#pragma once
// The direct port's connections: requests one after the other, each answered
// in order; operation 3 holds its connection until an event, operation 8
// turns it into the participant's frame stream. Runs on the relay's I/O
// thread; a Listener hands it each accepted socket.

#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "relay_context.h"

namespace orv {

void StartDirectConnection(RelayContext& context, boost::asio::ip::tcp::socket socket,
                           std::unique_ptr<ConnectionTicket> ticket);

}  // namespace orv
