/*
 * Implements the round-rect button window class on top of the shared property and look functions.
 * RrButtonProc creates an RrButton record on WM_NCCREATE, keeps its pointer in the window's extra
 * bytes, and passes every later message to Handle, which deletes nothing until WM_NCDESTROY hands
 * the record back to a unique_ptr. Handle tries OnProperty, OnPointer and OnKeyOrFocus in turn
 * before its own switch. This file adds the GDI side: a window region for the shape and hit tests,
 * a polling timer and capture for hot and pressed states, four image slots that own or borrow
 * their handles, and double-buffered painting. The exported C functions register the class,
 * convert coordinates, create the window and configure it by sending the same messages a caller
 * could.
 */
#include "ui/rr_button_win.h"

#include <windowsx.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/scoped_handle_win.h"
#include "ui/rr_button_state.h"

namespace orv {
namespace {

// Polled while the pointer is over the button or the button holds the capture, because leaving the
// window sends no WM_MOUSEMOVE to it.
constexpr UINT_PTR kTrackTimer = 1;
constexpr UINT kTrackMs = 10;
// Callers pass narrow text in this code page; it is widened before reaching the window.
constexpr UINT kWindows1252 = 1252;
// A caller's text or image name is read up to this many bytes: a longer
// image or file name is no valid one, and a label needs far fewer.
constexpr std::size_t kMaxCallerText = MAX_PATH;
// Internal: the image type is taken from the resource or the file extension.
constexpr UINT kGuessImageType = 0xFFFF;
// DrawText flags the button never passes on: DT_MODIFYSTRING would write
// into the text buffer past its end, DT_CALCRECT would draw nothing.
constexpr UINT kRefusedTextFlags = DT_MODIFYSTRING | DT_CALCRECT;

// One wide character per input byte is enough for a single-byte code page; a failed conversion
// yields an empty string.
std::wstring FromWindows1252(std::string_view text) {
  if (text.empty()) return {};
  std::wstring wide(text.size(), L'\0');
  const int n = MultiByteToWideChar(kWindows1252, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return wide;
}

// The bytes of a caller's zero-terminated text; false, with the first
// kMaxCallerText bytes in `out`, when it runs on past them.
bool ReadCallerText(const char* text, std::string& out) {
  // Scanning stops at kMaxCallerText + 1, so a text of exactly MAX_PATH bytes passes, and one byte
  // more marks it too long without reading further.
  const std::size_t length = strnlen(text, kMaxCallerText + 1);
  out.assign(text, length > kMaxCallerText ? kMaxCallerText : length);
  return length <= kMaxCallerText;
}

// One image slot: the handle drawn, and the owner when the button loaded it.
struct RrImage {
  // The drawer tells icons from bitmaps by this, so Own and Borrow always set it with the handle.
  UINT type = IMAGE_BITMAP;
  HANDLE handle = nullptr;
  // At most one of these holds a handle, and only for an image the button loaded.
  ScopedBitmap owned_bitmap;
  ScopedIcon owned_icon;

  // Gives up the handle without deleting it (nothing when it was borrowed).
  HANDLE Release() {
    owned_bitmap.Release();
    owned_icon.Release();
    return std::exchange(handle, nullptr);
  }
  // Deletes an owned image through its holder and merely forgets a borrowed one.
  void Clear() {
    owned_bitmap.Reset();
    owned_icon.Reset();
    handle = nullptr;
  }
  void Own(UINT image_type, HANDLE image) {
    // The previous image, if owned, is deleted before the new one is taken.
    Clear();
    type = image_type;
    handle = image;
    // Icons and bitmaps go to different holders so that each is destroyed by its own call.
    if (image_type == IMAGE_ICON) {
      owned_icon.Reset(static_cast<HICON>(image));
    } else {
      owned_bitmap.Reset(static_cast<HBITMAP>(image));
    }
  }
  // No holder is set, so the handle stays the caller's to delete.
  void Borrow(UINT image_type, HANDLE image) {
    Clear();
    type = image_type;
    handle = image;
  }
};

// One record per window. It owns the face brush, its own font, the hit-test region and loaded
// images. state_ is derived from captured_, space_down_ and the pointer, and Paint reads it.
class RrButton {
 public:
  // The control id arrives as hMenu, as CreateRRButton passes it. Without an instance the process
  // module is used to find image resources.
  RrButton(HWND window, const CREATESTRUCTW& create)
      : window_(window),
        id_(static_cast<int>(reinterpret_cast<INT_PTR>(create.hMenu))),
        module_(create.hInstance ? create.hInstance : GetModuleHandleW(nullptr)),
        parent_(create.hwndParent),
        cursor_(LoadCursorA(nullptr, IDC_ARROW)) {
    props_.face_colour = GetSysColor(COLOR_BTNFACE);
    props_.text_colour = GetSysColor(COLOR_BTNTEXT);
    // Pressed and hot text start as the normal text colour, so only a caller's setter makes them
    // differ.
    props_.pressed_text_colour = props_.text_colour;
    props_.hot_text_colour = props_.text_colour;
    face_brush_.Reset(CreateSolidBrush(props_.face_colour));
  }

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  // A font this button made and deletes with itself.
  void AdoptFont(ScopedFont font) {
    own_font_ = std::move(font);
    font_ = own_font_.Get();
    Redraw(false);
  }
  // Loads image `slot` by name; kGuessImageType tells icons from bitmaps by
  // the resource or the file extension.
  bool LoadNamedImage(RrImageSlot slot, UINT type, const char* name);

 private:
  void MakeRegion();
  bool InsideRegion(POINT client) const { return region_ && PtInRegion(region_.Get(), client.x, client.y); }
  bool PointerInside() const;
  void SetState(RrState state);
  void FollowPointer();
  void Redraw(bool now);
  void Click();
  LRESULT OnSetImage(WPARAM type, LPARAM image);
  void PassFocusOn();
  // Each answers true when it handled `message`, with `result` set.
  bool OnProperty(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  bool OnPointer(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  bool OnKeyOrFocus(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  void Paint();
  void DrawFace(HDC dc, int width, int height, const RrLook& look) const;
  void DrawFocusRing(HDC dc, int width, int height) const;
  void DrawImage(HDC dc, int width, int height, const RrLook& look) const;
  void DrawLabel(HDC dc, int width, int height, const RrLook& look) const;

  HWND window_;
  int id_;
  HMODULE module_;
  HWND parent_;
  ScopedBrush face_brush_;
  HFONT font_ = nullptr;  // in use: own_font_, a caller's, or null for the default GUI font
  ScopedFont own_font_;
  ScopedRegion region_;  // a copy of the window's region, for hit tests
  // Shown over the client area only while the button follows the pointer.
  HCURSOR cursor_;
  RrButtonProps props_;
  RrState state_ = RrState::kNormal;
  // True from a left button press until release or loss of capture.
  bool captured_ = false;
  bool space_down_ = false;
  // Flipped by every click and reported by BM_GETCHECK.
  bool checked_ = false;
  // Whether kTrackTimer is running, so it is started and killed once each.
  bool tracking_ = false;
  // Indexed by RrImageSlot: normal, hot, pressed, disabled.
  std::array<RrImage, 4> images_;
};

// Null before WM_NCCREATE stores the pointer and after WM_NCDESTROY clears it.
RrButton* RecordOf(HWND window) { return reinterpret_cast<RrButton*>(GetWindowLongPtrW(window, 0)); }

void RrButton::MakeRegion() {
  RECT rect = {};
  GetWindowRect(window_, &rect);
  const int width = rect.right - rect.left;
  // Window size, so the shape also covers any non-client part.
  const int height = rect.bottom - rect.top;
  const int d = props_.corner_diameter;
  // The +1 takes in the last column and row, which a round-rect region leaves out. A second,
  // identical region goes to the window, because the system takes ownership of the one set.
  region_.Reset(CreateRoundRectRgn(0, 0, width + 1, height + 1, d, d));
  ScopedRegion for_window(CreateRoundRectRgn(0, 0, width + 1, height + 1, d, d));
  // The system owns the region once it is set.
  if (for_window && SetWindowRgn(window_, for_window.Get(), TRUE)) for_window.Release();
}

bool RrButton::PointerInside() const {
  POINT at = {};
  if (!GetCursorPos(&at)) return false;
  // A window lying over the button at the cursor keeps it from turning hot.
  if (WindowFromPoint(at) != window_) return false;
  ScreenToClient(window_, &at);
  // The region test keeps the cut-away corners from counting as inside.
  return InsideRegion(at);
}

void RrButton::Redraw(bool now) {
  // No erase: Paint fills the whole client area itself.
  InvalidateRect(window_, nullptr, FALSE);
  if (now) UpdateWindow(window_);
}

void RrButton::SetState(RrState state) {
  // Unchanged states skip the redraw, so the 10 ms polling does not repaint constantly.
  if (state == state_) return;
  state_ = state;
  Redraw(false);
}

// Mouse moves and the tracking timer: hot while the pointer is over the
// region, pressed while it is there with the button captured.
void RrButton::FollowPointer() {
  const bool inside = PointerInside();
  if (captured_) {
    // Dragging out of a pressed button shows it normal; moving back in presses it again.
    SetState(inside ? RrState::kPressed : RrState::kNormal);
  } else if (space_down_) {
    // A held Space keeps the button pressed whatever the pointer does.
    SetState(RrState::kPressed);
  } else {
    SetState(inside && RrFollowsPointer(props_) ? RrState::kHot : RrState::kNormal);
  }
  // The timer runs only while there is something to watch: the pointer inside or the capture held.
  if ((inside || captured_) && !tracking_) {
    tracking_ = SetTimer(window_, kTrackTimer, kTrackMs, nullptr) != 0;
  } else if (!inside && !captured_ && tracking_) {
    KillTimer(window_, kTrackTimer);
    tracking_ = false;
  }
}

// Flips the checked state and tells the parent. The parent may destroy the
// button while it handles the command, so nothing touches the record after.
void RrButton::Click() {
  // A click toggles the check state every time, so BM_GETCHECK alternates.
  checked_ = !checked_;
  Redraw(false);
  const HWND parent = parent_;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id_, BN_CLICKED), reinterpret_cast<LPARAM>(window_));
}

void RrButton::PassFocusOn() {
  // Shift held moves focus to the previous tab stop instead of the next.
  const bool backwards = GetKeyState(VK_SHIFT) < 0;
  const HWND next = GetNextDlgTabItem(parent_, window_, backwards);
  // When the button is the only tab stop, it keeps the focus.
  if (next && next != window_) SetFocus(next);
}

bool RrButton::LoadNamedImage(RrImageSlot slot, UINT type, const char* name) {
  RrImage& image = images_[static_cast<std::size_t>(slot)];
  // A null name empties the slot, deleting an owned image, and counts as success.
  if (!name) {
    image.Clear();
    Redraw(false);
    return true;
  }
  std::string text;
  if (IS_INTRESOURCE(name)) {
    // A numbered resource keeps its number as its name, "#101".
    text = std::to_string(reinterpret_cast<std::uintptr_t>(name));
    text.insert(text.begin(), '#');
  } else if (!ReadCallerText(name, text)) {
    // A too-long name fails before anything changes.
    return false;
  }
  // The name is remembered before loading, so a failed load still reports it.
  RememberRrImageName(props_, text);
  // A dotted string is taken as a file path, anything else as a resource name in module_.
  const bool from_file = !IS_INTRESOURCE(name) && text.find('.') != std::string::npos;
  if (type == kGuessImageType) {
    if (from_file) {
      const std::size_t dot = text.rfind('.');
      // The extension after the last dot decides: "rec.ICO" is an icon, "a.b.bmp" a bitmap.
      type = _stricmp(text.c_str() + dot, ".ico") == 0 ? IMAGE_ICON : IMAGE_BITMAP;
    } else {
      // A resource becomes an icon when an icon group of that name exists, otherwise a bitmap.
      type = FindResourceA(module_, name, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */) ? IMAGE_ICON : IMAGE_BITMAP;
    }
  }
  // Other types fail and leave the slot as it was.
  if (type != IMAGE_BITMAP && type != IMAGE_ICON) return false;
  // Loaded at the image size current now; a later size change does not reload it.
  const HANDLE loaded =
      from_file ? LoadImageA(nullptr, text.c_str(), type, props_.image_width, props_.image_height, LR_LOADFROMFILE)
                : LoadImageA(module_, name, type, props_.image_width, props_.image_height, 0);
  if (!loaded) {
    // A name that cannot be loaded leaves the button without that image.
    image.Clear();
    Redraw(false);
    return false;
  }
  // Own deletes any image the slot owned before.
  image.Own(type, loaded);
  Redraw(false);
  return true;
}

// BM_SETIMAGE: the new handle stays the caller's; the previous one is handed
// back, and with it an image the button had loaded itself.
LRESULT RrButton::OnSetImage(WPARAM type, LPARAM image) {
  // Any other type is refused with 0 and the slot is left as it was.
  if (type != IMAGE_BITMAP && type != IMAGE_ICON) return 0;
  RrImage& normal = images_[static_cast<std::size_t>(RrImageSlot::kNormal)];
  // Release detaches even an owned image without deleting it, since the caller gets it back.
  const HANDLE previous = normal.Release();
  // A null image leaves the normal slot empty.
  if (image) normal.Borrow(static_cast<UINT>(type), reinterpret_cast<HANDLE>(image));
  Redraw(false);
  return reinterpret_cast<LRESULT>(previous);
}

void RrButton::DrawFace(HDC dc, int width, int height, const RrLook& look) const {
  const RECT all = {0, 0, width, height};
  // The full rectangle is filled first, so the corners outside the rounded shape show the system
  // face.
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  const int d = props_.corner_diameter;
  // Falls back to the system face brush when the button's brush could not be created.
  const HBRUSH face = face_brush_ ? face_brush_.Get() : GetSysColorBrush(COLOR_BTNFACE);
  // An outline in the face colour keeps the flat shape free of a dark border.
  const ScopedPen face_pen(CreatePen(PS_SOLID, 1, props_.face_colour));
  {
    const ScopedSelection brush(dc, face);
    const ScopedSelection pen(dc, face_pen.Get());
    RoundRect(dc, 0, 0, width, height, d, d);
  }
  // Only raised and sunken edges get the two-tone outline; the others stop at the plain face.
  if (look.edge != RrEdge::kRaised && look.edge != RrEdge::kSunken) return;
  // The edge: one outline in the top-left colour, then the same outline in
  // the bottom-right colour clipped to the triangle below the diagonal.
  const bool raised = look.edge == RrEdge::kRaised;
  const ScopedPen light(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
  const ScopedPen dark(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
  const ScopedSelection hollow(dc, GetStockObject(NULL_BRUSH));
  {
    const ScopedSelection pen(dc, raised ? light.Get() : dark.Get());
    RoundRect(dc, 0, 0, width, height, d, d);
  }
  // The triangle below the diagonal from the top-right to the bottom-left corner.
  const POINT corner[] = {{width, 0}, {width, height}, {0, height}};
  const ScopedRegion lower_right(CreatePolygonRgn(corner, 3, WINDING));
  SelectClipRgn(dc, lower_right.Get());
  {
    const ScopedSelection pen(dc, raised ? dark.Get() : light.Get());
    RoundRect(dc, 0, 0, width, height, d, d);
  }
  // The clip is removed so that the image and label are not clipped to the triangle.
  SelectClipRgn(dc, nullptr);
}

void RrButton::DrawFocusRing(HDC dc, int width, int height) const {
  constexpr int kInset = 3;
  // Too small for a ring inside a 3-pixel inset on both sides.
  if (width <= 2 * kInset || height <= 2 * kInset) return;
  // The corners shrink with the inset so the ring follows the face. Diameter 18 gives 12; the
  // default 5 gives 0, square corners.
  const int d = props_.corner_diameter > 2 * kInset ? props_.corner_diameter - 2 * kInset : 0;
  const ScopedPen dotted(CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNTEXT)));
  const ScopedSelection hollow(dc, GetStockObject(NULL_BRUSH));
  const ScopedSelection pen(dc, dotted.Get());
  // Transparent, so the gaps of the dotted pen keep the face behind them; the old mode is
  // restored.
  const int mode = SetBkMode(dc, TRANSPARENT);
  RoundRect(dc, kInset, kInset, width - kInset, height - kInset, d, d);
  SetBkMode(dc, mode);
}

void DrawPlainImage(HDC dc, const RrImage& image, int x, int y, int w, int h) {
  if (image.type == IMAGE_ICON) {
    // Icons are drawn straight at the requested size.
    DrawIconEx(dc, x, y, static_cast<HICON>(image.handle), w, h, 0, nullptr, DI_NORMAL);
    return;
  }
  BITMAP info = {};
  if (!GetObjectW(image.handle, sizeof(info), &info)) return;
  const ScopedMemoryDc source(CreateCompatibleDC(dc));
  if (!source) return;
  const ScopedSelection bitmap(source.Get(), image.handle);
  SetStretchBltMode(dc, COLORONCOLOR);
  // The whole bitmap, whatever its size, is stretched into w x h.
  StretchBlt(dc, x, y, w, h, source.Get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
}

// The image drawn on the face colour into a DIB whose pixels, all but the
// face, become light greys of their brightness.
void DrawGreyedImage(HDC dc, const RrImage& image, int x, int y, int w, int h, COLORREF face) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  // A negative height makes a top-down DIB, and its 32-bit pixels read as 0x00RRGGBB, the layout
  // face_pixel is packed in.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const ScopedBitmap dib(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const ScopedMemoryDc scratch(CreateCompatibleDC(dc));
  if (!dib || !scratch || !bits) return;
  const ScopedSelection selected(scratch.Get(), dib.Get());
  const ScopedBrush face_brush(CreateSolidBrush(face));
  const RECT all = {0, 0, w, h};
  // Face first, so the transparent parts of an icon stay face-coloured and map back to the face.
  FillRect(scratch.Get(), &all, face_brush.Get());
  DrawPlainImage(scratch.Get(), image, 0, 0, w, h);
  // GDI may batch drawing, so it is flushed before the pixels are read directly.
  GdiFlush();
  const std::uint32_t face_pixel = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < w * h; ++i) pixels[i] = RrGreyedPixel(pixels[i], face_pixel);
  BitBlt(dc, x, y, w, h, scratch.Get(), 0, 0, SRCCOPY);
}

void RrButton::DrawImage(HDC dc, int width, int height, const RrLook& look) const {
  std::array<bool, 4> present = {};
  // A slot counts as present whenever it holds a handle, owned or borrowed.
  for (std::size_t i = 0; i < images_.size(); ++i) present[i] = images_[i].handle != nullptr;
  const RrImageChoice choice = ChooseRrImage(state_, IsWindowEnabled(window_) != FALSE, present);
  if (!choice.draw) return;
  const RrImage& image = images_[static_cast<std::size_t>(choice.slot)];
  RrPoint at = RrImageOrigin(props_, width, height);
  // The pressed look nudges the image one pixel down and right.
  if (look.image_moves) {
    ++at.x;
    ++at.y;
  }
  if (choice.greyed) {
    DrawGreyedImage(dc, image, at.x, at.y, props_.image_width, props_.image_height, props_.face_colour);
  } else {
    DrawPlainImage(dc, image, at.x, at.y, props_.image_width, props_.image_height);
  }
}

void RrButton::DrawLabel(HDC dc, int width, int height, const RrLook& look) const {
  const int length = GetWindowTextLengthW(window_);
  if (length <= 0) return;
  // One extra character for the terminator; the string is then cut to what was copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window_, text.data(), length + 1)));
  const RrMargins& m = props_.text_margins;
  RECT box = {m.left, m.top, width - m.right, height - m.bottom};
  // Pressed text shifts one pixel down and right, like the image.
  if (look.text_moves) OffsetRect(&box, 1, 1);
  const ScopedSelection font(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, props_.text_background_mode);
  SetBkColor(dc, props_.text_background_colour);
  // The flags a caller stored pass through, minus the refused two.
  const UINT format = props_.text_format & ~kRefusedTextFlags;
  // The highlight copy is drawn one pixel down and right first, and the real text over it.
  if (props_.embossed) {
    RECT light = box;
    OffsetRect(&light, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &light, format);
  }
  COLORREF colour = props_.text_colour;
  // Disabled beats pressed, which beats hot; only enabled buttons use the caller's colours.
  if (!IsWindowEnabled(window_)) {
    colour = GetSysColor(COLOR_BTNSHADOW);
  } else if (state_ == RrState::kPressed) {
    colour = props_.pressed_text_colour;
  } else if (state_ == RrState::kHot) {
    colour = props_.hot_text_colour;
  }
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format);
}

// Drawn into a memory bitmap and copied in one step, so that it never flickers.
void RrButton::Paint() {
  const RrLook look = DecideRrLook(state_, props_);
  // Each paint first tells the parent the look's notice, with the window and id. A raised idle
  // look has none, so nothing is sent.
  if (look.parent_notice != 0) {
    SendMessageW(parent_, look.parent_notice, reinterpret_cast<WPARAM>(window_), id_);
  }
  PAINTSTRUCT paint = {};
  const HDC target = BeginPaint(window_, &paint);
  if (!target) return;
  RECT client = {};
  GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  // A zero-sized client area draws nothing but still ends the paint.
  if (width > 0 && height > 0) {
    const ScopedMemoryDc memory(CreateCompatibleDC(target));
    const ScopedBitmap canvas(memory ? CreateCompatibleBitmap(target, width, height) : nullptr);
    const ScopedSelection selected(memory.Get(), canvas.Get());
    // If the memory DC or bitmap could not be made, drawing goes straight to the screen.
    const HDC dc = selected ? memory.Get() : target;
    DrawFace(dc, width, height, look);
    DrawImage(dc, width, height, look);
    DrawLabel(dc, width, height, look);
    if (props_.focus_ring && GetFocus() == window_) DrawFocusRing(dc, width, height);
    // The buffer is copied only when drawing went into it.
    if (selected) BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  }
  EndPaint(window_, &paint);
}

// The messages of the table, the cursor and the images.
bool RrButton::OnProperty(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // The shared table comes first; only messages it does not claim reach the switch below.
  const RrSetResult set = SetRrProperty(props_, message, wparam, static_cast<std::intptr_t>(lparam));
  if (set != RrSetResult::kNotMine) {
    // 0 for a refused value, 1 for any accepted one.
    result = set == RrSetResult::kRefused ? 0 : 1;
    if (set == RrSetResult::kRefused) return true;
    // Only the corner diameter reshapes, and the region is rebuilt at once.
    if (set == RrSetResult::kShapeChanged) MakeRegion();
    if (message == kRrSetFaceColour) face_brush_.Reset(CreateSolidBrush(props_.face_colour));
    // For these two lParam is part of the value, not a redraw request.
    const bool lparam_is_value = message == kRrSetImagePosition || message == kRrSetImageSize;
    // For other setters a nonzero lParam repaints now: kRrSetTextColour with lParam 1 paints
    // immediately, whereas kRrSetImageSize 32, 24 only invalidates.
    Redraw(!lparam_is_value && lparam != 0);
    return true;
  }
  std::intptr_t value = 0;
  if (GetRrProperty(props_, message, value)) {
    result = static_cast<LRESULT>(value);
    return true;
  }
  switch (message) {
    case kRrSetCursor:
      // A handle in lParam wins; otherwise wParam names a system cursor, and a failed load keeps
      // the old one.
      if (lparam != 0) {
        cursor_ = reinterpret_cast<HCURSOR>(lparam);
      } else if (const HCURSOR system = LoadCursorW(nullptr, MAKEINTRESOURCEW(wparam))) {
        cursor_ = system;
      }
      result = 1;
      return true;
    case kRrSetNormalImage:
    case kRrSetHotImage:
    case kRrSetPressedImage:
    case kRrSetDisabledImage: {
      // The four image messages are consecutive in slot order, so the offset is the slot.
      const auto slot = static_cast<RrImageSlot>(message - kRrSetNormalImage);
      // wParam is the image type, which may be kGuessImageType, and lParam the name.
      result = LoadNamedImage(slot, static_cast<UINT>(wparam), reinterpret_cast<const char*>(lparam)) ? 1 : 0;
      return true;
    }
    case kRrGetImageName:
      // wParam is the caller's buffer, which must hold kRrImageNameBytes bytes; null yields 0.
      result = wparam == 0 ? 0 : static_cast<LRESULT>(CopyRrImageName(props_, reinterpret_cast<char*>(wparam)));
      return true;
    case BM_SETIMAGE:
      result = OnSetImage(wparam, lparam);
      return true;
    case BM_GETIMAGE:
      // Owned or borrowed, the handle stays where it is; only BM_SETIMAGE hands it over.
      result = reinterpret_cast<LRESULT>(images_[static_cast<std::size_t>(RrImageSlot::kNormal)].handle);
      return true;
  }
  return false;
}

// The pointer, the mouse button and the capture.
bool RrButton::OnPointer(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_SETCURSOR:
      // Elsewhere, or for a look that ignores the pointer, default handling shows the class
      // cursor.
      if (LOWORD(lparam) != HTCLIENT || !RrFollowsPointer(props_)) return false;
      SetCursor(cursor_);
      result = TRUE;
      return true;
    case WM_MOUSEMOVE:
      FollowPointer();
      return true;
    case WM_TIMER:
      if (wparam != kTrackTimer) return false;
      FollowPointer();
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A press takes the focus unless this look passes focus on.
      if (!RrPassesFocusOn(props_) && GetFocus() != window_) SetFocus(window_);
      SetCapture(window_);
      captured_ = true;
      // Pressed at once; FollowPointer then starts the timer because the capture is held.
      SetState(RrState::kPressed);
      FollowPointer();
      return true;
    case WM_LBUTTONUP: {
      // A release without a press of ours is ignored.
      if (!captured_) return true;
      captured_ = false;
      ReleaseCapture();
      const POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // Releasing outside the rounded shape cancels the click.
      if (!InsideRegion(at)) {
        SetState(RrState::kNormal);
        return true;
      }
      // The flat look returns to normal; the others show hot, as the pointer is still over them.
      SetState(props_.look_override == kRrLookFlat ? RrState::kNormal : RrState::kHot);
      // Last, because the parent may destroy the button while handling it.
      Click();
      return true;
    }
    case WM_CAPTURECHANGED:
      // Capture taken by another window cancels the press without a click.
      if (captured_ && reinterpret_cast<HWND>(lparam) != window_) {
        captured_ = false;
        SetState(RrState::kNormal);
      }
      return true;
  }
  return false;
}

// Enter, Space and the focus.
bool RrButton::OnKeyOrFocus(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_KEYDOWN:
      // Enter clicks at once on key down, with no pressed look.
      if (wparam == VK_RETURN) {
        Click();
        return true;
      }
      // Bit 30: the key was down already (auto-repeat).
      if (wparam != VK_SPACE || captured_ || (lparam & 0x40000000) != 0) return false;
      space_down_ = true;
      // Space shows pressed on down and clicks on release.
      SetState(RrState::kPressed);
      return true;
    case WM_KEYUP:
      if (wparam != VK_SPACE || !space_down_) return false;
      space_down_ = false;
      SetState(RrState::kNormal);
      Click();
      return true;
    case WM_GETDLGCODE: {
      const MSG* key = reinterpret_cast<const MSG*>(lparam);
      const bool enter = key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN;
      // Asks for Enter, so a dialog delivers it here rather than to its default button.
      result = DLGC_BUTTON | (enter ? DLGC_WANTMESSAGE : 0);
      return true;
    }
    case WM_SETFOCUS:
      // A button that passes focus on never keeps it; others redraw to show the ring.
      if (RrPassesFocusOn(props_)) {
        PassFocusOn();
      } else {
        Redraw(false);
      }
      return true;
    case WM_KILLFOCUS:
      // Losing focus with Space held cancels the press without a click.
      if (space_down_) {
        space_down_ = false;
        SetState(RrState::kNormal);
      }
      Redraw(false);
      return true;
  }
  return false;
}

