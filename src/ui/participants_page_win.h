#pragma once
// The participants page of the collaboration window: a report list view of
// the session's participants whose Master, ChgDir, Chat, Fileboard and
// Disconn. cells the page draws itself (icons and link texts).
//
// Threads: the collaboration window's thread, for its own page.
#include <windows.h>
// (commctrl.h needs windows.h first)
#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "base/scoped_handle_win.h"
#include "collab/participants_page.h"

namespace orv {

inline constexpr int kParticipantsList = 1010;

class ParticipantsList {
 public:
  // Makes the list view in `page` (570 x 420 at its top) with `font`.
  void Create(HWND page, HFONT font);
  void Layout(int width, int height);
  void Fill(const std::vector<ParticipantRow>& rows);
  // The page's answer to the list's NM_CUSTOMDRAW.
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw, RightsSource* rights);
  // The drawn cell under a point of the list's client area: its column and
  // the row's participant id; false over anything else.
  bool DrawnCellAt(POINT point, int& column, std::int32_t& participant_id) const;
  void RedrawRow(std::int32_t participant_id);
  HWND Window() const { return list_; }

 private:
  void DrawCell(HDC dc, const RECT& cell, int column, std::int32_t id, bool selected, RightsSource* rights);

  HWND list_ = nullptr;
  ScopedIcon master_, viewing_, showing_, allowed_, forbidden_, remove_;
  std::vector<ParticipantRow> rows_;
};

}  // namespace orv
