#pragma once
// A TCP listening port of the relay: accepts connections for as long as it
// is open and hands each, with TCP keep-alive on and its ticket taken, to
// `start`, except that a connection beyond the relay's caps (overall or per
// peer address) is closed at once. Runs on the relay's I/O thread; owned by
// RelayServer.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "relay_context.h"

namespace orv {

class Listener {
 public:
  using Start = std::function<void(RelayContext&, boost::asio::ip::tcp::socket, std::unique_ptr<ConnectionTicket>)>;

  // `name` appears in the error of a failed Listen ("direct port", ...).
  Listener(RelayContext& context, std::string name, Start start);
  // Binds and listens; false with `error` set when that fails.
  bool Listen(const boost::asio::ip::tcp::endpoint& at, std::string& error);
  void Close();
  std::uint16_t Port() const;

 private:
  void Accept();

  RelayContext& context_;
  const std::string name_;
  const Start start_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

// Turns on TCP keep-alive with the relay's probe timing, so that a peer
// that vanished without a word is noticed even while nothing is written.
void EnableKeepAlive(boost::asio::ip::tcp::socket& socket, const NetLimits& net);

}  // namespace orv
