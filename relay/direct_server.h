#pragma once
// The direct port: a TCP listener whose connections carry requests one after
// the other, each answered in order; operation 3 holds its connection until
// an event, operation 8 turns it into the participant's frame stream.
// Runs on the relay's I/O thread; owned by RelayServer.

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

#include "relay_context.h"

namespace orv {

class DirectServer {
 public:
  explicit DirectServer(RelayContext& context);
  // Binds and listens; false with `error` set when that fails.
  bool Listen(const boost::asio::ip::tcp::endpoint& at, std::string& error);
  void Close();
  std::uint16_t Port() const;

 private:
  void Accept();

  RelayContext& context_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace orv
