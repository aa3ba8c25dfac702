/*
 * Shows one small topmost window per participant, on a thread of its own, and moves it when a Move
 * comes in. Start spawns the thread. The thread registers the window class, builds the tags
 * through TagSet, publishes the id-to-window map into windows_ under lock_, sets ready_ and then
 * runs a message loop. Move and Renew never touch a window themselves: Move posts kMoveMessage to
 * the tag's window, and Renew stores the list in pending_ and posts kRenewMessage to the thread.
 * When a shown tag moves, hides or is made again, mark_ is called with the place it covered.
 */
#include "view/name_tags_win.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "base/scoped_handle_win.h"
#include "base/trace.h"

namespace orv {

namespace {

constexpr char kTagClass[] = "OrvaloNameTag";
constexpr int kTagWidth = 120;
constexpr int kTagHeight = 48;
constexpr UINT_PTR kHideTimer = 1;
constexpr COLORREF kStandardColour = RGB(244, 134, 0);
// Bounds how long Start and Stop wait for ready_.
constexpr DWORD kStartWaitMs = 5'000;
constexpr UINT kRenewMessage = WM_APP + 1;  // a thread message: make the tags again

// Paint data for one tag window, reached through GWLP_USERDATA. TagSet owns it, and it must
// outlive its window. mark points at NameTags::mark_, and font points at the font that Run owns.
struct Tag {
  std::string name;
  COLORREF colour = kStandardColour;
  const std::function<void(ScreenPoint)>* mark = nullptr;
  HFONT font = nullptr;
};

// The shape without the bitmap: the arrow above the label, as drawn there.
ScopedRegion PlainShape() {
  // Only three points are used, since the fourth repeats the first. The label rectangle spans x 0
  // to 118 and y 24 to 46, with the triangle above its left end.
  const POINT arrow[] = {{0, 0}, {14, 22}, {14, 16}, {0, 0}};
  ScopedRegion shape(CreateRectRgn(0, 24, 118, 46));
  ScopedRegion head(CreatePolygonRgn(arrow, 3, WINDING));
  if (shape && head) CombineRgn(shape.Get(), shape.Get(), head.Get(), RGN_OR);
  return shape;
}

// The black pixels of BMP_ARROW, row by row.
ScopedRegion BitmapShape() {
  const ScopedBitmap bitmap(static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), "BMP_ARROW", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  // Without the bitmap or a memory DC, the plain shape serves.
  if (!bitmap) return PlainShape();
  ScopedMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return PlainShape();
  const ScopedSelection selected(dc.Get(), bitmap.Get());
  ScopedRegion shape(CreateRectRgn(0, 0, 0, 0));
  // Each row is scanned in runs: non-black pixels are skipped, then the black run is added as a
  // rectangle one pixel high. For example, black at x 3..7 on row 10 adds the rectangle
  // (3,10)-(8,11). Only the first 120 x 48 pixels are read.
  for (int y = 0; y < kTagHeight; ++y) {
    int x = 0;
    while (x < kTagWidth) {
      while (x < kTagWidth && GetPixel(dc.Get(), x, y) != RGB(0, 0, 0)) ++x;
      const int start = x;
      while (x < kTagWidth && GetPixel(dc.Get(), x, y) == RGB(0, 0, 0)) ++x;
      if (x > start) {
        const ScopedRegion run(CreateRectRgn(start, y, x, y + 1));
        CombineRgn(shape.Get(), shape.Get(), run.Get(), RGN_OR);
      }
    }
  }
  return shape;
}

// Fills the whole client area with the tag colour, and the window region clips it to the shape.
// The name goes at (5, 28), inside the label part.
void Paint(HWND window, const Tag& tag) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  const ScopedBrush fill(CreateSolidBrush(tag.colour));
  RECT all = {0, 0, kTagWidth, kTagHeight};
  FillRect(dc, &all, fill.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  const ScopedSelection font(dc, tag.font);
  TextOutA(dc, 5, 28, tag.name.c_str(), static_cast<int>(tag.name.size()));
  EndPaint(window, &paint);
}

// The window's centre in screen coordinates: a tag at (100, 200) with size 120 x 48 gives (160,
// 224).
ScreenPoint CentreOf(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

LRESULT CALLBACK TagProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Null until Make stores the Tag; until then, paint and move messages fall through to
  // DefWindowProcA.
  const Tag* tag = reinterpret_cast<const Tag*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT:
      if (!tag) break;
      Paint(window, *tag);
      return 0;
    // Hit tests report transparent and activation is refused, so the tag takes neither clicks nor
    // the focus.
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_TIMER:
      if (w != kHideTimer) break;
      // The timer fires once: it is killed, the tag is hidden, and the place it covered is
      // captured again so the viewers lose it.
      KillTimer(window, kHideTimer);
      ShowWindow(window, SW_HIDE);
      if (tag && *tag->mark) (*tag->mark)(CentreOf(window));
      return 0;
    default:
      if (message == NameTags::kMoveMessage && tag) {
        const bool was_shown = IsWindowVisible(window) != FALSE;
        const ScreenPoint old = CentreOf(window);
        // Coordinates come back as signed 16-bit values, so a negative screen position survives:
        // -10 was packed as 0xFFF6 and reads back as -10.
        const int x = static_cast<short>(LOWORD(l));
        const int y = static_cast<short>(HIWORD(l));
        // Shows the tag topmost at the new top-left without activating it.
        SetWindowPos(window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        if (*tag->mark) {
          if (was_shown) (*tag->mark)(old);
          (*tag->mark)(CentreOf(window));
        }
        // SetTimer with the same id restarts the countdown, so the tag hides kHideAfterMs after
        // its last move.
        SetTimer(window, kHideTimer, NameTags::kHideAfterMs, nullptr);
        return 0;
      }
      break;
  }
  return DefWindowProcA(window, message, w, l);
}

// The tag windows of one participant list and the data they paint from;
// lives on the tags' thread.
class TagSet {
 public:
  TagSet() = default;
  TagSet(const TagSet&) = delete;
  TagSet& operator=(const TagSet&) = delete;
  // Destroys the windows without marking their places.
  ~TagSet() { Clear(false); }