LRESULT RrButton::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (OnProperty(message, wparam, lparam, result) || OnPointer(message, wparam, lparam, result) ||
      OnKeyOrFocus(message, wparam, lparam, result)) {
    return result;
  }
  switch (message) {
    // Both rebuild the region to the window's new size.
    case WM_CREATE:
    case WM_SIZE:
      MakeRegion();
      return 0;
    case WM_ERASEBKGND:
      // Claimed as erased; Paint covers every pixel.
      return 1;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ENABLE:
      Redraw(false);
      return 0;
    case WM_SETTEXT:
      // The text is stored first so that the redraw reads the new one.
      result = DefWindowProcW(window_, message, wparam, lparam);
      Redraw(false);
      return result;
    case WM_SETFONT: {
      const HFONT font = reinterpret_cast<HFONT>(wparam);
      // A font the button made goes when another takes its place; a given
      // one stays its giver's.
      if (font != own_font_.Get()) own_font_.Reset();
      font_ = font;
      Redraw(lparam != 0);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case BM_CLICK:
      Click();
      return 0;
    case BM_GETCHECK:
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Any value but BST_CHECKED, BST_INDETERMINATE included, unchecks.
      checked_ = wparam == BST_CHECKED;
      Redraw(false);
      return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
      // Commands and notifications of children belong to the parent.
      return SendMessageW(parent_, message, wparam, lparam);
  }
  // Everything unclaimed gets default handling.
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK RrButtonProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    // WM_NCCREATE is the first message carrying the create data; earlier messages find no record
    // and get default handling.
    auto record = std::make_unique<RrButton>(window, *create);
    // Ownership passes to the window's extra bytes until WM_NCDESTROY.
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(record.release()));
    return DefWindowProcW(window, message, wparam, lparam);
  }
  RrButton* record = RecordOf(window);
  if (!record) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // Back into an owner: the record goes with its brush, font, region and images.
    const std::unique_ptr<RrButton> owned(record);
    // Cleared so that any later message finds no record.
    SetWindowLongPtrW(window, 0, 0);
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return record->Handle(message, wparam, lparam);
}

