// The Win32 side of the settings under Wine: the hand-over objects (made for
// the current user only, refused when a name is taken, lengths checked
// against the view), the logo bitmaps and the program file read through a
// mapping.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "settings/builtin_blocks.h"
#include "settings/handover_win.h"
#include "settings/logo_bitmap_win.h"
#include "settings/program_items.h"
#include "settings/server_settings_file.h"

namespace orv {
namespace {

// Ids no real process of the test has, one per test so that objects kept
// open by earlier tests do not meet later ones.
constexpr std::uint32_t kFirstId = 0x7FF00000;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Fills three pieces and leaves the rest empty: a short settings text with CRLF line ends, the
// built-in logo block, and 10240 bytes in which each byte value 0 to 255 appears 40 times in
// order, so any byte changed, dropped or reordered on the way fails the comparison.
HandedOverPieces SamplePieces() {
  HandedOverPieces pieces;
  pieces.Of(CustomisationPiece::kSettingsText) = B("appname=Handed\r\nservername1=h.example\r\nend");
  pieces.Of(CustomisationPiece::kLogo) = Bytes(BuiltInLogoBlock().begin(), BuiltInLogoBlock().end());
  Bytes every;
  // The cast wraps i, so the run 0..255 repeats: i = 256 gives 0 again.
  for (int i = 0; i < 256 * 40; ++i) every.push_back(static_cast<std::uint8_t>(i));
  pieces.Of(CustomisationPiece::kSmallLogo) = every;
  return pieces;
}

// Publishing returns the parent's event. It stays unsignalled until a child takes the pieces over,
// and it is signalled once TakeOverPieces has copied them. Every piece is compared, empty ones
// included.
TEST(HandoverWinTest, PiecesArriveUnchangedAndTheParentIsSignalled) {
  const HandedOverPieces sent = SamplePieces();
  const ScopedKernelHandle event = PublishPieces(kFirstId, sent);
  ASSERT_TRUE(event);
  // A zero timeout only reads the event's state: false means no take-over has happened yet.
  EXPECT_FALSE(WaitForTakeOver(event, 0));
  bool found = false;
  const HandedOverPieces taken = TakeOverPieces(kFirstId, &found);
  EXPECT_TRUE(found);
  for (CustomisationPiece piece : kCustomisationPieces) EXPECT_EQ(taken.Of(piece), sent.Of(piece));
  EXPECT_TRUE(WaitForTakeOver(event, 0));
}

// found starts true, so the test proves TakeOverPieces sets it to false rather than leaving it
// alone.
TEST(HandoverWinTest, NothingPublishedMeansNothingTaken) {
  bool found = true;
  const HandedOverPieces taken = TakeOverPieces(kFirstId + 1, &found);
  EXPECT_FALSE(found);
  for (CustomisationPiece piece : kCustomisationPieces) EXPECT_TRUE(taken.Of(piece).empty());
}

TEST(HandoverWinTest, RefusedWhenTheEventOrAMappingNameExists) {
  const std::uint32_t id = kFirstId + 2;
  {
    // The squatting event stays open while PublishPieces runs; the publication must be refused
    // rather than share it.
    const ScopedKernelHandle squatter(CreateEventA(nullptr, FALSE, FALSE, HandoverEventName(id).c_str()));
    ASSERT_TRUE(squatter);
    EXPECT_FALSE(PublishPieces(id, SamplePieces()));
  }

  // A second id keeps this case apart from the first. A mapping taken for just one piece is enough
  // to refuse the whole publication.
  const std::uint32_t id2 = kFirstId + 3;
  const ScopedKernelHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                                      HandoverMappingName(CustomisationPiece::kLogo, id2).c_str()));
  ASSERT_TRUE(mapping);
  EXPECT_FALSE(PublishPieces(id2, SamplePieces()));
  // The refused hand-over left no event behind for a child to find.
  EXPECT_FALSE(ScopedKernelHandle(OpenEventA(EVENT_MODIFY_STATE, FALSE, HandoverEventName(id2).c_str())));
}

