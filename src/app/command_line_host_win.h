#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "app/launch_options.h"
#include "base/scoped_handle_win.h"

namespace orv {

// The alive event as Windows opens it.
class WinAliveEvent final : public AliveEvent {
 public:
  explicit WinAliveEvent(ScopedKernelHandle event) : event_(std::move(event)) {}
  bool Signal() override { return SetEvent(event_.Get()) != FALSE; }
  HANDLE Handle() const { return event_.Get(); }

  // The event `name` opened for EVENT_MODIFY_STATE; none when there is no
  // such event (or the name is empty).
  static std::unique_ptr<WinAliveEvent> Open(std::string_view name);

 private:
  ScopedKernelHandle event_;
};

// The real platform behind command-line parsing.
class WinCommandLineHost : public CommandLineHost {
 public:
  bool IsDirectory(std::string_view path) override;
  void ShowPlainBox(std::string_view text) override;
  std::unique_ptr<AliveEvent> OpenAliveEvent(std::string_view name) override { return WinAliveEvent::Open(name); }
  bool CarriesRecording(std::string_view path) override;
  void AskSessionInfo(std::string& info_text) override;
};

}  // namespace orv
