/*
 * Runs the remote view's window on a thread of its own: Start spawns Run, which registers the
 * classes, creates the window with a State as its creation parameter, signals `up_` and pumps
 * messages. Other threads reach the window only by posting, while State reads the ViewScreens
 * picture, size and depth under the display lock and the pointer inbox under its own lock. State
 * paints the picture one to one (scroll) or scaled (zoom). It keeps the scroll bars, the sliding
 * panel, the screen strip and the status line in step, and reports the view state on a timer.
 */
#include "view/view_window_win.h"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "base/scoped_handle_win.h"
#include "base/trace.h"
#include "text/text_catalog.h"
#include "view/file_drop_target_win.h"
#include "view/pointer_marker.h"
#include "view/view_geometry.h"
#include "view/view_state.h"
#include "view/zoom_scaler.h"

namespace orv {

namespace {

// Class names registered by RegisterClasses; a class that is already registered counts as success.
constexpr char kViewClass[] = "OrvRemoteView";
constexpr char kPanelClass[] = "OrvRemoteViewPanel";
constexpr char kScreenStripClass[] = "OrvRemoteViewScreens";

// Timer ids, all set on the view window; WM_DESTROY kills each of them.
constexpr UINT_PTR kEdgeTimer = 3001;
constexpr UINT_PTR kStatusTimer = 3004;
constexpr UINT_PTR kWatchdogTimer = 3005;
constexpr UINT_PTR kViewStateTimer = 3008;
constexpr UINT_PTR kSlideTimer = 3009;
constexpr UINT_PTR kBlinkTimer = 3010;
// Edge scrolling and panel sliding tick quickly; the watchdog marks the link broken after 13 s
// without data, and while broken the blink toggles the pin's colour each second.
constexpr UINT kEdgeMs = 30;
constexpr UINT kStatusMs = 500;
constexpr UINT kWatchdogMs = 13'000;
constexpr UINT kSlideMs = 20;
constexpr UINT kBlinkMs = 1'000;

// Child control ids; the panel and the strip pass their WM_COMMAND on to the view, which hands it
// to OnCommand.
constexpr int kUsersButton = 1001;
constexpr int kChangeDirectionButton = 1002;
constexpr int kZoomButton = 1003;
constexpr int kColourButton = 1004;
constexpr int kEndButton = 1007;
constexpr int kStatusField = 1010;
constexpr int kFullScreenButton = 1011;
constexpr int kPinButton = 1020;
constexpr UINT kPanelDropped = WM_APP + 1;  // to the panel, after a drag
constexpr int kFirstScreenButton = 1200;    // + the button's index
// Screen-selection buttons, in dialog units: the first at 100, each next 90 further.
constexpr int kScreenButtonsLeft = 100, kScreenButtonStep = 90, kScreenButtonWidth = 86;
// ShowColourMenu sends the chosen id minus 2000, so these send 12, 13 and 14.
constexpr int kColourMenu16 = 2012;  // menu items: the control command they send
constexpr int kColourMenu256 = 2013;
constexpr int kColourMenu65k = 2014;
constexpr UINT kPublicChatCommand = 3002;  // the system menu's "Public Chat"

constexpr int kPanelHeight = 30;
constexpr int kPinWidth = 22;
constexpr int kPanelVisibleStrip = 15;
// Slide ticks before the panel starts to slide (30 x 20 ms = 600 ms); a pin press sets the count
// full so that it slides at once.
constexpr int kSlideRestTicks = 30;
// Pixels the panel moves on each slide tick.
constexpr int kSlideStep = 25;

// The panel's children, left to right: id, width, caption key ("" for the
// colour button, whose caption follows the depth). The change-direction
// button is in the set only while the own rights allow it.
struct PanelButton {
  int id;
  int width;
  const char* key;
};
// The order here is LayOutPanel's left-to-right order and the index into panel_buttons_.
constexpr PanelButton kPanelButtons[] = {{kUsersButton, 56, "BUTUSERS"},
                                         {kChangeDirectionButton, 100, "BUTCHANGEDIRTIP"},
                                         {kZoomButton, 56, "BUTZOOM"},
                                         {kFullScreenButton, 118, "BUTFULLTIP"},
                                         {kColourButton, 84, ""},
                                         {kToolsButton, 56, "TOOLSTIP"},
                                         {kSecureKeyButton, 84, "CTRLALTDEL"},
                                         {kInputLockButton, 150, "TIPLOCKSCREEN"},
                                         {kEndButton, 56, "BUTEXIT"}};
constexpr std::size_t kPanelButtonCount = std::size(kPanelButtons);
// Width kept for the status field; the pin follows it.
constexpr int kStatusWidth = 330;

// Dialog units of the system's dialog font, horizontally, in pixels.
int DialogX(int units) { return MulDiv(units, LOWORD(GetDialogBaseUnits()), 4); }

RECT ClientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// A DIB's area (top-down, right and bottom exclusive) drawn at (x, y).
void Blit(HDC dc, const DibImage& image, const ScreenRect& area, int x, int y) {
  // Nothing is drawn for an empty image or an empty area.
  if (image.bits.empty() || area.right <= area.left || area.bottom <= area.top) return;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = image.height;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int height = area.bottom - area.top;
  // SetDIBitsToDevice counts source rows from the bottom of a bottom-up DIB, so the area's top
  // becomes image.height - top - height; e.g. rows 5 to 9 of a 30-row image start at source row 30
  // - 5 - 5 = 20.
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(area.right - area.left), static_cast<DWORD>(height), area.left,
                    image.height - area.top - height, 0, static_cast<UINT>(image.height), image.bits.data(), &info,
                    DIB_RGB_COLORS);
}

// A 32-bit image of the given size; false when the memory cannot be had.
bool MakeImage(DibImage& image, int width, int height) {
  // A failed allocation leaves an empty image and a false result rather than an exception.
  try {
    image = DibImage(width, height, 32);
    return true;
  } catch (const std::bad_alloc&) {
    image = DibImage();
    return false;
  }
}

// The marker: black with a white cross of 2-pixel lines through its
// middle, combined with the view by XOR, so only the cross shows (as the
// inverse of what lies beneath) and drawing it twice removes it.
bool MakeMarker(ScopedMemoryDc& dc, ScopedBitmap& bitmap) {
  // Made compatible with the screen so that BitBlt can combine it with the window's DC by XOR.
  ScopedWindowDc screen = ScopedWindowDc::ClientOf(nullptr);
  dc.Reset(CreateCompatibleDC(screen.Get()));
  bitmap.Reset(CreateCompatibleBitmap(screen.Get(), kMarkerSide, kMarkerSide));
  // The bitmap must be selected for the drawing to land in it; on failure marker_ready_ stays
  // false and no marker is drawn.
  if (!dc || !bitmap || !SelectObject(dc.Get(), bitmap.Get())) return false;
  const RECT all{0, 0, kMarkerSide, kMarkerSide};
  FillRect(dc.Get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const ScopedPen pen(CreatePen(PS_SOLID, 2, RGB(255, 255, 255)));
  const ScopedSelection selected(dc.Get(), pen.Get());
  MoveToEx(dc.Get(), 0, kMarkerSide / 2, nullptr);
  LineTo(dc.Get(), kMarkerSide, kMarkerSide / 2);
  MoveToEx(dc.Get(), kMarkerSide / 2, 0, nullptr);
  LineTo(dc.Get(), kMarkerSide / 2, kMarkerSide);
  return true;
}

// A 32 x 32 cursor from the image: the rows that exist (the top 32 of the
// layout's 64 hold the AND mask and the colour of a colour cursor; a
// monochrome one uses all 64 for AND over XOR), hot spot from the image.
// Null when the system refuses it.
HICON BuildRemoteCursor(const CursorImage& image) {
  // A colour cursor takes 32 mask rows; a monochrome one keeps all of them, AND over XOR.
  const int mask_rows = image.has_colour ? kCursorSide : kCursorMaskRows;
  std::array<std::uint8_t, kCursorMaskBytes> mask_top_down{};
  for (int y = 0; y < mask_rows; ++y) {
    // Stored rows run bottom-up, so top-down row y is stored row kCursorMaskRows - 1 - y; with 32
    // rows only the last 32 stored rows are copied.
    const std::size_t stored = static_cast<std::size_t>(kCursorMaskRows - 1 - y) * kCursorMaskStride;
    std::copy_n(image.mask.begin() + static_cast<std::ptrdiff_t>(stored), kCursorMaskStride,
                mask_top_down.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * kCursorMaskStride));
  }
  const ScopedBitmap mask(CreateBitmap(kCursorSide, mask_rows, 1, 1, mask_top_down.data()));
  if (!mask) return nullptr;
  ScopedBitmap colour;
  if (image.has_colour) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kCursorSide;
    info.bmiHeader.biHeight = kCursorSide;  // bottom-up: the layout's last 32 rows, in stored order
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    colour.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || !bits) return nullptr;
    // `half` is one 32-row block of colour bytes; the copy skips the first block.
    const std::size_t half = kCursorColourStride * kCursorSide;
    std::copy_n(image.colour.begin() + static_cast<std::ptrdiff_t>(half), half, static_cast<std::uint8_t*>(bits));
  }
  ICONINFO info = {};
  // FALSE makes a cursor, so the hot spot fields are used.
  info.fIcon = FALSE;
  info.xHotspot = static_cast<DWORD>(image.hot_x);
  info.yHotspot = static_cast<DWORD>(image.hot_y);
  info.hbmMask = mask.Get();
  info.hbmColor = colour.Get();
  // The scoped mask and colour bitmaps are released on return; the cursor keeps its own copies.
  return CreateIconIndirect(&info);
}

