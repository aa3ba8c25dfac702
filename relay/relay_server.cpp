/*
 * Owns the I/O context and everything bound to it, which is built in declaration order, and runs
 * its life cycle. Start registers the preconfigured sessions and binds both listeners. Run serves
 * until the context has no work left. Stop and the destructor close the listeners, every
 * connection and the sweep timer through CloseAll on the I/O thread.
 */
#include "relay_server.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <chrono>

#include "direct_server.h"
#include "http_front.h"

namespace orv {
namespace asio = boost::asio;

// The registry may signal a wake from any thread, so the wake is posted to the I/O thread, where
// the WakeBoard is used.
RelayServer::RelayServer(const RelayOptions& options, const Clock& clock, RandomSource& random, LogHook log)
    : options_(options),
      log_(std::move(log)),
      registry_(
          options_.limits, clock, random,
          [this](const ParticipantKey& key) { asio::post(io_, [this, key] { wakes_.Wake(key); }); },
          [this](std::string_view line) {
            if (log_) log_(line);
          }),
      channel_(registry_, options_.channel),
      context_{io_, registry_, channel_, wakes_, options_.update, options_.net, log_, 0, {}, {}, 0},
      direct_(context_, "direct port", StartDirectConnection),
      http_(context_, "HTTP port", StartHttpConnection),
      sweep_timer_(io_) {}

RelayServer::~RelayServer() {
  // Ends every connection and lets their handlers finish while the parts
  // they use still exist.
  io_.restart();
  // restart is needed because a context whose run has already returned stays stopped and would not
  // run the closing handlers; members are destroyed only after this body.
  CloseAll();
  io_.run();
}

void RelayServer::CloseAll() {
  stopping_ = true;
  direct_.Close();
  http_.Close();
  sweep_timer_.cancel();
  const auto closers = context_.closers;  // closing changes the map
  for (const auto& [connection, close] : closers) close();
}

bool RelayServer::Start(std::string& error) {
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(options_.address, ec);
  if (ec) {
    error = "bad address: " + options_.address;
    return false;
  }
  // Preconfigured sessions are registered before either port is bound, so they exist before the
  // first request arrives.
  for (const auto& [number, password] : options_.sessions) {
    if (!registry_.AddPreconfigured(number, password)) {
      error = "bad session: " + std::to_string(number);
      return false;
    }
  }
  if (!direct_.Listen({address, options_.direct_port}, error)) return false;
  if (!http_.Listen({address, options_.http_port}, error)) return false;
  ScheduleSweep();
  if (log_) {
    log_("listening on " + options_.address + ", direct port " + std::to_string(DirectPort()) + ", HTTP port " +
         std::to_string(HttpPort()));
  }
  return true;
}

void RelayServer::Run() { io_.run(); }

void RelayServer::Stop() {
  // Posting moves CloseAll onto the I/O thread, so stopping_ and the closers map are touched only
  // there.
  asio::post(io_, [this] {
    if (log_) log_("stopping");
    CloseAll();
  });
}

void RelayServer::ScheduleSweep() {
  if (stopping_) return;  // a sweep already due when the stop came must not start another
  sweep_timer_.expires_after(std::chrono::milliseconds(options_.sweep_ms));
  sweep_timer_.async_wait([this](boost::system::error_code error) {
    // A cancelled wait, as CloseAll causes, ends the cycle without a sweep.
    if (error) return;
    registry_.Sweep();
    ScheduleSweep();
  });
}

}  // namespace orv
