/*
 * Turns on TCP keep-alive for an accepted socket and sets its idle time, probe interval and probe
 * count through Asio's integer socket options. The error of any option the system rejects is
 * ignored, so the others still apply.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "listener.h"

namespace orv {

void EnableKeepAlive(boost::asio::ip::tcp::socket& socket, const NetLimits& net) {
  using Idle = boost::asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPIDLE>;
  using Interval = boost::asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPINTVL>;
  using Probes = boost::asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPCNT>;
  // Each option is a refinement; a system without one still gets the rest.
  boost::system::error_code ignored;
  socket.set_option(boost::asio::socket_base::keep_alive(true), ignored);
  // The settings are narrowed to int, the type these socket options carry.
  socket.set_option(Idle(static_cast<int>(net.keepalive_idle_s)), ignored);
  socket.set_option(Interval(static_cast<int>(net.keepalive_interval_s)), ignored);
  socket.set_option(Probes(static_cast<int>(net.keepalive_probes)), ignored);
}

}  // namespace orv
