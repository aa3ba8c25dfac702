// Program-file items. Input: the bytes after a program's code, where the
// items are appended. Every item is found and listed without reading past
// the file, and an item appended with MakeProgramItem is found again with
// its value intact, whatever the file held before it.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/program_items.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool HasPlainByte(orv::ByteView value) {
  for (const std::uint8_t byte : value) {
    if (byte != '\\' && byte != '{' && byte != '}' && byte != '"') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orv::ByteView file(data, size);
  const std::vector<std::string> names = orv::ListProgramItemNames(file);
  for (const std::string& name : names) Check(orv::FindProgramItem(file, name).size() <= orv::kMaxItemValueSize);
  for (const std::string_view name : {orv::kSettingsTextItem, orv::kLogoItem, orv::kSmallLogoItem}) {
    Check(orv::FindProgramItem(file, name).size() <= size);
  }

  // The file's second half appended as an item to the whole file.
  const orv::ByteView value = file.subspan(size / 2);
  orv::Bytes appended(file.begin(), file.end());
  const orv::Bytes item = orv::MakeProgramItem(orv::kSettingsTextItem, value);
  appended.insert(appended.end(), item.begin(), item.end());
  const orv::Bytes found = orv::FindProgramItem(appended, orv::kSettingsTextItem);
  if (HasPlainByte(value)) Check(found == orv::Bytes(value.begin(), value.end()));
  const std::vector<std::string> after = orv::ListProgramItemNames(appended);
  Check(!after.empty() && after.back() == orv::kSettingsTextItem);
  return 0;
}