using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);
using GetMonitorInfoFn = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);

// The monitor that holds the window, by the functions older systems lack;
// the primary screen without them.
RECT MonitorRectOf(HWND window) {
  // The primary screen's size, kept when the monitor functions or their answer are missing.
  RECT rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (!user32) return rect;
  const auto monitor_from_window =
      reinterpret_cast<MonitorFromWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "MonitorFromWindow")));
  const auto get_monitor_info =
      reinterpret_cast<GetMonitorInfoFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetMonitorInfoA")));
  if (!monitor_from_window || !get_monitor_info) return rect;
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  HMONITOR monitor = monitor_from_window(window, MONITOR_DEFAULTTONEAREST);
  // A monitor rectangle without width or height is ignored.
  if (monitor && get_monitor_info(monitor, &info) && info.rcMonitor.right > info.rcMonitor.left &&
      info.rcMonitor.bottom > info.rcMonitor.top) {
    rect = info.rcMonitor;
  }
  return rect;
}

}  // namespace

// Everything the window's thread owns.
class ViewWindow::State {
 public:
  State(ViewScreens& screens, RemotePointerInbox& pointer, const ViewWindowSetup& setup)
      : screens_(screens), pointer_(pointer), setup_(setup) {}

  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Create(HWND window);

 private:
  ViewSize Client() const {
    const RECT rect = ClientRect(window_);
    return {rect.right - rect.left, rect.bottom - rect.top};
  }
  void MakePanel();
  // Places the buttons in the set left to right, then the status field and
  // the pin, and sizes the panel to them.
  void LayOutPanel();
  // Adds or withdraws the change-direction button as the own rights say.
  void FollowOwnRights();
  void SetUpScrollBars();
  void ShrinkToScreen();
  void SetViewMode(ViewMode mode);
  void TakeScreenChanges();
  void Paint();
  void PaintScroll(HDC dc, const RECT& dirty);
  void PaintZoom(HDC dc, const RECT& dirty);
  void OnScroll(int bar, WPARAM wparam);
  void OnEdgeTimer();
  void RefreshStatus();
  void OnDataArrived();
  void OnWatchdog();
  void OnSlide();
  void OnDropFiles(HDROP drop);
  void OnDroppedPaths(std::vector<std::string> paths);
  void ReportViewState(bool forced);
  void ToggleFullScreen();
  void ShowColourMenu();
  void UpdateScreenButtons();
  void PlaceScreenStrip();
  void OnCommand(int id);
  // Ending goes ahead when no confirm callback is set.
  bool ConfirmEnd() { return !setup_.confirm_end || setup_.confirm_end(window_); }
  // Traces where the client area lies on the screen when that changed (the
  // Wine tests cut their screenshots by it).
  void TraceGeometry();
  // The remote pointer: the marker drawn under the display lock, its
  // movement, the shape taken from the inbox, and the shape over the view.
  void DrawMarker(HDC dc);
  void OnPointerMoved();
  void OnPointerShape();
  bool PointerOverView() const;
  bool SetViewCursor(HWND target, UINT hit);

  ViewScreens& screens_;
  RemotePointerInbox& pointer_;
  const ViewWindowSetup& setup_;
  HWND window_ = nullptr;
  HWND panel_ = nullptr;
  HWND pin_ = nullptr;
  HWND status_field_ = nullptr;
  HWND colour_button_ = nullptr;
  HWND tools_button_ = nullptr;
  std::unique_ptr<FileDropTarget> drop_target_;
  HWND lock_button_ = nullptr;
  HWND screen_strip_ = nullptr;
  std::array<HWND, kPanelButtonCount> panel_buttons_{};
  bool direction_button_ = false;  // the change-direction button is in the set
  std::vector<ScreenButton> screen_buttons_;
  HFONT font_ = nullptr;
  ViewMode mode_ = ViewMode::kScroll;
  bool painted_once_ = false;
  // The remote size as this window last took it; it catches up with ViewScreens only when
  // TakeScreenChanges sees screen_changed.
  ViewSize remote_ = kDefaultRemoteSize;
  ViewPoint scroll_{0, 0};
  // What the frame adds to the client area in width and height, measured once at creation;
  // ShrinkToScreen and WM_GETMINMAXINFO size the window with it.
  ViewSize frame_extra_;
  bool full_screen_ = false;
  // The mode and window rectangle from before full screen, restored when it ends.
  ViewMode saved_mode_ = ViewMode::kScroll;
  RECT saved_rect_{};
  // Set by the watchdog after kWatchdogMs without data, cleared by OnDataArrived.
  bool broken_ = false;
  bool pinned_ = false;
  // Slide ticks counted while the panel rests.
  int rest_ticks_ = 0;
  int panel_width_ = 0;
  bool blink_on_ = false;
  // The shown image's depth as last read under the lock; 0 until then, after which the colour
  // button's caption follows it.
  int shown_depth_ = 0;
  StatusLine status_line_;
  ViewStateReport report_;
  ZoomScaler scaler_;
  // A client-sized scaled image, remade when the client size changes; zoom_ready_ false means it
  // could not be had.
  DibImage zoomed_;
  bool zoom_ready_ = false;
  std::string last_geometry_;
  int traced_broken_ = -1;  // what the last traced status line said of the link
  std::unique_ptr<ViewControl> control_;
  ScopedBitmap marker_bitmap_;  // declared before its DC, which holds it selected
  ScopedMemoryDc marker_dc_;
  bool marker_ready_ = false;
  // The remote pointer in remote coordinates; empty until the first position arrives.
  std::optional<ViewPoint> remote_pointer_;
  HCURSOR remote_shape_ = nullptr;  // a shared standard cursor or built_shape_
  ScopedIcon built_shape_;
  // Whether the user may control the remote side, read again with the status and with each new
  // shape; the remote shape is set only while this holds.
  bool may_control_ = false;
};

