#pragma once
// The HTTP front end: the request channel as tunnel URLs ("/req?" + base64
// of the request + ":" + a number; the extra body, a batch or a file board
// piece, as the POST body), answers in base64, the frame stream as repeated
// GETs held until frames are there or a few seconds passed, and the update
// host's paths. Runs on the relay's I/O thread; owned by RelayServer.

#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "relay_context.h"

namespace orv {

class HttpFront {
 public:
  explicit HttpFront(RelayContext& context);
  bool Listen(const boost::asio::ip::tcp::endpoint& at, std::string& error);
  void Close();
  std::uint16_t Port() const;

 private:
  void Accept();

  RelayContext& context_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace orv
