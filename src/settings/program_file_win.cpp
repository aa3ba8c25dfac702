#include <windows.h>

#include "settings/program_file.h"

namespace orv {

FileView FileView::Open(const std::string& path) {
  FileView view;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return view;
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) <= SIZE_MAX) {
    if (size.QuadPart == 0) {
      view.ok_ = true;
    } else if (HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      // The view keeps the section alive; neither handle is needed afterwards.
      if (void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        view.data_ = static_cast<const std::uint8_t*>(mapped);
        view.size_ = static_cast<std::size_t>(size.QuadPart);
        view.ok_ = true;
      }
      CloseHandle(mapping);
    }
  }
  CloseHandle(file);
  return view;
}

void FileView::Release() {
  if (data_) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
  ok_ = false;
}

std::string OwnProgramPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  return length > 0 && length < sizeof(path) ? std::string(path, length) : std::string();
}

}  // namespace orv
