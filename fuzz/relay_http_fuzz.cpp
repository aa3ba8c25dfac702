// The relay's HTTP front end without sockets: the input is the bytes a
// client sends on one connection; the same parser limits as the server's,
// then the same routing (update host paths, tunnel targets into the request
// channel). A fresh registry per input holds one session with one member.

#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <random>
#include <string_view>

#include "base/clock.h"
#include "http_request.h"
#include "relay_fuzz_support.h"
#include "request_channel.h"
#include "session_registry.h"
#include "wire/key_exchange.h"

namespace {

class Seeded : public orv::fuzz::SeededRandom {
 public:
  Seeded() : SeededRandom(7) {}
};

const orv::KeyPair& Keys() { return orv::fuzz::FixedKeys(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::ManualClock clock;
  Seeded random;
  orv::RegistryLimits limits;
  limits.board.max_bytes = 1 << 16;
  orv::SessionRegistry registry(limits, clock, random, nullptr, nullptr, [] { return orv::TimeOfDay{}; });
  registry.AddPreconfigured(12345, "");
  orv::JoinRequest join;
  join.session_number = 12345;
  join.key = {Keys().e, Keys().n};
  const orv::RequestOrigin origin{1, "127.0.0.1"};
  (void)registry.Join(join, origin);
  orv::RequestChannel channel(registry, {"2.34", {{"k", "v"}}});
  const orv::UpdateHostConfig update{"list tunnel", {}, 1024};

  // Requests one after the other on the connection, as the server reads them.
  boost::asio::const_buffer rest(data, size);
  while (rest.size() > 0) {
    orv::HttpRequestParser parser;
    orv::LimitHttpParser(parser);
    parser.eager(true);
    boost::beast::error_code error;
    std::size_t used = 0;
    int stalls = 0;  // puts that took nothing and said nothing: the parser will not move on
    while (!parser.is_done()) {
      const std::size_t n = parser.put(
          boost::asio::const_buffer(static_cast<const char*>(rest.data()) + used, rest.size() - used), error);
      used += n;
      if (error == boost::beast::http::error::need_more && used >= rest.size()) {
        parser.put_eof(error);
        if (!parser.is_done()) return 0;
        break;
      }
      if (error && error != boost::beast::http::error::need_more) return 0;
      if (n == 0 && (error || ++stalls > 2)) return 0;
    }
    rest += used;
    const auto& request = parser.get();
    const std::string_view target(request.target().data(), request.target().size());
    orv::HttpAsk ask = orv::ReadHttpAsk(request.method(), target, request.body(), update);
    if (ask.kind == orv::HttpAsk::Kind::kChannel) (void)channel.Handle(ask.request, origin);
    if (!request.keep_alive() || used == 0) return 0;
  }
  return 0;
}
