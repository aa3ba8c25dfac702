/*
 * Runs the file transfer window on a thread of its own. Start launches Run, which registers the
 * two window classes, makes the main window with a State on Run's stack, and sets up_ once the
 * window exists or has failed; Stop posts kCloseNote and waits on ended_ before joining. Engine
 * callbacks arriving from other threads store their data under notes_lock_ and post a private
 * notice; the window's thread picks the data up in TakeNotes and updates the two lists, the
 * progress display or the dialogs. State holds the local and peer panes, the shared image list
 * with its extension table, the drag state and the small progress window used on the showing side.
 * The modal questions are built in pixels by SmallDialog and RunSmallDialog.
 */
#include "ui/transfer_window_win.h"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/text_util.h"
#include "base/trace.h"
#include "text/text_catalog.h"
#include "transfer/transfer_pane.h"
#include "transfer/win_file_system_win.h"
#include "ui/dialog_kit_win.h"
#include "ui/skin_win.h"

namespace orv {
namespace {

constexpr wchar_t kWindowClass[] = L"OrvFileTransfer";
// How long Stop waits on ended_ before it logs; the join that follows still waits for the thread,
// however long it takes.
constexpr std::uint32_t kStopWaitMs = 5000;

// Notices to the window's thread.
constexpr UINT kListingNote = 21025;
constexpr UINT kExpandNote = 21026;
constexpr UINT kErrorNote = 21027;
constexpr UINT kProgressNote = 21028;
constexpr UINT kCheckNote = 21030;
constexpr UINT kDropNote = 21031;
constexpr UINT kMakeDirNote = 21032;
constexpr UINT kAccessNote = 21033;
// Handle sends every message from kListingNote up to kOpenNote to TakeNotes, so a new notice must
// lie inside that range. kCloseNote lies above it and has its own case in Handle.
constexpr UINT kOpenNote = 21040;
constexpr UINT kCloseNote = 21041;
// A drag between the lists ended: wparam the list it started in, lparam
// the control it ended over.
constexpr UINT kDragEndNote = WM_APP + 222;

// The extension table's bound: past it files keep the unknown image.
constexpr std::size_t kMostExtensions = 10000;
// Text colour of the two path statics, which WM_CTLCOLORSTATIC paints on the white stock brush.
constexpr COLORREF kPathColour = RGB(255, 0, 0);
// Used both as the progress window's static background colour and for the brush returned to it, so
// the text cells match the fill.
constexpr COLORREF kProgressYellow = RGB(254, 244, 75);
constexpr wchar_t kProgressClass[] = L"OrvTransferProgress";

// The language table's text, or its English wording when the table has none.
std::string Text(std::string_view key, const char* english) {
  // LookupText gives an empty string for a missing key; for example a catalogue without "COPY"
  // yields "Copy".
  std::string text = LookupText(key);
  return text.empty() ? std::string(english) : text;
}

// The same fallback as Text, but the catalogue entry is found by number through InlineText.
std::string NumberedText(std::int32_t number, const char* english) {
  std::string text = InlineText(number);
  return text.empty() ? std::string(english) : text;
}

// Every box converts both strings from code page 1252 to wide text and is made system modal
// whatever flags the caller passes.
void Box(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  MessageBoxW(owner, WideFrom1252(text).c_str(), WideFrom1252(caption).c_str(), flags | MB_SYSTEMMODAL);
}

// A file time (UTC) in the machine's time zone; empty for zero.
std::string LocalDateText(std::int64_t file_time) {
  // Zero means no time, so a row without one shows an empty date column instead of a converted
  // zero.
  if (file_time == 0) return {};
  // The value is cast through an unsigned type before the shift, so the high word comes from the
  // raw bits rather than from a sign-extended shift; the low 32 bits fill dwLowDateTime.
  FILETIME utc{static_cast<DWORD>(file_time), static_cast<DWORD>(static_cast<std::uint64_t>(file_time) >> 32)};
  FILETIME local{};
  SYSTEMTIME t{};
  // If either conversion fails, the date column is left empty rather than showing a partial value.
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return {};
  return DateText({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
}

// ---- small modal dialogs built in pixels

struct DialogControl {
  ControlPlace place;
  std::string text;
};

// One modal dialog described as data: the controls are made from this list in WM_INITDIALOG, and
// the client area is then sized to width by height.
struct SmallDialog {
  std::string caption;
  int width = 0, height = 0;
  std::vector<DialogControl> controls;
  // A command; true ends the dialog with `result`.
  std::function<bool(HWND dialog, int id, INT_PTR& result)> command;
  INT_PTR closed = 0;                     // the result of the close box and Escape
  std::function<void(HWND dialog)> init;  // after the controls are made
  ScopedFont font;
};

// On WM_INITDIALOG the SmallDialog pointer is stored in DWLP_USER, the controls are made with one
// shared font, init runs, and the dialog is sized, shown and brought forward. Returning TRUE lets
// the dialog manager set the default focus.
INT_PTR CALLBACK SmallDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    auto& state = *reinterpret_cast<SmallDialog*>(lparam);
    SetWindowText1252(dialog, state.caption);
    // The font is owned by the SmallDialog, which outlives the dialog because RunSmallDialog
    // blocks until the dialog ends.
    state.font.Reset(MakeDialogFont(8, false));
    for (const DialogControl& control : state.controls) {
      HWND made = AddControl(dialog, control.place, control.text);
      if (made && state.font) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.Get()), FALSE);
    }
    if (state.init) state.init(dialog);
    SetClientSize(dialog, state.width, state.height, true);
    ShowWindow(dialog, SW_SHOW);
    BringToForeground(dialog);
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG find no pointer and get the default handling; only
  // WM_COMMAND is acted on after it.
  auto* state = reinterpret_cast<SmallDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!state || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wparam);
  INT_PTR result = state->closed;
  // Without a command callback only IDCANCEL (Escape or the close box) ends the dialog; every
  // other command is ignored.
  if (id == IDCANCEL && !state->command) {
    EndDialog(dialog, state->closed);
    return TRUE;
  }
  // The callback decides for each command. When it declines IDCANCEL, the dialog still ends with
  // `closed`: ChoosePeer's callback declines it, so Escape there yields -1.
  if (state->command && state->command(dialog, id, result))
    EndDialog(dialog, result);
  else if (id == IDCANCEL)
    EndDialog(dialog, state->closed);
  return TRUE;
}

// Blocks the caller in a modal loop until EndDialog runs and returns that result; a null owner is
// allowed, as AskPermission passes.
INT_PTR RunSmallDialog(HWND owner, SmallDialog& dialog) {
  const EmptyDialogTemplate shape(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOPMOST);
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), shape.Get(), owner, SmallDialogProc,
                                 reinterpret_cast<LPARAM>(&dialog));
}

// Shared control ids and button style for the small dialogs; they only need to be unique within
// one dialog.
constexpr DWORD kPushButton = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
constexpr int kCheckId = 1100;
constexpr int kEditId = 1101;
constexpr int kComboId = 1102;

}  // namespace

// The window-side state of the transfer window. It is made on Run's stack, reached through state_
// and the windows' user data, and ends when Run returns.
class TransferWindow::State {
 public:
  // setup_ refers to the owner's setup_, which Start assigns before the thread that builds this
  // State is started.
  State(TransferWindow& owner) : owner_(owner), engine_(owner.engine_), setup_(owner.setup_) {}
  ~State() {
    // The lists are made with LVS_SHAREIMAGELISTS, so the shared image list is destroyed only
    // here, once, and not by either list.
    if (images_) ImageList_Destroy(images_);
  }

