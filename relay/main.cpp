// orv-relay: runs one relay until SIGTERM or SIGINT.

#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "relay_options.h"
#include "relay_server.h"

namespace {

// Writes one line to stderr after the local date and time; the line's length is passed to printf,
// so it need not be null-terminated.
void LogLine(std::string_view line) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

bool LoadServerList(orv::RelayCommandLine& cl, std::string& error) {
  if (cl.server_list_file.empty()) {
    const std::string relay = cl.relay_host.empty() ? cl.options.address : cl.relay_host;
    if (relay == "0.0.0.0") LogLine("the served server list names 0.0.0.0: give --relay-host for real clients");
    // Without a file, the list names the relay host, falling back to the listen address, and the
    // tunnel host falls back to the relay host.
    cl.options.update.server_list = orv::DefaultServerList(relay, cl.tunnel_host.empty() ? relay : cl.tunnel_host);
    return true;
  }
  std::ifstream in(cl.server_list_file, std::ios::binary);
  std::ostringstream text;
  // Copying the stream buffer fails when the file cannot be opened or holds no bytes, and both
  // cases are reported.
  if (!(text << in.rdbuf())) {
    error = "cannot read " + cl.server_list_file;
    return false;
  }
  cl.options.update.server_list = text.str();
  // The file must name a tunnel and stay within 60,000 bytes.
  if (cl.options.update.server_list.size() > 60000 ||
      cl.options.update.server_list.find("tunnel") == std::string::npos) {
    error = cl.server_list_file + ": a server list must contain \"tunnel\" and stay under 60,000 bytes";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  orv::RelayCommandLine cl;
  std::string error;
  // Usage errors exit with 2, a failed start with 1.
  if (!orv::ParseRelayCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
    std::fprintf(stderr, "orv-relay: %s (try --help)\n", error.c_str());
    return 2;
  }
  if (cl.help) {
    std::cout << orv::RelayHelpText();
    return 0;
  }
  if (!LoadServerList(cl, error)) {
    std::fprintf(stderr, "orv-relay: %s\n", error.c_str());
    return 2;
  }
  orv::SystemRandom random;
  orv::RelayServer server(cl.options, orv::SystemClock(), random, LogLine);
  if (!server.Start(error)) {
    std::fprintf(stderr, "orv-relay: %s\n", error.c_str());
    return 1;
  }
  boost::asio::signal_set signals(server.Io(), SIGTERM, SIGINT);
  // Only a delivered signal stops the server; a wait ended with an error does nothing.
  signals.async_wait([&](const boost::system::error_code& e, int) {
    if (!e) server.Stop();
  });
  // Blocks until Stop lets the I/O work finish.
  server.Run();
  LogLine("stopped");
  return 0;
}