TEST(HandoverWinTest, ObjectsAreForTheCurrentUserOnly) {
  const ScopedKernelHandle event = PublishPieces(kFirstId + 4, SamplePieces());
  ASSERT_TRUE(event);
  DWORD size = 0;
  // First call with no buffer, only to learn the needed size.
  GetKernelObjectSecurity(event.Get(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  ASSERT_GT(size, 0u);
  // Rounded up to whole 8-byte words so the descriptor is aligned; for example, a size of 100
  // gives 13 words, which is 104 bytes.
  std::vector<std::uint64_t> buffer((size + 7) / 8);
  ASSERT_TRUE(GetKernelObjectSecurity(event.Get(), DACL_SECURITY_INFORMATION, buffer.data(), size, &size));
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(buffer.data(), &present, &acl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(acl, nullptr);
  // Exactly one entry, an allow entry, whose SID must be the user of this process's token.
  ASSERT_EQ(acl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

  HANDLE opened = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened));
  const ScopedKernelHandle token(opened);
  // The same size-then-fill pattern, this time for the token's user.
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<std::uint64_t> user((size + 7) / 8);
  ASSERT_TRUE(GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size));
  EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
}

// A length field of 100000 at the start of an 8192-byte mapping must not be followed past the
// view. The piece comes back empty, but the hand-over still counts as found.
TEST(HandoverWinTest, ALengthBeyondTheViewIsNotTaken) {
  const std::uint32_t id = kFirstId + 5;
  const ScopedKernelHandle event(CreateEventA(nullptr, FALSE, FALSE, HandoverEventName(id).c_str()));
  const ScopedKernelHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192,
                         HandoverMappingName(CustomisationPiece::kSettingsText, id).c_str()));
  ASSERT_TRUE(event);
  ASSERT_TRUE(mapping);
  {
    // The view is closed at the end of this scope, before TakeOverPieces opens the mapping.
    const ScopedMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_TRUE(view);
    const std::uint32_t length = 100000;  // under the size cap, beyond the 8 KB view
    // The length is the first four bytes of the view, in host byte order.
    std::memcpy(view.Get(), &length, sizeof(length));
  }

  bool found = false;
  const HandedOverPieces taken = TakeOverPieces(id, &found);
  EXPECT_TRUE(found);
  EXPECT_TRUE(taken.Of(CustomisationPiece::kSettingsText).empty());
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);  // still signalled: the child went on
}

// On failure, GetObjectA leaves info zeroed and the size reads 0 x 0.
SIZE BitmapSize(const ScopedBitmap& bitmap) {
  BITMAP info = {};
  GetObjectA(bitmap.Get(), sizeof(info), &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

TEST(LogoBitmapWinTest, UsableDataIsDrawnBrokenDataFallsBackToTheBuiltInLogo) {
  const Bytes logo(BuiltInLogoBlock().begin(), BuiltInLogoBlock().end());
  const ScopedBitmap made = MakeLogoBitmap(logo, BuiltInSmallLogoBlock());
  ASSERT_TRUE(made);
  EXPECT_EQ(BitmapSize(made).cx, 150);
  DIBSECTION section = {};
  ASSERT_EQ(GetObjectA(made.Get(), sizeof(section), &section), static_cast<int>(sizeof(section)));
  // The section's pixel memory must equal the logo data from byte 1078 to its end.
  EXPECT_EQ(std::memcmp(section.dsBm.bmBits, logo.data() + 1078, logo.size() - 1078), 0);

  Bytes broken = logo;
  broken.resize(5000);  // headers promise more pixels than there are
  const ScopedBitmap fallback = MakeLogoBitmap(broken, BuiltInSmallLogoBlock());
  ASSERT_TRUE(fallback);
  // The fallback takes its size from the second argument.
  EXPECT_EQ(BitmapSize(fallback).cx, 145);
  EXPECT_EQ(BitmapSize(fallback).cy, 33);
  // With both inputs broken, no bitmap is made at all.
  EXPECT_FALSE(MakeLogoBitmap(broken, broken));

  EXPECT_EQ(BitmapSize(LoadLogoBitmap()).cx, 150);  // an unbranded program: its built-in logos
  EXPECT_EQ(BitmapSize(LoadSmallLogoBitmap()).cx, 145);
}

// GetTempPathA returns a path ending in a backslash, so the name is appended directly.
std::string TempPath(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  return std::string(temp) + name;
}

TEST(ProgramFileWinTest, ItemsAreReadFromAFileOpenForWriting) {
  const std::string path = TempPath("orv_settings_items.bin");
  const Bytes item = MakeProgramItem("K", B("val\"ue"));
  {
    // The writer allows shared reading and writing and stays open while the item is read, so
    // ReadProgramItem has to open a file that another handle is writing. The value holds a double
    // quote and must come back unchanged.
    const ScopedKernelHandle writer = OwnFileHandle(CreateFileA(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(writer);
    DWORD written = 0;
    WriteFile(writer.Get(), item.data(), static_cast<DWORD>(item.size()), &written, nullptr);
    EXPECT_EQ(ReadProgramItem("K", "", path), "val\"ue");
  }
  // Deleted only after the writer's scope has closed the handle.
  DeleteFileA(path.c_str());
}

TEST(ProgramFileWinTest, ServerSettingsFileBesideABackslashPath) {
  const std::string program = TempPath("orv_service.exe");
  const std::string ini = TempPath(kServerSettingsFileName);
  {
    std::ofstream out(program, std::ios::binary);
    out << "servername1=SVCRELAY1.orvalo.net";
  }
  // Guards that the program path really uses backslashes, the case this test covers.
  ASSERT_NE(program.find('\\'), std::string::npos);
  WriteServerSettingsFile(program);
  std::ifstream in(ini, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The written file must be exactly the text ServerSettingsFileText gives for "Orvalo".
  EXPECT_EQ(content, ServerSettingsFileText("Orvalo"));
  // The stream is closed before the file is deleted.
  in.close();
  DeleteFileA(program.c_str());
  DeleteFileA(ini.c_str());
}

}  // namespace
}  // namespace orv