// The images of MakeRRButton and MakeRRButtonURL, placed by a position code.
void DressWithImages(HWND button, const char* text, const char* normal, const char* hot, const char* pressed) {
  RrButton* record = RecordOf(button);
  // Without any image there is nothing to place, and the text margins stay as they were.
  if (!record || (!normal && !hot && !pressed)) return;
  const bool has_text = text && text[0] != '\0';
  // With a label the image sits middle-left, 4 pixels in, and the text starts 20 pixels in.
  // Without one it is centred.
  SendMessageW(button, kRrSetImagePosition, static_cast<WPARAM>(has_text ? kRrImageMiddleLeft : kRrImageCentre), 0);
  if (has_text) {
    SendMessageW(button, kRrSetImageMarginLeft, 4, 0);
    SendMessageW(button, kRrSetTextMarginLeft, 20, 0);
  }
  const std::pair<RrImageSlot, const char*> names[] = {
      {RrImageSlot::kNormal, normal}, {RrImageSlot::kHot, hot}, {RrImageSlot::kPressed, pressed}};
  for (const auto& [slot, name] : names) {
    // A name that fails to load just leaves that slot empty.
    if (name) record->LoadNamedImage(slot, kGuessImageType, name);
  }
}

}  // namespace

HCURSOR LinkCursor() {
  // A "HAND" cursor in the program's own resources wins over the system's hand.
  if (const HCURSOR own = LoadCursorW(GetModuleHandleW(nullptr), L"HAND")) return own;
  return LoadCursorA(nullptr, IDC_HAND);
}

}  // namespace orv

