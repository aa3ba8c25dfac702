// orv-peer: a scripted participant for tests and demonstrations.

#include <cstdio>
#include <string>
#include <vector>

#include "peer_runner.h"

// Parses the arguments after the program name. A bad command line prints one stderr line and exits
// 2, and --help prints the help and exits 0. Otherwise RunPeer's result becomes the exit status.
int main(int argc, char** argv) {
  orv::PeerOptions options;
  std::string error;
  if (!orv::ParsePeerCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "orv-peer: %s (try --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(orv::PeerHelp().c_str(), stdout);
    return 0;
  }
  orv::PeerOutput out(stdout);
  return orv::RunPeer(options, out);
}
