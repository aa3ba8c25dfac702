#pragma once
// The round button's properties and the decisions it draws by, kept apart
// from the window so that they hold without a screen: which message sets or
// reads which property, the look of each state, which image a state shows
// and where the image sits.
//
// Threads: plain values and pure functions; the window that owns a record
// is the only one that touches it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"

namespace orv {

// The messages a round button takes (setters use wParam, and lParam non-zero
// on a setter means "redraw now"; getters answer the value).
inline constexpr unsigned kRrSetCornerDiameter = 1025;
inline constexpr unsigned kRrSetFaceColour = 1026;
inline constexpr unsigned kRrSetTextBackgroundMode = 1028;
inline constexpr unsigned kRrSetTextBackgroundColour = 1029;
inline constexpr unsigned kRrSetTextColour = 1030;
inline constexpr unsigned kRrSetPressedTextColour = 1031;
inline constexpr unsigned kRrSetHotTextColour = 1032;
inline constexpr unsigned kRrSetEmbossed = 1033;
inline constexpr unsigned kRrSetRaisedWhenIdle = 1034;
inline constexpr unsigned kRrSetLookOverride = 1035;  // non-zero also switches the focus ring off
inline constexpr unsigned kRrSetCursor = 1036;        // lParam = cursor handle, or wParam = system cursor id
inline constexpr unsigned kRrSetFocusRing = 1037;
inline constexpr unsigned kRrSetTextFormat = 1044;
inline constexpr unsigned kRrSetTextMarginLeft = 1047;   // to 1050: top, right, bottom
inline constexpr unsigned kRrSetImagePosition = 1064;    // wParam < 0: code; else x = wParam, y = lParam
inline constexpr unsigned kRrSetImageSize = 1065;        // width = wParam, height = lParam
inline constexpr unsigned kRrSetImageFixed = 1066;       // non-zero: the image does not move when pressed
inline constexpr unsigned kRrSetImageMarginLeft = 1067;  // to 1070: top, right, bottom
inline constexpr unsigned kRrSetNormalImage = 1071;      // wParam = image type, lParam = name or file name
inline constexpr unsigned kRrSetHotImage = 1072;
inline constexpr unsigned kRrSetPressedImage = 1073;
inline constexpr unsigned kRrSetDisabledImage = 1074;

inline constexpr unsigned kRrGetCornerDiameter = 1125;
inline constexpr unsigned kRrGetFaceColour = 1126;
inline constexpr unsigned kRrGetTextBackgroundMode = 1128;
inline constexpr unsigned kRrGetTextBackgroundColour = 1129;
inline constexpr unsigned kRrGetTextColour = 1130;
inline constexpr unsigned kRrGetPressedTextColour = 1131;
inline constexpr unsigned kRrGetHotTextColour = 1132;
inline constexpr unsigned kRrGetEmbossed = 1133;
inline constexpr unsigned kRrGetRaisedWhenIdle = 1134;
inline constexpr unsigned kRrGetLookOverride = 1135;
inline constexpr unsigned kRrGetFocusRing = 1136;
inline constexpr unsigned kRrGetTextFormat = 1144;
inline constexpr unsigned kRrGetTextMarginLeft = 1147;  // to 1150
inline constexpr unsigned kRrGetImagePosition = 1164;   // the code, or x | y << 16 for an explicit place
inline constexpr unsigned kRrGetImageWidth = 1165;
inline constexpr unsigned kRrGetImageHeight = 1166;
inline constexpr unsigned kRrGetImageMarginLeft = 1167;  // to 1170
inline constexpr unsigned kRrGetImageName = 1171;        // copies the last image name into wParam's 40 bytes

// What the button tells its parent just before it draws a look (wParam =
// the button window, lParam = the control id).
inline constexpr unsigned kRrNoticeHot = 1254;
inline constexpr unsigned kRrNoticePressed = 1255;
inline constexpr unsigned kRrNoticeNormal = 1256;

// The look override values of 1035.
inline constexpr int kRrLookAutomatic = 0;
inline constexpr int kRrLookFlat = 1;
inline constexpr int kRrLookRaised = 2;
inline constexpr int kRrLookSunken = 3;

// Image position codes of 1064: -1 top-left to -9 bottom-right, row by row.
inline constexpr int kRrImageTopLeft = -1;
inline constexpr int kRrImageMiddleLeft = -4;
inline constexpr int kRrImageCentre = -5;
inline constexpr int kRrImageBottomRight = -9;

// The field that keeps the last image name: 39 characters and the terminator.
inline constexpr std::size_t kRrImageNameBytes = 40;
// Bounds a setter accepts; a value outside is refused and the old one kept.
inline constexpr int kRrMaxCornerDiameter = 2'000;
inline constexpr int kRrMaxImageSide = 256;
inline constexpr int kRrMaxMargin = 2'000;

// DrawText and SetBkMode values the portable record is written in terms of
// (the same numbers as the system's).
inline constexpr unsigned kRrTextCentre = 0x1;       // DT_CENTER
inline constexpr unsigned kRrTextVCentre = 0x4;      // DT_VCENTER
inline constexpr unsigned kRrTextSingleLine = 0x20;  // DT_SINGLELINE
inline constexpr int kRrBackgroundTransparent = 1;   // TRANSPARENT

struct RrMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Everything the messages table sets and reads. Colours are COLORREF values
// (0x00BBGGRR); the window fills the system colours in when it is created.
struct RrButtonProps {
  int corner_diameter = 5;
  std::uint32_t face_colour = 0;
  int text_background_mode = kRrBackgroundTransparent;
  std::uint32_t text_background_colour = 0;
  std::uint32_t text_colour = 0;
  std::uint32_t pressed_text_colour = 0;
  std::uint32_t hot_text_colour = 0;
  bool embossed = false;
  bool raised_when_idle = false;
  int look_override = kRrLookAutomatic;
  bool focus_ring = true;
  unsigned text_format = kRrTextCentre | kRrTextVCentre | kRrTextSingleLine;
  RrMargins text_margins;
  int image_position_code = kRrImageMiddleLeft;  // 0 when an explicit place is set
  int image_x = 0;
  int image_y = 0;
  int image_width = 16;
  int image_height = 16;
  bool image_moves_when_pressed = true;
  RrMargins image_margins;
  FixedText<kRrImageNameBytes> last_image_name;
};

enum class RrSetResult {
  kNotMine,       // not a property setter: the window handles the message
  kChanged,       // stored; redraw
  kShapeChanged,  // stored; the window region must be made again
  kRefused,       // out of range: nothing changed
};

// Applies a property setter of the table. wparam and lparam are the
// message's parameters as the window received them.
RrSetResult SetRrProperty(RrButtonProps& props, unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

// Answers a property getter of the table (not 1171, which writes into a
// caller's buffer: see CopyRrImageName). False when `message` is no getter.
bool GetRrProperty(const RrButtonProps& props, unsigned message, std::intptr_t& value);

// Keeps `name` as the last image name (cut to 39 characters).
void RememberRrImageName(RrButtonProps& props, std::string_view name);
// Writes the last image name and its terminator into `out`, never more than
// kRrImageNameBytes bytes; returns the characters written.
std::size_t CopyRrImageName(const RrButtonProps& props, char* out);

enum class RrState { kNormal = 0, kHot = 1, kPressed = 2 };
enum class RrEdge { kOutline, kRaised, kSunken, kFlat };

struct RrLook {
  RrEdge edge = RrEdge::kOutline;
  unsigned parent_notice = 0;  // kRrNotice..., or 0 for none
  bool text_moves = false;     // text one pixel right and down
  bool image_moves = false;    // image one pixel right and down
};

// The look of `state`: a look override decides the edge; otherwise normal is
// the face outline (raised when raised-when-idle), hot raised, pressed sunken.
RrLook DecideRrLook(RrState state, const RrButtonProps& props);

// Whether the pointer over the button makes it hot (and shows its cursor):
// always, except for a look override without focus ring.
bool RrFollowsPointer(const RrButtonProps& props);
// Whether the button gives the focus on to the next control when it gets it.
bool RrPassesFocusOn(const RrButtonProps& props);

enum class RrImageSlot { kNormal = 0, kHot = 1, kPressed = 2, kDisabled = 3 };
struct RrImageChoice {
  bool draw = false;
  RrImageSlot slot = RrImageSlot::kNormal;
  bool greyed = false;  // the normal image drawn for a disabled button
};

// Which image a state shows: pressed, hot and disabled fall back to the
// normal image; a disabled button without its own image greys the normal one.
// `present` is indexed by RrImageSlot.
RrImageChoice ChooseRrImage(RrState state, bool enabled, const std::array<bool, 4>& present);

struct RrPoint {
  int x = 0;
  int y = 0;
};

// The image's top-left corner in a client area of `width` x `height`: by the
// position code inside the image margins, or the explicit place.
RrPoint RrImageOrigin(const RrButtonProps& props, int width, int height);

// A pixel of a disabled button's image (0x00RRGGBB): the face colour stays,
// any other colour becomes a light grey of its brightness.
std::uint32_t RrGreyedPixel(std::uint32_t pixel, std::uint32_t face);

// A length of `points` at 96 pixels per inch.
int RrPointsToPixels(int points);

}  // namespace orv