extern "C" {

BOOL WINAPI InitRRButtonClass() {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof(existing);
  // Registering once per process; a class already there counts as success.
  if (GetClassInfoExW(module, orv::kRrButtonClass, &existing)) return TRUE;
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  // CS_DBLCLKS makes a fast second press arrive as WM_LBUTTONDBLCLK, which OnPointer treats as a
  // press.
  window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
  window_class.lpfnWndProc = orv::RrButtonProc;
  // The record's pointer, as wide as a pointer in either build.
  window_class.cbWndExtra = sizeof(void*);
  window_class.hInstance = module;
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour index plus one is the class-brush form for that system colour.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = orv::kRrButtonClass;
  if (RegisterClassExW(&window_class)) return TRUE;
  // A registration made in between still counts as success.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? TRUE : FALSE;
}

HWND WINAPI CreateRRButton(HWND parent, int id, const char* text, int x, int y, int width, int height, DWORD style,
                           DWORD extended_style, BOOL in_dialog_units, BOOL in_points) {
  if (!InitRRButtonClass()) return nullptr;
  // Both flags mean points, scaled by 96/72 rather than by dialog units.
  if (in_dialog_units && in_points) {
    x = orv::RrPointsToPixels(x);
    y = orv::RrPointsToPixels(y);
    width = orv::RrPointsToPixels(width);
    height = orv::RrPointsToPixels(height);
  } else if (in_dialog_units) {
    RECT rect = {x, y, x + width, y + height};
    // MapDialogRect uses the dialog's font and fails for a parent that is not a dialog.
    if (!parent || !MapDialogRect(parent, &rect)) {
      // Not a dialog: the system's dialog base units.
      const LONG base = GetDialogBaseUnits();
      // x scales by the base width / 4, y by the base height / 8. With base units 8 x 16, x = 10
      // becomes 20 and y = 10 becomes 20.
      rect = {MulDiv(x, LOWORD(base), 4), MulDiv(y, HIWORD(base), 8), MulDiv(x + width, LOWORD(base), 4),
              MulDiv(y + height, HIWORD(base), 8)};
    }
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  std::string label;
  // Labels are cut at MAX_PATH bytes.
  if (text) orv::ReadCallerText(text, label);  // a longer label is cut
  const std::wstring wide = orv::FromWindows1252(label);
  // A parent makes it a child window, and the id travels as hMenu for the constructor to read
  // back.
  return CreateWindowExW(extended_style, orv::kRrButtonClass, wide.c_str(), style | (parent ? WS_CHILD : 0), x, y,
                         width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

HWND WINAPI MakeRRButton(HWND parent, int id, const char* text, int x, int y, int width, int height, DWORD style,
                         DWORD extended_style, BOOL in_dialog_units, BOOL in_points, const char* normal_image,
                         const char* hot_image, const char* pressed_image) {
  const HWND button =
      CreateRRButton(parent, id, text, x, y, width, height, style, extended_style, in_dialog_units, in_points);
  // Images are loaded only once the window, and with it the record, exists.
  if (button) orv::DressWithImages(button, text, normal_image, hot_image, pressed_image);
  return button;
}

HWND WINAPI MakeRRButtonURL(HWND parent, int id, const char* text, int x, int y, int width, int height, DWORD style,
                            DWORD extended_style, const char* normal_image, const char* hot_image,
                            const char* pressed_image, BOOL in_dialog_units) {
  using namespace orv;
  const HWND button =
      CreateRRButton(parent, id, text, x, y, width, height, style, extended_style, in_dialog_units, FALSE);
  if (!button) return nullptr;
  // The link look is set through the same messages a caller could send.
  SendMessageW(button, kRrSetCursor, 0, reinterpret_cast<LPARAM>(LinkCursor()));
  SendMessageW(button, kRrSetLookOverride, kRrLookFlat, 0);
  SendMessageW(button, kRrSetFaceColour, GetSysColor(COLOR_BTNFACE), 0);
  SendMessageW(button, kRrSetTextColour, RGB(0, 0, 255), 0);
  SendMessageW(button, kRrSetHotTextColour, RGB(0, 0, 255), 0);
  SendMessageW(button, kRrSetPressedTextColour, RGB(255, 0, 0), 0);
  // Switched on after the look override, since setting an override can turn the ring off; with the
  // ring on the button follows the pointer and keeps focus.
  SendMessageW(button, kRrSetFocusRing, 1, 0);
  DressWithImages(button, text, normal_image, hot_image, pressed_image);
  LOGFONTW look = {};
  if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(look), &look)) {
    // The default GUI font made bold and underlined. AdoptFont makes the button delete it with
    // itself.
    look.lfWeight = FW_BOLD;
    look.lfUnderline = TRUE;
    if (RrButton* record = RecordOf(button)) record->AdoptFont(ScopedFont(CreateFontIndirectW(&look)));
  }
  return button;
}

}  // extern "C"
