#pragma once
// The Windows desktop of the showing side's remote input: SendInput by scan
// code, the pointer over the whole virtual screen, the keyboard layout's
// mappings, and the special actions.
//
// Ctrl+Alt+Del goes through the secure-attention hot key: a short thread
// opens the "Winlogon" desktop, attaches itself and posts the hot key there.
// Where that desktop cannot be opened (any Wine, a process without the
// right) nothing is posted and a trace line says so.
//
// Threads: as InputInjector says; `name_tag` must not wait for a window.
#include <cstdint>
#include <functional>
#include <memory>

#include "view/host_input.h"

namespace orv {

using NameTagMove = std::function<void(std::uint8_t sender, ScreenPoint point, bool left)>;

std::unique_ptr<InputInjector> MakeInputInjector(NameTagMove name_tag);

}  // namespace orv
