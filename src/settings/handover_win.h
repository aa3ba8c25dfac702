#pragma once
// The settings hand-over between a program and the newer version it starts
// (self-update): the parent publishes its three customisation pieces in named
// page-file mappings and creates a named event; the child, started with
// "/pid:<parent>", copies the pieces and signals the event.
//
// Safety: the objects are created for the current user only; the parent
// refuses to hand over when any of the names already exists (someone else's
// object would feed the child); the child takes a length only when it fits
// inside the mapped view.

#include <windows.h>

#include <cstdint>

#include "base/scoped_handle_win.h"
#include "settings/customisation.h"

namespace orv {

// `event` is the parent's event, which the child signals once it has the
// data. True when the child signalled within timeout_ms.
bool WaitForTakeOver(const ScopedKernelHandle& event, DWORD timeout_ms);

// Parent side, on the thread of the self-update: publishes SettingsText(),
// LogoBitmapData() and SmallLogoBitmapData() under the own process id. The
// mappings stay open until the process ends. An empty event: nothing was
// published (then the child must not be given "/pid:").
ScopedKernelHandle PublishSettings();

// The same for given pieces under a given id (PublishSettings uses the own
// id). A piece whose mapping cannot be made is skipped.
ScopedKernelHandle PublishPieces(std::uint32_t process_id, const HandedOverPieces& pieces);

// Child side: the pieces published by process `parent_process_id`, and the
// parent's event signalled. `found` tells whether the parent's event existed.
HandedOverPieces TakeOverPieces(std::uint32_t parent_process_id, bool* found = nullptr);

// Start-up (main thread, before ApplySettings): TakeOverPieces into
// HandedOver(), with a trace line.
void TakeOverSettings(std::uint32_t parent_process_id);

}  // namespace orv