// Traces only when the text changes; the text holds the client origin and size and the outer size,
// so any change to them is traced.
void ViewWindow::State::TraceGeometry() {
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  const ViewSize client = Client();
  const std::string geometry = std::to_string(origin.x) + "," + std::to_string(origin.y) + " " +
                               std::to_string(client.width) + "x" + std::to_string(client.height) +
                               (mode_ == ViewMode::kZoom ? " zoom" : " scroll");
  RECT outer{};
  GetWindowRect(window_, &outer);
  const std::string placed =
      geometry + " window " + std::to_string(outer.right - outer.left) + "x" + std::to_string(outer.bottom - outer.top);
  if (placed == last_geometry_) return;
  last_geometry_ = placed;
  Trace("view: client at " + placed);
}

void ViewWindow::State::Create(HWND window) {
  window_ = window;
  RECT outer{}, inner{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &inner);
  // The client rectangle starts at 0,0, so right and bottom are the client size and the difference
  // is what the frame adds.
  frame_extra_ = {(outer.right - outer.left) - inner.right, (outer.bottom - outer.top) - inner.bottom};
  font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // ViewControl gets the shown screen, read under the display lock, and a mapping from client
  // points to remote ones by the current mode and scroll.
  control_ = std::make_unique<ViewControl>(
      setup_.control,
      [this] {
        std::lock_guard<std::mutex> lock(screens_.DisplayLock());
        return screens_.ShownScreen();
      },
      [this](POINT point) {
        return MapToRemote(mode_, {point.x, point.y}, Client(), remote_, scroll_);
      });
  // Without the marker the remote pointer is not drawn.
  marker_ready_ = MakeMarker(marker_dc_, marker_bitmap_);
  MakePanel();
  // The window has no menu bar: the public chat is reached from its system menu.
  if (HMENU system = GetSystemMenu(window, FALSE)) {
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(system, MF_STRING, kPublicChatCommand, "Public Chat");
  }
  // Hidden until UpdateScreenButtons has two or more buttons.
  screen_strip_ = CreateWindowExA(0, kScreenStripClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, kPanelHeight, window,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
  DragAcceptFiles(window, TRUE);
  // A drag from another program arrives through OLE.
  drop_target_ = std::make_unique<FileDropTarget>(
      window, [this](std::vector<std::string> paths) { OnDroppedPaths(std::move(paths)); });
  if (!drop_target_->Registered()) Trace("view: no OLE drop target");
  // SetViewMode also sets up the scroll bars, fits the window and repaints, so it runs once the
  // panel and strip exist.
  SetViewMode(setup_.start_zoomed ? ViewMode::kZoom : ViewMode::kScroll);
  // The watchdog runs from creation, so a session with no data at all turns broken after 13 s.
  SetTimer(window, kStatusTimer, kStatusMs, nullptr);
  SetTimer(window, kEdgeTimer, kEdgeMs, nullptr);
  SetTimer(window, kViewStateTimer, static_cast<UINT>(kViewStateIntervalMs), nullptr);
  SetTimer(window, kSlideTimer, kSlideMs, nullptr);
  SetTimer(window, kWatchdogTimer, kWatchdogMs, nullptr);
  RefreshStatus();
  // Takes the changes that collected before the window could be posted to.
  TakeScreenChanges();
  // The control starts last, once the window and its children exist.
  control_->Start(window);
}

void ViewWindow::State::MakePanel() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  panel_ = CreateWindowExA(0, kPanelClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, 0, 0, 0,
                           kPanelHeight, window_, nullptr, instance, nullptr);
  if (!panel_) return;
  for (std::size_t i = 0; i < kPanelButtonCount; ++i) {
    const PanelButton& button = kPanelButtons[i];
    // The colour button starts with the 256 caption, the depth assumed while none is known.
    const std::string caption = button.key[0] ? LookupText(button.key) : DepthCaption(8);
    // The lock button shows the lock's state as pressed.
    const DWORD kind = button.id == kInputLockButton ? BS_CHECKBOX | BS_PUSHLIKE : BS_PUSHBUTTON;
    // Created hidden; LayOutPanel decides which ones show.
    HWND child = CreateWindowExA(0, "BUTTON", caption.c_str(), WS_CHILD | kind, 0, 3, button.width, kPanelHeight - 8,
                                 panel_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)), instance, nullptr);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    panel_buttons_[i] = child;
    if (button.id == kColourButton) colour_button_ = child;
    if (button.id == kToolsButton) tools_button_ = child;
    if (button.id == kInputLockButton) {
      lock_button_ = child;
      if (setup_.control.input_locked_at_start) SendMessageA(child, BM_SETCHECK, BST_CHECKED, 0);
    }
  }
  status_field_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE, 0, 3,
                                  kStatusWidth - 4, kPanelHeight - 8, panel_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusField)), instance, nullptr);
  SendMessageA(status_field_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Wingdings 0xE0 (not pinned) and 0xDF (pinned): arrows out of and into the edge.
  const char caption[] = {static_cast<char>(0xE0), 0};
  // Without a pin callback there is no pin, so the panel cannot be pinned.
  if (setup_.make_pin) pin_ = setup_.make_pin(panel_, kPinButton, caption);
  // Without a rights callback there is no change-direction button.
  direction_button_ = setup_.may_change_direction && setup_.may_change_direction();
  if (direction_button_) Trace("view: change-direction button added");
  LayOutPanel();
}

