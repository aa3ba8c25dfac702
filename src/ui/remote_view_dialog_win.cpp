/*
 * Runs a topmost, modeless dialog that shows a scaled thumbnail of the shared screen, a coloured
 * frame for each viewer's visible area, a legend of label controls below it, and two buttons that
 * only the master can use. RemoteViewDialog creates a Window on Show. Create passes the Window
 * pointer through CreateDialogIndirectParamW, so Proc can store it in DWLP_USER at WM_INITDIALOG,
 * and Build then adds every control. A one-second timer drives OnTimer, which asks the host for
 * data and paints into a memory DC; WM_DRAWITEM copies that DC to the owner-drawn static.
 * WM_DESTROY runs Release, which clears the handle, so a later Show builds a fresh Window.
 */
#include "ui/remote_view_dialog_win.h"

#include <utility>

#include "base/trace.h"
#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"
#include "ui/skin_win.h"
#include "view/view_state.h"

namespace orv {

namespace {

// Places in dialog units: the preview, the button column to its right,
// the legend lines below it.
constexpr int kMargin = 4;
constexpr int kPreviewWidth = 244, kPreviewHeight = 294;
// The button column starts 6 units right of the preview, at 4 + 244 + 6 = 254, which makes the
// dialog 254 + 86 + 4 = 344 units wide.
constexpr int kButtonX = kMargin + kPreviewWidth + 6, kButtonWidth = 86, kButtonHeight = 20;
constexpr int kLegendTop = 295, kLegendStep = 20, kLegendHeight = 12;
constexpr int kDialogWidth = kButtonX + kButtonWidth + kMargin;
// Legend label ids run from here upward in legend order, so the colour handler can turn an id back
// into an index into legend_.
constexpr int kFirstLegendLabel = 1100;
constexpr int kFramePen = 3;
// Menu command ids are 2000 plus 4, 8 or 16, and OnDepth gets the depth back by subtracting.
constexpr UINT kDepthMenuBase = 2000;  // + the depth

}  // namespace

// Holds one live dialog window and its GDI resources; Proc reaches it through the pointer kept in
// DWLP_USER.
class RemoteViewDialog::Window {
 public:
  // run_slow_ is kept as a reference, and RemoteViewDialog passes its own member, which it holds
  // beside the unique_ptr that owns this Window.
  Window(RemoteViewHost& host, const std::function<void(std::function<void()>)>& run_slow)
      : host_(host), run_slow_(run_slow) {}
  ~Window() { Close(); }

  bool Create();
  // DestroyWindow sends WM_DESTROY, whose Release sets dialog_ to null, so a second Close does
  // nothing.
  void Close() {
    if (dialog_) DestroyWindow(dialog_);
  }
  HWND Handle() const { return dialog_; }

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  void Build();
  void OnTimer();
  void DrawPreview(const std::vector<MonitorLine>& lines, ViewSize remote);
  void ShowLegend(const std::vector<MonitorLine>& lines);
  void OnForce();
  void OnDepth();
  void Release();
  int PreviewWidth() const { return units_.X(kPreviewWidth); }
  int PreviewHeight() const { return units_.Y(kPreviewHeight); }

  RemoteViewHost& host_;
  const std::function<void(std::function<void()>)>& run_slow_;
  HWND dialog_ = nullptr;
  ScopedFont font_;
  // Holds no font until Build replaces it, so no pixel size is valid before WM_INITDIALOG.
  DialogUnits units_{nullptr};
  ScopedBrush background_;
  std::vector<ScopedIcon> icons_;
  ScopedMemoryDc preview_dc_;
  ScopedBitmap preview_bitmap_;
  ScopedSelection preview_selection_;  // after the bitmap it selects
  DibImage image_;
  bool force_zoom_ = false;
  // -1 never equals a value CaptureDepth returns (0, 4, 8 or 16), so the first OnTimer always
  // rewrites the depth caption.
  int depth_ = -1;
  // The lines last shown; OnTimer compares against them, and WM_CTLCOLORSTATIC reads their
  // colours.
  std::vector<MonitorLine> legend_;
  std::vector<HWND> legend_labels_;
};

bool RemoteViewDialog::Window::Create() {
  // The template holds no controls; Build adds every control at WM_INITDIALOG.
  const EmptyDialogTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOPMOST);
  dialog_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), layout.Get(), nullptr, Proc,
                                       reinterpret_cast<LPARAM>(this));
  return dialog_ != nullptr;
}

