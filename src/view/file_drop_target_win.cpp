#include "view/file_drop_target_win.h"

#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace orv {

std::vector<std::string> DroppedPaths(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = std::min(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), kMostDroppedPaths);
  for (UINT i = 0; i < count; ++i) {
    char path[MAX_PATH] = {};
    const UINT length = DragQueryFileA(drop, i, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) paths.emplace_back(path, length);
  }
  return paths;
}

namespace {

FORMATETC FileListFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

}  // namespace

// A COM object counted by its users; the owner holds one reference.
class FileDropTarget::Target final : public IDropTarget {
 public:
  explicit Target(std::function<void(std::vector<std::string>)> dropped) : dropped_(std::move(dropped)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id == IID_IUnknown || id == IID_IDropTarget) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format = FileListFormat();
    accepting_ = data && data->QueryGetData(&format) == S_OK;
    return DragOver(0, {}, effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect) *effect = accepting_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    accepting_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect) *effect = DROPEFFECT_NONE;
    FORMATETC format = FileListFormat();
    STGMEDIUM medium = {};
    if (!accepting_ || !data || data->GetData(&format, &medium) != S_OK) return S_OK;
    std::vector<std::string> paths;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
      if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        paths = DroppedPaths(drop);
        GlobalUnlock(medium.hGlobal);
      }
    }
    ReleaseStgMedium(&medium);
    accepting_ = false;
    if (effect && !paths.empty()) *effect = DROPEFFECT_COPY;
    if (!paths.empty() && dropped_) dropped_(std::move(paths));
    return S_OK;
  }

 private:
  ~Target() = default;

  std::atomic<ULONG> references_{1};
  bool accepting_ = false;
  std::function<void(std::vector<std::string>)> dropped_;
};

FileDropTarget::FileDropTarget(HWND window, std::function<void(std::vector<std::string>)> dropped)
    : window_(window), target_(new Target(std::move(dropped))) {
  registered_ = RegisterDragDrop(window_, target_) == S_OK;
}

FileDropTarget::~FileDropTarget() {
  if (registered_) RevokeDragDrop(window_);
  target_->Release();
}

}  // namespace orv
