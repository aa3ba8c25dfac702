/*
 * Shows Windows message boxes. ShowMessageBox copies the views into NUL-terminated strings for
 * MessageBoxA, and ShowErrorMessage adds the error icon and the application title.
 * BoxesOnOwnThreads runs each box on a thread of its own, kept in boxes_ under lock_. Show joins
 * finished threads before it starts a new one. CloseAll blocks later shows, posts WM_CLOSE to
 * every window of each box's thread until that thread ends, and then joins it.
 */
#include "app/message_box_win.h"

#include <windows.h>

#include <string>

#include "settings/branding_settings.h"

namespace orv {

namespace {

// Returning TRUE continues the enumeration, so every window of the thread is asked to close.
BOOL CALLBACK CloseWindowOf(HWND window, LPARAM) {
  PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  // A string_view need not end in a NUL, so it is copied first.
  const std::string text_z(text);
  const std::string caption_z(caption);
  return MessageBoxA(nullptr, text_z.c_str(), caption_z.c_str(), flags);
}

void BoxesOnOwnThreads::Show(std::string text, std::string caption, unsigned flags) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return;
  // Boxes the user closed leave their threads to be joined here.
  for (auto it = boxes_.begin(); it != boxes_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = boxes_.erase(it);
    } else {
      ++it;
    }
  }
  auto box = std::make_unique<Box>();
  Box* shown = box.get();
  // The raw pointer stays valid: the Box is held by a unique_ptr and is erased only after its
  // thread is joined.
  box->thread = std::thread([shown, text = std::move(text), caption = std::move(caption), flags] {
    shown->thread_id = GetCurrentThreadId();
    ShowMessageBox(text, caption, flags);
    shown->done = true;
  });
  boxes_.push_back(std::move(box));
}

void BoxesOnOwnThreads::CloseAll() {
  std::vector<std::unique_ptr<Box>> boxes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    // The list is taken out under the lock, and the slow close loop runs without it. closed_ makes
    // any later Show return at once.
    boxes.swap(boxes_);
  }
  for (const std::unique_ptr<Box>& box : boxes) {
    // The box may not be up yet: it is asked again until its thread is over.
    while (!box->done) {
      // thread_id is 0 until the box thread starts, so there is nothing to enumerate yet.
      if (const DWORD id = box->thread_id) EnumThreadWindows(id, CloseWindowOf, 0);
      Sleep(50);
    }
    box->thread.join();
  }
}

void ShowErrorMessage(std::string_view text, bool system_modal) {
  ShowMessageBox(text, AppTitle(), MB_OK | MB_ICONERROR | (system_modal ? MB_SYSTEMMODAL : 0));
}

}  // namespace orv
