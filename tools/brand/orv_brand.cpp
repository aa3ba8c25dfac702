// orv-brand: makes a branded copy of orv_k.exe, the way a provider would, and
// lists what a program file carries.
//
//   orv-brand list PROGRAM
//   orv-brand settings PROGRAM
//   orv-brand brand IN OUT [--settings TEXT_FILE] [--logo BMP] [--small-logo BMP] [--append]
//
// "brand" writes the settings text and logos into the built-in blocks of the
// copy (same size, in place) or, with --append, appends them as items; OUT may
// be IN. "settings" prints the settings text the program would read.
// Exit codes: 0 done, 1 failed (with a message), 2 bad arguments.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "brand_image.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Program files are a few megabytes; a self-playing recording may be larger.
constexpr std::streamoff kMaxFileSize = std::streamoff{1} << 30;

constexpr char kUsage[] =
    "usage: orv-brand list PROGRAM\n"
    "       orv-brand settings PROGRAM\n"
    "       orv-brand brand IN OUT [--settings TEXT_FILE] [--logo BMP] [--small-logo BMP] [--append]\n";

bool ReadFile(const std::string& path, orv::Bytes& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    std::cerr << "orv-brand: cannot read " << path << "\n";
    return false;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxFileSize) {
    std::cerr << "orv-brand: " << path << " is too large\n";
    return false;
  }
  out.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), size);
  if (!in) {
    std::cerr << "orv-brand: cannot read " << path << "\n";
    return false;
  }
  return true;
}

// Written beside the target first and renamed over it, so that a failed
// write never leaves half a program behind.
bool WriteFile(const std::string& path, const orv::Bytes& data) {
  const std::string temporary = path + ".orv-brand-tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      std::cerr << "orv-brand: cannot write " << path << "\n";
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::cerr << "orv-brand: cannot replace " << path << "\n";
    return false;
  }
  return true;
}

int Brand(int argc, char** argv) {
  if (argc < 4) return kExitUsage;
  orv::brand::BrandRequest request;
  for (int i = 4; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--append") {
      request.append = true;
      continue;
    }
    if (i + 1 >= argc) return kExitUsage;
    orv::Bytes data;
    if (!ReadFile(argv[++i], data)) return kExitFailed;
    if (option == "--settings")
      request.settings_text = std::string(data.begin(), data.end());
    else if (option == "--logo")
      request.logo = std::move(data);
    else if (option == "--small-logo")
      request.small_logo = std::move(data);
    else
      return kExitUsage;
  }
  orv::Bytes program;
  if (!ReadFile(argv[2], program)) return kExitFailed;
  std::string error;
  if (!orv::brand::Brand(program, request, error)) {
    std::cerr << "orv-brand: " << error << "\n";
    return kExitFailed;
  }
  return WriteFile(argv[3], program) ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  int result = kExitUsage;
  if (command == "brand") {
    result = Brand(argc, argv);
  } else if ((command == "list" || command == "settings") && argc == 3) {
    orv::Bytes program;
    if (!ReadFile(argv[2], program)) return kExitFailed;
    std::cout << (command == "list" ? orv::brand::Describe(program) : orv::brand::EffectiveSettingsText(program));
    result = 0;
  }
  if (result == kExitUsage) std::cerr << kUsage;
  return result;
}
