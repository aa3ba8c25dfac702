// File transfer as a peer's messages reach it. Input: a file-transfer
// payload. Every subtype's reader either refuses it or gives a message that
// writes back and reads again the same; a listing never holds more than its
// cap, a chunk never more than one chunk of data. Every path text the
// message carries goes through the list parsers and the path checks: a path
// they let through is short, names no parent and no second stream, and maps
// below a folder only to something under that folder.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "transfer/path_list.h"
#include "transfer/path_rules.h"
#include "transfer/transfer_messages.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Upper(std::string text, const std::string& prefix) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  std::string p = prefix;
  for (char& c : p) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text.compare(0, p.size(), p) == 0;
}

void CheckPath(const std::string& path) {
  if (!orv::IsAllowedLocalPath(path)) return;
  const std::string back = orv::WithBackslashes(path);
  Check(back.size() < orv::kMaxLocalPath);
  Check(back.find("\\..\\") == std::string::npos && back.find("\\.\\") == std::string::npos);
  Check(back.size() >= 3 && back[1] == ':' && back[2] == '\\');
  Check(back.find(':', 2) == std::string::npos);
  std::string mapped;
  if (orv::MapBelow(back, back.substr(0, 3), "D:\\into", mapped)) {
    Check(Upper(mapped, "D:\\into\\"));
    Check(mapped.size() < orv::kMaxLocalPath);
    Check(orv::IsAllowedLocalPath(mapped));
  }
}

void CheckText(const std::string& text) {
  for (const std::string& item : orv::SplitPathList(text)) CheckPath(item);
  orv::PathList first, second;
  if (orv::SplitPathLists(text, first, second)) {
    orv::PathPair pair;
    Check(orv::ParsePathPair(text, pair) == (first.size() == second.size()));
  }
}

template <typename Message>
void RoundTrip(orv::ByteView payload, Message& message) {
  if (!orv::DecodeTransferMessage(payload, message)) return;
  const orv::Bytes again = orv::EncodeTransferMessage(message);
  Message second;
  Check(orv::DecodeTransferMessage(again, second));
  Check(orv::EncodeTransferMessage(second) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orv::ByteView payload(data, size);
  switch (orv::TransferSubtypeOf(payload)) {
    case 1: {
      orv::ListRequest m;
      RoundTrip(payload, m);
      CheckPath(m.path);
      break;
    }
    case 2: {
      orv::ListAnswer m;
      RoundTrip(payload, m);
      Check(m.entries.size() <= orv::kMaxListingEntries);
      break;
    }
    case 3: {
      orv::FetchRequest m;
      RoundTrip(payload, m);
      CheckText(m.text);
      break;
    }
    case 4: {
      orv::ExpandAnswer m;
      RoundTrip(payload, m);
      CheckText(m.text);
      break;
    }
    case 5: {
      orv::CancelTransfer m;
      RoundTrip(payload, m);
      break;
    }
    case 6: {
      orv::FileChunk m;
      RoundTrip(payload, m);
      Check(m.data.size() <= orv::kChunkDataSize);
      CheckPath(m.destination);
      break;
    }
    case 7: {
      orv::CheckRequest m;
      RoundTrip(payload, m);
      CheckText(m.text);
      break;
    }
    case 8: {
      orv::CheckAnswer m;
      RoundTrip(payload, m);
      break;
    }
    case 9: {
      orv::MakeDirRequest m;
      RoundTrip(payload, m);
      CheckPath(m.path);
      break;
    }
    case 10: {
      orv::MakeDirAnswer m;
      RoundTrip(payload, m);
      break;
    }
    default:
      break;
  }
  return 0;
}