void RemoteViewDialog::Window::Build() {
  SetWindowText1252(dialog_, "Remote View");
  ApplySkinnedFrame(dialog_);
  background_.Reset(CreateSolidBrush(SkinBackgroundColour()));
  font_.Reset(MakeDialogFont(8, false));
  // Every layout constant is in dialog units, so the pixel sizes follow this 8-point font.
  units_ = DialogUnits(font_.Get());
  // The same 16-pixel icon is set for both the big and the small slot; icons_ keeps each loaded
  // handle alive while the window uses it, and a slot whose load fails is skipped.
  for (WPARAM which : {ICON_BIG, ICON_SMALL}) {
    if (ScopedIcon icon = LoadNamedIcon(L"ICO_ORVALO16", 16)) {
      SendMessageW(dialog_, WM_SETICON, which, reinterpret_cast<LPARAM>(icon.Get()));
      icons_.push_back(std::move(icon));
    }
  }
  const DialogUnits& u = units_;
  AddControl(dialog_,
             {L"Static", SS_OWNERDRAW | WS_VISIBLE, u.X(kMargin), u.Y(kMargin), PreviewWidth(), PreviewHeight(),
              kRemoteViewPreview},
             "");
  const bool master = host_.IsMaster();
  const struct {
    int id;
    int y;
    std::string text;
  } buttons[] = {
      {kRemoteViewForce, kMargin, LookupText("FORCEZOOM")},
      {kRemoteViewDepth, kMargin + kButtonHeight + 4, DepthCaption(host_.CaptureDepth())},
      {IDCANCEL, kMargin + kPreviewHeight - kButtonHeight, LookupText("BUTCLOSE")},
  };
  for (const auto& button : buttons) {
    HWND control = AddControl(dialog_,
                              {L"Button", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, u.X(kButtonX), u.Y(button.y),
                               u.X(kButtonWidth), u.Y(kButtonHeight), button.id},
                              button.text);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    MakeSkinnedButton(dialog_, button.id);
    // A viewer who is not master gets only a working Close button.
    if (button.id != IDCANCEL && !master) EnableWindow(control, FALSE);
  }
  HWND close = GetDlgItem(dialog_, IDCANCEL);
  SendMessageW(close, kSkinButtonSmallIcon, 1, 0);
  if (ScopedIcon icon = LoadNamedIcon(L"ICO_TERM24", 16)) {
    SendMessageW(close, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon.Get()));
    icons_.push_back(std::move(icon));
  }
  // The offscreen bitmap matches the screen's format; it is selected only when both the DC and the
  // bitmap exist, and drawing checks preview_selection_ before using them.
  const ScopedWindowDc screen = ScopedWindowDc::ClientOf(nullptr);
  preview_dc_.Reset(CreateCompatibleDC(screen.Get()));
  preview_bitmap_.Reset(CreateCompatibleBitmap(screen.Get(), PreviewWidth(), PreviewHeight()));
  if (preview_dc_ && preview_bitmap_) preview_selection_ = ScopedSelection(preview_dc_.Get(), preview_bitmap_.Get());
  // This first size covers only the preview; ShowLegend grows the height when legend lines appear.
  SetClientSize(dialog_, u.X(kDialogWidth), u.Y(kMargin + kPreviewHeight + kMargin), true);
  SetTimer(dialog_, kRemoteViewTimer, kRemoteViewTimerMs, nullptr);
  // Fills the preview and legend before the window appears, instead of after the first one-second
  // tick.
  OnTimer();
  ShowWindow(dialog_, SW_SHOW);
  BringToForeground(dialog_);
  Trace(std::string("remote view: shown") + (master ? "" : ", buttons disabled (not master)"));
}

void RemoteViewDialog::Window::OnTimer() {
  const bool have_image = host_.CopyScreenImage(image_);
  // With no capture, the remote size stays zero, so DrawPreview paints grey.
  const ViewSize remote = have_image ? ViewSize{image_.width, image_.height} : ViewSize{};
  const std::vector<MonitorLine> lines =
      MonitorLines(host_.Monitors(), host_.OwnId(), host_.Participants(), remote, {PreviewWidth(), PreviewHeight()});
  DrawPreview(lines, remote);
  // The comparison includes frames, so a moved frame also reaches ShowLegend, which then only
  // traces it.
  if (lines != legend_) ShowLegend(lines);
  const int depth = host_.CaptureDepth();
  // The caption is rewritten only on a change, including the depth change that follows OnDepth's
  // choice.
  if (depth != depth_) {
    depth_ = depth;
    SetWindowText1252(GetDlgItem(dialog_, kRemoteViewDepth), DepthCaption(depth));
  }
}