  void Make(const std::vector<NameTagPerson>& people, COLORREF colour, const std::function<void(ScreenPoint)>* mark,
            HFONT font) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (const NameTagPerson& person : people) {
      // Ids outside 1..255 get no tag, since the window map keys on one byte.
      if (person.id <= 0 || person.id > 255) continue;
      auto tag = std::make_unique<Tag>(Tag{person.name, colour, mark, font});
      // Never activated, never in the task bar, and clicks fall through it.
      HWND window = CreateWindowExA(
          WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_LAYERED, kTagClass,
          person.name.c_str(), WS_POPUP, 0, 0, kTagWidth, kTagHeight, nullptr, nullptr, instance, nullptr);
      if (!window) continue;
      // Sets full opacity; a layered window is not shown until its attributes are set.
      SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tag.get()));
      // Every window gets a region of its own, because a region handed to SetWindowRgn belongs to
      // that window; if the call fails, the ScopedRegion frees it.
      ScopedRegion shape = BitmapShape();
      if (shape && SetWindowRgn(window, shape.Get(), FALSE)) shape.Release();  // the window owns it now
      windows_.emplace_back(static_cast<std::uint8_t>(person.id), window);
      tags_.push_back(std::move(tag));
    }
  }

  // With mark_places, a tag that was shown has its place captured again, so
  // that the viewers lose it too.
  void Clear(bool mark_places) {
    // Visibility and centre are read before DestroyWindow and mark runs after it, so the capture
    // sees the screen without the tag.
    for (const auto& [id, window] : windows_) {
      const Tag* tag = reinterpret_cast<const Tag*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      const bool shown = IsWindowVisible(window) != FALSE;
      const ScreenPoint centre = CentreOf(window);
      DestroyWindow(window);
      if (mark_places && shown && tag && *tag->mark) (*tag->mark)(centre);
    }
    windows_.clear();
    // Tags are freed only after their windows are gone, since the window procedure reads them.
    tags_.clear();
  }

  std::size_t Count() const { return windows_.size(); }
  const std::vector<std::pair<std::uint8_t, HWND>>& Windows() const { return windows_; }

 private:
  std::vector<std::pair<std::uint8_t, HWND>> windows_;
  std::vector<std::unique_ptr<Tag>> tags_;
};

}  // namespace

