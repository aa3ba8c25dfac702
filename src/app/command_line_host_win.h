#pragma once

#include "app/launch_options.h"

namespace orv {

// The real platform behind command-line parsing.
class WinCommandLineHost : public CommandLineHost {
 public:
  bool IsDirectory(std::string_view path) override;
  void ShowPlainBox(std::string_view text) override;
  void* OpenAliveEvent(std::string_view name) override;
  bool CarriesRecording(std::string_view path) override;
  void AskSessionInfo() override;
};

}  // namespace orv
