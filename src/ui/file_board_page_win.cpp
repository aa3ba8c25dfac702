/*
 * Builds and drives the file board page: Create adds the list, buttons, lock icon, hint, and a
 * hidden progress bar and Cancel to an existing page window and stores that window, and every
 * later call finds its controls by id in it, so Create comes first. Each row Fill inserts carries
 * its entry's index, which Selected reads back. ShowTransfer swaps the icon and hint for the
 * progress bar and Cancel. The two helpers open the system's open and save dialogs with an
 * all-files filter.
 */
#include "ui/file_board_page_win.h"

#include <commctrl.h>
#include <commdlg.h>

#include "base/trace.h"
#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"

namespace orv {
namespace {

// At the first height of 460 this leaves the list 390 high, the height Create gives it.
constexpr int kListHeightGap = 70;  // below the list: the buttons, the icon and the hint

void Place(HWND page, int id, int x, int y, int width, int height) {
  MoveWindow(GetDlgItem(page, id), x, y, width, height, TRUE);
}

// "All files" with "*.*", each part ended by a zero and the list by a second.
std::string AllFilesFilter() { return LookupText("ALLFILES") + std::string("\0*.*\0", 5); }

}  // namespace

void FileBoardPage::Create(HWND page, HFONT font) {
  page_ = page;
  // A single-selection list view in list mode, its selection shown even without focus.
  HWND list = AddControl(page,
                         {WC_LISTVIEWW, WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0,
                          570, 390, kBoardList},
                         "");
  // The static edge is added after creation, as AddControl passes no extended style.
  if (list) SetWindowLongPtrW(list, GWL_EXSTYLE, GetWindowLongPtrW(list, GWL_EXSTYLE) | WS_EX_STATICEDGE);
  const struct {
    int id, x, y, width;
    const char* key;
    bool visible;
  } buttons[] = {{kBoardUpload, 10, 395, 100, "BUTUPLOAD", true},
                 {kBoardDownload, 120, 395, 100, "BUTDOWNLOAD", true},
                 {kBoardRemove, 230, 395, 100, "BUTREMOVE", true},
                 {kBoardCancel, 440, 428, 100, "BUTCANCEL", false}};
  for (const auto& b : buttons) {
    HWND button = AddControl(
        page, {L"Button", (b.visible ? WS_VISIBLE : 0u) | WS_TABSTOP | BS_PUSHBUTTON, b.x, b.y, b.width, 30, b.id},
        LookupText(b.key));
    // The page's font is sent only when one is given; otherwise the buttons keep their default.
    if (button && font) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND icon = AddControl(page, {L"Static", WS_VISIBLE | SS_ICON, 10, 425, 32, 32, kBoardIcon}, "");
  // secure_ holds the icon as long as the page, since the static control only shows it.
  secure_ = LoadNamedIcon(L"ICO_SECURE", 32);
  if (icon && secure_) SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(secure_.Get()), 0);
  HWND hint = AddControl(page, {L"Static", WS_VISIBLE | SS_LEFT, 45, 435, 500, 25, kBoardHint}, LookupText("SECHINT"));
  if (hint && font) SendMessageW(hint, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // Made without WS_VISIBLE and with a range of 0..100; ShowTransfer shows it while a transfer
  // runs.
  HWND progress = AddControl(page, {PROGRESS_CLASSW, PBS_SMOOTH, 5, 433, 420, 20, kBoardProgress}, "");
  if (progress) {
    SetWindowLongPtrW(progress, GWL_EXSTYLE, GetWindowLongPtrW(progress, GWL_EXSTYLE) | WS_EX_STATICEDGE);
    SendMessageW(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  }
  TraceStub("file board list icons by file type");
}

void FileBoardPage::Layout(int width, int height) {
  Place(page_, kBoardList, 0, 0, width, height - kListHeightGap);
  // At 570 x 460 these match Create: buttons at 460 - 65 = 395, icon at 425, hint at 435 and 570 -
  // 70 = 500 wide, progress at 433 and 420 wide, Cancel at x 440, y 428.
  const int buttons_y = height - 65;
  Place(page_, kBoardUpload, 10, buttons_y, 100, 30);
  Place(page_, kBoardDownload, 120, buttons_y, 100, 30);
  Place(page_, kBoardRemove, 230, buttons_y, 100, 30);
  Place(page_, kBoardIcon, 10, height - 35, 32, 32);
  Place(page_, kBoardHint, 45, height - 25, width - 70, 25);
  Place(page_, kBoardProgress, 5, height - 27, width - 150, 20);
  Place(page_, kBoardCancel, width - 130, height - 32, 100, 30);
}

void FileBoardPage::Fill(const std::vector<FileBoardEntry>& entries) {
  HWND list = GetDlgItem(page_, kBoardList);
  // Every row is replaced on each fill; the "Incomplete" text is looked up once for all entries.
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  const std::string incomplete = LookupText("INCOMPLETE");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::wstring text = WideFrom1252(BoardEntryText(entries[i], incomplete));
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(text.c_str());
    // The row keeps its index in `entries`, so Selected maps a row back to its entry by that value
    // rather than by the row's position.
    item.lParam = static_cast<LPARAM>(i);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

int FileBoardPage::Selected() const {
  HWND list = GetDlgItem(page_, kBoardList);
  // Searching from -1 finds the first selected row; with single selection that is the only one.
  const auto row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (row < 0) return -1;
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
  return static_cast<int>(item.lParam);
}

void FileBoardPage::ShowTransfer(bool running, std::int32_t progress) {
  // When no transfer runs the bar is reset to 0, so the next one starts empty.
  SendDlgItemMessageW(page_, kBoardProgress, PBM_SETPOS, static_cast<WPARAM>(running ? progress : 0), 0);
  ShowWindow(GetDlgItem(page_, kBoardProgress), running ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(page_, kBoardCancel), running ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(page_, kBoardIcon), running ? SW_HIDE : SW_SHOW);
  ShowWindow(GetDlgItem(page_, kBoardHint), running ? SW_HIDE : SW_SHOW);
}

void FileBoardPage::EnableActions(bool upload, bool remove) {
  // Download is left as it is; only Upload and Remove follow the flags.
  EnableWindow(GetDlgItem(page_, kBoardUpload), upload);
  EnableWindow(GetDlgItem(page_, kBoardRemove), remove);
}

std::string ChooseFileToUpload(HWND owner) {
  const std::string filter = AllFilesFilter();
  // The dialog writes the chosen path, zero-terminated, into this MAX_PATH buffer.
  char path[MAX_PATH] = {};
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  // A cancelled or failed dialog gives an empty string.
  return GetOpenFileNameA(&dialog) ? std::string(path) : std::string();
}

std::string ChooseDownloadPath(HWND owner, const std::string& name) {
  const std::string filter = AllFilesFilter();
  char path[MAX_PATH] = {};
  // A name from the board is made fit for a folder before it is offered.
  lstrcpynA(path, SanitisedBoardName(name).c_str(), MAX_PATH);
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path;
  dialog.nMaxFile = MAX_PATH;
  // An existing file is chosen only after the prompt; the folder must exist, the file need not.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  return GetSaveFileNameA(&dialog) ? std::string(path) : std::string();
}

}  // namespace orv
