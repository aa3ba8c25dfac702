// drop_source_fixture: a small top-most window that starts a drag of the
// files named on its command line when the left button goes down on it, as
// a file manager would, so that a test can drop files on another program's
// window with a real drag (winauto drag). It prints "drag started" and
// "drag ended DROP|CANCEL|FAIL" and ends after the drag.
//
//   drop_source_fixture X Y PATH...   (the window's top-left corner)
#include <ole2.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Filled once by main from the command line's paths before the window exists; MakeDropFiles reads
// it on every GetData.
std::vector<std::string> g_paths;

// The files as the system hands them to a drop: a DROPFILES header, then
// the paths, each ended by a zero, and one more zero.
HGLOBAL MakeDropFiles() {
  // Header, each path with its zero, and one closing zero: paths "a.txt" and "b" need
  // sizeof(DROPFILES) + 6 + 2 + 1 bytes. GMEM_ZEROINIT supplies that last zero and leaves fWide at
  // zero, so the paths are read as ANSI.
  std::size_t bytes = sizeof(DROPFILES) + 1;
  for (const std::string& path : g_paths) bytes += path.size() + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!memory) return nullptr;
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // pFiles is the offset from the header's start to the first path, which follows the header
  // directly.
  drop->pFiles = sizeof(DROPFILES);
  char* at = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const std::string& path : g_paths) {
    std::memcpy(at, path.c_str(), path.size() + 1);
    at += path.size() + 1;
  }
  GlobalUnlock(memory);
  return memory;
}

// GetData and QueryGetData both accept only what this checks, so they agree with the single format
// EnumFormatEtc offers.
bool IsFileList(const FORMATETC* format) {
  return format && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) != 0 &&
         format->dwAspect == DVASPECT_CONTENT;
}

class FileData final : public IDataObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IDataObject) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Only counts; nothing is ever deleted, so the object has to outlive every holder, and
  // DoDragDrop returns before WindowProc's stack objects end.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the stack of main
  // Each call builds a fresh HGLOBAL. With pUnkForRelease null, the receiver frees it through
  // ReleaseStgMedium.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!IsFileList(format)) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = MakeDropFiles();
    medium->pUnkForRelease = nullptr;
    return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return IsFileList(format) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    // An lindex of -1 asks for all of the content.
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &format, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ULONG refs_ = 1;
};

class Source final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IDropSource) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  // The drag runs while the left button held since WM_LBUTTONDOWN stays down. Escape cancels, and
  // releasing the button over a target drops.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ULONG refs_ = 1;
};

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN) {
    FileData data;
    Source source;
    DWORD effect = 0;
    std::printf("drag started\n");
    std::fflush(stdout);
    // DoDragDrop blocks in its own loop until QueryContinueDrag ends the drag and offers copy
    // only. "drag started" is flushed first so that the test reads it while the drag is still
    // running.
    const HRESULT result = DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
    // FAIL stands for every other result, errors included.
    std::printf("drag ended %s\n", result == DRAGDROP_S_DROP     ? "DROP"
                                   : result == DRAGDROP_S_CANCEL ? "CANCEL"
                                                                 : "FAIL");
    std::fflush(stdout);
    // One drag per run: WM_DESTROY then posts the quit that ends main's message loop.
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  // X, Y and at least one path are needed; a usage error exits with 2.
  if (argc < 4) {
    std::fprintf(stderr, "usage: drop_source_fixture X Y PATH...\n");
    return 2;
  }
  for (int i = 3; i < argc; ++i) g_paths.emplace_back(argv[i]);
  // DoDragDrop needs OLE on this thread, which also owns the window and runs its messages.
  OleInitialize(nullptr);
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  window_class.lpszClassName = "DropSourceFixture";
  RegisterClassA(&window_class);
  // A frameless 160 by 120 top-most popup with its corner at X,Y, so that the test's press lands
  // on it. atoi turns text that is not a number into 0.
  HWND window =
      CreateWindowExA(WS_EX_TOPMOST, "DropSourceFixture", "Drop source", WS_POPUP | WS_VISIBLE, std::atoi(argv[1]),
                      std::atoi(argv[2]), 160, 120, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) return 1;
  // Tells the test that it may press the button on the window now.
  std::printf("window up\n");
  std::fflush(stdout);
  MSG message;
  // GetMessageA returns 0 on WM_QUIT and -1 on error, and both end the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  OleUninitialize();
  return 0;
}