// The image stretched with halftoning, then each scrolling viewer's frame.
void RemoteViewDialog::Window::DrawPreview(const std::vector<MonitorLine>& lines, ViewSize remote) {
  // Nothing can be drawn when the bitmap could not be selected into the memory DC.
  if (!preview_selection_) return;
  HDC dc = preview_dc_.Get();
  const RECT all{0, 0, PreviewWidth(), PreviewHeight()};
  if (remote.width > 0 && remote.height > 0 && !image_.bits.empty()) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = image_.width;
    info.bmiHeader.biHeight = image_.height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    // 32 bits per pixel, matching the DibImage the host fills.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    // After switching to HALFTONE, GDI needs the brush origin reset.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    // Scales the whole image to the preview's pixel size, whatever the remote aspect ratio is.
    StretchDIBits(dc, 0, 0, all.right, all.bottom, 0, 0, image_.width, image_.height, image_.bits.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  } else {
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  for (const MonitorLine& line : lines) {
    // A line without a frame, such as a zooming viewer's, appears only in the legend.
    if (!line.frame) continue;
    const ScopedPen pen(CreatePen(PS_SOLID, kFramePen, RGB(line.colour.red, line.colour.green, line.colour.blue)));
    // These selections are destroyed before the pen, so the pen is deselected before it is
    // deleted; NULL_BRUSH makes Rectangle draw only the outline.
    const ScopedSelection pen_selected(dc, pen.Get());
    const ScopedSelection brush_selected(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, line.frame->left, line.frame->top, line.frame->right, line.frame->bottom);
  }
  // No erase is requested, because WM_DRAWITEM blits the whole preview area.
  InvalidateRect(GetDlgItem(dialog_, kRemoteViewPreview), nullptr, FALSE);
}

// The labels are made again only when a name, flag or colour changed; a
// frame that moved is only drawn anew.
void RemoteViewDialog::Window::ShowLegend(const std::vector<MonitorLine>& lines) {
  // Only text and colour are compared, so a moved frame does not rebuild the labels.
  const auto labels = [](const std::vector<MonitorLine>& of) {
    std::vector<std::pair<std::string, ParticipantColour>> texts;
    for (const MonitorLine& line : of) texts.emplace_back(line.text, line.colour);
    return texts;
  };
  const bool relabel = labels(lines) != labels(legend_);
  // legend_ is updated even when no relabel follows, because WM_CTLCOLORSTATIC indexes it by label
  // id.
  legend_ = lines;
  std::string traced;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    traced += (i == 0 ? "" : " | ") + lines[i].text;
    if (lines[i].frame) {
      const ScreenRect& f = *lines[i].frame;
      traced += " frame " + std::to_string(f.left) + "," + std::to_string(f.top) + "," + std::to_string(f.right) + "," +
                std::to_string(f.bottom);
    }
  }
  Trace("remote view: legend " + (traced.empty() ? std::string("empty") : traced));
  if (!relabel) return;
  // The old labels are destroyed and the new ones get ids 1100 + i.
  for (HWND label : legend_labels_) DestroyWindow(label);
  legend_labels_.clear();
  const DialogUnits& u = units_;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int y = kMargin + kLegendTop + static_cast<int>(i) * kLegendStep;
    HWND label =
        AddControl(dialog_,
                   {L"Static", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, u.X(kMargin), u.Y(y),
                    u.X(kDialogWidth - 2 * kMargin), u.Y(kLegendHeight), kFirstLegendLabel + static_cast<int>(i)},
                   lines[i].text);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    legend_labels_.push_back(label);
  }
  // With no lines the height stays 4 + 294 = 298; with two lines it is 4 + 295 + 40 = 339; the
  // client height adds one more margin.
  const int bottom =
      kMargin + (lines.empty() ? kPreviewHeight : kLegendTop + static_cast<int>(lines.size()) * kLegendStep);
  SetClientSize(dialog_, u.X(kDialogWidth), u.Y(bottom + kMargin), false);
  // Erases the whole dialog so that no remains of removed labels are left.
  InvalidateRect(dialog_, nullptr, TRUE);
}

void RemoteViewDialog::Window::OnForce() {
  // The button then shows the other mode, the one a second press would send.
  force_zoom_ = !force_zoom_;
  SetWindowText1252(GetDlgItem(dialog_, kRemoteViewForce), LookupText(force_zoom_ ? "FORCESCROLL" : "FORCEZOOM"));
  const bool zoom = force_zoom_;
  // The task captures the host pointer and the value, not this, so it never touches the Window.
  RemoteViewHost* host = &host_;
  run_slow_([host, zoom] { host->SendForceViewMode(zoom); });
  Trace(std::string("remote view: force ") + (zoom ? "zoom" : "scroll") + " sent");
}

