/*
 * Holds the screen-free logic of a round button. It turns set and get messages into fields of
 * RrButtonProps, decides a state's edge, parent notice and pressed offsets, picks one of four
 * images, places it, and greys pixels for a disabled button. Setters first reduce parameters to
 * signed 32-bit values, refuse out-of-range values without touching the field, and report whether
 * a redraw or a new window region is needed. Margin messages are four consecutive numbers mapped
 * by offset to left, top, right and bottom.
 */
#include "ui/rr_button_state.h"

#include <cstring>

namespace orv {
namespace {

// A parameter as the signed 32-bit value the caller meant (wParam -4 arrives
// as all ones above bit 31 in a 64-bit process).
std::int32_t AsInt(std::uintptr_t value) { return static_cast<std::int32_t>(value); }
// The lParam overload; both keep only the low 32 bits.
std::int32_t AsInt(std::intptr_t value) { return static_cast<std::int32_t>(value); }
// Keeps the low 24 bits, so 0xFF123456 becomes 0x00123456.
std::uint32_t AsColour(std::uintptr_t value) { return static_cast<std::uint32_t>(value) & 0x00FFFFFFu; }

// Both bounds are inclusive.
bool InRange(std::int32_t value, int low, int high) { return value >= low && value <= high; }

// Indexes 0 to 3 are left, top, right and bottom; callers pass only offsets already checked
// against the four-message range.
int* MarginField(RrMargins& margins, unsigned index) {
  switch (index) {
    case 0:
      return &margins.left;
    case 1:
      return &margins.top;
    case 2:
      return &margins.right;
    case 3:
      return &margins.bottom;
  }
  return nullptr;
}

int MarginValue(const RrMargins& margins, unsigned index) {
  switch (index) {
    case 0:
      return margins.left;
    case 1:
      return margins.top;
    case 2:
      return margins.right;
    case 3:
      return margins.bottom;
  }
  return 0;
}

// A 64-bit wParam of 0xFFFFFFFFFFFFFFFC becomes -4, which is inside ±2000 and is stored.
RrSetResult SetMargin(RrMargins& margins, unsigned index, std::uintptr_t wparam) {
  const std::int32_t value = AsInt(wparam);
  if (!InRange(value, -kRrMaxMargin, kRrMaxMargin)) return RrSetResult::kRefused;
  *MarginField(margins, index) = value;
  return RrSetResult::kChanged;
}

RrSetResult SetImagePosition(RrButtonProps& props, std::uintptr_t wparam, std::intptr_t lparam) {
  const std::int32_t code = AsInt(wparam);
  if (code < 0) {
    // Codes -1 to -9 are accepted; -10 is refused.
    if (code < kRrImageBottomRight) return RrSetResult::kRefused;
    props.image_position_code = code;
    return RrSetResult::kChanged;
  }
  const std::int32_t y = AsInt(lparam);
  // Both fit the getter's packed answer, x in the low and y in the high 16 bits.
  if (code > 0x7FFF || !InRange(y, 0, 0x7FFF)) return RrSetResult::kRefused;
  // Code 0 marks an explicit place; a wParam of 0 therefore means x = 0, not a code.
  props.image_position_code = 0;
  props.image_x = code;
  props.image_y = y;
  return RrSetResult::kChanged;
}

RrSetResult SetImageSize(RrButtonProps& props, std::uintptr_t wparam, std::intptr_t lparam) {
  const std::int32_t width = AsInt(wparam);
  const std::int32_t height = AsInt(lparam);
  // Both sides must be between 1 and 256 pixels, or neither is stored.
  if (!InRange(width, 1, kRrMaxImageSide) || !InRange(height, 1, kRrMaxImageSide)) return RrSetResult::kRefused;
  props.image_width = width;
  props.image_height = height;
  return RrSetResult::kChanged;
}

}  // namespace

RrSetResult SetRrProperty(RrButtonProps& props, unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  // Boolean setters treat any non-zero wParam as on.
  const bool on = wparam != 0;
  switch (message) {
    case kRrSetCornerDiameter:
      if (!InRange(AsInt(wparam), 0, kRrMaxCornerDiameter)) return RrSetResult::kRefused;
      props.corner_diameter = AsInt(wparam);
      // The corner diameter shapes the window region, so the caller must rebuild it.
      return RrSetResult::kShapeChanged;
    case kRrSetFaceColour:
      props.face_colour = AsColour(wparam);
      return RrSetResult::kChanged;
    case kRrSetTextBackgroundMode:
      // TRANSPARENT (1) or OPAQUE (2), the only modes SetBkMode knows.
      if (!InRange(AsInt(wparam), 1, 2)) return RrSetResult::kRefused;
      props.text_background_mode = AsInt(wparam);
      return RrSetResult::kChanged;
    case kRrSetTextBackgroundColour:
      props.text_background_colour = AsColour(wparam);
      return RrSetResult::kChanged;
    case kRrSetTextColour:
      props.text_colour = AsColour(wparam);
      return RrSetResult::kChanged;
    case kRrSetPressedTextColour:
      props.pressed_text_colour = AsColour(wparam);
      return RrSetResult::kChanged;
    case kRrSetHotTextColour:
      props.hot_text_colour = AsColour(wparam);
      return RrSetResult::kChanged;
    case kRrSetEmbossed:
      props.embossed = on;
      return RrSetResult::kChanged;
    case kRrSetRaisedWhenIdle:
      props.raised_when_idle = on;
      return RrSetResult::kChanged;
    case kRrSetLookOverride:
      if (!InRange(AsInt(wparam), kRrLookAutomatic, kRrLookSunken)) return RrSetResult::kRefused;
      props.look_override = AsInt(wparam);
      // Setting focus ring (1037) afterwards can turn the ring back on.
      if (props.look_override != kRrLookAutomatic) props.focus_ring = false;
      return RrSetResult::kChanged;
    case kRrSetFocusRing:
      props.focus_ring = on;
      return RrSetResult::kChanged;
    case kRrSetTextFormat:
      // Any bit pattern is accepted; it is passed to DrawText as flags.
      props.text_format = static_cast<std::uint32_t>(wparam);
      return RrSetResult::kChanged;
    case kRrSetImagePosition:
      return SetImagePosition(props, wparam, lparam);
    case kRrSetImageSize:
      return SetImageSize(props, wparam, lparam);
    case kRrSetImageFixed:
      // The message's meaning is inverted: non-zero pins the image.
      props.image_moves_when_pressed = !on;
      return RrSetResult::kChanged;
  }
  // Messages 1047 to 1050 set the text margins and 1067 to 1070 the image margins.
  if (message >= kRrSetTextMarginLeft && message < kRrSetTextMarginLeft + 4) {
    return SetMargin(props.text_margins, message - kRrSetTextMarginLeft, wparam);
  }
  if (message >= kRrSetImageMarginLeft && message < kRrSetImageMarginLeft + 4) {
    return SetMargin(props.image_margins, message - kRrSetImageMarginLeft, wparam);
  }
  // Cursor and image setters fall through here for the window to handle.
  return RrSetResult::kNotMine;
}

bool GetRrProperty(const RrButtonProps& props, unsigned message, std::intptr_t& value) {
  switch (message) {
    case kRrGetCornerDiameter:
      value = props.corner_diameter;
      return true;
    case kRrGetFaceColour:
      value = props.face_colour;
      return true;
    case kRrGetTextBackgroundMode:
      value = props.text_background_mode;
      return true;
    case kRrGetTextBackgroundColour:
      value = props.text_background_colour;
      return true;
    case kRrGetTextColour:
      value = props.text_colour;
      return true;
    case kRrGetPressedTextColour:
      value = props.pressed_text_colour;
      return true;
    case kRrGetHotTextColour:
      value = props.hot_text_colour;
      return true;
    case kRrGetEmbossed:
      value = props.embossed ? 1 : 0;
      return true;
    case kRrGetRaisedWhenIdle:
      value = props.raised_when_idle ? 1 : 0;
      return true;
    case kRrGetLookOverride:
      value = props.look_override;
      return true;
    case kRrGetFocusRing:
      value = props.focus_ring ? 1 : 0;
      return true;
    case kRrGetTextFormat:
      value = props.text_format;
      return true;
    case kRrGetImagePosition:
      // An explicit place x = 10, y = 3 answers 10 | 3 << 16 = 196618; a position code is answered
      // as the negative code.
      value = props.image_position_code != 0 ? props.image_position_code : props.image_x | (props.image_y << 16);
      return true;
    case kRrGetImageWidth:
      value = props.image_width;
      return true;
    case kRrGetImageHeight:
      value = props.image_height;
      return true;
  }
  if (message >= kRrGetTextMarginLeft && message < kRrGetTextMarginLeft + 4) {
    value = MarginValue(props.text_margins, message - kRrGetTextMarginLeft);
    return true;
  }
  if (message >= kRrGetImageMarginLeft && message < kRrGetImageMarginLeft + 4) {
    value = MarginValue(props.image_margins, message - kRrGetImageMarginLeft);
    return true;
  }
  return false;
}

void RememberRrImageName(RrButtonProps& props, std::string_view name) { props.last_image_name.Set(name); }

std::size_t CopyRrImageName(const RrButtonProps& props, char* out) {
  // The field is terminated within its 40 bytes, so this never writes more.
  const std::string_view name = props.last_image_name.View();
  std::memcpy(out, name.data(), name.size());
  // out must hold kRrImageNameBytes bytes.
  out[name.size()] = '\0';
  return name.size();
}

RrLook DecideRrLook(RrState state, const RrButtonProps& props) {
  RrLook look;
  RrState shown = state;
  // An override fixes the edge and the state used for the notice: raised counts as hot and sunken
  // as pressed.
  switch (props.look_override) {
    case kRrLookFlat:
      look.edge = RrEdge::kFlat;
      break;
    case kRrLookRaised:
      look.edge = RrEdge::kRaised;
      shown = RrState::kHot;
      break;
    case kRrLookSunken:
      look.edge = RrEdge::kSunken;
      shown = RrState::kPressed;
      break;
    default:
      // With no override, pressed is sunken, hot is raised, and normal is raised only when
      // raised_when_idle is set, otherwise outline.
      look.edge = state == RrState::kPressed                         ? RrEdge::kSunken
                  : state == RrState::kHot || props.raised_when_idle ? RrEdge::kRaised
                                                                     : RrEdge::kOutline;
      break;
  }
  switch (shown) {
    case RrState::kHot:
      look.parent_notice = kRrNoticeHot;
      break;
    case RrState::kPressed:
      look.parent_notice = kRrNoticePressed;
      break;
    case RrState::kNormal:
      // A raised idle button sends no normal notice.
      look.parent_notice = props.raised_when_idle ? 0 : kRrNoticeNormal;
      break;
  }
  // Offsets apply only to a real press under the automatic look; the image also needs
  // image_moves_when_pressed.
  const bool pressed_look = state == RrState::kPressed && props.look_override == kRrLookAutomatic;
  look.text_moves = pressed_look;
  look.image_moves = pressed_look && props.image_moves_when_pressed;
  return look;
}

bool RrFollowsPointer(const RrButtonProps& props) {
  // Exactly the negation of RrPassesFocusOn.
  return props.look_override == kRrLookAutomatic || props.focus_ring;
}

bool RrPassesFocusOn(const RrButtonProps& props) {
  return props.look_override != kRrLookAutomatic && !props.focus_ring;
}

RrImageChoice ChooseRrImage(RrState state, bool enabled, const std::array<bool, 4>& present) {
  const auto has = [&](RrImageSlot slot) { return present[static_cast<std::size_t>(slot)]; };
  RrImageChoice choice;
  // A disabled button uses its own image when present; otherwise it uses the normal image, greyed,
  // and draws it only if that image exists.
  if (!enabled) {
    if (has(RrImageSlot::kDisabled)) return {true, RrImageSlot::kDisabled, false};
    return {has(RrImageSlot::kNormal), RrImageSlot::kNormal, true};
  }
  const RrImageSlot wanted = state == RrState::kPressed ? RrImageSlot::kPressed
                             : state == RrState::kHot   ? RrImageSlot::kHot
                                                        : RrImageSlot::kNormal;
  // A missing hot or pressed image falls back to the ungreyed normal one, for example hot with
  // only a normal image gives {true, kNormal, false}.
  if (has(wanted)) return {true, wanted, false};
  choice.draw = has(RrImageSlot::kNormal);
  return choice;
}

RrPoint RrImageOrigin(const RrButtonProps& props, int width, int height) {
  if (props.image_position_code == 0) return {props.image_x, props.image_y};
  // Code -5 gives index 4: column 4 % 3 = 1 and row 4 / 3 = 1, so the image is centred both ways.
  const int index = -props.image_position_code - 1;  // 0..8, row by row
  const int left = props.image_margins.left;
  const int top = props.image_margins.top;
  const int right = width - props.image_margins.right;
  const int bottom = height - props.image_margins.bottom;
  RrPoint at;
  switch (index % 3) {
    case 0:
      at.x = left;
      break;
    case 1:
      // Centred within the margins: a width of 100, zero margins and a 16-pixel image give x =
      // (100 - 16) / 2 = 42.
      at.x = left + (right - left - props.image_width) / 2;
      break;
    default:
      at.x = right - props.image_width;
      break;
  }
  switch (index / 3) {
    case 0:
      at.y = top;
      break;
    case 1:
      at.y = top + (bottom - top - props.image_height) / 2;
      break;
    default:
      at.y = bottom - props.image_height;
      break;
  }
  return at;
}

std::uint32_t RrGreyedPixel(std::uint32_t pixel, std::uint32_t face) {
  pixel &= 0x00FFFFFFu;
  // Pixels of the face colour stay unchanged, so the background stays as it is.
  if (pixel == (face & 0x00FFFFFFu)) return pixel;
  const std::uint32_t red = pixel >> 16 & 0xFF;
  const std::uint32_t green = pixel >> 8 & 0xFF;
  const std::uint32_t blue = pixel & 0xFF;
  // Brightness by the usual weights, then lifted halfway to white, so that
  // even black parts look faint.
  const std::uint32_t grey = 128 + (red * 30 + green * 59 + blue * 11) / 200;
  return grey << 16 | grey << 8 | grey;
}

// The product is widened to 64 bits before dividing and the result truncates: 9 points give 12
// pixels and 10 points give 13.
int RrPointsToPixels(int points) { return static_cast<int>(static_cast<std::int64_t>(points) * 96 / 72); }

}  // namespace orv
