#pragma once
// Move-only owners of Win32 handles, so that every handle has exactly one
// owner and is closed the way its kind must be closed, on every path.
//
// One owner per kind of handle:
//   kernel objects (files, events, mappings, processes, threads, ports)
//                       ScopedKernelHandle (OwnFileHandle for CreateFile's),
//                       a started process's two: ScopedProcess
//   find handles        ScopedFind
//   mapped views        ScopedMappedView
//   HKEY                ScopedRegistryKey
//   HMODULE             ScopedModule (a library this code loaded)
//   SC_HANDLE           ScopedServiceHandle
//   HICON / HCURSOR     ScopedIcon / ScopedCursor (created ones, not shared)
//   GDI objects         ScopedBitmap, ScopedFont, ScopedBrush, ScopedPen,
//                       ScopedRegion, ScopedGdiObject
//   DCs                 ScopedMemoryDc (created), ScopedWindowDc (with its
//                       window), ScopedSelection (an object selected in)
//   HDESK               ScopedDesktop
//   HGLOBAL             ScopedGlobalMemory (until the clipboard takes it)
//   SOCKET              ScopedSocket
//   HINTERNET           ScopedInternet (net/wininet_session_win.h: it closes
//                       under WinINet's process-wide lock)
//
// Threads: an owner is a plain value; whoever holds it decides which thread
// closes the handle (for DCs from GetDC that should be the thread that uses
// them last). None of these is copyable.
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <utility>

