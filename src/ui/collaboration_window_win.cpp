/*
 * Runs the collaboration window on a thread of its own and lets other threads drive it only
 * through posted private messages. Start moves the setup in, builds the file board client when all
 * three board pointers are present, and starts three threads: Run, which owns the window and its
 * State; RunFetcher, which refreshes the participant list and board on request; and RunActor,
 * which runs one master action at a time. Start waits on up_ until Run has published window_.
 * State handles every message, including what the pages forward from their controls. Stop stops
 * the fetcher, then the actor, then the board, and destroys the window last.
 */
#include "ui/collaboration_window_win.h"

#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "base/participant_colour.h"
#include "base/text_util.h"
#include "base/trace.h"
#include "settings/branding_settings.h"
#include "text/text_catalog.h"
#include "ui/chat_page_win.h"
#include "ui/dialog_kit_win.h"
#include "ui/file_board_page_win.h"
#include "ui/participants_page_win.h"
#include "ui/skin_win.h"

namespace orv {
namespace {

// Used both for CreateWindowExW and SetClientSize; Layout derives all positions from the real
// client size afterwards.
constexpr int kClientWidth = 600, kClientHeight = 550;
// Must equal the number of Page values, since pages_ is indexed by them.
constexpr int kPageCount = 3;  // chat, file board, participants
enum Page { kChatPage = 0, kFileBoardPage = 1, kParticipantsPage = 2 };
// The same id must reach SetWindowSubclass and RemoveWindowSubclass, or the subclass is never
// removed.
constexpr UINT_PTR kListSubclass = 1;

// Sits between the header's private messages and must not collide with any of them.
constexpr UINT kCollabPageSized = 61032;  // from a page: wParam the page, lParam its size

// The drawn cells of the participants list show the hand.
LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data);

// A page passes what its controls report to the window.
LRESULT CALLBACK PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  // Pages are plain child windows. Forwarding lets State::Handle see the notifications of every
  // control, and WM_SIZE comes back with the page handle so LayoutPage can choose the layout.
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
      // The parent's result is returned, so the value of the participants list's custom draw
      // reaches the list control.
      return SendMessageW(GetParent(page), message, wparam, lparam);
    case WM_SIZE:
      SendMessageW(GetParent(page), kCollabPageSized, reinterpret_cast<WPARAM>(page), lparam);
      return 0;
    default:
      return DefWindowProcW(page, message, wparam, lparam);
  }
}

}  // namespace

// Built on Run's stack and reached through GWLP_USERDATA; it lives only as long as the message
// loop.
class CollaborationWindow::State {
 public:
  // Both are references: setup_ is the owner's setup_, which Start moves in before the window
  // thread starts.
  State(CollaborationWindow& owner, const CollaborationSetup& setup) : owner_(owner), setup_(setup) {}

  void Create(HWND window);
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  bool ListCursor(HWND list);

 private:
  void Layout(int width, int height);
  void LayoutPage(HWND page, int width, int height);
  void RebuildTabs();
  void SelectPage(int page);
  void ShowUp();
  void Refill();
  void TakeEntries();
  void ShowEntry(const ChatEntry& entry, const ParticipantList& list);
  void OnCommand(int id, int code);
  void OnSend();
  void OnInputChanged();
  void OnListClick();
  void OnBoardCommand(int id);
  void OnBoardEntries();
  void OnBoardProgress(WPARAM wparam);
  int Box(const std::string& text, UINT flags);

  CollaborationWindow& owner_;
  const CollaborationSetup& setup_;
  HWND window_ = nullptr;
  HWND tabs_ = nullptr;
  HWND pages_[kPageCount] = {};
  // Tab index to page: tabs come and go, while pages_ stays fixed.
  std::vector<int> tab_pages_;  // the page of each tab
  ScopedFont font_;
  ScopedIcon icon_, close_icon_;
  ParticipantsList participants_;
  FileBoardPage board_page_;
  // Kept in the order given to board_page_.Fill, so board_page_.Selected() indexes it.
  std::vector<FileBoardEntry> board_entries_;  // as the list shows them
  // Only a growth of the listing against this count is announced in the chat.
  std::size_t last_shown_count_ = 0;
  std::int64_t inserted_ = 0;  // characters the history took so far
  // Set by Refill and never cleared here, so the extra tabs stay once shown.
  bool more_tabs_ = false;     // a list of more than two was seen
  // SetWindowTextA on the input raises EN_CHANGE synchronously; while this is set, OnInputChanged
  // returns at once.
  bool joining_lines_ = false;
};

