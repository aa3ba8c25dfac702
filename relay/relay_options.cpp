/*
 * Turns the relay's argument list into a RelayCommandLine. Each flag either stands alone or takes
 * the next argument as its value, which Apply checks against a fixed range before storing it in
 * the options. The first bad or missing value ends the parse with a message. Numbers pass through
 * ReadNumber, which requires plain decimal digits filling the whole text, and then Number, which
 * adds the lower bound and narrows the value to the field's type. Nothing here reads files.
 */
#include "relay_options.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace orv {
namespace {

// Succeeds only when the whole text is an unsigned decimal number no greater than max. from_chars
// stops at the first non-digit, so "12x" leaves `at` short of `end` and fails. A sign, a leading
// space or an empty text fails, and a value past the uint64 range comes back as an error in ec.
bool ReadNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && at == end && !text.empty() && out <= max;
}

// The narrowing cast relies on max fitting in T; for example, --direct-port is capped at 65535
// before it lands in a uint16_t.
template <typename T>
bool Number(const std::string& text, std::uint64_t min, std::uint64_t max, T& out) {
  std::uint64_t value = 0;
  if (!ReadNumber(text, max, value) || value < min) return false;
  out = static_cast<T>(value);
  return true;
}

// Reads NUMBER or NUMBER:PASSWORD. With no colon, substr(0, npos) takes the whole text and the
// password is empty; "12345:" also gives an empty password. The number must be 10000..99999, so
// "01234" is refused, since it parses as 1234. Sessions accumulate in order, duplicates included.
bool Session(const std::string& text, RelayOptions& options) {
  const std::size_t colon = text.find(':');
  std::uint32_t number = 0;
  if (!Number(text.substr(0, colon), 10000, 99999, number)) return false;
  const std::string password = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (password.size() > 31) return false;
  options.sessions.emplace_back(number, password);
  return true;
}

// Splits at the first '=': the key must be 1 to 31 characters and the value at most 31, so "a=b=c"
// stores key "a" with value "b=c". A repeated key keeps the last value.
bool ServerValue(const std::string& text, RelayOptions& options) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq > 31 || text.size() - eq - 1 > 31) return false;
  options.channel.server_values[text.substr(0, eq)] = text.substr(eq + 1);
  return true;
}

// Applies one flag with its value; false when the value is bad.
bool Apply(const std::string& flag, const std::string& value, RelayCommandLine& cl) {
  // A flag that matches no branch falls through to false, and the caller reports it as bad. A
  // repeated flag overwrites the earlier value, except --session and --server-value, which add to
  // a list.
  RelayOptions& o = cl.options;
  constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  // One day in milliseconds (86,400,000) caps every hold, timeout and write limit, and, divided by
  // 1000, caps --idle-timeout in seconds.
  constexpr std::uint64_t kMs = 24ull * 3600 * 1000;
  std::uint64_t seconds = 0;
  // String flags assign first and then refuse an empty value; the parse stops at that point.
  if (flag == "--address") return !(o.address = value).empty();
  if (flag == "--direct-port") return Number(value, 0, 65535, o.direct_port);
  if (flag == "--http-port") return Number(value, 0, 65535, o.http_port);
  if (flag == "--session") return Session(value, o);
  if (flag == "--max-sessions") return Number(value, 1, 100000, o.limits.max_sessions);
  if (flag == "--max-participants") return Number(value, 2, kMaxParticipantId, o.limits.max_participants);
  if (flag == "--max-without-password") return Number(value, 0, kMaxParticipantId, o.limits.max_without_password);
  if (flag == "--queue-bytes") return Number(value, 1u << 16, 1ull << 30, o.limits.frame_queue_bytes);
  if (flag == "--board-bytes") return Number(value, 0, 1ull << 30, o.limits.board.max_bytes);
  if (flag == "--board-files") return Number(value, 0, 64, o.limits.board.max_files);
  if (flag == "--idle-timeout") {
    if (!Number(value, 1, kMs / 1000, seconds)) return false;
    // The flag is given in seconds and stored in milliseconds, so "90" becomes 90000; the one-day
    // cap keeps the product well inside int64_t.
    o.limits.idle_timeout_ms = static_cast<std::int64_t>(seconds * 1000);
    return true;
  }
  if (flag == "--event-hold-ms") return Number(value, 100, kMs, o.net.event_hold_ms);
  if (flag == "--stream-hold-ms") return Number(value, 100, kMs, o.net.stream_hold_ms);
  if (flag == "--max-connections") return Number(value, 16, kU32, o.net.max_connections);
  if (flag == "--connections-per-address") return Number(value, 16, kU32, o.net.max_connections_per_address);
  if (flag == "--sessions-per-address") return Number(value, 1, 100000, o.limits.sessions_per_address);
  if (flag == "--participants-per-address") return Number(value, 2, kU32, o.limits.participants_per_address);
  if (flag == "--memory-budget") return Number(value, 1u << 20, 1ull << 40, o.limits.memory_budget);
  if (flag == "--write-timeout-ms") return Number(value, 1000, kMs, o.net.write_timeout_ms);
  if (flag == "--free-failed-joins") return Number(value, 0, 1000, o.limits.address_throttle.free_failures);
  if (flag == "--lockout-failed-joins") return Number(value, 1, 100000, o.limits.address_throttle.lockout_failures);
  if (flag == "--session-lockout-failed-joins") {
    return Number(value, 1, 100000, o.limits.session_throttle.lockout_failures);
  }
  if (flag == "--lockout-minutes") {
    std::uint32_t minutes = 0;
    if (!Number(value, 1, 24 * 60, minutes)) return false;
    // One value sets the lock-out length of both throttles, per address and per session: "15"
    // gives 15 * 60000 = 900000 ms, multiplied after widening to int64_t.
    o.limits.address_throttle.lockout_ms = o.limits.session_throttle.lockout_ms = std::int64_t{minutes} * 60000;
    return true;
  }
  // Allows at most 31 characters; the comma expression stores the text and yields true only after
  // the length test has passed.
  if (flag == "--required-version") return value.size() < 32 && (o.channel.required_version = value, true);
  if (flag == "--server-value") return ServerValue(value, o);
  if (flag == "--server-list") return !(cl.server_list_file = value).empty();
  if (flag == "--relay-host") return !(cl.relay_host = value).empty();
  if (flag == "--tunnel-host") return !(cl.tunnel_host = value).empty();
  if (flag == "--download-dir") return !(o.update.download_dir = value).empty();
  return false;
}

}  // namespace

