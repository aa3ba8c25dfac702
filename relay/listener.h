#pragma once
// A TCP listening port of the relay: accepts connections for as long as it
// is open and hands each to `start`, except that a connection beyond the
// relay's cap is closed at once. Runs on the relay's I/O thread; owned by
// RelayServer.

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <string>

#include "relay_context.h"

namespace orv {

class Listener {
 public:
  using Start = std::function<void(RelayContext&, boost::asio::ip::tcp::socket)>;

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

}  // namespace orv