namespace orv {

// Traits: Handle, Invalid() and Close(handle) for a kind of handle.
template <typename Traits>
class ScopedHandle {
 public:
  using Handle = typename Traits::Handle;

  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(handle) {}
  ~ScopedHandle() { Reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::Invalid(); }
  // Gives the handle up without closing it.
  Handle Release() { return std::exchange(handle_, Traits::Invalid()); }
  void Reset(Handle handle = Traits::Invalid()) {
    const Handle old = std::exchange(handle_, handle);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

 private:
  Handle handle_ = Traits::Invalid();
};

// Traits of the kinds whose "none" is null; each adds its Close.
template <typename H>
struct NullIsNone {
  using Handle = H;
  static H Invalid() { return nullptr; }
};

template <typename T>
struct GdiObjectTraits : NullIsNone<T> {
  static void Close(T object) { DeleteObject(object); }
};
struct MemoryDcTraits : NullIsNone<HDC> {
  static void Close(HDC dc) { DeleteDC(dc); }
};
struct DesktopTraits : NullIsNone<HDESK> {
  static void Close(HDESK desktop) { CloseDesktop(desktop); }
};
// A kernel object handle (file, process, event, completion port). Owners
// take null as "none": convert INVALID_HANDLE_VALUE from CreateFile first.
struct KernelHandleTraits : NullIsNone<HANDLE> {
  static void Close(HANDLE handle) { CloseHandle(handle); }
};
// A view from MapViewOfFile.
struct MappedViewTraits : NullIsNone<void*> {
  static void Close(void* view) { UnmapViewOfFile(view); }
};
struct RegistryKeyTraits : NullIsNone<HKEY> {
  static void Close(HKEY key) { RegCloseKey(key); }
};
// A library from LoadLibrary (never one from GetModuleHandle, which is not
// counted).
struct ModuleTraits : NullIsNone<HMODULE> {
  static void Close(HMODULE module) { FreeLibrary(module); }
};
// The service control manager or a service opened through it.
struct ServiceHandleTraits : NullIsNone<SC_HANDLE> {
  static void Close(SC_HANDLE handle) { CloseServiceHandle(handle); }
};
// HCURSOR is the same type as HICON, so the two kinds differ by their
// traits: an icon from CreateIconIndirect or CopyIcon, a cursor from
// CreateCursor. Shared ones from LoadIcon/LoadCursor are never owned.
struct IconTraits : NullIsNone<HICON> {
  static void Close(HICON icon) { DestroyIcon(icon); }
};
struct CursorTraits : NullIsNone<HCURSOR> {
  static void Close(HCURSOR cursor) { DestroyCursor(cursor); }
};

// Memory from GlobalAlloc, held until whoever takes it over (the clipboard)
// is given it with Release().
struct GlobalMemoryTraits : NullIsNone<HGLOBAL> {
  static void Close(HGLOBAL memory) { GlobalFree(memory); }
};

// FindFirstFile's handle; INVALID_HANDLE_VALUE is "none".
struct FindTraits {
  using Handle = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE search) { FindClose(search); }
};
struct SocketTraits {
  using Handle = SOCKET;
  static SOCKET Invalid() { return INVALID_SOCKET; }
  static void Close(SOCKET socket) { closesocket(socket); }
};

using ScopedBitmap = ScopedHandle<GdiObjectTraits<HBITMAP>>;
using ScopedFont = ScopedHandle<GdiObjectTraits<HFONT>>;
using ScopedBrush = ScopedHandle<GdiObjectTraits<HBRUSH>>;
using ScopedPen = ScopedHandle<GdiObjectTraits<HPEN>>;
using ScopedRegion = ScopedHandle<GdiObjectTraits<HRGN>>;
// Any other GDI object (a palette, or one known only as HGDIOBJ).
using ScopedGdiObject = ScopedHandle<GdiObjectTraits<HGDIOBJ>>;
// A DC from CreateCompatibleDC or CreateDC.
using ScopedMemoryDc = ScopedHandle<MemoryDcTraits>;
using ScopedDesktop = ScopedHandle<DesktopTraits>;
using ScopedGlobalMemory = ScopedHandle<GlobalMemoryTraits>;
using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFind = ScopedHandle<FindTraits>;
using ScopedMappedView = ScopedHandle<MappedViewTraits>;
using ScopedRegistryKey = ScopedHandle<RegistryKeyTraits>;
using ScopedModule = ScopedHandle<ModuleTraits>;
using ScopedServiceHandle = ScopedHandle<ServiceHandleTraits>;
using ScopedIcon = ScopedHandle<IconTraits>;
using ScopedCursor = ScopedHandle<CursorTraits>;
using ScopedSocket = ScopedHandle<SocketTraits>;

// CreateFile answers INVALID_HANDLE_VALUE, not null, when it fails.
inline ScopedKernelHandle OwnFileHandle(HANDLE file) {
  return ScopedKernelHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

// The process and thread handles of a process that CreateProcess started.
struct ScopedProcess {
  ScopedProcess() = default;
  explicit ScopedProcess(const PROCESS_INFORMATION& started) : process(started.hProcess), thread(started.hThread) {}

  ScopedKernelHandle process;
  ScopedKernelHandle thread;
};

// A DC from GetDC or GetWindowDC, released to the window it came from.
class ScopedWindowDc {
 public:
  ScopedWindowDc() = default;
  ScopedWindowDc(HWND window, HDC dc) : window_(window), dc_(dc) {}
  ~ScopedWindowDc() { Reset(); }
  ScopedWindowDc(ScopedWindowDc&& other) noexcept
      : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
  ScopedWindowDc& operator=(ScopedWindowDc&& other) noexcept {
    if (this != &other) {
      Reset();
      window_ = std::exchange(other.window_, nullptr);
      dc_ = std::exchange(other.dc_, nullptr);
    }
    return *this;
  }
  ScopedWindowDc(const ScopedWindowDc&) = delete;
  ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;

  // GetDC(window); GetDC(nullptr) is the whole screen.
  static ScopedWindowDc ClientOf(HWND window) { return ScopedWindowDc(window, GetDC(window)); }
  static ScopedWindowDc WholeWindowOf(HWND window) { return ScopedWindowDc(window, GetWindowDC(window)); }

  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  void Reset() {
    if (dc_) ReleaseDC(window_, dc_);
    window_ = nullptr;
    dc_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// Selects a GDI object into a DC and selects the previous one back when it
// ends, so that the object can be deleted after it (declare the selection
// after the object it selects).
class ScopedSelection {
 public:
  ScopedSelection() = default;
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {
    if (!previous_ || previous_ == HGDI_ERROR) dc_ = nullptr;
  }
  ~ScopedSelection() { Reset(); }
  ScopedSelection(ScopedSelection&& other) noexcept
      : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
  ScopedSelection& operator=(ScopedSelection&& other) noexcept {
    if (this != &other) {
      Reset();
      dc_ = std::exchange(other.dc_, nullptr);
      previous_ = std::exchange(other.previous_, nullptr);
    }
    return *this;
  }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

  // False when SelectObject failed (nothing is restored then).
  explicit operator bool() const { return dc_ != nullptr; }
  void Reset() {
    if (dc_) SelectObject(dc_, previous_);
    dc_ = nullptr;
    previous_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// A function that older systems lack, looked up by name; null when the
// module or the function is missing. Fn is the function's pointer type.
template <typename Fn>
Fn SystemFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through the generic function pointer type, which converts to any other.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A system library for functions looked up by name: the copy already in the
// process, else the one in the system directory (never one from the search
// path, where a planted copy could sit). It stays loaded for the life of the
// process; null when it cannot be found.
inline HMODULE SystemLibrary(const char* file_name) {
  if (HMODULE loaded = GetModuleHandleA(file_name)) return loaded;
  char directory[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(directory, sizeof(directory));
  if (length == 0 || length >= sizeof(directory)) return nullptr;
  return LoadLibraryA((std::string(directory, length) + "\\" + file_name).c_str());
}

}  // namespace orv
