// The server list as a mirror answers it. Input: the answer's text. The
// kept text, the parsed entries and the look-ups stay within their bounds:
// at most 51 entries, hosts cut to their fields, kept text at most 8,192
// characters, and a look-up only ever names an entry's hosts.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/server_list.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  orv::IsServerListAnswer(answer);
  const std::string kept = orv::KeptServerListText(answer);
  Check(kept.size() <= orv::kServerListKeptMax);

  orv::ServerList list;
  list.Parse(kept);
  Check(list.Entries().size() <= orv::kServerListMaxLines);
  list.Parse(answer);  // replaces the first
  Check(list.Entries().size() <= orv::kServerListMaxLines);
  Check(list.Text().size() <= orv::kServerListTextMax);
  for (const orv::ServerEntry& entry : list.Entries()) {
    Check(entry.low != 0 && entry.high != 0);
    Check(!entry.host1.View().empty() && !entry.host2.View().empty());
    if (entry.low <= 0 || entry.high < entry.low) continue;  // a range no number falls in
    for (const std::int32_t number : {entry.low, entry.high}) {
      const auto pair = list.FindServers(static_cast<std::uint32_t>(number));
      Check(pair.has_value() && pair->host1.size() < orv::kRelayHostFieldSize &&
            pair->host2.size() < orv::kRelayHostFieldSize);
    }
  }
  for (const std::uint32_t number : {0u, 1u, 12'345u, 99'999u, 0xFFFFFFFFu}) list.FindServers(number);
  return 0;
}
