/*
 * Builds and paints the participants list view: Create makes a report view with its columns and
 * icons, Fill replaces the rows and keeps a copy, and the list's custom-draw notifications come
 * back through CustomDraw, which paints the Master, direction, chat, file-board and disconnect
 * cells itself. Each item's lParam holds the participant id, which ties drawn cells, DrawnCellAt's
 * result and RedrawRow to the kept rows and to the RightsSource asked at paint time. Only the
 * name, direction, controlled-by and joined texts are stored in the list.
 */
#include "ui/participants_page_win.h"

#include <string>

#include "text/text_catalog.h"
#include "ui/dialog_kit_win.h"

namespace orv {
namespace {

constexpr int kRowHeight = 19;
constexpr int kIconSize = 16;
constexpr int kTextIndent = 18;
constexpr COLORREF kLinkColour = RGB(0, 0, 220);

// A header is the catalogue text for key, or literal when key is empty; the array order is the
// column order and its index the sub-item number.
struct Column {
  const char* key;  // "" for the literal
  const char* literal;
  int width;
};
constexpr Column kColumns[kPageColumnCount] = {
    {"", "Master", 60}, {"HDNAME", "", 80}, {"HDDIRECTION", "", 80}, {"HDCONTROL", "", 100}, {"HDCHDIR", "", 80},
    {"HDCHAT", "", 70}, {"HDFB", "", 70},   {"HDDISCONN", "", 90},   {"HDTIME", "", 100},
};

// SendMessageW returns only after the list has handled the message, so a local wide string is
// enough for pszText.
void SetCellText(HWND list, int item, int column, const std::string& text) {
  const std::wstring wide = WideFrom1252(text);
  LVITEMW cell = {};
  cell.iSubItem = column;
  cell.pszText = const_cast<wchar_t*>(wide.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
}

// Centres a 16 px icon vertically at the given x: a 19 px cell gives top + (19 - 16) / 2 = top +
// 1; a null icon draws nothing.
void DrawIcon16(HDC dc, HICON icon, int x, const RECT& cell) {
  if (icon)
    DrawIconEx(dc, x, cell.top + (cell.bottom - cell.top - kIconSize) / 2, icon, kIconSize, kIconSize, 0, nullptr,
               DI_NORMAL);
}

}  // namespace

void ParticipantsList::Create(HWND page, HFONT font) {
  list_ = AddControl(
      page,
      {WC_LISTVIEWW,
       WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOSORTHEADER, 0, 0,
       570, 420, kParticipantsList},
      "");
  // When the list could not be made, list_ stays null and Layout, Fill and DrawnCellAt do nothing.
  if (!list_) return;
  if (font) SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_UNDERLINEHOT);
  // Rows take the height of the small images: a 1 x 19 list sets it. The
  // list view destroys the image list with itself.
  if (HIMAGELIST heights = ImageList_Create(1, kRowHeight, ILC_COLOR, 1, 0)) {
    SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(heights));
  }
  for (int i = 0; i < kPageColumnCount; ++i) {
    const std::wstring header = WideFrom1252(*kColumns[i].key ? LookupText(kColumns[i].key) : kColumns[i].literal);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = kColumns[i].width;
    column.pszText = const_cast<wchar_t*>(header.c_str());
    column.iSubItem = i;
    SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  master_ = LoadNamedIcon(L"ICO_MASTER", kIconSize);
  viewing_ = LoadNamedIcon(L"ICO_VIEWING", kIconSize);
  showing_ = LoadNamedIcon(L"ICO_SHOWING", kIconSize);
  allowed_ = LoadNamedIcon(L"ICO_ALLOWED", kIconSize);
  forbidden_ = LoadNamedIcon(L"ICO_FORBIDDEN", kIconSize);
  remove_ = LoadNamedIcon(L"ICO_DELETE", kIconSize);
}

void ParticipantsList::Layout(int width, int height) {
  // Leaves 40 px under the list: a 600 x 500 page gives a 600 x 460 list.
  if (list_) MoveWindow(list_, 0, 0, width, height - 40, TRUE);
}

void ParticipantsList::Fill(const std::vector<ParticipantRow>& rows) {
  if (!list_) return;
  // The copy is what DrawCell searches by id for the viewing flag.
  rows_ = rows;
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  int item = 0;
  for (const ParticipantRow& row : rows_) {
    LVITEMW added = {};
    added.mask = LVIF_PARAM | LVIF_TEXT;
    added.iItem = item;
    // The participant id rides in lParam; custom draw, DrawnCellAt and RedrawRow read it back.
    added.lParam = row.id;
    added.pszText = const_cast<wchar_t*>(L"");
    // The list returns the index it used; a failed insert (-1) stops the fill, keeping the rows
    // added so far.
    item = static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&added)));
    if (item < 0) return;
    // Only these four columns get text; the drawn columns stay empty and are painted in
    // CustomDraw.
    SetCellText(list_, item, static_cast<int>(PageColumn::kName), row.name);
    SetCellText(list_, item, static_cast<int>(PageColumn::kDirection), row.direction);
    SetCellText(list_, item, static_cast<int>(PageColumn::kControlledBy), row.controlled_by);
    SetCellText(list_, item, static_cast<int>(PageColumn::kJoined), row.joined);
    ++item;
  }
}

