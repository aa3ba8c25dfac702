#pragma once
// A fresh folder for a test's rooted file system, with drives C and D, and
// the host-side access a test needs to set up and check files. Native tests
// only.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace orv {

class TempRoot {
 public:
  TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv_transfer_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    std::filesystem::create_directories(Host("root/C"));
    std::filesystem::create_directories(Host("root/D"));
    std::filesystem::create_directories(Host("outside"));
  }
  ~TempRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  // The rooted file system's root.
  std::string Root() const { return Host("root"); }
  // A path of the host below this folder ("root/C/a.txt", "outside/x").
  std::string Host(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  void Write(std::string_view relative, std::string_view content) const {
    const std::filesystem::path file = Host(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  std::string Read(std::string_view relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view relative) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Host(relative), ignored));
  }
  // The names in a host folder.
  std::set<std::string> Names(std::string_view relative) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

}  // namespace orv
