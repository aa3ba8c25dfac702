#pragma once
// orv-peer's whole run: create or join a session, play the steps, leave.

#include <cstdint>
#include <string>
#include <vector>

#include "peer_host.h"
#include "peer_script.h"

namespace orv {

struct PeerOptions {
  std::string relay = "127.0.0.1";
  std::uint16_t port = 5000;
  bool create = false;        // create the session (and be its master) instead of joining
  std::uint32_t session = 0;  // the number to create (0: the relay picks) or to join
  std::string password;
  std::string name = "orv-peer";
  bool view = false;             // take the viewing role from the start
  bool transfer_log = false;     // write the transfer log to its file from the start
  bool silent = false;           // take no control command: acknowledge nothing, act on nothing
  std::string snapshot_at_exit;  // PNG of the shown screen written after the steps
  std::string files_root;        // serve and copy files of this folder (its C, D ... stand for drives)
  std::vector<PeerStep> steps;
  bool help = false;
};

// False with `error` on a bad command line.
bool ParsePeerCommandLine(const std::vector<std::string>& args, PeerOptions& options, std::string& error);
std::string PeerHelp();

// 0: every step done; 1: a wait ran out; 2: the session could not be
// created or joined.
int RunPeer(const PeerOptions& options, PeerOutput& out);

}  // namespace orv
