// The relay's request parser on arbitrary input. The first byte picks the
// surface: 0 a direct-port byte stream of requests, 1 an HTTP tunnel target,
// 2 an update host path. A fresh registry per input holds one session with
// one member, whose second session number the seeded random source makes
// the same every time (so the fuzzer can find its way past the token check).

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string_view>

#include "base/clock.h"
#include "relay_fuzz_support.h"
#include "request_channel.h"
#include "session_registry.h"
#include "update_host.h"
#include "wire/key_exchange.h"

namespace {

class Seeded : public orv::fuzz::SeededRandom {
 public:
  Seeded() : SeededRandom(7) {}
};

const orv::KeyPair& Keys() { return orv::fuzz::FixedKeys(); }

void Direct(orv::RequestChannel& channel, orv::ByteView input) {
  while (!input.empty()) {
    const orv::Measured size = orv::MeasureRequest(input);
    if (size.state != orv::RequestSize::kComplete) return;
    if (size.total == 0 || size.total > input.size()) std::abort();
    (void)channel.Handle(input.first(size.total));
    input = input.subspan(size.total);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  orv::ManualClock clock;
  Seeded random;
  orv::RegistryLimits limits;
  limits.max_sessions = 4;
  limits.board.max_bytes = 1 << 16;
  orv::SessionRegistry registry(limits, clock, random, nullptr, nullptr, [] { return orv::TimeOfDay{}; });
  registry.AddPreconfigured(12345, "");
  orv::JoinRequest join;
  join.session_number = 12345;
  join.key = {Keys().e, Keys().n};
  registry.Join(join);
  orv::RequestChannel channel(registry, {"2.34", {{"k", "v"}}});

  const orv::ByteView rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 3) {
    case 0:
      Direct(channel, rest);
      break;
    case 1:
      if (auto request = orv::ParseTunnelTarget(text)) (void)channel.Handle(*request);
      break;
    default:
      (void)orv::ServeUpdateHost(text, orv::UpdateHostConfig{"list tunnel", {}, 1024});
      break;
  }
  return 0;
}