void NameTags::Start(std::vector<NameTagPerson> people, std::uint32_t colour, std::function<void(ScreenPoint)> mark) {
  Stop();
  // Values above 0xFFFFFF are not a COLORREF, so the standard colour is used instead.
  colour_ = colour > 0xFFFFFF ? kStandardColour : colour;
  mark_ = std::move(mark);
  ready_.Reset();
  // The thread takes the list by move; colour_ and mark_ are set before it starts, and the thread
  // reads them.
  thread_ = std::thread([this, people = std::move(people)]() mutable { Run(std::move(people)); });
  // On timeout Start only traces and returns.
  if (!ready_.Wait(kStartWaitMs)) Trace("name tags: the tags did not come up in time");
}

void NameTags::Stop() {
  if (!thread_.joinable()) return;
  // Waiting for ready_ makes sure thread_id_ is set before WM_QUIT is posted to it.
  ready_.Wait(kStartWaitMs);
  {
    // From here on Renew posts nothing to the thread that goes.
    std::lock_guard<std::mutex> lock(lock_);
    running_ = false;
  }
  PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
  thread_.join();
  std::lock_guard<std::mutex> lock(lock_);
  // Cleared so that Move finds no window and a later Start picks up no old list.
  windows_.clear();
  pending_.reset();
}

void NameTags::Move(std::uint8_t sender, ScreenPoint point) {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = windows_.find(sender);
  if (it == windows_.end()) return;
  // Each coordinate is cut to 16 bits, and TagProc reads them back as signed values.
  const LPARAM packed = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  PostMessageA(static_cast<HWND>(it->second), kMoveMessage, 0, packed);
}

void NameTags::Renew(std::vector<NameTagPerson> people) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!running_) return;
  // Only the latest list counts when several changes come at once.
  pending_ = std::move(people);
  PostThreadMessageA(thread_id_, kRenewMessage, 0, 0);
}

void NameTags::Run(std::vector<NameTagPerson> people) {
  MSG msg;
  // PeekMessageA creates the thread's message queue, so thread messages posted from now on are
  // kept.
  PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA tag_class = {};
  tag_class.lpfnWndProc = TagProc;
  tag_class.hInstance = instance;
  tag_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  tag_class.lpszClassName = kTagClass;
  RegisterClassA(&tag_class);
  // Created once and shared by all tags. It is declared before tags, so it outlives every tag
  // window.
  const ScopedFont font(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma"));
  TagSet tags;
  // What Move finds: the windows of the tags just made.
  const auto publish = [this, &tags] {
    std::lock_guard<std::mutex> lock(lock_);
    windows_.clear();
    for (const auto& [id, window] : tags.Windows()) windows_[id] = window;
  };
  tags.Make(people, colour_, &mark_, font.Get());
  publish();
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Set only after the first tags exist; until then Renew posts nothing.
    thread_id_ = GetCurrentThreadId();
    running_ = true;
  }
  Trace("name tags: " + std::to_string(tags.Count()) + " made");
  ready_.Set();
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Thread messages carry no window, so kRenewMessage is handled here and not dispatched.
    if (msg.hwnd == nullptr && msg.message == kRenewMessage) {
      {
        std::lock_guard<std::mutex> lock(lock_);
        // An earlier message took the latest list already.
        if (!pending_) continue;
        people = std::move(*pending_);
        pending_.reset();
        windows_.clear();  // no Move reaches a window that goes now
      }
      // The old tags go with their places marked, then new ones are made with the same colour,
      // mark and font.
      tags.Clear(true);
      tags.Make(people, colour_, &mark_, font.Get());
      publish();
      Trace("name tags: made again, " + std::to_string(tags.Count()) + " now");
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Cleared before the windows go, so a Move arriving in between finds nothing.
    windows_.clear();
  }
  tags.Clear(false);
}

}  // namespace orv