  void Create(HWND window);
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  bool AskPermission(std::int32_t participant);
  OverwriteAnswer AskOverwrite(const std::string& destination, bool remote_target);
  void Progress(const std::string& text, std::int32_t percent);
  LRESULT HandleProgressWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  // One side of the window. Fill stores each row's index in rows as the list item's lParam, so
  // Enter and Selected find rows by that index, not by display position.
  struct Pane {
    Pane(int list, int path) : list_id(list), path_id(path) {}
    int list_id = 0, path_id = 0;
    HWND list = nullptr;
    std::string folder;
    std::vector<PaneRow> rows;
    PaneSort sort;
  };

  // Without a viewing callback the side counts as viewing, so the full window and its progress bar
  // are used.
  bool Viewing() const { return !setup_.viewing || setup_.viewing(); }
  void Open(bool choose);
  std::int32_t ChoosePeer();
  void ShowLocalFolder();
  void ShowRemoteFolder();
  void ShowRemoteListing(const ListAnswer& listing);
  void Fill(Pane& pane);
  void FileTypes(std::vector<PaneRow>& rows);
  void Enter(Pane& pane);
  void Copy(bool to_peer, bool checked);
  PathList Selected(const Pane& pane);
  void NewFolder(bool local);
  void UpdateCopyButtons();
  void SetBusy(bool busy);
  void ShowingSideProgress(const std::string& text, std::int32_t percent);
  void Layout();
  void TakeNotes(UINT note);
  void OnNotify(const NMHDR& header);
  void BeginDrag(Pane& pane, const NMLISTVIEW& view);
  void EndDrag(bool dropped);
  std::string AskNewFolderName();
  // Gives the engine both folders as currently shown; it is called before each listing, upload and
  // download so the engine works relative to what the user sees.
  void Folders() { engine_.SetCurrentFolders(local_.folder, remote_.folder); }
  const PaneRow* RowNamed(const Pane& pane, const std::string& name) const;
  // Maps a control id to its pane; any other id gives null, which callers treat as nothing to do.
  Pane* PaneOf(int id) { return id == local_.list_id ? &local_ : id == remote_.list_id ? &remote_ : nullptr; }

  TransferWindow& owner_;
  TransferEngine& engine_;
  const TransferWindowSetup& setup_;
  HWND window_ = nullptr;
  HIMAGELIST images_ = nullptr;
  // Extension to image index and type name, filled lazily by FileTypes and capped at
  // kMostExtensions entries.
  std::map<std::string, std::pair<int, std::string>> extensions_;
  Pane local_{kPaneLocalList, kPaneLocalPath};
  Pane remote_{kPaneRemoteList, kPaneRemotePath};
  bool remote_listed_ = false;  // a listing of the peer arrived since opening
  bool busy_ = false;
  PathList drop_;                       // dropped files waiting for the peer's desktop
  std::map<std::int32_t, bool> saved_;  // the saved access answers, by participant
  // The list id a drag started from; zero means no drag is under way, which EndDrag and the mouse
  // handlers test.
  int drag_from_ = 0;
  HIMAGELIST drag_image_ = nullptr;
  HWND progress_window_ = nullptr;  // the showing side's, while a transfer runs
  ScopedBrush progress_brush_;
  ScopedFont font_, title_font_;
  ScopedIcon icon_;
  std::vector<ScopedIcon> button_icons_;
};

