#include <windows.h>

#include <utility>

#include "base/scoped_handle_win.h"
#include "settings/program_file.h"

namespace orv {
namespace {

class MappedView final : public FileMapping {
 public:
  explicit MappedView(ScopedMappedView view) : view_(std::move(view)) {}

 private:
  ScopedMappedView view_;
};

}  // namespace

FileView FileView::Open(const std::string& path) {
  FileView view;
  const ScopedKernelHandle file =
      OwnFileHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return view;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.Get(), &size) || static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) return view;
  if (size.QuadPart == 0) {
    view.ok_ = true;
    return view;
  }
  // The view keeps the section alive; neither handle is needed afterwards.
  const ScopedKernelHandle mapping(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return view;
  ScopedMappedView mapped(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
  if (!mapped) return view;
  view.data_ = static_cast<const std::uint8_t*>(mapped.Get());
  view.size_ = static_cast<std::size_t>(size.QuadPart);
  view.ok_ = true;
  view.mapping_ = std::make_unique<MappedView>(std::move(mapped));
  return view;
}

std::string OwnProgramPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  return length > 0 && length < sizeof(path) ? std::string(path, length) : std::string();
}

}  // namespace orv
