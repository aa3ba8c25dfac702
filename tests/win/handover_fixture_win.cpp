// The parent's side of the settings hand-over, as the self-update uses it: a
// program that publishes its own customisation data (its program-file items,
// else its built-in blocks) and starts a child with "/pid:" and its id.
//
//   handover_fixture CHILD.exe [CHILD ARGS...]
//
// Prints one line per piece ("text|logo|small logo: <size> bytes, crc32 <x>"),
// then "child took the settings" once the child has signalled the event.
// Exit codes: 0 taken, 1 nothing published or the child could not start,
// 2 the child did not take the data within the self-update's 80 s, 3 usage.
#include <windows.h>

#include <cstdio>
#include <string>

#include "settings/customisation.h"
#include "settings/handover_win.h"

namespace {

constexpr DWORD kTakeOverWaitMs = 80000;
constexpr const char* kPieceNames[] = {"text", "logo", "small logo"};

bool StartChild(const std::string& command_line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::string line = command_line;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  const orv::ScopedProcess started(process);  // not waited for: the event tells when it is done
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  for (orv::CustomisationPiece piece : orv::kCustomisationPieces) {
    const orv::CustomisationData data = orv::CurrentPiece(piece);
    std::printf("%s: %s\n", kPieceNames[static_cast<int>(piece)], orv::DescribeBytes(data.bytes).c_str());
  }
  const orv::ScopedKernelHandle event = orv::PublishSettings();
  if (!event) {
    std::printf("nothing published\n");
    return 1;
  }
  std::string command_line = std::string("\"") + argv[1] + "\"";
  for (int i = 2; i < argc; ++i) command_line += std::string(" ") + argv[i];
  command_line += " /pid:" + std::to_string(GetCurrentProcessId());
  if (!StartChild(command_line)) {
    std::printf("child could not start\n");
    return 1;
  }
  std::fflush(stdout);
  if (!orv::WaitForTakeOver(event, kTakeOverWaitMs)) {
    std::printf("child did not take the settings\n");
    return 2;
  }
  std::printf("child took the settings\n");
  return 0;
}
