#pragma once
// The relay's command line. Plain parsing, no I/O: main() reads the files
// that flags name.

#include <string>
#include <vector>

#include "relay_server.h"

namespace orv {

struct RelayCommandLine {
  RelayOptions options;
  bool help = false;
  std::string server_list_file;  // --server-list
  std::string relay_host;        // --relay-host, for the generated list
  std::string tunnel_host;       // --tunnel-host, for the generated list
};

// False with `error` set on an unknown flag, a missing or bad value.
bool ParseRelayCommandLine(const std::vector<std::string>& args, RelayCommandLine& out, std::string& error);

std::string RelayHelpText();

}  // namespace orv
