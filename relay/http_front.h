#pragma once
// The HTTP front end's connections: the request channel as tunnel URLs
// ("/req?" + base64 of the request + ":" + a number; the extra body, a batch
// or a file board piece, as the POST body), answers in base64, the frame
// stream as repeated GETs held until frames are there or a few seconds
// passed, and the update host's paths. Runs on the relay's I/O thread; a
// Listener hands it each accepted socket.

#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "relay_context.h"

namespace orv {

void StartHttpConnection(RelayContext& context, boost::asio::ip::tcp::socket socket,
                         std::unique_ptr<ConnectionTicket> ticket);

}  // namespace orv
