/*
 * The parent creates an auto-reset event and one page-file mapping per piece, all named after its
 * process id and restricted to the current user. Each mapping holds a 4-byte little-endian length
 * followed by the data. The child opens the event, reads every mapping and then signals the event;
 * the parent's WaitForTakeOver returns once that signal arrives. The parent's mapping handles are
 * parked in KeepOpen for the rest of the process, so the data outlives the publishing call.
 */
#include "settings/handover_win.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "settings/program_items.h"

namespace orv {

namespace {

// Each mapping holds the length field and the data, with this much to spare.
constexpr std::size_t kMappingSlack = 4096;
// Size of the little-endian length at the start of each mapping.
constexpr std::size_t kLengthField = 4;

// A security descriptor whose DACL lets only the current user in. Filled by
// Make(); the buffers stay in place while the attributes are used.
class CurrentUserOnly {
 public:
  // The descriptor points into acl_, and attributes_ points at descriptor_, so the object must
  // stay in place while Attributes() is in use.
  bool Make() {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return false;
    const ScopedKernelHandle token(raw_token);
    DWORD size = 0;
    // The first call has no buffer and only reports the needed size.
    GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    // Rounds up to whole 8-byte words, e.g. 44 bytes become 6 words (48 bytes).
    user_.assign((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    if (!GetTokenInformation(raw_token, TokenUser, user_.data(), size, &size)) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    // Sized for an ACL holding one allow entry for this SID.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.assign((acl_size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
      return false;
    // The handles are not inheritable; the child opens the objects by name instead.
    attributes_ = {sizeof(attributes_), &descriptor_, FALSE};
    return true;
  }
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  std::vector<std::uint64_t> user_;  // 8-byte aligned storage for the SID
  std::vector<std::uint64_t> acl_;
  SECURITY_DESCRIPTOR descriptor_ = {};
  SECURITY_ATTRIBUTES attributes_ = {};
};

// The parent's mappings, open until the process ends so that the child can
// still open them after the parent's publishing call has returned.
void KeepOpen(ScopedKernelHandle mapping) {
  // Locked because publishing runs on the self-update thread. The kept handles are never released
  // before the process ends.
  static std::mutex mutex;
  static std::vector<ScopedKernelHandle> kept;
  std::lock_guard<std::mutex> lock(mutex);
  kept.push_back(std::move(mapping));
}

enum class Made { kDone, kSkipped, kNameTaken };

Made MakeMapping(const std::string& name, const Bytes& data, CurrentUserOnly& security, ScopedKernelHandle& out) {
  // Oversized pieces are skipped rather than truncated, matching the limit ReadMapping enforces.
  if (data.size() > kMaxItemValueSize) return Made::kSkipped;
  // The slack makes room for the length field even when the data is empty.
  const DWORD size = static_cast<DWORD>(data.size() + kMappingSlack);
  // Cleared first so that the error checked below belongs to this call.
  SetLastError(ERROR_SUCCESS);
  ScopedKernelHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE, 0, size, name.c_str()));
  const DWORD error = GetLastError();
  // An existing mapping is opened with ERROR_ALREADY_EXISTS; a name held by another account's
  // object or by an object of another type gives the other two codes. All three mean the name is
  // not ours.
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE)
    return Made::kNameTaken;
  if (!mapping) return Made::kSkipped;
  const ScopedMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return Made::kSkipped;
  auto* bytes = static_cast<std::uint8_t*>(view.Get());
  // The view is unmapped when the function returns, but the contents persist while the mapping
  // handle stays open.
  if (!data.empty()) std::memcpy(bytes + kLengthField, data.data(), data.size());
  StoreLe32(bytes, static_cast<std::uint32_t>(data.size()));
  out = std::move(mapping);
  return Made::kDone;
}

// The length field and the data behind it, when both lie inside the view.
Bytes ReadMapping(const std::string& name) {
  const ScopedKernelHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
  if (!mapping) return {};
  const ScopedMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return {};
  MEMORY_BASIC_INFORMATION region = {};
  // The region size is page-rounded, e.g. 10 bytes of data make a 4110-byte mapping read as an
  // 8192-byte view; this bounds the reads below.
  if (VirtualQuery(view.Get(), &region, sizeof(region)) == 0) return {};
  const std::size_t view_size = region.RegionSize;
  LeReader reader(ByteView(static_cast<const std::uint8_t*>(view.Get()), view_size));
  std::uint32_t length = 0;
  ByteView data;
  // A bad length yields an empty piece, which PieceFrom treats as absent.
  if (!reader.U32(length) || length > kMaxItemValueSize || !reader.Raw(length, data)) return {};
  return Bytes(data.begin(), data.end());
}

}  // namespace