LRESULT ParticipantsList::CustomDraw(NMLVCUSTOMDRAW& draw, RightsSource* rights) {
  // The stages chain: prepaint asks for item notifications, each item asks for sub-item ones, and
  // only the sub-item stage paints.
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      if (!IsDrawnColumn(draw.iSubItem)) return CDRF_DODEFAULT;
      const int item = static_cast<int>(draw.nmcd.dwItemSpec);
      RECT cell = {};
      // LVM_GETSUBITEMRECT reads the sub-item from top and the kind of rectangle from left.
      cell.top = draw.iSubItem;
      cell.left = LVIR_BOUNDS;
      if (!SendMessageW(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell))) {
        return CDRF_DODEFAULT;
      }
      // Column 0's bounds are the whole row's: it ends where column 1 starts.
      if (draw.iSubItem == 0) {
        cell.right = cell.left + static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0));
      }
      const bool selected = SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) != 0;
      DrawCell(draw.nmcd.hdc, cell, draw.iSubItem, static_cast<std::int32_t>(draw.nmcd.lItemlParam), selected, rights);
      // Skipping the default keeps the list view from painting over the cell.
      return CDRF_SKIPDEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

void ParticipantsList::DrawCell(HDC dc, const RECT& cell, int column, std::int32_t id, bool selected,
                                RightsSource* rights) {
  // Without a rights source every cell uses a default ShownRights.
  const ShownRights shown = rights ? rights->RightsOf(id) : ShownRights{};
  const ParticipantRow* row = nullptr;
  // A linear scan where the last row with the id wins; an id missing from rows_ leaves row null,
  // so the direction cell shows the showing icon.
  for (const ParticipantRow& candidate : rows_) {
    if (candidate.id == id) row = &candidate;
  }
  FillRect(dc, &cell, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  // Blue text on white, or the highlight text colour on the highlight when the row is selected.
  SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kLinkColour);
  // Left edge that centres an icon: a cell from 200 to 280 gives 200 + (80 - 16) / 2 = 232.
  const int centre = cell.left + (cell.right - cell.left - kIconSize) / 2;
  std::string link;
  switch (static_cast<PageColumn>(column)) {
    case PageColumn::kMaster:
      // The master icon, when shown, sits at the left edge; the set link is drawn in every row,
      // after the 18 px indent.
      if (shown.is_master) DrawIcon16(dc, master_.Get(), cell.left, cell);
      link = LookupText("HDSET");
      break;
    case PageColumn::kChangeDirection:
      DrawIcon16(dc, (row && row->viewing) ? viewing_.Get() : showing_.Get(), centre, cell);
      break;
    case PageColumn::kChat:
      DrawIcon16(dc, shown.may_chat ? allowed_.Get() : forbidden_.Get(), centre, cell);
      break;
    case PageColumn::kFileBoard:
      DrawIcon16(dc, shown.may_upload ? allowed_.Get() : forbidden_.Get(), centre, cell);
      break;
    case PageColumn::kDisconnect:
      DrawIcon16(dc, remove_.Get(), cell.left, cell);
      link = LookupText("HDDISCONN");
      break;
    default:
      break;
  }
  // Only the Master and disconnect cells have text.
  if (link.empty()) return;
  RECT text = cell;
  text.left += kTextIndent;
  const std::wstring wide = WideFrom1252(link);
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

bool ParticipantsList::DrawnCellAt(POINT point, int& column, std::int32_t& participant_id) const {
  if (!list_) return false;
  LVHITTESTINFO hit = {};
  hit.pt = point;
  // A negative result or no item means the point is outside every row.
  if (SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0 || hit.iItem < 0) return false;
  if (!IsDrawnColumn(hit.iSubItem)) return false;
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = hit.iItem;
  if (!SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return false;
  column = hit.iSubItem;
  participant_id = static_cast<std::int32_t>(item.lParam);
  return true;
}

void ParticipantsList::RedrawRow(std::int32_t participant_id) {
  LVFINDINFOW find = {};
  find.flags = LVFI_PARAM;
  find.lParam = participant_id;
  // Searches from the first item (start -1) for the item whose lParam is the id, and redraws only
  // that item when found.
  const auto item = SendMessageW(list_, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
  if (item >= 0) SendMessageW(list_, LVM_REDRAWITEMS, static_cast<WPARAM>(item), item);
}

}  // namespace orv