void RemoteViewDialog::Window::OnDepth() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // One item each for 4, 8 and 16 bits, with the current depth checked.
  for (int depth : {4, 8, 16}) {
    AppendMenuW(menu, MF_STRING | (depth == depth_ ? MF_CHECKED : 0), kDepthMenuBase + depth,
                WideFrom1252(DepthCaption(depth)).c_str());
  }
  RECT button{};
  GetWindowRect(GetDlgItem(dialog_, kRemoteViewDepth), &button);
  // The dialog is brought to the foreground first so that a click outside the popup menu closes
  // it.
  SetForegroundWindow(dialog_);
  const UINT chosen =
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, button.left, button.bottom, 0, dialog_, nullptr);
  DestroyMenu(menu);
  // A dismissed menu returns 0 and is ignored; 2008 gives depth 8. The caption changes later, when
  // OnTimer sees the new depth.
  if (chosen <= kDepthMenuBase) return;
  const int depth = static_cast<int>(chosen - kDepthMenuBase);
  RemoteViewHost* host = &host_;
  run_slow_([host, depth] { host->SetCaptureDepth(depth); });
  Trace("remote view: depth " + std::to_string(depth) + " chosen");
}

void RemoteViewDialog::Window::Release() {
  // Runs from WM_DESTROY; the labels are child windows destroyed with the dialog, so only their
  // handles are dropped here.
  KillTimer(dialog_, kRemoteViewTimer);
  legend_labels_.clear();
  legend_.clear();
  // A null handle makes Show build a new Window and makes Close and PreTranslate do nothing.
  dialog_ = nullptr;
  depth_ = -1;
  force_zoom_ = false;
}

INT_PTR CALLBACK RemoteViewDialog::Window::Proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_INITDIALOG carries the Create parameter in lparam, and the pointer is stored before Build
  // sends any message.
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    auto* self = reinterpret_cast<Window*>(lparam);
    self->dialog_ = dialog;
    self->Build();
    // FALSE leaves the default focus unset.
    return FALSE;
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no pointer and get default
  // handling.
  if (!self) return FALSE;
  switch (message) {
    case WM_TIMER:
      if (wparam == kRemoteViewTimer) self->OnTimer();
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case kRemoteViewForce:
          self->OnForce();
          break;
        case kRemoteViewDepth:
          self->OnDepth();
          break;
        case IDCANCEL:
          // The dialog is modeless, so closing means destroying it rather than calling EndDialog.
          DestroyWindow(dialog);
          break;
        default:
          break;
      }
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // Only the preview static is owner-drawn; it shows the memory bitmap as DrawPreview left it.
      if (!item || item->CtlID != kRemoteViewPreview || !self->preview_selection_) return FALSE;
      BitBlt(item->hDC, 0, 0, self->PreviewWidth(), self->PreviewHeight(), self->preview_dc_.Get(), 0, 0, SRCCOPY);
      return TRUE;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(self->background_.Get());
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const auto dc = reinterpret_cast<HDC>(wparam);
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
      // An id below 1100 wraps to a huge value, so the two checks below leave buttons and other
      // statics in the skin colour.
      const std::size_t line = static_cast<std::size_t>(id - kFirstLegendLabel);
      COLORREF colour = SkinTextColour();
      if (id >= kFirstLegendLabel && line < self->legend_.size()) {
        const ParticipantColour& c = self->legend_[line].colour;
        colour = RGB(c.red, c.green, c.blue);
      }
      SetTextColor(dc, colour);
      SetBkColor(dc, SkinBackgroundColour());
      // The returned brush paints each control's background.
      return reinterpret_cast<INT_PTR>(self->background_.Get());
    }
    case WM_DESTROY:
      self->Release();
      // Clearing the pointer makes any later message fall to the null check.
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      Trace("remote view: closed");
      return TRUE;
    default:
      return FALSE;
  }
}

RemoteViewDialog::RemoteViewDialog(RemoteViewHost& host, std::function<void(std::function<void()>)> run_slow)
    : host_(host), run_slow_(std::move(run_slow)) {}

RemoteViewDialog::~RemoteViewDialog() { Close(); }

void RemoteViewDialog::Show() {
  // An open window is only brought to the front.
  if (window_ && window_->Handle()) {
    BringToForeground(window_->Handle());
    return;
  }
  window_ = std::make_unique<Window>(host_, run_slow_);
  if (!window_->Create()) {
    window_.reset();
    Trace("remote view: could not be created");
  }
}

void RemoteViewDialog::Close() {
  if (window_) window_->Close();
  window_.reset();
}

bool RemoteViewDialog::PreTranslate(MSG& message) {
  HWND dialog = window_ ? window_->Handle() : nullptr;
  // IsDialogMessageW handles Tab and the other dialog keys for the open dialog.
  return dialog && IsDialogMessageW(dialog, &message);
}

}  // namespace orv
