/*
 * Answers the capture's desktop questions through functions looked up once, when
 * SystemDesktopQueries first builds its single instance. A missing function makes
 * CompositionEnabled answer false and ProbeInputDesktop answer 1.
 */
#include "screen/desktop_queries_win.h"

#include <windows.h>

#include "base/scoped_handle_win.h"

namespace orv {
namespace {

using DwmIsCompositionEnabledFn = HRESULT(WINAPI*)(BOOL*);
using OpenInputDesktopFn = HDESK(WINAPI*)(DWORD, BOOL, ACCESS_MASK);

class SystemQueries final : public DesktopQueries {
 public:
  SystemQueries()
      : composition_enabled_(
            SystemFunction<DwmIsCompositionEnabledFn>(SystemLibrary("dwmapi.dll"), "DwmIsCompositionEnabled")),
        open_input_desktop_(SystemFunction<OpenInputDesktopFn>(SystemLibrary("user32.dll"), "OpenInputDesktop")) {}

  bool CompositionEnabled() override {
    BOOL enabled = FALSE;
    return composition_enabled_ && SUCCEEDED(composition_enabled_(&enabled)) && enabled;
  }

  std::uintptr_t ProbeInputDesktop() override {
    if (!open_input_desktop_) return 1;
    // The scoped holder closes the desktop as the call returns, so the value only tells 0 from a
    // successful open.
    const ScopedDesktop desktop(open_input_desktop_(0, FALSE, GENERIC_READ));
    return reinterpret_cast<std::uintptr_t>(desktop.Get());
  }

 private:
  const DwmIsCompositionEnabledFn composition_enabled_;
  const OpenInputDesktopFn open_input_desktop_;
};

}  // namespace

DesktopQueries& SystemDesktopQueries() {
  // A function-local static is built once, on the first call, even when threads race.
  static SystemQueries queries;
  return queries;
}

}  // namespace orv