void CollaborationWindow::State::Create(HWND window) {
  window_ = window;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  font_.Reset(MakeDialogFont(8, false));
  icon_ = LoadNamedIcon(L"ICO_ORVALO16", 16);
  if (icon_) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.Get()));
  // 580 x 490 is what Layout computes for the 600 x 550 client: 600-20 and 550-60.
  tabs_ = AddControl(window, {WC_TABCONTROLW, WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 580, 490, kCollabTabs}, "");
  if (tabs_ && font_) SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  for (HWND& page : pages_) {
    // 570 x 460 is 600-30 by 550-90. The pages start hidden; SelectPage shows one of them.
    page = CreateWindowExW(WS_EX_CONTROLPARENT, L"OrvCollaborationPage", L"", WS_CHILD | WS_CLIPSIBLINGS, 15, 35, 570,
                           460, window, nullptr, instance, nullptr);
    // Each page is raised above the tab control, which is created first, so the page draws over
    // it.
    SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  // The pages number their controls alike (the chat history and the board's
  // list are both 1001); the chat page comes first among them.
  SetWindowPos(pages_[kChatPage], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  CreateChatPage(pages_[kChatPage], font_.Get());
  participants_.Create(pages_[kParticipantsPage], font_.Get());
  if (participants_.Window()) {
    // Passing this lets ListProc call back into State; WM_DESTROY removes the subclass.
    SetWindowSubclass(participants_.Window(), ListProc, kListSubclass, reinterpret_cast<DWORD_PTR>(this));
  }
  board_page_.Create(pages_[kFileBoardPage], font_.Get());
  const bool board = owner_.board_ != nullptr;
  // Both hooks are optional and checked before the call. Without a board both actions stay off.
  board_page_.EnableActions(board && setup_.may_upload && setup_.may_upload(),
                            board && setup_.is_master && setup_.is_master());
  EnableWindow(GetDlgItem(pages_[kFileBoardPage], kBoardDownload), board);
  HWND set_password =
      AddControl(window, {L"Button", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 510, 100, 30, kCollabSetPassword},
                 LookupText("BUTSETPWD"));
  HWND hint =
      AddControl(window, {L"Static", WS_VISIBLE | SS_LEFT, 120, 510, 420, 30, kCollabHint}, LookupText("PASSWORDHINT"));
  HWND close = AddControl(window, {L"Button", WS_VISIBLE | WS_TABSTOP | BS_ICON, 560, 510, 30, 30, kCollabClose}, "");
  // The close button shows an icon, so only these two get the font.
  for (HWND control : {set_password, hint}) {
    if (control && font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  }
  close_icon_ = LoadNamedIcon(L"ICO_TERM24", 24);
  if (close && close_icon_) SendMessageW(close, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(close_icon_.Get()));
  SetWindowText1252(window, LookupText("COLLABORATION"));
  // The resize raises WM_SIZE, and Layout places the controls.
  SetClientSize(window, kClientWidth, kClientHeight, true);
  // The tabs must exist before SelectPage looks up the chat page's tab. No focus is set yet,
  // because the window is still hidden.
  RebuildTabs();
  SelectPage(kChatPage);
}

void CollaborationWindow::State::Layout(int width, int height) {
  // Example at 600 x 550: tabs at 10,10 sized 580 x 490, pages at 15,35 sized 570 x 460, buttons
  // at y 510, close at x 560. The hint is not moved.
  MoveWindow(tabs_, 10, 10, width - 20, height - 60, TRUE);
  for (HWND page : pages_) MoveWindow(page, 15, 35, width - 30, height - 90, TRUE);
  MoveWindow(GetDlgItem(window_, kCollabSetPassword), 10, height - 40, 100, 30, TRUE);
  MoveWindow(GetDlgItem(window_, kCollabClose), width - 40, height - 40, 30, 30, TRUE);
}

void CollaborationWindow::State::LayoutPage(HWND page, int width, int height) {
  // The three handles differ, so at most one branch lays out a page.
  if (page == pages_[kChatPage]) LayoutChatPage(page, width, height);
  if (page == pages_[kParticipantsPage]) participants_.Layout(width, height);
  if (page == pages_[kFileBoardPage]) board_page_.Layout(width, height);
}

// Chat always; File Board and, for the master, Session / Users once a list
// of more than two participants was seen.
void CollaborationWindow::State::RebuildTabs() {
  // Every tab is removed and inserted again; the current selection goes with them, and callers
  // follow with SelectPage.
  SendMessageW(tabs_, TCM_DELETEALLITEMS, 0, 0);
  tab_pages_.clear();
  std::vector<std::pair<int, const char*>> tabs = {{kChatPage, "CHAT"}};
  if (more_tabs_) tabs.push_back({kFileBoardPage, "FILEBOARD"});
  if (more_tabs_ && setup_.is_master && setup_.is_master()) tabs.push_back({kParticipantsPage, "USERS"});
  std::string traced;
  for (const auto& [page, key] : tabs) {
    const std::wstring text = WideFrom1252(LookupText(key));
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    // Inserting at the end keeps each tab's index equal to its position in tab_pages_.
    SendMessageW(tabs_, TCM_INSERTITEMW, tab_pages_.size(), reinterpret_cast<LPARAM>(&item));
    tab_pages_.push_back(page);
    traced += (traced.empty() ? "" : " | ") + LookupText(key);
  }
  Trace("collaboration: tabs " + traced);
}

void CollaborationWindow::State::SelectPage(int page) {
  // Only the requested page is visible; the others hide.
  for (int i = 0; i < kPageCount; ++i) ShowWindow(pages_[i], i == page ? SW_SHOW : SW_HIDE);
  for (std::size_t tab = 0; tab < tab_pages_.size(); ++tab) {
    if (tab_pages_[tab] == page) SendMessageW(tabs_, TCM_SETCURSEL, tab, 0);
  }
  // A hidden window takes no focus: that would make it the active window
  // and take the activation from the window the user works in.
  if (page == kChatPage && IsWindowVisible(window_)) SetFocus(GetDlgItem(pages_[kChatPage], kChatInput));
  Trace("collaboration: page " + std::to_string(page) + " shown");
}

void CollaborationWindow::State::ShowUp() {
  // Refill first, because it may set more_tabs_, which RebuildTabs reads next.
  Refill();
  RebuildTabs();
  // A minimised window is restored; otherwise it is shown.
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  BringToForeground(window_);
  // The window is shown before this, so SelectPage finds it visible and can focus the input.
  SelectPage(kChatPage);
  // Auto-reset: several ShowUp calls before the fetcher wakes cause one fetch, which later posts
  // kCollabRefill.
  owner_.fetch_wanted_.Set();
}

// Nothing to fill during playback: there is no relay.
void CollaborationWindow::State::Refill() {
  // With nothing to read, the page keeps its last rows.
  if (setup_.playing_back || !setup_.participants) return;
  const ParticipantList list = setup_.participants();
  if (OpensMoreTabs(list)) more_tabs_ = true;
  const PageTexts texts{LookupText("VIEWING"), LookupText("SHOWING"), LookupText("CONTROLEVERYONE"),
                        LookupText("NOCONTROL")};
  const std::vector<ParticipantRow> rows = ParticipantRows(list, setup_.own_id, texts);
  participants_.Fill(rows);
  Trace("collaboration: " + std::to_string(rows.size()) + " participants listed");
}

void CollaborationWindow::State::TakeEntries() {
  // The queue is swapped out under the lock, so AddChatEntry waits only for the swap, and its cap
  // counts only entries not yet taken. Several kCollabChatEntry posts can come for one batch; the
  // later ones find the queue empty and return.
  std::deque<ChatEntry> entries;
  {
    std::lock_guard<std::mutex> lock(owner_.entries_lock_);
    entries.swap(owner_.entries_);
  }
  if (entries.empty()) return;
  // The list is read once for the whole batch.
  const ParticipantList list = setup_.participants ? setup_.participants() : ParticipantList{};
  for (const ChatEntry& entry : entries) ShowEntry(entry, list);
  // The window comes up once for each batch, not once per entry.
  ShowUp();
}

void CollaborationWindow::State::ShowEntry(const ChatEntry& entry, const ParticipantList& list) {
  HWND history = GetDlgItem(pages_[kChatPage], kChatHistory);
  const std::string text = ShownChatText(entry.text);
  // Entries without an author are appended without a name or colour.
  if (entry.author == kChatNoAuthor) {
    AppendChatEntry(history, inserted_, nullptr, 0, text);
    Trace("collaboration: chat entry, " + std::to_string(text.size()) + " bytes");
    return;
  }
  const std::string name = ChatAuthorName(list, entry.author);
  // The colour is derived from the author id alone, so one participant keeps one colour.
  const ParticipantColour colour = ParticipantColourOf(entry.author);
  AppendChatEntry(history, inserted_, &name, RGB(colour.red, colour.green, colour.blue), text);
  Trace("collaboration: chat entry by " + std::to_string(entry.author) + " " + name + ", " +
        std::to_string(text.size()) + " bytes");
}

// Any change of the input line: a CR LF in it means Enter (or a paste with
// line breaks); the pairs go and the line is sent as it now reads.
void CollaborationWindow::State::OnInputChanged() {
  if (joining_lines_) return;
  HWND input = GetDlgItem(pages_[kChatPage], kChatInput);
  std::string text = ReadChatInput(input);
  // JoinInputLines edits text in place and returns false when there was nothing to join.
  if (!JoinInputLines(text)) return;
  joining_lines_ = true;
  SetWindowTextA(input, text.c_str());
  joining_lines_ = false;
  // OnSend reads the input again, which now holds the joined line.
  OnSend();
}

void CollaborationWindow::State::OnSend() {
  HWND input = GetDlgItem(pages_[kChatPage], kChatInput);
  const std::string text = ReadChatInput(input);
  // Empty input sends nothing and shows nothing.
  if (text.empty()) return;
  if (setup_.send_chat) setup_.send_chat(text);
  Trace("collaboration: chat sent, " + std::to_string(text.size()) + " bytes");
  // The own entry shows the whole text, also what did not travel.
  ShowEntry({setup_.own_id, text}, setup_.participants ? setup_.participants() : ParticipantList{});
  ShowUp();
  joining_lines_ = true;
  // The flag keeps the EN_CHANGE raised by clearing from reaching OnInputChanged.
  SetWindowTextA(input, "");
  joining_lines_ = false;
  SetFocus(input);
}

// Called from ListProc on WM_SETCURSOR; true means the hand was set and the default cursor must
// not be applied.
bool CollaborationWindow::State::ListCursor(HWND list) {
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(list, &point);
  int column = 0;
  std::int32_t id = 0;
  // column and id are filled by DrawnCellAt; only their hit result counts here.
  if (!participants_.DrawnCellAt(point, column, id)) return false;
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
  return true;
}

void CollaborationWindow::State::OnListClick() {
  POINT point{};
  GetCursorPos(&point);
  // Hit-testing uses the current cursor position rather than the point in the notification.
  ScreenToClient(participants_.Window(), &point);
  int column = 0;
  std::int32_t id = 0;
  if (!participants_.DrawnCellAt(point, column, id)) return;
  Trace("collaboration: cell " + std::to_string(column) + " of participant " + std::to_string(id) + " clicked");
  if (!setup_.cell_clicked) return;
  const CellAction action = CellActionOf(column);
  HWND window = window_;
  const auto& clicked = setup_.cell_clicked;
  // The callback runs on the action worker and gets the window handle as a value. When an action
  // is still running, Act refuses and the click is lost.
  owner_.Act([&clicked, window, action, id] { clicked(window, action, id); });
}

int CollaborationWindow::State::Box(const std::string& text, UINT flags) {
  // MB_SYSTEMMODAL keeps the box above other windows; the title comes from AppTitle.
  return MessageBoxW(window_, WideFrom1252(text).c_str(), WideFrom1252(AppTitle()).c_str(), flags | MB_SYSTEMMODAL);
}

void CollaborationWindow::State::OnBoardCommand(int id) {
  FileBoardClient* board = owner_.board_.get();
  if (!board) return;
  const int selected = board_page_.Selected();
  // Null when nothing is selected (Selected gives -1) or when the index is past the kept listing.
  const FileBoardEntry* entry =
      selected >= 0 && static_cast<std::size_t>(selected) < board_entries_.size() ? &board_entries_[selected] : nullptr;
  switch (id) {
    case kBoardUpload: {
      const std::string path = ChooseFileToUpload(window_);
      if (path.empty()) return;
      Trace("collaboration: board upload of " + path);
      // StartUpload returns false while another transfer runs.
      if (!board->StartUpload(path)) Box(LookupText("FILEBOARDBUSY"), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    case kBoardDownload: {
      if (!entry) return;
      if (entry->incomplete) {
        Box(LookupText("FILENOTREADY"), MB_OK | MB_ICONEXCLAMATION);
        return;
      }
      // The name is copied because the save dialog pumps messages; a kCollabBoardEntries handled
      // meanwhile replaces board_entries_, and entry would then point into freed storage.
      const std::string name = entry->name;
      const std::string path = ChooseDownloadPath(window_, name);
      if (path.empty()) return;
      Trace("collaboration: board download of " + name + " to " + path);
      if (!board->StartDownload(name, path)) Box(LookupText("FILEBOARDBUSY"), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    case kBoardRemove: {
      // The master check comes first, so a non-master is told even when nothing is selected.
      if (!setup_.is_master || !setup_.is_master()) {
        Box(LookupText("MASTERONLY"), MB_OK | MB_ICONEXCLAMATION);
        return;
      }
      if (!entry) return;
      if (entry->incomplete) {
        Box(LookupText("FILENOTREADYDELETE"), MB_OK | MB_ICONEXCLAMATION);
        return;
      }
      // The relay answers off this thread; the list follows its board event.
      const std::string name = entry->name;
      // The error text is dropped; the list is updated when the board reports its entries again.
      owner_.Act([board, name] {
        std::string error;
        board->Remove(name, error);
      });
      return;
    }
    case kBoardCancel:
      board->Cancel();
      return;
    default:
      return;
  }
}

// A listing with more files than the list showed last is announced in the
// chat, which brings the window up.
void CollaborationWindow::State::OnBoardEntries() {
  // Without a board the page keeps what it shows.
  if (!owner_.board_) return;
  board_entries_ = owner_.board_->Entries();
  board_page_.Fill(board_entries_);
  Trace("collaboration: file board lists " + std::to_string(board_entries_.size()) + " files");
  // Example: 2 shown and 3 now gives an announcement. 1 now gives none but lowers the count, so a
  // later 2 is announced again.
  const bool more = board_entries_.size() > last_shown_count_;
  last_shown_count_ = board_entries_.size();
  if (!more) return;
  HWND history = GetDlgItem(pages_[kChatPage], kChatHistory);
  // Appended with no author, so it shows without a name or colour.
  AppendChatEntry(history, inserted_, nullptr, 0, "\r\n" + LookupText("NEWFILEBOARD") + "\r\n");
  Trace("collaboration: new files on the board told in the chat");
  ShowUp();
}

// Posted by the progress hook with 0 and by the ended hook with -1 after a successful download,
// otherwise 0.
void CollaborationWindow::State::OnBoardProgress(WPARAM wparam) {
  FileBoardClient* board = owner_.board_.get();
  if (!board) return;
  const bool running = board->Mode() != BoardMode::kIdle;
  board_page_.ShowTransfer(running, board->Progress());
  // While a transfer runs only the progress bar changes.
  if (running) return;
  const std::string error = board->TakeError();
  if (!error.empty()) Box(error, MB_OK | MB_ICONEXCLAMATION);
  // Only a successful download offers to open the file.
  if (wparam != static_cast<WPARAM>(-1)) return;
  const std::string path = board->LastLocalPath();
  if (Box(ReplaceAll(LookupText("DOWNLOADED"), "%1", path), MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    // Yes opens the downloaded file with the shell's default verb.
    ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void CollaborationWindow::State::OnCommand(int id, int code) {
  switch (id) {
    case kChatInput:
      if (code == EN_CHANGE) OnInputChanged();
      break;
    case kChatSend:
      if (code == BN_CLICKED) OnSend();
      break;
    case kCollabSetPassword:
      // The handler runs on the action worker, as the header requires; without one the button does
      // nothing.
      if (setup_.set_password) {
        HWND window = window_;
        const auto& set_password = setup_.set_password;
        owner_.Act([&set_password, window] { set_password(window); });
      }
      break;
    case kCollabClose:
    // Both only hide the window; it is destroyed only on kCollabDestroy.
    case IDCANCEL:
      ShowWindow(window_, SW_HIDE);
      break;
    default:
      break;
  }
}

LRESULT CollaborationWindow::State::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // The pages number their controls alike; the board page's go apart.
      if (lparam != 0 && GetParent(reinterpret_cast<HWND>(lparam)) == pages_[kFileBoardPage]) {
        if (HIWORD(wparam) == BN_CLICKED) OnBoardCommand(LOWORD(wparam));
        return 0;
      }
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->idFrom == kCollabTabs && header->code == TCN_SELCHANGE) {
        // TCM_GETCURSEL gives -1 when no tab is selected; as size_t it fails the bound check
        // below.
        const auto tab = static_cast<std::size_t>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
        if (tab < tab_pages_.size()) SelectPage(tab_pages_[tab]);
        return 0;
      }
      if (header->idFrom == kParticipantsList && header->code == NM_CUSTOMDRAW) {
        // The custom draw result travels back through PageProc to the list.
        return participants_.CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lparam), setup_.rights);
      }
      if (header->idFrom == kParticipantsList && header->code == NM_CLICK) OnListClick();
      return 0;
    }
    case WM_SIZE:
      // A minimised window reports 0 x 0, which would give widths such as 0-20 = -20.
      if (wparam != SIZE_MINIMIZED) Layout(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case kCollabPageSized:
      LayoutPage(reinterpret_cast<HWND>(wparam), LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_ACTIVATE:
      // Focus goes back to the input only while the chat page is the one shown.
      if (LOWORD(wparam) != WA_INACTIVE && IsWindowVisible(pages_[kChatPage])) {
        SetFocus(GetDlgItem(pages_[kChatPage], kChatInput));
      }
      return 0;
    case WM_CLOSE:
      // Closing only hides the window; the session ends it through Stop.
      ShowWindow(window, SW_HIDE);
      return 0;
    case kCollabChatEntry:
      TakeEntries();
      return 0;
    case kCollabRefill:
      Refill();
      return 0;
    case kCollabShow:
      ShowUp();
      return 0;
    case kCollabChatAllowed:
      // The input and the Send button are enabled and disabled together.
      EnableWindow(GetDlgItem(pages_[kChatPage], kChatInput), wparam != 0);
      EnableWindow(GetDlgItem(pages_[kChatPage], kChatSend), wparam != 0);
      return 0;
    case kCollabBoardEntries:
      OnBoardEntries();
      return 0;
    case kCollabBoardProgress:
      OnBoardProgress(wparam);
      return 0;
    case kCollabBoardRights:
      // Bit 1 enables Upload and bit 2 Remove; for example 3 enables both. Without a board neither
      // is enabled.
      board_page_.EnableActions(owner_.board_ && (wparam & 1) != 0, owner_.board_ && (wparam & 2) != 0);
      return 0;
    case kCollabDestroy:
      // DestroyWindow is called here because it must run on the thread that created the window,
      // and Stop runs on another one.
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (participants_.Window()) RemoveWindowSubclass(participants_.Window(), ListProc, kListSubclass);
      // Ends the GetMessageW loop in Run.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

namespace {

LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  // Only WM_SETCURSOR is taken, and only over a drawn cell; everything else goes to the list's own
  // procedure.
  if (message == WM_SETCURSOR && reinterpret_cast<CollaborationWindow::State*>(data)->ListCursor(list)) return TRUE;
  return DefSubclassProc(list, message, wparam, lparam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Stores the State passed by Run as the create parameter; messages before this find no State and
  // get default handling.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<CollaborationWindow::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // WM_NCCREATE itself goes to DefWindowProcW, so creation goes on normally.
  if (!state || message == WM_NCCREATE) return DefWindowProcW(window, message, wparam, lparam);
  return state->Handle(window, message, wparam, lparam);
}

bool RegisterClasses(HINSTANCE instance) {
  WNDCLASSW window = {};
  window.lpfnWndProc = WindowProc;
  window.hInstance = instance;
  window.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window.lpszClassName = L"OrvCollaboration";
  // The page class copies the window class and changes only its procedure and name.
  WNDCLASSW page = window;
  page.lpfnWndProc = PageProc;
  page.lpszClassName = L"OrvCollaborationPage";
  // A class that is already registered counts as success, so a second Start can create the window
  // again.
  const bool window_ok = RegisterClassW(&window) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  const bool page_ok = RegisterClassW(&page) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return window_ok && page_ok;
}

}  // namespace

CollaborationWindow::~CollaborationWindow() { Stop(); }

bool CollaborationWindow::Start(CollaborationSetup setup) {
  // A second Start first tears down the previous window and threads.
  Stop();
  setup_ = std::move(setup);
  stopping_ = false;
  board_.reset();
  // The board needs all three pointers; otherwise board_ stays empty and the page offers nothing.
  if (setup_.board_requests && setup_.board_files && setup_.codec) {
    FileBoardClient::Hooks hooks;
    hooks.progress = [this] { Post(kCollabBoardProgress); };
    // -1 marks a successful download for OnBoardProgress.
    hooks.ended = [this](bool downloaded) { Post(kCollabBoardProgress, downloaded ? static_cast<WPARAM>(-1) : 0); };
    hooks.entries_changed = [this] { Post(kCollabBoardEntries); };
    board_ = std::make_unique<FileBoardClient>(*setup_.board_requests, *setup_.board_files, *setup_.codec, hooks);
  }
  // up_ resets manually, so it must be cleared before every start.
  up_.Reset();
  thread_ = std::thread(&CollaborationWindow::Run, this);
  fetcher_ = std::thread(&CollaborationWindow::RunFetcher, this);
  actor_ = std::thread(&CollaborationWindow::RunActor, this);
  // Returns once Run has tried to make the window, whether it worked or not.
  up_.Wait();
  return window_.load() != nullptr;
}

void CollaborationWindow::Stop() {
  // Every worker loop checks stopping_. Setting the event wakes the fetcher so it can see the flag
  // and return.
  stopping_ = true;
  fetch_wanted_.Set();
  if (fetcher_.joinable()) fetcher_.join();
  if (actor_.joinable()) {
    // Wakes the actor when it waits idle; DismissActorWindows ends any box it has open.
    action_wanted_.Set();
    DismissActorWindows();
    actor_.join();
  }
  // The board's transfers stop before the window goes, since their hooks post to it.
  if (board_) board_->Stop();
  // Never started: there is no window thread to join.
  if (!thread_.joinable()) return;
  Post(kCollabDestroy);
  thread_.join();
  window_ = nullptr;
}

void CollaborationWindow::Show() { Post(kCollabShow); }

void CollaborationWindow::RefreshParticipants() { Post(kCollabRefill); }

void CollaborationWindow::SetChatAllowed(bool allowed) { Post(kCollabChatAllowed, allowed ? 1 : 0); }

void CollaborationWindow::RefreshBoard() {
  // Runs on the caller's thread; during playback nothing is listed.
  if (board_ && !setup_.playing_back) board_->Refresh();
}

void CollaborationWindow::SetBoardRights(bool may_upload, bool master) {
  // Example: may_upload and not master gives 1; both give 3.
  Post(kCollabBoardRights, (may_upload ? 1 : 0) | (master ? 2 : 0));
}

void CollaborationWindow::AddChatEntry(ChatEntry entry) {
  {
    std::lock_guard<std::mutex> lock(entries_lock_);
    // At 256 waiting entries a new one is dropped silently and nothing is posted.
    if (entries_.size() >= kMostWaitingEntries) return;
    entries_.push_back(std::move(entry));
  }
  Post(kCollabChatEntry);
}

void CollaborationWindow::Post(UINT message, WPARAM wparam) {
  // With no window the message is dropped; PostMessageW never waits for the window thread.
  if (HWND window = window_.load()) PostMessageW(window, message, wparam, 0);
}

// One fetch at a time, asked for each time the window comes up; the page is
// refilled from the answer.
void CollaborationWindow::RunFetcher() {
  while (true) {
    fetch_wanted_.Wait();
    // stopping_ is checked after each step that may wait long, so Stop's join is not held up by a
    // later step.
    if (stopping_) return;
    if (setup_.fetch_participants) setup_.fetch_participants();
    if (stopping_) return;
    RefreshBoard();
    if (stopping_) return;
    Post(kCollabRefill);
  }
}

// One master action at a time; the page is refilled after each, as the
// action may have changed rights, the master or the list.
void CollaborationWindow::RunActor() {
  const HRESULT com = CoInitialize(nullptr);
  // Published so DismissActorWindows can find the windows this thread shows.
  actor_thread_id_ = GetCurrentThreadId();
  while (!stopping_) {
    action_wanted_.Wait();
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> lock(action_lock_);
      // Takes the action out; action_ is empty afterwards.
      action.swap(action_);
    }
    if (action && !stopping_) action();
    {
      std::lock_guard<std::mutex> lock(action_lock_);
      // Cleared even after a wake-up with no action, as after Stop's signal, so Act accepts again.
      acting_ = false;
    }
    // Lets DismissActorWindows stop waiting before its 200 ms pass.
    action_done_.Set();
    // The refill follows every action actually run, as it may have changed rights, the master or
    // the list.
    if (action && !stopping_) Post(kCollabRefill);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

bool CollaborationWindow::Act(std::function<void()> action) {
  {
    std::lock_guard<std::mutex> lock(action_lock_);
    // acting_ is set here and cleared by the worker, so a second click cannot replace an action
    // that has not run yet.
    if (acting_) {
      Trace("collaboration: a master action is still running; the click is ignored");
      return false;
    }
    acting_ = true;
    action_ = std::move(action);
  }
  action_wanted_.Set();
  return true;
}

namespace {

// A message box ends with No or Cancel, a dialog with Cancel.
BOOL CALLBACK DismissWindow(HWND window, LPARAM) {
  // All three are posted, so whichever the window understands ends it. EnumThreadWindows visits
  // only top-level windows.
  PostMessageW(window, WM_COMMAND, IDNO, 0);
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

// Each round ends what is shown now; an action that shows one box after
// another is ended box by box.
void CollaborationWindow::DismissActorWindows() {
  // 0 until the worker has started, and then nothing is dismissed.
  const DWORD actor = actor_thread_id_.load();
  while (actor != 0) {
    {
      std::lock_guard<std::mutex> lock(action_lock_);
      if (!acting_) return;
    }
    // Each round dismisses what is open and waits up to 200 ms before checking acting_ again.
    EnumThreadWindows(actor, DismissWindow, 0);
    action_done_.Wait(200);
  }
}

void CollaborationWindow::Run() {
  const HRESULT com = CoInitialize(nullptr);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // State lives on this thread's stack; its address becomes the create parameter that WindowProc
  // stores.
  State state(*this, setup_);
  HWND window = nullptr;
  if (RegisterClasses(instance)) {
    window = CreateWindowExW(0, L"OrvCollaboration", L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                             CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, instance, &state);
  }
  if (window) state.Create(window);
  // Published only after Create, so posts from other threads find the controls already built.
  window_ = window;
  Trace(window ? "collaboration: window made" : "collaboration: window could not be made");
  // Releases Start, which then reads window_.
  up_.Set();
  if (window) {
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // Cleared so later Post calls drop their messages instead of posting to a destroyed window.
  window_ = nullptr;
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace orv