void ViewWindow::State::LayOutPanel() {
  if (!panel_) return;
  // Buttons start at x = 2 with 2 pixels between them, and hidden ones take no room; e.g. without
  // the change-direction button the zoom button sits at 2 + 56 + 2 = 60.
  int x = 2;
  for (std::size_t i = 0; i < kPanelButtonCount; ++i) {
    const PanelButton& button = kPanelButtons[i];
    HWND child = panel_buttons_[i];
    if (!child) continue;
    const bool in_set = button.id != kChangeDirectionButton || direction_button_;
    if (in_set) {
      SetWindowPos(child, nullptr, x, 3, button.width, kPanelHeight - 8, SWP_NOZORDER | SWP_NOACTIVATE);
      x += button.width + 2;
    }
    ShowWindow(child, in_set ? SW_SHOWNA : SW_HIDE);
  }
  if (status_field_) {
    SetWindowPos(status_field_, nullptr, x + 4, 3, kStatusWidth - 4, kPanelHeight - 8, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  x += kStatusWidth;
  if (pin_) SetWindowPos(pin_, nullptr, x, 3, kPinWidth - 2, kPanelHeight - 8, SWP_NOZORDER | SWP_NOACTIVATE);
  // The width reaches past the pin by a 6-pixel margin; OnSlide uses it to leave
  // kPanelVisibleStrip pixels showing.
  panel_width_ = x + kPinWidth + 6;
  SetWindowPos(panel_, nullptr, 0, 0, panel_width_, kPanelHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(panel_, nullptr, TRUE);
}

void ViewWindow::State::FollowOwnRights() {
  const bool wanted = setup_.may_change_direction && setup_.may_change_direction();
  // The panel is laid out again only when the right changed.
  if (wanted == direction_button_) return;
  direction_button_ = wanted;
  LayOutPanel();
  Trace(std::string("view: change-direction button ") + (wanted ? "added" : "withdrawn"));
}

void ViewWindow::State::SetUpScrollBars() {
  const ViewSize client = Client();
  // The scroll position is clamped against the remote and client sizes first, so a smaller remote
  // screen or a larger client does not leave it out of range.
  scroll_.x = ClampScroll(scroll_.x, remote_.width, client.width);
  scroll_.y = ClampScroll(scroll_.y, remote_.height, client.height);
  const auto apply = [this](int bar, const ScrollBarSetup& setup) {
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = setup.min;
    info.nMax = setup.max;
    info.nPage = static_cast<UINT>(setup.page);
    info.nPos = setup.position;
    SetScrollInfo(window_, bar, &info, TRUE);
  };
  // ScrollBarFor is given the mode, so each bar's range and page follow zoom or scroll.
  apply(SB_HORZ, ScrollBarFor(mode_, remote_.width, client.width, scroll_.x));
  apply(SB_VERT, ScrollBarFor(mode_, remote_.height, client.height, scroll_.y));
}

void ViewWindow::State::ShrinkToScreen() {
  // Only a normal window in scroll mode is fitted; full screen, maximized, minimized or zoomed
  // views keep their size.
  if (mode_ != ViewMode::kScroll || full_screen_ || IsZoomed(window_) || IsIconic(window_)) return;
  RECT outer{};
  GetWindowRect(window_, &outer);
  const ViewSize current{outer.right - outer.left, outer.bottom - outer.top};
  const ViewSize wanted = LimitWindowSize(current, remote_, frame_extra_);
  // Skips SetWindowPos, and the WM_SIZE it brings, when nothing would change.
  if (wanted == current) return;
  SetWindowPos(window_, nullptr, 0, 0, wanted.width, wanted.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ViewWindow::State::SetViewMode(ViewMode mode) {
  const ViewSize client = Client();
  // In full screen, a remote screen smaller than the client in either direction is zoomed whatever
  // was asked.
  if (full_screen_ && (remote_.width < client.width || remote_.height < client.height)) mode = ViewMode::kZoom;
  mode_ = mode;
  Trace(std::string("view: ") + (mode == ViewMode::kZoom ? "zoom" : "scroll") + " mode");
  SetUpScrollBars();
  ShrinkToScreen();
  InvalidateRect(window_, nullptr, FALSE);
  // The frame is redrawn too, since the scroll bars may have appeared or gone.
  RedrawWindow(window_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
  TraceGeometry();
}

void ViewWindow::State::TakeScreenChanges() {
  // Taken without the lock, as TakeChanges requires; the size, slot and depth are then read under
  // it.
  const ViewChanges changes = screens_.TakeChanges();
  ViewSize remote;
  std::int32_t shown = -1;
  {
    std::lock_guard<std::mutex> lock(screens_.DisplayLock());
    remote = screens_.RemoteSize();
    shown = screens_.ShownScreen();
    shown_depth_ = screens_.ShownDepth();
  }
  if (changes.screens_listed || changes.screen_changed) UpdateScreenButtons();
  if (changes.screen_changed) {
    remote_ = remote;
    Trace("view: screen " + std::to_string(shown) + " " + std::to_string(remote.width) + "x" +
          std::to_string(remote.height));
    // In full screen the mode is chosen again, since a smaller remote screen forces zoom.
    if (full_screen_) SetViewMode(mode_);
    SetUpScrollBars();
    ShrinkToScreen();
    InvalidateRect(window_, nullptr, FALSE);
    TraceGeometry();
    // A new screen repaints everything, so the repaint area is not used.
    return;
  }
  const ViewSize client = Client();
  // The remote repaint area becomes client coordinates by the mode, scaled in zoom and shifted by
  // the scroll position otherwise; an empty result invalidates nothing.
  const ScreenRect area = mode_ == ViewMode::kZoom ? ZoomedArea(changes.repaint, remote_, client)
                                                   : ScrolledArea(changes.repaint, scroll_, client);
  if (area.right > area.left && area.bottom > area.top) {
    const RECT dirty{area.left, area.top, area.right, area.bottom};
    InvalidateRect(window_, &dirty, FALSE);
  }
}

void ViewWindow::State::Paint() {
  // first_paint runs once, before the first BeginPaint.
  if (!painted_once_) {
    painted_once_ = true;
    if (setup_.first_paint) setup_.first_paint();
  }
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  if (!dc) return;
  {
    std::lock_guard<std::mutex> lock(screens_.DisplayLock());
    // With no screen or no picture the dirty area is painted grey.
    if (screens_.ShownScreen() < 0 || screens_.Picture().bits.empty()) {
      FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    } else if (mode_ == ViewMode::kZoom) {
      PaintZoom(dc, paint.rcPaint);
    } else {
      PaintScroll(dc, paint.rcPaint);
    }
    // The marker comes after the picture so that its XOR combines with what was just painted.
    if (screens_.ShownScreen() >= 0) DrawMarker(dc);
  }
  EndPaint(window_, &paint);
}

// Under the display lock, after the picture under the marker was painted
// (the paint's clip keeps it to what was repainted, so XOR applies once).
void ViewWindow::State::DrawMarker(HDC dc) {
  if (!marker_ready_ || !remote_pointer_) return;
  const ViewPoint at = MarkerPoint(mode_, *remote_pointer_, Client(), remote_, scroll_);
  // A zero point is taken as nothing to mark.
  if (at == ViewPoint{}) return;
  const ScreenRect box = MarkerBox(at);
  BitBlt(dc, box.left, box.top, kMarkerSide, kMarkerSide, marker_dc_.Get(), 0, 0, SRCINVERT);
}

// The old marker's area and the new one's are repainted from the picture.
void ViewWindow::State::OnPointerMoved() {
  std::optional<ViewPoint> next;
  {
    std::lock_guard<std::mutex> lock(pointer_.lock);
    next = pointer_.position;
  }
  // Without a position, or at the same one, there is nothing to repaint.
  if (!next || next == remote_pointer_) return;
  const ViewSize client = Client();
  // Both the old box and the new one are invalidated, so the paint removes the old cross and draws
  // the new one; the first move has no old box.
  for (const std::optional<ViewPoint>& remote : {remote_pointer_, next}) {
    if (!remote) continue;
    const ViewPoint at = MarkerPoint(mode_, *remote, client, remote_, scroll_);
    if (at == ViewPoint{}) continue;
    const ScreenRect box = MarkerBox(at);
    const RECT area{box.left, box.top, box.right, box.bottom};
    InvalidateRect(window_, &area, FALSE);
  }
  remote_pointer_ = next;
  const ViewPoint at = MarkerPoint(mode_, *next, client, remote_, scroll_);
  Trace("view: remote pointer " + std::to_string(next->x) + "," + std::to_string(next->y) + " marked at client " +
        std::to_string(at.x) + "," + std::to_string(at.y));
}

// A standard id the system does not have, or an image it refuses, keeps
// the shape there was.
void ViewWindow::State::OnPointerShape() {
  std::optional<CursorMessage> shape;
  {
    std::lock_guard<std::mutex> lock(pointer_.lock);
    // The shape is moved out and the inbox emptied, so each shape is built once.
    shape = std::move(pointer_.shape);
    pointer_.shape.reset();
  }
  if (!shape) return;
  ScopedIcon built;
  HCURSOR next = nullptr;
  if (shape->kind == CursorMessageKind::kStandard) {
    // A standard shape is a shared system cursor and is not destroyed.
    next = LoadCursor(nullptr, MAKEINTRESOURCE(shape->standard_id));
    Trace("view: remote shape standard " + std::to_string(shape->standard_id) + (next ? "" : " (not here, kept)"));
  } else if (shape->kind == CursorMessageKind::kShape) {
    built.Reset(BuildRemoteCursor(shape->shape));
    next = built.Get();
    Trace("view: remote shape " + std::to_string(shape->shape.hot_x) + "," + std::to_string(shape->shape.hot_y) +
          (next ? "" : " (refused, kept)"));
  }
  if (!next) return;
  remote_shape_ = next;
  // Rights are read again so the shape is set over the view only while control is allowed.
  may_control_ = setup_.may_control && setup_.may_control();
  if (may_control_ && PointerOverView()) SetCursor(remote_shape_);
  // The cursor built before is destroyed only once it is no longer set.
  if (built) built_shape_ = std::move(built);
}

bool ViewWindow::State::PointerOverView() const {
  POINT pointer{};
  // The pointer counts as over the view only when this window is under it and the hit test says
  // client area, not the frame or a bar.
  return GetCursorPos(&pointer) && WindowFromPoint(pointer) == window_ &&
         SendMessageA(window_, WM_NCHITTEST, 0, MAKELPARAM(pointer.x, pointer.y)) == HTCLIENT;
}

bool ViewWindow::State::SetViewCursor(HWND target, UINT hit) {
  // Declines for children, the frame, or without rights or shape, leaving the cursor to
  // DefWindowProc.
  if (target != window_ || hit != HTCLIENT || !may_control_ || !remote_shape_) return false;
  SetCursor(remote_shape_);
  return true;
}

// Under the display lock: the dirty part one to one, grey beyond the image.
void ViewWindow::State::PaintScroll(HDC dc, const RECT& dirty) {
  const DibImage& picture = screens_.Picture();
  // Grey first, so any part past the image's right or bottom edge stays grey.
  FillRect(dc, &dirty, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  // The dirty rectangle shifted by the scroll position and cut to the picture; e.g. dirty x 0 to
  // 100 with scroll x 50 on a 120-wide picture gives source 50 to 120, drawn at client x 0.
  const ScreenRect source{std::max<LONG>(0, dirty.left + scroll_.x), std::max<LONG>(0, dirty.top + scroll_.y),
                          std::min<LONG>(picture.width, dirty.right + scroll_.x),
                          std::min<LONG>(picture.height, dirty.bottom + scroll_.y)};
  Blit(dc, picture, source, source.left - scroll_.x, source.top - scroll_.y);
}

// Under the display lock: the dirty part scaled from the picture on this
// thread; grey while the zoom image cannot be had at this size.
void ViewWindow::State::PaintZoom(HDC dc, const RECT& dirty) {
  const DibImage& picture = screens_.Picture();
  const ViewSize client = Client();
  // The zoom image is remade only after a client size change or a failed attempt; a zero-sized
  // client never gets one.
  if (zoomed_.width != client.width || zoomed_.height != client.height || !zoom_ready_) {
    zoom_ready_ = client.width > 0 && client.height > 0 && MakeImage(zoomed_, client.width, client.height);
  }
  // When Prepare rejects the sizes, the area is painted grey.
  if (!zoom_ready_ || !scaler_.Prepare(picture.width, picture.height, client.width, client.height)) {
    FillRect(dc, &dirty, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    return;
  }
  // The dirty area cut to the client, which is the zoom image's size.
  const ScreenRect area{std::max<LONG>(0, dirty.left), std::max<LONG>(0, dirty.top),
                        std::min<LONG>(client.width, dirty.right), std::min<LONG>(client.height, dirty.bottom)};
  // Only the dirty area is scaled into zoomed_, then drawn at the same client position.
  if (scaler_.Scale(picture, zoomed_, area)) Blit(dc, zoomed_, area, area.left, area.top);
}

void ViewWindow::State::OnScroll(int bar, WPARAM wparam) {
  // The scroll bars act only in scroll mode.
  if (mode_ != ViewMode::kScroll) return;
  ScrollCommand command = ScrollCommand::kOther;
  switch (LOWORD(wparam)) {
    case SB_LINEUP:
      command = ScrollCommand::kLineBack;
      break;
    case SB_LINEDOWN:
      command = ScrollCommand::kLineForward;
      break;
    case SB_PAGEUP:
      command = ScrollCommand::kPageBack;
      break;
    case SB_PAGEDOWN:
      command = ScrollCommand::kPageForward;
      break;
    case SB_THUMBPOSITION:
      command = ScrollCommand::kThumbPosition;
      break;
    default:
      break;
  }
  const ViewSize client = Client();
  const bool horizontal = bar == SB_HORZ;
  std::int32_t& position = horizontal ? scroll_.x : scroll_.y;
  // HIWORD carries the thumb position, read as signed 16 bits; a line steps kLineStepX or
  // kLineStepY.
  const std::int32_t next = ApplyScrollCommand(
      command, position, static_cast<std::int16_t>(HIWORD(wparam)), horizontal ? kLineStepX : kLineStepY,
      horizontal ? remote_.width : remote_.height, horizontal ? client.width : client.height);
  if (next == position) return;
  position = next;
  SetUpScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
}

void ViewWindow::State::OnEdgeTimer() {
  // Edge scrolling works only in scroll mode, with the view in front and the pointer over the view
  // itself rather than a child or another window.
  if (mode_ != ViewMode::kScroll || GetForegroundWindow() != window_) return;
  POINT pointer{};
  GetCursorPos(&pointer);
  if (WindowFromPoint(pointer) != window_) return;
  ScreenToClient(window_, &pointer);
  const ViewSize client = Client();
  // Summed in 64 bits before clamping to the scroll range.
  const ViewPoint next{
      ClampScroll(std::int64_t{scroll_.x} + EdgeScrollStep(pointer.x, client.width), remote_.width, client.width),
      ClampScroll(std::int64_t{scroll_.y} + EdgeScrollStep(pointer.y, client.height), remote_.height, client.height)};
  if (next == scroll_) return;
  scroll_ = next;
  SetUpScrollBars();
  InvalidateRect(window_, nullptr, FALSE);
}

void ViewWindow::State::RefreshStatus() {
  may_control_ = setup_.may_control && setup_.may_control();
  StatusInputs inputs = setup_.status ? setup_.status() : StatusInputs{};
  // The link state is this window's own, whatever the status callback says.
  inputs.connection_broken = broken_;
  const std::string text = StatusText(inputs);
  // The field is rewritten only when StatusLine reports a new text.
  if (status_line_.Update(text)) {
    if (status_field_) SetWindowTextA(status_field_, text.c_str());
    // The trace notes the line when the link changes state, not every rate.
    if (traced_broken_ != static_cast<int>(broken_)) Trace("view status: " + text);
    traced_broken_ = static_cast<int>(broken_);
  }
  if (colour_button_ && shown_depth_ != 0) SetWindowTextA(colour_button_, DepthCaption(shown_depth_).c_str());
  // Names come with the participant list, which may follow the screen.
  UpdateScreenButtons();
}

void ViewWindow::State::UpdateScreenButtons() {
  if (!screen_strip_) return;
  std::vector<std::int32_t> slots;
  {
    std::lock_guard<std::mutex> lock(screens_.DisplayLock());
    slots = screens_.OpenScreens();
  }
  std::vector<ScreenButton> buttons = ScreenButtonsFor(slots, setup_.participant_name, setup_.control.playback);
  // Unchanged buttons leave the strip alone, so the status timer's calls rebuild nothing.
  if (buttons == screen_buttons_) return;
  screen_buttons_ = std::move(buttons);
  while (HWND child = GetWindow(screen_strip_, GW_CHILD)) DestroyWindow(child);
  std::string traced;
  for (std::size_t i = 0; i < screen_buttons_.size(); ++i) {
    const int id = kFirstScreenButton + static_cast<int>(i);
    // Left edges in pixels from dialog units: index 0 at 100, index 1 at 190, and so on.
    const int x = DialogX(kScreenButtonsLeft + kScreenButtonStep * static_cast<int>(i));
    HWND button =
        CreateWindowExA(0, "BUTTON", screen_buttons_[i].label.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 3,
                        DialogX(kScreenButtonWidth), kPanelHeight - 8, screen_strip_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    traced += (i == 0 ? "" : ", ") + screen_buttons_[i].label + " (" + std::to_string(screen_buttons_[i].slot) + ")";
  }
  PlaceScreenStrip();
  // One screen needs no choice, so the strip stays hidden below two buttons.
  ShowWindow(screen_strip_, screen_buttons_.size() >= 2 ? SW_SHOWNA : SW_HIDE);
  Trace("view: screen buttons " + (traced.empty() ? std::string("none") : traced) +
        (screen_buttons_.size() >= 2 ? " shown" : " hidden"));
}

// Along the client area's bottom edge, as wide as its buttons.
void ViewWindow::State::PlaceScreenStrip() {
  if (!screen_strip_) return;
  const ViewSize client = Client();
  const int count = static_cast<int>(screen_buttons_.size());
  // Ends 4 pixels after the last button; for two buttons that is 100 + 90 + 86 = 276 dialog units.
  const int width = DialogX(kScreenButtonsLeft + kScreenButtonStep * std::max(0, count - 1) + kScreenButtonWidth) + 4;
  // On the client's bottom edge, or at the top when the client is lower than the strip.
  SetWindowPos(screen_strip_, nullptr, 0, std::max(0, client.height - kPanelHeight), width, kPanelHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ViewWindow::State::OnDataArrived() {
  // Each arrival restarts the watchdog's 13 s.
  SetTimer(window_, kWatchdogTimer, kWatchdogMs, nullptr);
  if (broken_) {
    broken_ = false;
    // Leaving the broken state stops the blink and restores the pin's colour.
    KillTimer(window_, kBlinkTimer);
    blink_on_ = false;
    if (pin_ && setup_.colour_pin) setup_.colour_pin(pin_, false);
  }
  RefreshStatus();
}

void ViewWindow::State::OnDropFiles(HDROP drop) {
  std::vector<std::string> paths = DroppedPaths(drop);
  // The drop handle is released once the paths have been copied out.
  DragFinish(drop);
  OnDroppedPaths(std::move(paths));
}

void ViewWindow::State::OnDroppedPaths(std::vector<std::string> paths) {
  Trace("view: " + std::to_string(paths.size()) + " files dropped");
  // An empty drop is only traced.
  if (!paths.empty() && setup_.files_dropped) setup_.files_dropped(std::move(paths));
}

void ViewWindow::State::OnWatchdog() {
  // The watchdog fires once; OnDataArrived arms it again.
  KillTimer(window_, kWatchdogTimer);
  if (broken_) return;
  broken_ = true;
  RefreshStatus();
  // A pinned panel does not blink.
  if (!pinned_) SetTimer(window_, kBlinkTimer, kBlinkMs, nullptr);
}

void ViewWindow::State::OnSlide() {
  if (!panel_ || full_screen_) return;
  // Nothing slides while the left mouse button is down.
  if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) return;
  if (rest_ticks_ < kSlideRestTicks) {
    ++rest_ticks_;
    return;
  }
  RECT rect{};
  GetWindowRect(panel_, &rect);
  POINT origin{rect.left, rect.top};
  ScreenToClient(window_, &origin);
  // A pinned panel returns to x 0; an unpinned one goes left until kPanelVisibleStrip pixels show,
  // e.g. a 700-wide panel stops at 15 - 700 = -685.
  const int target = pinned_ ? 0 : kPanelVisibleStrip - panel_width_;
  if (origin.x == target) return;
  // Within one step of the target the move lands on it exactly, and the resting place is traced.
  const bool arrives = std::abs(origin.x - target) <= kSlideStep;
  const int here = static_cast<int>(origin.x);
  const int x = here < target ? std::min(target, here + kSlideStep) : std::max(target, here - kSlideStep);
  SetWindowPos(panel_, nullptr, x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (arrives) {
    Trace("view: panel rests at " + std::to_string(x) + "," + std::to_string(origin.y) + " " +
          std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top));
  }
}

void ViewWindow::State::ReportViewState(bool forced) {
  if (!setup_.send_view_state) return;
  ViewState state;
  state.participant = setup_.own_id;
  {
    std::lock_guard<std::mutex> lock(screens_.DisplayLock());
    state.screen = screens_.ShownScreen();
    // hi_colour means the 16-bit image is shown.
    state.hi_colour = screens_.ShownDepth() == 16;
  }
  state.zoomed = mode_ == ViewMode::kZoom;
  // Zoomed states carry an all-zero visible area.
  if (!state.zoomed) {
    const ViewSize client = Client();
    // The client rectangle offset by the scroll position, in remote coordinates; e.g. scroll 50,0
    // with an 800 x 600 client gives 50,0,850,600.
    state.visible = {scroll_.x, scroll_.y, scroll_.x + client.width, scroll_.y + client.height};
  }
  // ShouldSend drops repeats and states with no screen shown.
  if (report_.ShouldSend(state, forced)) setup_.send_view_state(EncodeViewState(state));
}

void ViewWindow::State::ToggleFullScreen() {
  if (!full_screen_) {
    GetWindowRect(window_, &saved_rect_);
    saved_mode_ = mode_;
    const RECT monitor = MonitorRectOf(window_);
    full_screen_ = true;
    // The scroll bars stay as SetScrollInfo left them.
    const LONG bars = GetWindowLongA(window_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
    SetWindowLongA(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | bars);
    // Topmost, and still accepting dropped files.
    SetWindowLongA(window_, GWL_EXSTYLE, WS_EX_TOPMOST | WS_EX_ACCEPTFILES);
    if (panel_) ShowWindow(panel_, SW_HIDE);
    SetWindowPos(window_, HWND_TOPMOST, monitor.left, monitor.top, monitor.right - monitor.left,
                 monitor.bottom - monitor.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    // A remote screen smaller than the monitor in either direction is zoomed.
    if (remote_.width < monitor.right - monitor.left || remote_.height < monitor.bottom - monitor.top) {
      SetViewMode(ViewMode::kZoom);
    } else {
      SetViewMode(mode_);
    }
  } else {
    full_screen_ = false;
    const LONG bars = GetWindowLongA(window_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
    SetWindowLongA(window_, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN | bars);
    SetWindowLongA(window_, GWL_EXSTYLE, WS_EX_ACCEPTFILES);
    SetWindowPos(window_, HWND_NOTOPMOST, saved_rect_.left, saved_rect_.top, saved_rect_.right - saved_rect_.left,
                 saved_rect_.bottom - saved_rect_.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    if (panel_) ShowWindow(panel_, SW_SHOW);
    // Leaving full screen starts again at the remote screen's top-left.
    scroll_ = {0, 0};
    SetViewMode(saved_mode_);
  }
  Trace(std::string("view: full screen ") + (full_screen_ ? "on" : "off"));
}

void ViewWindow::State::ShowColourMenu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // Depth 0 (nothing read yet) checks the 256 item, matching the colour button's first caption.
  const int depth = shown_depth_ == 0 ? 8 : shown_depth_;
  AppendMenuA(menu, MF_STRING | (depth == 4 ? MF_CHECKED : 0), kColourMenu16, DepthCaption(4).c_str());
  AppendMenuA(menu, MF_STRING | (depth == 8 ? MF_CHECKED : 0), kColourMenu256, DepthCaption(8).c_str());
  AppendMenuA(menu, MF_STRING | (depth == 16 ? MF_CHECKED : 0), kColourMenu65k, DepthCaption(16).c_str());
  RECT button{};
  if (colour_button_) GetWindowRect(colour_button_, &button);
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, button.left, button.bottom, 0, window_, nullptr));
  DestroyMenu(menu);
  if (chosen != 0 && setup_.send_depth_command) setup_.send_depth_command(chosen - 2000);
}

void ViewWindow::State::OnCommand(int id) {
  // Converted to unsigned, an id below kFirstScreenButton becomes a large index; the check below
  // also requires the id to be at or above it.
  const std::size_t index = static_cast<std::size_t>(id - kFirstScreenButton);
  if (id >= kFirstScreenButton && index < screen_buttons_.size()) {
    const std::int32_t slot = screen_buttons_[index].slot;
    // The selection is taken at once rather than waiting for a notify post.
    Trace("view: screen " + std::to_string(slot) + " selected" + (screens_.SelectScreen(slot) ? "" : " (closed)"));
    TakeScreenChanges();
    return;
  }
  switch (id) {
    case kUsersButton:
      if (setup_.open_collaboration) setup_.open_collaboration();
      break;
    case kChangeDirectionButton:
      // The button may have been withdrawn; a press then does nothing.
      if (direction_button_ && setup_.change_direction) setup_.change_direction();
      break;
    case kZoomButton:
      SetViewMode(mode_ == ViewMode::kZoom ? ViewMode::kScroll : ViewMode::kZoom);
      break;
    case kFullScreenButton:
      ToggleFullScreen();
      break;
    case kColourButton:
      ShowColourMenu();
      break;
    case kToolsButton:
      control_->ShowToolsMenu(tools_button_);
      break;
    case kSecureKeyButton:
      control_->SendSecureKey();
      break;
    case kInputLockButton:
      control_->ToggleInputLock(lock_button_);
      break;
    case kEndButton:
      if (ConfirmEnd()) DestroyWindow(window_);
      break;
    case kPinButton: {
      pinned_ = !pinned_;
      // A pin press makes the panel slide toward its new target at once.
      rest_ticks_ = kSlideRestTicks;
      const char caption[] = {static_cast<char>(pinned_ ? 0xDF : 0xE0), 0};
      if (pin_) SetWindowTextA(pin_, caption);
      if (pinned_) {
        // Pinning stops the blink and restores the pin's colour.
        KillTimer(window_, kBlinkTimer);
        if (blink_on_ && setup_.colour_pin) setup_.colour_pin(pin_, false);
        blink_on_ = false;
      }
      break;
    }
    default:
      break;
  }
}

LRESULT ViewWindow::State::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // A registered termination message (0 when none is set) destroys the window before any other
  // handling.
  if (message != 0 && message == setup_.terminate_message) {
    Trace("view: ORVTERM received");
    DestroyWindow(window);
    return 0;
  }
  LRESULT result = 0;
  // ViewControl sees each message first and may consume it with its own result.
  if (control_ && control_->Handle(message, wparam, lparam, result)) return result;
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // The background is never erased; Paint covers every dirty pixel itself.
      return 1;
    case WM_SIZE:
      // Sizes while minimized are ignored, so the scroll bars and window size are kept for the
      // restore.
      if (wparam == SIZE_MINIMIZED) return 0;
      SetUpScrollBars();
      // Zoom scales to the client size, so all of it must be redrawn.
      if (mode_ == ViewMode::kZoom) InvalidateRect(window, nullptr, FALSE);
      ShrinkToScreen();
      PlaceScreenStrip();
      TraceGeometry();
      return 0;
    case WM_MOVE:
      TraceGeometry();
      return 0;
    case WM_GETMINMAXINFO:
      // In scroll mode the window cannot be dragged larger than the remote screen plus the frame;
      // LimitWindowSize cuts the 1 << 20 request down.
      if (mode_ == ViewMode::kScroll && !full_screen_ && frame_extra_.width > 0) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        const ViewSize largest = LimitWindowSize({1 << 20, 1 << 20}, remote_, frame_extra_);
        limits->ptMaxTrackSize = {largest.width, largest.height};
        limits->ptMinTrackSize = {kMinViewWindow.width, kMinViewWindow.height};
      }
      return 0;
    case WM_HSCROLL:
      OnScroll(SB_HORZ, wparam);
      return 0;
    case WM_VSCROLL:
      OnScroll(SB_VERT, wparam);
      return 0;
    case WM_TIMER:
      switch (wparam) {
        case kStatusTimer:
          RefreshStatus();
          break;
        case kEdgeTimer:
          OnEdgeTimer();
          break;
        case kWatchdogTimer:
          OnWatchdog();
          break;
        case kViewStateTimer:
          ReportViewState(false);
          break;
        case kSlideTimer:
          OnSlide();
          break;
        case kBlinkTimer:
          blink_on_ = !blink_on_;
          if (pin_ && setup_.colour_pin) setup_.colour_pin(pin_, blink_on_);
          break;
        default:
          break;
      }
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam));
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    // Every key belongs to the remote side: no system menu on Alt or F10.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return 0;
    case WM_SYSCOMMAND:
      if (wparam == kPublicChatCommand) {
        Trace("view: public chat asked for");
        if (setup_.open_public_chat) setup_.open_public_chat();
        return 0;
      }
      // The low four bits of a system command are masked off before matching.
      switch (wparam & 0xFFF0) {
        case SC_KEYMENU:
          return 0;
        // Maximizing means full screen.
        case SC_MAXIMIZE:
          ToggleFullScreen();
          return 0;
        case SC_CLOSE:
          // Alt+F4 goes to the remote side.
          if (GetAsyncKeyState(VK_F4) & 0x8000) return 0;
          if (ConfirmEnd()) DestroyWindow(window);
          return 0;
        default:
          return DefWindowProcA(window, message, wparam, lparam);
      }
    case WM_CLOSE:
      if (ConfirmEnd()) DestroyWindow(window);
      return 0;
    // Posted from other threads; each handler reads ViewScreens or the pointer inbox here on the
    // window thread.
    case kViewScreensChanged:
      TakeScreenChanges();
      return 0;
    case kViewDataArrived:
      OnDataArrived();
      return 0;
    case kViewCursorMoved:
      OnPointerMoved();
      return 0;
    case kViewCursorShape:
      OnPointerShape();
      return 0;
    case WM_SETCURSOR:
      if (SetViewCursor(reinterpret_cast<HWND>(wparam), LOWORD(lparam))) return TRUE;
      return DefWindowProcA(window, message, wparam, lparam);
    // wparam is 1 for zoom; the report then goes out forced.
    case kViewForceMode:
      SetViewMode(wparam != 0 ? ViewMode::kZoom : ViewMode::kScroll);
      ReportViewState(true);
      return 0;
    case kViewEndSession:
      DestroyWindow(window);
      return 0;
    case kViewOwnRights:
      FollowOwnRights();
      return 0;
    case kViewToolsEnabled:
      // EnableWindow answers whether the button was disabled before.
      if (tools_button_ && (EnableWindow(tools_button_, wparam != 0 ? TRUE : FALSE) != 0) == (wparam != 0)) {
        Trace(std::string("view: tools button ") + (wparam != 0 ? "enabled" : "disabled"));
      }
      return 0;
    case WM_DESTROY:
      // The drop target goes first, then the control stops, every timer is killed and the loop is
      // told to quit.
      drop_target_.reset();
      mode_ = ViewMode::kNone;
      if (control_) control_->Stop();
      for (UINT_PTR timer : {kEdgeTimer, kStatusTimer, kWatchdogTimer, kViewStateTimer, kSlideTimer, kBlinkTimer}) {
        KillTimer(window, timer);
      }
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

namespace {

LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The State pointer arrives with WM_NCCREATE and is kept in the window's user data; any message
  // before it goes to DefWindowProc.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<ViewWindow::State*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!state) return DefWindowProcA(window, message, wparam, lparam);
  return state->Handle(window, message, wparam, lparam);
}

// The panel is dragged by its background, its left side on the view's
// left edge, kept inside the view; its buttons report to the view.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      return SendMessageA(GetParent(panel), message, wparam, lparam);
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcA(panel, message, wparam, lparam);
      // The background answers as a caption, so the system drags the panel.
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    // The move loop's rectangle (screen coordinates) follows the pointer;
    // its left side stays on the view's left edge and it stays inside the
    // view's client area. Whether the loop moves the panel as it goes or
    // only once the button is up, this rectangle is where it goes.
    case WM_MOVING: {
      auto* moving = reinterpret_cast<RECT*>(lparam);
      RECT client = ClientRect(GetParent(panel));
      MapWindowPoints(GetParent(panel), nullptr, reinterpret_cast<POINT*>(&client), 2);
      const LONG width = moving->right - moving->left, height = moving->bottom - moving->top;
      moving->left = client.left;
      moving->right = client.left + width;
      moving->top = std::clamp<LONG>(moving->top, client.top, std::max<LONG>(client.top, client.bottom - height));
      moving->bottom = moving->top + height;
      return TRUE;
    }
    // Traced once the loop has placed the panel (some systems place it
    // only after this message).
    case WM_EXITSIZEMOVE:
      // Posted rather than traced here, so the position is read after the move loop has placed the
      // panel.
      PostMessageA(panel, kPanelDropped, 0, 0);
      return 0;
    case kPanelDropped: {
      RECT own{};
      GetWindowRect(panel, &own);
      POINT origin{own.left, own.top};
      ScreenToClient(GetParent(panel), &origin);
      Trace("view: panel dragged to " + std::to_string(origin.x) + "," + std::to_string(origin.y));
      return 0;
    }
    default:
      return DefWindowProcA(panel, message, wparam, lparam);
  }
}

// The screen-selection buttons' strip: their presses go to the view.
LRESULT CALLBACK ScreenStripProc(HWND strip, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) return SendMessageA(GetParent(strip), message, wparam, lparam);
  return DefWindowProcA(strip, message, wparam, lparam);
}

bool RegisterClasses(HINSTANCE instance) {
  WNDCLASSA view = {};
  view.style = CS_DBLCLKS;  // a double click is sent as one event
  view.lpfnWndProc = ViewProc;
  view.hInstance = instance;
  view.hCursor = LoadCursor(nullptr, IDC_ARROW);
  view.lpszClassName = kViewClass;
  WNDCLASSA panel = {};
  panel.lpfnWndProc = PanelProc;
  panel.hInstance = instance;
  panel.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A system colour index plus one is how a class names a system colour as its brush.
  panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  panel.lpszClassName = kPanelClass;
  const bool view_ok = RegisterClassA(&view) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  const bool panel_ok = RegisterClassA(&panel) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  // The strip copies the panel's class, with its own procedure and name.
  WNDCLASSA strip = panel;
  strip.lpfnWndProc = ScreenStripProc;
  strip.lpszClassName = kScreenStripClass;
  const bool strip_ok = RegisterClassA(&strip) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return view_ok && panel_ok && strip_ok;
}

}  // namespace

ViewWindow::ViewWindow(ViewScreens& screens) : screens_(screens) {}

ViewWindow::~ViewWindow() { Stop(); }

bool ViewWindow::Start(ViewWindowSetup setup) {
  // Any earlier window thread is stopped first.
  Stop();
  setup_ = std::move(setup);
  up_.Reset();
  closing_by_owner_ = false;
  thread_ = std::thread(&ViewWindow::Run, this);
  // Waits until Run has created the window or failed; window_ then says which.
  up_.Wait();
  return window_.load() != nullptr;
}

void ViewWindow::Stop() {
  if (!thread_.joinable()) return;
  // Marks the end as the owner's, so Run does not call on_user_end.
  closing_by_owner_ = true;
  // The window destroys itself on its own thread; the join then waits for Run to return.
  if (void* window = window_.load()) PostMessageA(static_cast<HWND>(window), kViewEndSession, 0, 0);
  thread_.join();
  window_ = nullptr;
}

void ViewWindow::ForceMode(bool zoom, std::int32_t sender) {
  {
    std::lock_guard<std::mutex> lock(screens_.DisplayLock());
    // Only the participant whose screen is shown may force a mode.
    if (sender != screens_.ShownScreen()) {
      Trace("view: ForceViewMode from " + std::to_string(sender) + ", who is not shown, ignored");
      return;
    }
  }
  Post(kViewForceMode, zoom ? 1 : 0);
}

void ViewWindow::OnCursorMessage(ByteView message, std::int32_t sender) {
  {
    std::lock_guard<std::mutex> lock(screens_.DisplayLock());
    // Pointer messages about a screen that is not shown are dropped before decoding.
    if (sender != screens_.ShownScreen()) return;
  }
  CursorMessage cursor;
  if (!DecodeCursorMessage(message, cursor)) return;
  const bool moved = cursor.kind == CursorMessageKind::kPosition;
  {
    std::lock_guard<std::mutex> lock(pointer_.lock);
    // A position overwrites the one before, so several moves before the window reads them make one
    // repaint; a shape waits until OnPointerShape takes it.
    if (moved) {
      pointer_.position = ViewPoint{cursor.x, cursor.y};
    } else {
      pointer_.shape = std::move(cursor);
    }
  }
  Post(moved ? kViewCursorMoved : kViewCursorShape, 0);
}

void ViewWindow::Post(UINT message, WPARAM wparam) {
  // A post before the window exists or after it is gone is dropped.
  if (void* window = window_.load()) PostMessageA(static_cast<HWND>(window), message, wparam, 0);
}

void ViewWindow::Run() {
  // OLE, for the drop target: COM in this apartment as well.
  HRESULT com = OleInitialize(nullptr);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  State state(screens_, pointer_, setup_);
  HWND window = nullptr;
  if (RegisterClasses(instance)) {
    // Starts at the default remote size with no frame allowance.
    const ViewSize start =
        LimitWindowSize({kDefaultRemoteSize.width, kDefaultRemoteSize.height}, kDefaultRemoteSize, {0, 0});
    window = CreateWindowExA(WS_EX_APPWINDOW | WS_EX_ACCEPTFILES, kViewClass, setup_.caption.c_str(),
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, start.width, start.height, nullptr, nullptr,
                             instance, &state);
  }
  // Posts reach the window from here on; what collected before is taken at
  // its creation.
  window_ = window;
  if (window) {
    // Create runs after window_ is published.
    state.Create(window);
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    Trace("view: window up");
  } else {
    Trace("view: window could not be created");
  }
  // Start is released whether or not the window exists.
  up_.Set();
  if (window) {
    MSG message;
    // The loop ends on WM_QUIT or once the view no longer exists.
    while (IsWindow(window) && GetMessageA(&message, nullptr, 0, 0) > 0) {
      const bool key_down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
      const bool key_up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
      const bool foreground = GetForegroundWindow() == window;
      // Keys reach the view itself whatever child has the focus; characters
      // are made only while another window is in front.
      if ((key_down && foreground) || key_up) message.hwnd = window;
      if (!foreground) TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // Posts stop reaching the window once it is gone.
    window_ = nullptr;
  }
  if (SUCCEEDED(com)) OleUninitialize();
  // Only an end the owner did not ask for is reported through on_user_end.
  if (window && !closing_by_owner_ && setup_.on_user_end) setup_.on_user_end();
}

}  // namespace orv
