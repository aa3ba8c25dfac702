/*
 * Wraps one acceptor. Listen opens, binds and listens in that order and stops at the first error.
 * It then starts an accept loop that re-arms itself after each accepted or failed connection until
 * the acceptor is closed. Each accepted socket's peer address is checked against the connection
 * caps before the socket gets keep-alive and a ticket.
 */
#include "listener.h"

namespace orv {
namespace asio = boost::asio;
using asio::ip::tcp;

Listener::Listener(RelayContext& context, std::string name, Start start)
    : context_(context), name_(std::move(name)), start_(std::move(start)), acceptor_(context.io) {}

bool Listener::Listen(const tcp::endpoint& at, std::string& error) {
  boost::system::error_code ec;
  acceptor_.open(at.protocol(), ec);
  // reuse_address lets the port be bound again while old connections on it linger.
  if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = name_ + " " + at.address().to_string() + ":" + std::to_string(at.port()) + ": " + ec.message();
    return false;
  }
  Accept();
  return true;
}

void Listener::Close() {
  boost::system::error_code ignored;
  acceptor_.close(ignored);
}

std::uint16_t Listener::Port() const {
  boost::system::error_code ec;
  return acceptor_.local_endpoint(ec).port();
}

void Listener::Accept() {
  acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    // An aborted accept or a closed acceptor ends the loop without re-arming it.
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!error) {
      boost::system::error_code ec;
      const tcp::endpoint peer = socket.remote_endpoint(ec);
      const std::string address = ec ? std::string() : peer.address().to_string();
      // A socket whose peer address cannot be read is closed, like one over the caps.
      if (ec || !ConnectionAllowed(context_, address)) {
        boost::system::error_code ignored;
        socket.close(ignored);
      } else {
        EnableKeepAlive(socket, context_.net);
        // The ticket counts the connection for as long as the connection keeps it.
        auto ticket = std::make_unique<ConnectionTicket>(context_, address);
        start_(context_, std::move(socket), std::move(ticket));
      }
    }
    Accept();
  });
}

}  // namespace orv