// Builds every control at its design place, gives titles the larger font and the rest the normal
// one, loads the button icons and tooltips, then makes the shared image list and the four columns
// of both lists.
void TransferWindow::State::Create(HWND window) {
  window_ = window;
  font_.Reset(MakeDialogFont(8, false));
  title_font_.Reset(MakeDialogFont(12, true, L"MS Sans Serif"));
  icon_ = LoadNamedIcon(L"ICO_ORVALO16", 16);
  if (icon_) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.Get()));
  // Turns a pane id into a visible control at its design rectangle; Layout later moves the
  // controls to their places for the real client size.
  const auto place = [](int id, const wchar_t* cls, DWORD style) {
    const PaneRect r = PaneDesignPlace(id);
    return ControlPlace{cls, style | WS_VISIBLE, r.x, r.y, r.width, r.height, id};
  };
  const DWORD list_style = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;
  const DWORD path_style = SS_PATHELLIPSIS | SS_NOPREFIX;
  const DWORD icon_button = BS_PUSHBUTTON | BS_ICON | WS_TABSTOP;
  const struct {
    ControlPlace place;
    std::string text;
    const wchar_t* icon;
    std::string tip;
  } controls[] = {
      {place(kPaneLocalTitle, L"Static", 0), Text("LOCALSYSTEM", "Local system"), nullptr, {}},
      {place(kPaneLocalPath, L"Static", path_style), "", nullptr, {}},
      {place(kPaneLocalUp, L"Button", icon_button), "", L"ICO_FOLDER_OUT", Text("UPONELEVEL", "Up one level")},
      {place(kPaneLocalRefresh, L"Button", icon_button), "", L"ICO_FTREFRESH",
       Text("REFRESHHINT", "Refresh directory listing")},
      {place(kPaneLocalNewFolder, L"Button", icon_button), "", L"ICO_FOLDER_NEW",
       Text("NEWFOLDERHINT", "Create a new folder")},
      {place(kPaneCopyToPeer, L"Button", WS_TABSTOP), Text("COPY", "Copy") + " >>", nullptr, {}},
      {place(kPaneCopyFromPeer, L"Button", WS_TABSTOP), "<< " + Text("COPY", "Copy"), nullptr, {}},
      {place(kPaneRemoteNewFolder, L"Button", icon_button), "", L"ICO_FOLDER_NEW",
       Text("NEWFOLDERHINT", "Create a new folder")},
      {place(kPaneRemoteRefresh, L"Button", icon_button), "", L"ICO_FTREFRESH",
       Text("REFRESHHINT", "Refresh directory listing")},
      {place(kPaneRemoteUp, L"Button", icon_button), "", L"ICO_FOLDER_OUT", Text("UPONELEVEL", "Up one level")},
      {place(kPaneLocalList, WC_LISTVIEWW, list_style), "", nullptr, {}},
      {place(kPaneRemoteTitle, L"Static", 0), Text("REMOTESYSTEM", "Remote system"), nullptr, {}},
      {place(kPaneRemotePath, L"Static", path_style), "", nullptr, {}},
      {place(kPaneRemoteList, WC_LISTVIEWW, list_style), "", nullptr, {}},
      {place(kPaneProgress, PROGRESS_CLASSW, PBS_SMOOTH), "", nullptr, {}},
      {place(kPaneStatus, L"Static", path_style), "", nullptr, {}},
      {place(kPaneHide, L"Button", icon_button), "", L"ICO_TERM24", {}},
  };
  // A control that fails to be made is skipped; each loaded icon is kept in button_icons_ so it
  // lives as long as the window that shows it.
  for (const auto& control : controls) {
    HWND made = AddControl(window, control.place, control.text);
    if (!made) continue;
    const bool title = control.place.id == kPaneLocalTitle || control.place.id == kPaneRemoteTitle;
    HFONT font = title ? title_font_.Get() : font_.Get();
    if (font) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (control.icon) {
      // The hide button gets a 24-pixel icon; every other icon button gets 16.
      ScopedIcon icon = LoadNamedIcon(control.icon, control.place.id == kPaneHide ? 24 : 16);
      if (icon) SendMessageW(made, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon.Get()));
      button_icons_.push_back(std::move(icon));
    }
    if (!control.tip.empty()) AddTooltip(window, control.place.id, control.tip);
  }
  // Made without WS_VISIBLE, so Cancel stays hidden until SetBusy(true) shows it during a
  // transfer.
  const PaneRect cancel = PaneDesignPlace(kPaneCancel);
  HWND cancel_button = AddControl(
      window, {L"Button", BS_PUSHBUTTON | WS_TABSTOP, cancel.x, cancel.y, cancel.width, cancel.height, kPaneCancel},
      Text("BUTCANCEL", "Cancel"));
  if (font_) SendMessageW(cancel_button, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  // Replaces the progress bar's extended style outright with a static edge.
  SetWindowLongW(GetDlgItem(window, kPaneProgress), GWL_EXSTYLE, WS_EX_STATICEDGE);

  // The shared image list: the fixed icons, then one per extension met.
  images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 100, 100);
  // The fixed icons take the first indices in this order; a name that fails to load is skipped,
  // which moves every later icon down one index.
  for (const wchar_t* name : {L"ICO_DISK", L"ICO_HARDDISK", L"ICO_REMOVEABLE", L"ICO_CDROM", L"ICO_NETWORK",
                              L"ICO_FOLDER", L"ICO_UNKNOWN", L"ICO_DESKTOP", L"ICO_MYDOCUMENTS"}) {
    ScopedIcon icon = LoadNamedIcon(name, 16);
    if (icon) ImageList_AddIcon(images_, icon.Get());
  }
  // Both panes get the same four columns; each title comes from the catalogue with its English
  // fallback and each width from the matching entry of widths.
  const std::pair<const char*, const char*> columns[] = {
      {"FILENAME", "Filename"}, {"FILETYPE", "Type"}, {"FILESIZE", "Size"}, {"FILEDATE", "Last changed"}};
  const int widths[] = {110, 80, 80, 90};
  for (Pane* pane : {&local_, &remote_}) {
    pane->list = GetDlgItem(window, pane->list_id);
    SetWindowLongW(pane->list, GWL_EXSTYLE, GetWindowLongW(pane->list, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(pane->list, LVS_EX_FULLROWSELECT);
    ListView_SetImageList(pane->list, images_, LVSIL_SMALL);
    for (int i = 0; i < 4; ++i) {
      std::string title = Text(columns[i].first, columns[i].second);
      LVCOLUMNA column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
      column.fmt = LVCFMT_LEFT;
      column.cx = widths[i];
      // The string outlives the synchronous LVM_INSERTCOLUMNA, which is all the pointer needs.
      column.pszText = title.data();
      SendMessageA(pane->list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
  }
  SetWindowText1252(window, Text("FILETRANSFER", "File Transfer"));
  // Sizing the client area raises WM_SIZE, and Layout places the controls for it.
  SetClientSize(window, kPaneDesignWidth, kPaneDesignHeight, true);
  // Both folders are still empty here, so the copy buttons start disabled.
  UpdateCopyButtons();
}

// Moves every control to the place PaneControlPlace gives for the current client size; an id with
// no control is skipped.
void TransferWindow::State::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  for (int id :
       {kPaneLocalTitle, kPaneRemoteTitle, kPaneLocalList, kPaneRemoteList, kPaneLocalPath, kPaneRemotePath,
        kPaneLocalUp, kPaneRemoteUp, kPaneCopyToPeer, kPaneCopyFromPeer, kPaneHide, kPaneLocalRefresh,
        kPaneRemoteRefresh, kPaneProgress, kPaneStatus, kPaneCancel, kPaneLocalNewFolder, kPaneRemoteNewFolder}) {
    const PaneRect r = PaneControlPlace(id, client.right, client.bottom);
    if (HWND control = GetDlgItem(window_, id)) MoveWindow(control, r.x, r.y, r.width, r.height, TRUE);
  }
}

// ---- opening and the peer

void TransferWindow::State::Open(bool choose) {
  // A new peer is chosen only when asked and no transfer runs; during a transfer the window is
  // just shown again with its current peer.
  if (choose && !engine_.TransferRunning()) {
    const std::int32_t peer = ChoosePeer();
    // A negative id means nobody was picked or the choice was cancelled, and the window is not
    // shown.
    if (peer < 0) {
      Trace("file transfer: no peer chosen");
      return;
    }
    engine_.SetPeer(peer);
    // remote_listed_ is reset so the copy buttons wait for a listing from the new peer.
    engine_.WindowOpened();
    remote_listed_ = false;
    Trace("file transfer: peer " + std::to_string(peer));
  }
  // A minimised window is restored; a hidden one is just shown.
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  BringToForeground(window_);
  Trace("file transfer: window shown");
  // Both sides are listed again on every opening, the peer's side by a fresh request.
  ShowLocalFolder();
  ShowRemoteFolder();
}

// With more than one other participant the user picks; the own id is never
// offered.
std::int32_t TransferWindow::State::ChoosePeer() {
  // Missing callbacks give an empty participant list and an own id of zero.
  const ParticipantList list = setup_.participants ? setup_.participants() : ParticipantList{};
  const std::int32_t own = setup_.own_id ? setup_.own_id() : 0;
  std::vector<std::int32_t> ids;
  for (const ParticipantRecord& record : list.records) ids.push_back(record.id);
  // With two records or fewer OtherParticipant decides without asking; from three up a dialog
  // offers every participant except the own id.
  if (list.records.size() <= 2) return OtherParticipant(ids, own);
  SmallDialog dialog;
  dialog.caption = "Choose peer for Filetransfer";
  dialog.width = 400;
  dialog.height = 170;
  // Escape, the close box and Cancel all end the dialog with -1, which Open reads as no peer.
  dialog.closed = -1;
  dialog.controls = {
      {{L"Static", WS_VISIBLE, 10, 10, 380, 40, 0},
       "Your session has more than one peers. Which client's file system do you want to connect to?"},
      {{L"ComboBox", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 10, 60, 380, 200, kComboId},
       ""},
      {{L"Button", kPushButton | BS_DEFPUSHBUTTON, 200, 125, 90, 30, IDOK}, "OK"},
      {{L"Button", kPushButton, 300, 125, 90, 30, IDCANCEL}, "Cancel"},
  };
  // Each other participant becomes an item "#<id>: <name>"; the combo sorts them as text and the
  // first one is selected.
  dialog.init = [&](HWND box) {
    HWND combo = GetDlgItem(box, kComboId);
    for (const ParticipantRecord& record : list.records) {
      if (record.id == own) continue;
      std::string item = "#";
      item.append(std::to_string(record.id)).append(": ").append(record.name);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
  };
  // Only OK ends the dialog through here. The item text after the leading '#' is handed to
  // LeadingNumber; a result of zero or less becomes -1, the same as cancelling.
  dialog.command = [](HWND box, int id, INT_PTR& result) {
    if (id != IDOK) return false;
    const std::string item = WindowText1252(GetDlgItem(box, kComboId));
    // An item of one character or less, such as an empty combo, gives zero and therefore no peer.
    const std::int32_t chosen = item.size() > 1 ? LeadingNumber(std::string_view(item).substr(1)) : 0;
    result = chosen > 0 ? chosen : -1;
    return true;
  };
  const INT_PTR chosen = RunSmallDialog(window_, dialog);
  return static_cast<std::int32_t>(chosen);
}

// ---- the lists

void TransferWindow::State::FileTypes(std::vector<PaneRow>& rows) {
  // Top-level rows and folders keep whatever image PaneRows gave them; only files get an image and
  // type from their extension.
  for (PaneRow& row : rows) {
    if (row.top_level || row.IsFolder()) continue;
    const std::string extension = Extension(row.entry.name);
    if (extension.empty()) continue;  // the unknown image, no type
    auto found = extensions_.find(extension);
    if (found == extensions_.end()) {
      if (extensions_.size() >= kMostExtensions) {
        row.image = kImageDisk;
        continue;
      }
      // The first file with a new extension asks FileTypeInfo once; its icon is added to the
      // shared list, or kImageUnknown is stored when there is none or adding failed. Later files
      // of that extension reuse the entry.
      FileType type = FileTypeInfo(row.entry.name);
      const int image = type.icon ? ImageList_AddIcon(images_, type.icon.Get()) : -1;
      found = extensions_.emplace(extension, std::make_pair(image < 0 ? kImageUnknown : image, type.type_name)).first;
    }
    row.image = found->second.first;
    row.type = found->second.second;
  }
}

// Sorts the rows, then rebuilds the list with redrawing off; each item's lParam is its row index,
// the link Enter and Selected rely on.
void TransferWindow::State::Fill(Pane& pane) {
  SortRows(pane.rows, pane.sort);
  SendMessageW(pane.list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(pane.list);
  for (std::size_t i = 0; i < pane.rows.size(); ++i) {
    const PaneRow& row = pane.rows[i];
    std::string texts[4] = {ShownName(row), row.type, SizeText(row), LocalDateText(row.entry.time)};
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.iImage = row.image;
    item.lParam = static_cast<LPARAM>(i);
    item.pszText = texts[0].data();
    // The item's text is the shown name; columns 1 to 3 (type, size, date) are then set at the
    // position the insert returned.
    const int at = static_cast<int>(SendMessageA(pane.list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (int column = 1; column < 4; ++column) {
      LVITEMA sub{};
      sub.iSubItem = column;
      sub.pszText = texts[column].data();
      SendMessageA(pane.list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
    }
  }
  // Redrawing is turned back on and the list invalidated, so the whole rebuild paints once.
  SendMessageW(pane.list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(pane.list, nullptr, TRUE);
}

// Lists the local folder straight away. A failed listing still fills whatever rows PaneRows makes
// of it, then reports the error in a box.
void TransferWindow::State::ShowLocalFolder() {
  Folders();
  SetDlgItemTextA(window_, kPaneLocalPath, local_.folder.c_str());
  const ListAnswer listing = engine_.ListLocalFolder(local_.folder);
  local_.rows = PaneRows(listing, Text("SUBDIR", "Folder"));
  FileTypes(local_.rows);
  Fill(local_);
  Trace("file transfer: local list " + local_.folder + ", " + std::to_string(local_.rows.size()) + " rows");
  if (!listing.ok) Box(window_, "Error: " + listing.error, setup_.app_title, MB_ICONSTOP);
  UpdateCopyButtons();
}

// Clears the peer's list and shows the wait text in the path field; the answer comes later as
// kListingNote and is shown by ShowRemoteListing.
void TransferWindow::State::ShowRemoteFolder() {
  Folders();
  remote_.rows.clear();
  Fill(remote_);
  SetDlgItemTextA(window_, kPaneRemotePath, Text("PLEASEWAIT", "Please wait \x85").c_str());
  engine_.RequestListing(remote_.folder);
  UpdateCopyButtons();
}

void TransferWindow::State::ShowRemoteListing(const ListAnswer& listing) {
  // A listing of another folder than the one shown is old news.
  if (!EqualsIgnoreCaseAscii(listing.path, remote_.folder) && listing.ok) return;
  // Only a successful listing with at least one entry marks the peer as listed, which the copy
  // buttons require.
  if (listing.ok && !listing.entries.empty()) remote_listed_ = true;
  remote_.rows = PaneRows(listing, Text("SUBDIR", "Folder"));
  FileTypes(remote_.rows);
  Fill(remote_);
  Trace("file transfer: remote list " + listing.path + ", " + std::to_string(remote_.rows.size()) + " rows" +
        (listing.ok ? "" : ", error " + listing.error));
  if (!listing.ok) {
    // A failed listing drops any files waiting to go to the peer's desktop.
    drop_.clear();
    SetDlgItemTextA(window_, kPaneRemotePath, listing.error.c_str());
    Box(window_, Text("ERROROCCURRED", "An error occurred") + ": " + listing.error, setup_.app_title, MB_ICONSTOP);
  } else {
    SetDlgItemTextA(window_, kPaneRemotePath, remote_.folder.c_str());
  }
  UpdateCopyButtons();
  // The rest only runs while dropped files wait and the listing succeeded.
  if (drop_.empty() || !listing.ok) return;
  // Dropped files go to the peer's desktop: find it at the top level, then
  // copy once its own listing is in.
  if (remote_.folder.empty()) {
    for (const PaneRow& row : remote_.rows) {
      if (row.entry.kind == kDesktopKind) {
        remote_.folder = EnterFolder("", row.entry.name);
        ShowRemoteFolder();
        return;
      }
    }
    Trace("file transfer: the peer names no desktop folder");
    drop_.clear();
    return;
  }
  // drop_ is emptied before the upload starts, so a later listing cannot upload the same files
  // again.
  PathList dropped = std::exchange(drop_, {});
  Folders();
  Trace("file transfer: dropped files go to " + remote_.folder);
  engine_.StartUpload(dropped);
}

// Opens the row under the selection mark; its lParam gives the row index, and files and
// out-of-range indices are ignored.
void TransferWindow::State::Enter(Pane& pane) {
  const int mark = ListView_GetSelectionMark(pane.list);
  if (mark < 0 || static_cast<std::size_t>(mark) >= pane.rows.size()) return;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = mark;
  SendMessageA(pane.list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  const auto index = static_cast<std::size_t>(item.lParam);
  if (index >= pane.rows.size()) return;
  const PaneRow& row = pane.rows[index];
  if (!row.IsFolder()) return;
  pane.folder = EnterFolder(pane.folder, row.entry.name);
  if (&pane == &local_)
    ShowLocalFolder();
  else
    ShowRemoteFolder();
}

// Walks every selected item, maps its lParam to a row (skipping any index out of range), and lets
// SelectedPaths make paths relative to the pane's folder.
PathList TransferWindow::State::Selected(const Pane& pane) {
  std::vector<const PaneRow*> chosen;
  for (int at = ListView_GetNextItem(pane.list, -1, LVNI_SELECTED); at >= 0;
       at = ListView_GetNextItem(pane.list, at, LVNI_SELECTED)) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = at;
    SendMessageA(pane.list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    const auto index = static_cast<std::size_t>(item.lParam);
    if (index < pane.rows.size()) chosen.push_back(&pane.rows[index]);
  }
  return SelectedPaths(pane.folder, chosen);
}

// `checked`: the copy buttons' way, which wants a selection and a listing
// of the peer; a drag copies as it is.
void TransferWindow::State::Copy(bool to_peer, bool checked) {
  // Copying needs a folder on both sides; with either empty nothing happens, with no message.
  if (local_.folder.empty() || remote_.folder.empty()) return;
  const PathList paths = Selected(to_peer ? local_ : remote_);
  // The button way with nothing selected warns; a drag with nothing selected returns quietly on
  // the next check.
  if (checked && paths.empty()) {
    Box(window_, Text("CHOOSEFILES", "Select files to transfer first."), setup_.app_title, MB_ICONEXCLAMATION);
    return;
  }
  // The button way also needs a listing of the peer: after opening on a peer whose folder listed
  // empty, the button does nothing.
  if ((checked && !remote_listed_) || paths.empty()) return;
  Folders();
  Trace(std::string("file transfer: copy ") + (to_peer ? "to" : "from") + " the peer, " + std::to_string(paths.size()) +
        " items");
  if (to_peer)
    engine_.StartUpload(paths);
  else
    engine_.StartDownload(paths);
}

void TransferWindow::State::UpdateCopyButtons() {
  // Both copy buttons are enabled only when both folders are set and no transfer runs.
  const bool both = !local_.folder.empty() && !remote_.folder.empty() && !busy_;
  EnableWindow(GetDlgItem(window_, kPaneCopyToPeer), both);
  EnableWindow(GetDlgItem(window_, kPaneCopyFromPeer), both);
}

// While busy the lists, the folder buttons and hide are disabled and Cancel is shown; the copy
// buttons follow through UpdateCopyButtons.
void TransferWindow::State::SetBusy(bool busy) {
  busy_ = busy;
  for (int id : {kPaneLocalList, kPaneRemoteList, kPaneLocalRefresh, kPaneRemoteRefresh, kPaneHide, kPaneLocalUp,
                 kPaneRemoteUp, kPaneLocalNewFolder, kPaneRemoteNewFolder}) {
    EnableWindow(GetDlgItem(window_, id), !busy);
  }
  ShowWindow(GetDlgItem(window_, kPaneCancel), busy ? SW_SHOW : SW_HIDE);
  UpdateCopyButtons();
}

// The showing side keeps its window hidden and shows a small progress
// window instead.
void TransferWindow::State::Progress(const std::string& text, std::int32_t percent) {
  // Without viewing, the progress goes to the small progress window instead of the main one.
  if (!Viewing()) {
    ShowingSideProgress(text, percent);
    return;
  }
  HWND bar = GetDlgItem(window_, kPaneProgress);
  // A negative percent ends the transfer display. Both lists are listed again only when the window
  // was busy, so a second end report in a row changes nothing more.
  if (percent < 0) {
    SetDlgItemTextA(window_, kPaneStatus, "");
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    SetWindowText1252(window_, Text("FILETRANSFER", "File Transfer"));
    const bool was_busy = busy_;
    SetBusy(false);
    if (was_busy) {
      Trace("file transfer: progress finished");
      ShowLocalFolder();
      ShowRemoteFolder();
    }
    return;
  }
  SetDlgItemTextA(window_, kPaneStatus, text.c_str());
  // The bar takes the percent clamped to 0..100; for example 130 shows as 100.
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
  SetWindowText1252(window_, ProgressCaption(percent, text));
  // The first step of a transfer makes the window busy; later steps leave it so.
  if (!busy_) SetBusy(true);
}

// The progress window is made on the first step, updated on later ones and destroyed by a negative
// percent.
void TransferWindow::State::ShowingSideProgress(const std::string& text, std::int32_t percent) {
  if (percent < 0) {
    if (progress_window_) {
      DestroyWindow(progress_window_);
      progress_window_ = nullptr;
      Trace("file transfer: progress window closed");
    }
    return;
  }
  if (!progress_window_) {
    // `this` travels as the creation parameter, so ProgressWindowProc can reach this State from
    // WM_NCCREATE on.
    progress_window_ = CreateWindowExW(WS_EX_TOPMOST, kProgressClass, L"", WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX, 0, 0,
                                       400, 50, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    // If the window cannot be made the step is dropped; the next step tries again.
    if (!progress_window_) return;
    // The caption's second part is the program's own wording.
    SetWindowText1252(progress_window_, setup_.app_title + " - " + Text("FILETRANS", "File transfer"));
    // The brush is made once and kept for later progress windows.
    if (!progress_brush_) progress_brush_.Reset(CreateSolidBrush(kProgressYellow));
    const struct {
      ControlPlace place;
      std::string text;
    } controls[] = {
        {{L"Static", WS_VISIBLE | SS_PATHELLIPSIS | SS_NOPREFIX, 2, 2, 290, 20, kPaneStatus}, ""},
        {{PROGRESS_CLASSW, WS_VISIBLE | PBS_SMOOTH, 2, 25, 290, 15, kPaneProgress}, ""},
        {{L"Button", kPushButton, 295, 10, 95, 30, kPaneCancel}, Text("BUTCANCEL", "Cancel")},
    };
    for (const auto& control : controls) {
      HWND made = AddControl(progress_window_, control.place, control.text);
      if (made && font_) SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    }
    SetClientSize(progress_window_, 400, 50, true);
    // Shown without activation, so it does not take the focus.
    ShowWindow(progress_window_, SW_SHOWNOACTIVATE);
    Trace("file transfer: progress window shown");
  }
  // An empty text keeps the previous line and only moves the bar.
  if (!text.empty()) SetDlgItemTextA(progress_window_, kPaneStatus, text.c_str());
  SendDlgItemMessageW(progress_window_, kPaneProgress, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
}

// Cancel asks the engine to stop; the statics are painted black on yellow; the close box is
// ignored.
LRESULT TransferWindow::State::HandleProgressWindow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kPaneCancel) {
        Trace("file transfer: cancelled on the showing side");
        engine_.CancelTransfer();
      }
      return 0;
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wparam);
      SetBkColor(dc, kProgressYellow);
      SetTextColor(dc, RGB(0, 0, 0));
      return reinterpret_cast<LRESULT>(progress_brush_.Get());
    }
    case WM_CLOSE:
      return 0;  // it ends with the transfer
    case WM_DESTROY:
      // The pointer is cleared only when the window going is the current one, so a destroy from
      // any path leaves no dangling handle.
      if (window == progress_window_) progress_window_ = nullptr;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// ---- questions

bool TransferWindow::State::AskPermission(std::int32_t participant) {
  // A callback answering false allows access without asking; without the callback the user is
  // asked.
  if (setup_.ask_access && !setup_.ask_access()) return true;
  const auto saved = saved_.find(participant);
  // An answer saved for this participant is returned without a dialog.
  if (saved != saved_.end()) return saved->second;
  SmallDialog dialog;
  dialog.caption = Text("FILETRANSFER", "File Transfer");
  dialog.width = 375;
  dialog.height = 130;
  // Escape and the close box count as No.
  dialog.closed = IDNO;
  dialog.controls = {
      {{L"Static", WS_VISIBLE, 10, 10, 355, 45, 0},
       Text("FILETRANSWARNING", "Your remote peer wants to access your local file system. Do you wish to allow this?")},
      {{L"Button", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 60, 355, 20, kCheckId},
       Text("REPEATANSWER", "Save this answer for this session")},
      {{L"Button", kPushButton, 90, 90, 90, 30, IDYES}, Text("BUTYES", "Yes")},
      {{L"Button", kPushButton | BS_DEFPUSHBUTTON, 195, 90, 90, 30, IDNO}, Text("BUTNO", "No")},
  };
  bool save = false;
  // Only Yes and No end the dialog; the checkbox is read at that moment, so cancelling never saves
  // an answer.
  dialog.command = [&save](HWND box, int id, INT_PTR& result) {
    if (id != IDYES && id != IDNO) return false;
    save = IsDlgButtonChecked(box, kCheckId) == BST_CHECKED;
    result = id;
    return true;
  };
  Trace("file transfer: access asked for participant " + std::to_string(participant));
  // No owner window, so the question appears even while the transfer window is hidden.
  const bool yes = RunSmallDialog(nullptr, dialog) == IDYES;
  Trace(std::string("file transfer: access ") + (yes ? "allowed" : "refused"));
  if (save) saved_[participant] = yes;
  return yes;
}

// The first row whose name matches, ignoring ASCII case; null when there is none.
const PaneRow* TransferWindow::State::RowNamed(const Pane& pane, const std::string& name) const {
  for (const PaneRow& row : pane.rows) {
    if (EqualsIgnoreCaseAscii(row.entry.name, name)) return &row;
  }
  return nullptr;
}

// Takes the file name after the last backslash, finds it in the target pane and in the other pane,
// and fills the question's date and size fields from whichever rows exist.
OverwriteAnswer TransferWindow::State::AskOverwrite(const std::string& destination, bool remote_target) {
  const std::size_t slash = destination.find_last_of('\\');
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  const Pane& target = remote_target ? remote_ : local_;
  const Pane& other = remote_target ? local_ : remote_;
  const std::string remote_word = Text("REMOTE", "Remote");
  const std::string local_word = Text("LOCAL", "Local");
  const PaneRow* target_row = RowNamed(target, name);
  const PaneRow* other_row = RowNamed(other, name);
  // %1 to %6 are the two names, dates and sizes; $CR marks a line break.
  std::string text = Text(
      "OVERWRITEDATE", "Do you want to overwrite the file $CR%1, %2, size %5 bytes$CR with$CR %3, %4 , size %6 bytes?");
  const std::string args[] = {
      name + " (" + (remote_target ? remote_word : local_word) + ")",
      target_row ? LocalDateText(target_row->entry.time) : "",
      name + " (" + (remote_target ? local_word : remote_word) + ")",
      other_row ? LocalDateText(other_row->entry.time) : "",
      target_row ? GroupedNumber(target_row->entry.size) : "",
      other_row ? GroupedNumber(other_row->entry.size) : "",
  };
  // mark is "%" followed by '1' + i, so i = 5 gives "%6" and i = 0 gives "%1", which becomes the
  // name with the target side's word.
  for (int i = 5; i >= 0; --i) {
    const char mark[3] = {'%', static_cast<char>('1' + i), 0};
    text = ReplaceAll(text, mark, args[i]);
  }
  // Line breaks are put in after the arguments are substituted.
  text = ReplaceAll(text, "$CR", "\r\n");
  SmallDialog dialog;
  dialog.caption = NumberedText(6, "File transfer");
  dialog.width = 400;
  dialog.height = 165;
  // Escape and the close box give 0, read as Cancel.
  dialog.closed = 0;
  dialog.controls = {
      {{L"Static", WS_VISIBLE | SS_NOPREFIX, 10, 10, 380, 100, 0}, text},
      {{L"Button", kPushButton | BS_DEFPUSHBUTTON, 10, 125, 90, 30, 1001}, NumberedText(69, "Yes")},
      {{L"Button", kPushButton, 105, 125, 90, 30, 1002}, NumberedText(71, "Yes, all")},
      {{L"Button", kPushButton, 200, 125, 90, 30, 1003}, NumberedText(70, "No")},
      {{L"Button", kPushButton, 295, 125, 90, 30, 1004}, NumberedText(4, "Cancel")},
  };
  // Button 1001 gives 1 (Yes), 1002 gives 2 (Yes, all), 1003 gives 3 (No); 1004 gives 0 and, like
  // any unknown answer, means Cancel.
  dialog.command = [](HWND, int id, INT_PTR& result) {
    if (id < 1001 || id > 1004) return false;
    result = id == 1004 ? 0 : id - 1000;
    return true;
  };
  const auto answer = static_cast<std::int32_t>(RunSmallDialog(window_, dialog));
  const OverwriteAnswer chosen = answer == 1   ? OverwriteAnswer::kYes
                                 : answer == 2 ? OverwriteAnswer::kYesAll
                                 : answer == 3 ? OverwriteAnswer::kNo
                                               : OverwriteAnswer::kCancel;
  Trace("file transfer: overwrite " + destination + " answered " + std::to_string(static_cast<int>(chosen)));
  return chosen;
}

// Returns the checked name, or an empty string when cancelled; an invalid or empty entry shows a
// box and keeps the dialog open.
std::string TransferWindow::State::AskNewFolderName() {
  SmallDialog dialog;
  dialog.caption = Text("NEWFOLDERHINT", "Create a new folder");
  dialog.width = 400;
  dialog.height = 90;
  dialog.controls = {
      {{L"Static", WS_VISIBLE, 5, 5, 390, 15, 0}, Text("NEWFOLDERNAME", "Please enter a name for the new directory:")},
      {{L"Edit", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 5, 20, 390, 20, kEditId},
       Text("NEWFOLDER", "New Folder")},
      {{L"Button", kPushButton | BS_DEFPUSHBUTTON, 200, 50, 90, 30, IDOK}, Text("BUTOK", "OK")},
      {{L"Button", kPushButton, 300, 50, 90, 30, IDCANCEL}, Text("BUTCANCEL", "Cancel")},
  };
  std::string name;
  const std::string caption = Text("FILETRANSFER", "File Transfer");
  // CheckFolderName writes the accepted name into `name`, which the dialog's end then returns.
  dialog.command = [&](HWND box, int id, INT_PTR& result) {
    if (id == IDCANCEL) {
      name.clear();
      result = IDCANCEL;
      return true;
    }
    if (id != IDOK) return false;
    switch (CheckFolderName(WindowText1252(GetDlgItem(box, kEditId)), name)) {
      case FolderNameCheck::kInvalidCharacters:
        Trace("file transfer: folder name refused");
        Box(box, Text("INVALIDCHARS", "The folder name contains invalid characters"), caption, MB_ICONEXCLAMATION);
        return false;
      case FolderNameCheck::kEmpty:
        Box(box, Text("NEWFOLDERNAMEHINT", "Please enter a name for the new directory"), caption, MB_ICONEXCLAMATION);
        return false;
      case FolderNameCheck::kOk:
        result = IDOK;
        return true;
    }
    return false;
  };
  // Any ending other than OK returns an empty name.
  if (RunSmallDialog(window_, dialog) != IDOK) name.clear();
  return name;
}

void TransferWindow::State::NewFolder(bool local) {
  const std::string name = AskNewFolderName();
  if (name.empty()) return;
  if (local) {
    // A local folder is made at once and the list refreshed, error or not.
    const std::string error = engine_.CreateLocalFolders(local_.folder + name + "\\");
    if (!error.empty()) {
      Box(window_, "Error creating directory: " + error, Text("FILETRANSFER", "File Transfer"), MB_ICONEXCLAMATION);
    }
    ShowLocalFolder();
  } else {
    // A remote folder is only requested; the answer arrives as kMakeDirNote, which reports any
    // error and lists the peer's folder again.
    engine_.RequestRemoteFolder(remote_.folder + name + "\\");
  }
}

// ---- dragging rows from one list onto the other

void TransferWindow::State::BeginDrag(Pane& pane, const NMLISTVIEW& view) {
  // No drag starts with nothing selected or while a transfer runs.
  if (ListView_GetSelectedCount(pane.list) == 0 || busy_) return;
  const int first = ListView_GetNextItem(pane.list, -1, LVNI_SELECTED);
  POINT origin{};
  drag_image_ = ListView_CreateDragImage(pane.list, first, &origin);
  RECT row{};
  ListView_GetItemRect(pane.list, first, &row, LVIR_BOUNDS);
  if (drag_image_) {
    // The image's hot spot is the cursor's x offset inside the row and half the row's height.
    ImageList_BeginDrag(drag_image_, 0, view.ptAction.x - row.left, (row.bottom - row.top) / 2);
    POINT at = view.ptAction;
    ClientToScreen(pane.list, &at);
    ImageList_DragEnter(nullptr, at.x, at.y);
  }
  drag_from_ = pane.list_id;
  // Capturing on the main window sends WM_MOUSEMOVE and WM_LBUTTONUP to Handle wherever the cursor
  // goes.
  SetCapture(window_);
  Trace("file transfer: drag from " + std::to_string(drag_from_));
}

void TransferWindow::State::EndDrag(bool dropped) {
  // Safe to call twice: the capture change that follows ReleaseCapture calls this again and finds
  // drag_from_ already zero.
  if (!drag_from_) return;
  const int from = std::exchange(drag_from_, 0);
  if (drag_image_) {
    ImageList_DragLeave(nullptr);
    ImageList_EndDrag();
    ImageList_Destroy(drag_image_);
    drag_image_ = nullptr;
  }
  if (!dropped) return;
  POINT at{};
  GetCursorPos(&at);
  HWND under = WindowFromPoint(at);
  // The list's header is part of the list.
  if (under && GetParent(under) && GetParent(under) != window_) under = GetParent(under);
  const int target = under ? GetDlgCtrlID(under) : 0;
  // Posted rather than copying here, so the copy runs after the button-up handling and the capture
  // release are finished.
  PostMessageW(window_, kDragEndNote, static_cast<WPARAM>(from), static_cast<LPARAM>(target));
}

// ---- notices and commands

void TransferWindow::State::TakeNotes(UINT note) {
  // Each notice takes its data under notes_lock_ and then works with the lock released, so callers
  // posting from other threads are never held up by dialogs.
  switch (note) {
    case kListingNote: {
      // The listing is moved out, so a second notice for the same listing finds nothing and shows
      // it only once.
      std::unique_ptr<ListAnswer> listing;
      {
        std::lock_guard<std::mutex> hold(owner_.notes_lock_);
        listing = std::move(owner_.listing_);
      }
      if (listing) ShowRemoteListing(*listing);
      break;
    }
    case kErrorNote: {
      std::string error;
      {
        std::lock_guard<std::mutex> hold(owner_.notes_lock_);
        error = std::exchange(owner_.error_, {});
      }
      // Errors are shown only on the viewing side.
      if (!error.empty() && Viewing()) Box(window_, error, setup_.app_title, MB_ICONSTOP);
      break;
    }
    case kProgressNote: {
      std::string text;
      std::int32_t percent = 0;
      {
        std::lock_guard<std::mutex> hold(owner_.notes_lock_);
        // The latest step is read without clearing, so several notices in a row all show that
        // latest step.
        text = owner_.progress_text_;
        percent = owner_.progress_percent_;
      }
      Progress(text, percent);
      break;
    }
    case kMakeDirNote: {
      std::string error;
      {
        std::lock_guard<std::mutex> hold(owner_.notes_lock_);
        error = std::exchange(owner_.make_dir_error_, {});
      }
      if (!error.empty()) {
        Box(window_, "Error creating directory: " + error, Text("FILETRANSFER", "File Transfer"), MB_ICONEXCLAMATION);
      }
      ShowRemoteFolder();
      break;
    }
    case kDropNote: {
      PathList dropped;
      {
        std::lock_guard<std::mutex> hold(owner_.notes_lock_);
        dropped = std::exchange(owner_.dropped_, {});
      }
      // Drops are ignored while a transfer runs.
      if (dropped.empty() || engine_.TransferRunning()) break;
      Open(true);
      // Open leaves the window hidden when no peer was chosen, and the drop is then discarded.
      if (!IsWindowVisible(window_)) break;  // no peer
      const std::size_t slash = dropped.front().find_last_of('\\');
      // The local side shows the folder of the first dropped path, backslash included; for example
      // C:\a\b.txt gives C:\a\.
      local_.folder = slash == std::string::npos ? std::string() : dropped.front().substr(0, slash + 1);
      ShowLocalFolder();
      drop_ = std::move(dropped);
      // Clearing the remote folder asks for the peer's top level, where ShowRemoteListing looks
      // for the desktop.
      remote_.folder.clear();
      ShowRemoteFolder();
      Trace("file transfer: " + std::to_string(drop_.size()) + " dropped items wait for the peer's desktop");
      break;
    }
    case kAccessNote:
      engine_.ServePendingAccess();
      break;
    case kExpandNote:
      engine_.ContinueDownload();
      break;
    case kCheckNote:
      engine_.ContinueUpload();
      break;
    case kOpenNote:
      Open(true);
      break;
    default:
      break;
  }
}

// Only notifications from the two lists are handled.
void TransferWindow::State::OnNotify(const NMHDR& header) {
  Pane* pane = PaneOf(static_cast<int>(header.idFrom));
  if (!pane) return;
  switch (header.code) {
    case NM_DBLCLK:
    case NM_RETURN:
      Enter(*pane);
      break;
    case LVN_COLUMNCLICK: {
      const auto& view = reinterpret_cast<const NMLISTVIEW&>(header);
      // The clicked column is clamped to 0..3 before the sort order changes and the list is
      // refilled.
      pane->sort.Click(static_cast<PaneColumn>(std::clamp(view.iSubItem, 0, 3)));
      Fill(*pane);
      break;
    }
    case LVN_KEYDOWN: {
      // Ctrl+A chooses every row.
      const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
      if (key.wVKey == 'A' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
        // Item -1 applies the state to every item of the list.
        ListView_SetItemState(pane->list, -1, LVIS_SELECTED, LVIS_SELECTED);
      }
      break;
    }
    case LVN_BEGINDRAG:
      BeginDrag(*pane, reinterpret_cast<const NMLISTVIEW&>(header));
      break;
    default:
      break;
  }
}

// Window procedure of the main window after creation: commands, list notifications, the drag's
// mouse messages, layout, colours, closing and the private notices.
LRESULT TransferWindow::State::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case kPaneLocalUp:
          // EnterFolder with ".." gives the parent folder of the one shown.
          local_.folder = EnterFolder(local_.folder, "..");
          ShowLocalFolder();
          break;
        case kPaneRemoteUp:
          remote_.folder = EnterFolder(remote_.folder, "..");
          ShowRemoteFolder();
          break;
        case kPaneLocalRefresh:
          ShowLocalFolder();
          break;
        case kPaneRemoteRefresh:
          ShowRemoteFolder();
          break;
        case kPaneCopyToPeer:
          Copy(true, true);
          break;
        case kPaneCopyFromPeer:
          Copy(false, true);
          break;
        case kPaneLocalNewFolder:
          NewFolder(true);
          break;
        case kPaneRemoteNewFolder:
          NewFolder(false);
          break;
        case kPaneCancel:
          Trace("file transfer: cancelled by the user");
          engine_.CancelTransfer();
          break;
        // Enter in a list comes as the dialog's default command: it
        // opens the marked row, as a double click does.
        case IDOK:
          // When the focus is not on a list, PaneOf gives null and Enter does nothing.
          if (Pane* pane = PaneOf(GetDlgCtrlID(GetFocus()))) Enter(*pane);
          break;
        case kPaneHide:
        case IDCANCEL:
          // Hiding keeps the window, its thread and its state for the next Open.
          ShowWindow(window, SW_HIDE);
          break;
        default:
          break;
      }
      return 0;
    case WM_NOTIFY:
      OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
      return 0;
    case WM_MOUSEMOVE:
      // The drag image follows the cursor in screen coordinates.
      if (drag_from_ && drag_image_) {
        POINT at{};
        GetCursorPos(&at);
        ImageList_DragMove(at.x, at.y);
      }
      return 0;
    case WM_LBUTTONUP:
      // EndDrag runs before ReleaseCapture, so the capture change that follows finds no drag and
      // copies nothing twice.
      if (drag_from_) {
        EndDrag(true);
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture any other way ends the drag without copying.
      EndDrag(false);
      return 0;
    case kDragEndNote: {
      const int from = static_cast<int>(wparam);
      const int target = static_cast<int>(lparam);
      Trace("file transfer: dropped from " + std::to_string(from) + " on " + std::to_string(target));
      // A drop back on its own list does nothing; on the peer's list it uploads, on the local list
      // it downloads, and on any other control it is ignored.
      if (from == target) return 0;
      if (target == kPaneRemoteList) Copy(true, false);
      if (target == kPaneLocalList) Copy(false, false);
      return 0;
    }
    case WM_SIZE:
      // Minimising gives a zero client size, so layout is skipped to keep the controls' places.
      if (wparam != SIZE_MINIMIZED) Layout();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
      if (id == kPaneLocalPath || id == kPaneRemotePath) {
        auto dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, kPathColour);
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      // Statics other than the two paths get the default colours.
      return DefWindowProcW(window, message, wparam, lparam);
    }
    case WM_CLOSE:
      // The close box hides the window; only kCloseNote destroys it.
      ShowWindow(window, SW_HIDE);
      return 0;
    // Sent by Stop: the progress window goes first, then the main window, whose WM_DESTROY ends
    // the message loop.
    case kCloseNote:
      if (progress_window_) DestroyWindow(progress_window_);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      // Every private notice in the range goes to TakeNotes.
      if (message >= kListingNote && message <= kOpenNote) {
        TakeNotes(message);
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

namespace {

// The State pointer passed to CreateWindowExW is stored at WM_NCCREATE; that message and any
// before it get the default handling so creation proceeds.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<TransferWindow::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state || message == WM_NCCREATE) return DefWindowProcW(window, message, wparam, lparam);
  return state->Handle(window, message, wparam, lparam);
}

// The same hand-over as WindowProc, for the progress window class.
LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<TransferWindow::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state || message == WM_NCCREATE) return DefWindowProcW(window, message, wparam, lparam);
  return state->HandleProgressWindow(window, message, wparam, lparam);
}

bool RegisterOne(HINSTANCE instance, WNDPROC procedure, const wchar_t* name) {
  WNDCLASSW window = {};
  window.lpfnWndProc = procedure;
  window.hInstance = instance;
  window.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window.lpszClassName = name;
  // A class already registered counts as success, so a later Start reuses it.
  return RegisterClassW(&window) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool RegisterWindowClass(HINSTANCE instance) {
  // Both classes must be available before the main window is made.
  return RegisterOne(instance, WindowProc, kWindowClass) && RegisterOne(instance, ProgressWindowProc, kProgressClass);
}

}  // namespace

// ---- the owner

TransferWindow::TransferWindow(FileSystem& files, TransferLink& link) : engine_(files, link, *this) {}

// Stopping here ends the thread before the members it uses are destroyed.
TransferWindow::~TransferWindow() { Stop(); }

// Stops any earlier thread, resets both events, starts Run and waits for up_; true only when the
// window was made.
bool TransferWindow::Start(TransferWindowSetup setup) {
  Stop();
  setup_ = std::move(setup);
  // Both events are reset before the thread starts, so up_.Wait cannot see an earlier run's
  // signal.
  up_.Reset();
  ended_.Reset();
  thread_ = std::thread(&TransferWindow::Run, this);
  up_.Wait();
  return window_.load() != nullptr;
}

void TransferWindow::Stop() {
  // Nothing to do when no thread was started or it was already joined.
  if (!thread_.joinable()) return;
  Post(kCloseNote);
  // A timeout is only logged; the join below still waits.
  if (!ended_.Wait(kStopWaitMs)) Trace("file transfer: the window's thread did not end within 5 s");
  thread_.join();
  // Cleared so Post sends nothing once the thread has gone.
  window_ = nullptr;
}

// Opening is posted to the window's thread; with no window the request is lost.
void TransferWindow::Open() { Post(kOpenNote); }

void TransferWindow::DropFiles(PathList paths) {
  {
    std::lock_guard<std::mutex> hold(notes_lock_);
    // A newer drop replaces one not yet taken by the window.
    dropped_ = std::move(paths);
  }
  Post(kDropNote);
}

// Posts only while a window exists, since a message posted to a null window would land in the
// calling thread's queue.
void TransferWindow::Post(UINT message) {
  if (HWND window = window_.load()) PostMessageW(window, message, 0, 0);
}

bool TransferWindow::AskPermission(std::int32_t participant) {
  // Asked on the window's thread only, where state_ lives.
  return state_ ? state_->AskPermission(participant) : false;
}

OverwriteAnswer TransferWindow::AskOverwrite(const std::string& destination, bool remote_target) {
  // Without state the overwrite question is answered Cancel.
  return state_ ? state_->AskOverwrite(destination, remote_target) : OverwriteAnswer::kCancel;
}

void TransferWindow::AccessWanted() { Post(kAccessNote); }
void TransferWindow::ExpandArrived() { Post(kExpandNote); }
void TransferWindow::CheckArrived() { Post(kCheckNote); }

void TransferWindow::ListingArrived(const ListAnswer& answer) {
  {
    std::lock_guard<std::mutex> hold(notes_lock_);
    // The listing is copied, so the caller's answer need not outlive the call.
    listing_ = std::make_unique<ListAnswer>(answer);
  }
  Post(kListingNote);
}

void TransferWindow::MakeDirAnswered(const std::string& error) {
  {
    std::lock_guard<std::mutex> hold(notes_lock_);
    make_dir_error_ = error;
  }
  Post(kMakeDirNote);
}

void TransferWindow::ShowTransferError(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(notes_lock_);
    // The reason is appended directly after the catalogue's prefix.
    error_ = Text("FILETRANSERR", "An error occurred during file transfer:") + text;
  }
  Post(kErrorNote);
}

void TransferWindow::TransferCancelled(const std::string& reason) {
  {
    std::lock_guard<std::mutex> hold(notes_lock_);
    // An empty reason gets a default wording.
    error_ = reason.empty() ? "User terminated filetransfer." : reason;
  }
  Post(kErrorNote);
}

// On the window's thread the step is shown at once; from another thread
// the latest step waits for the window, so a busy sender never blocks.
void TransferWindow::ReportProgress(const std::string& text, std::int32_t percent) {
  // state_ is set only while the window exists, so a step on the window's thread before or after
  // that is posted instead.
  if (GetCurrentThreadId() == thread_id_.load() && state_) {
    state_->Progress(text, percent);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(notes_lock_);
    progress_text_ = text;
    progress_percent_ = percent;
  }
  Post(kProgressNote);
}

// The window's thread: COM and the list and progress controls are set up, the State lives on this
// stack, and the message loop runs until kCloseNote destroys the window.
void TransferWindow::Run() {
  const HRESULT com = CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  State state(*this);
  thread_id_ = GetCurrentThreadId();
  HWND window = nullptr;
  if (RegisterWindowClass(instance)) {
    window = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                             kPaneDesignWidth, kPaneDesignHeight, nullptr, nullptr, instance, &state);
  }
  if (window) {
    state.Create(window);
    // state_ is published only after Create, so callers never reach a half-built State.
    state_ = &state;
  }
  window_ = window;
  Trace(window ? "file transfer: window made" : "file transfer: window could not be made");
  // window_ is stored before up_ is set, so Start reads the outcome after its wait.
  up_.Set();
  if (window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // IsDialogMessageW gives the window dialog keys: Tab moves the focus, and Enter and Escape
      // arrive as IDOK and IDCANCEL.
      if (IsDialogMessageW(window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // Both pointers are cleared before ended_ is set, so Post and the questions stop reaching the
  // State before it is destroyed as Run returns.
  window_ = nullptr;
  state_ = nullptr;
  // COM is uninitialised only when initialisation succeeded, as its result says.
  if (SUCCEEDED(com)) CoUninitialize();
  ended_.Set();
}

}  // namespace orv