// --help and --no-create take no value and never fail; any other argument is a flag that consumes
// the next one. A flag in last place therefore fails as missing a value, even when it is unknown.
// On failure, `out` keeps whatever the earlier flags stored.
bool ParseRelayCommandLine(const std::vector<std::string>& args, RelayCommandLine& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      out.help = true;
      continue;
    }
    if (flag == "--no-create") {
      out.options.limits.allow_create = false;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = "unknown flag or missing value: " + flag;
      return false;
    }
    if (!Apply(flag, args[++i], out)) {
      error = "bad flag or value: " + flag + " " + args[i];
      return false;
    }
  }
  return true;
}

// The network defaults quoted here match NetLimits' initializers, and the port and address
// defaults match RelayOptions.
std::string RelayHelpText() {
  return R"(orv-relay: the relay and update host for Orvalo sessions.

Usage: orv-relay [flags]

Network
  --address ADDR            address to listen on (default 0.0.0.0)
  --direct-port N           direct request port (default 5000; 0 = any free port)
  --http-port N             HTTP front end and update host (default 80; 0 = any)
  --max-connections N       open connections at most (default 4096)
  --event-hold-ms N         a waiting event request is answered with an empty
                            event after this long (default 8000)
  --stream-hold-ms N        a frame GET over HTTP is held this long at most (default 4000)
  --connections-per-address N
                            open connections from one address at most (default 1024)
  --write-timeout-ms N      a connection whose reader takes no data for this long
                            is closed (default 30000)

Sessions
  --session NUMBER[:PASSWORD]
                            a session that always exists (five digits); repeatable.
                            Command lines are visible to local users: prefer
                            letting the master set the password.
  --no-create               refuse session creation requests
  --max-sessions N          sessions at most (default 1000)
  --max-participants N      participants per session, 2..15 (default 15)
  --max-without-password N  participants a session takes before a password is
                            required (default 2)
  --idle-timeout SECONDS    a participant without any connection for this long
                            is removed (default 60)
  --queue-bytes N           frames queued for one participant at most (default 2 MiB)
  --board-bytes N           file board bytes per session (default 64 MiB)
  --board-files N           file board files per session, at most 64 (default 64)
  --memory-budget N         bytes of all frame queues and file boards together
                            (default 1 GiB)
  --sessions-per-address N  open sessions one address may have created (default 200)
  --participants-per-address N
                            participants from one address in all sessions (default 600)
  --free-failed-joins N     failed joins (and failed participant proofs) from one
                            address before each further one waits longer, from
                            1 s doubling to 60 s (default 5)
  --lockout-failed-joins N  failed joins from one address that lock it out
                            (default 20)
  --session-lockout-failed-joins N
                            failed joins to one session, from anywhere, that lock
                            the session's joins out (default 100)
  --lockout-minutes N       how long a lock-out lasts (default 15)
  --required-version TEXT   the answer of the version query (default empty)
  --server-value KEY=VALUE  a value the server-value request returns; repeatable

Update host
  --server-list FILE        the server list served at /servers.php (must contain "tunnel")
  --relay-host NAME         relay host of the generated list (default: the address)
  --tunnel-host NAME        tunnel host of the generated list (default: the relay host)
  --download-dir DIR        serves DIR/<version>/orv_k.exe at /download/<version>/orv_k.exe

  --help                    this text
)";
}

}  // namespace orv