bool WaitForTakeOver(const ScopedKernelHandle& event, DWORD timeout_ms) {
  // An empty handle returns false without waiting.
  return event && WaitForSingleObject(event.Get(), timeout_ms) == WAIT_OBJECT_0;
}

ScopedKernelHandle PublishPieces(std::uint32_t process_id, const HandedOverPieces& pieces) {
  CurrentUserOnly security;
  if (!security.Make()) {
    Trace("settings hand-over: no security descriptor for the current user; nothing published");
    return {};
  }
  SetLastError(ERROR_SUCCESS);
  // Auto-reset and initially unsignalled, so a single signal from the child releases a single
  // wait.
  ScopedKernelHandle event(CreateEventA(security.Attributes(), FALSE, FALSE, HandoverEventName(process_id).c_str()));
  // An existing event could belong to someone else, so the parent publishes nothing.
  if (!event || GetLastError() == ERROR_ALREADY_EXISTS) {
    Trace("settings hand-over: the event could not be created or already exists; nothing published");
    return {};
  }
  std::vector<ScopedKernelHandle> mappings;
  for (CustomisationPiece piece : kCustomisationPieces) {
    const std::string name = HandoverMappingName(piece, process_id);
    ScopedKernelHandle mapping;
    const Made made = MakeMapping(name, pieces.Of(piece), security, mapping);
    // Returning here closes the event and any mappings already made, since they are still owned
    // locally.
    if (made == Made::kNameTaken) {
      Trace("settings hand-over: " + name + " already exists; nothing published");
      return {};
    }
    if (made == Made::kSkipped) Trace("settings hand-over: " + name + " could not be made; piece skipped");
    // A skipped piece leaves `mapping` empty, so nothing is added.
    if (mapping) mappings.push_back(std::move(mapping));
  }
  // Parked only after all three names were claimed or skipped.
  for (ScopedKernelHandle& mapping : mappings) KeepOpen(std::move(mapping));
  return event;
}

ScopedKernelHandle PublishSettings() {
  HandedOverPieces pieces;
  // Uses the resolved pieces, so data this process itself took over is passed on again.
  for (CustomisationPiece piece : kCustomisationPieces) pieces.Of(piece) = CurrentPiece(piece).bytes;
  return PublishPieces(GetCurrentProcessId(), pieces);
}

HandedOverPieces TakeOverPieces(std::uint32_t parent_process_id, bool* found) {
  HandedOverPieces pieces;
  // EVENT_MODIFY_STATE is the access SetEvent needs.
  const ScopedKernelHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, HandoverEventName(parent_process_id).c_str()));
  // Reflects only whether the event exists; a mapping that cannot be read still gives an empty
  // piece.
  if (found) *found = static_cast<bool>(event);
  if (!event) return pieces;
  for (CustomisationPiece piece : kCustomisationPieces)
    pieces.Of(piece) = ReadMapping(HandoverMappingName(piece, parent_process_id));
  // Signalled only after all three mappings have been read.
  SetEvent(event.Get());
  return pieces;
}

void TakeOverSettings(std::uint32_t parent_process_id) {
  bool found = false;
  // Assigned even when nothing was found; the pieces are then empty, as before.
  HandedOver() = TakeOverPieces(parent_process_id, &found);
  if (!found) {
    Trace("settings: process " + std::to_string(parent_process_id) + " handed nothing over");
    return;
  }
  const HandedOverPieces& pieces = HandedOver();
  Trace("settings: taken over from process " + std::to_string(parent_process_id) + ": text " +
        DescribeBytes(pieces.Of(CustomisationPiece::kSettingsText)) + "; logo " +
        DescribeBytes(pieces.Of(CustomisationPiece::kLogo)) + "; small logo " +
        DescribeBytes(pieces.Of(CustomisationPiece::kSmallLogo)));
}

}  // namespace orv
