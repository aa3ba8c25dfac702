#pragma once
// The file board page of the collaboration window: the board's files in a
// list (name, size in KB, "Incomplete" while one is being uploaded), the
// Upload, Download and Remove buttons, and while a board transfer runs its
// progress bar and Cancel in the place of the lock icon and the hint.
//
// Threads: the collaboration window's thread, for its own page.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/scoped_handle_win.h"
#include "collab/file_board.h"

namespace orv {

// The page's controls.
inline constexpr int kBoardList = 1001;
inline constexpr int kBoardUpload = 1002;
inline constexpr int kBoardDownload = 1003;
inline constexpr int kBoardRemove = 1004;
inline constexpr int kBoardCancel = 1005;
inline constexpr int kBoardProgress = 1006;
inline constexpr int kBoardIcon = 1007;
inline constexpr int kBoardHint = 1008;

class FileBoardPage {
 public:
  // Makes the controls in `page` (570 x 460 at first).
  void Create(HWND page, HFONT font);
  // The list grows; the buttons and the icon keep to the bottom, Cancel to
  // the bottom right, the progress bar and the hint stretch with the width.
  void Layout(int width, int height);
  void Fill(const std::vector<FileBoardEntry>& entries);
  // The index of the selected row's entry, -1 without a selection.
  int Selected() const;
  // While a transfer runs: its progress bar and Cancel instead of the icon
  // and the hint.
  void ShowTransfer(bool running, std::int32_t progress);
  void EnableActions(bool upload, bool remove);
  HWND Page() const { return page_; }

 private:
  HWND page_ = nullptr;
  ScopedIcon secure_;
};

// The system's dialogs for the page's buttons, owned by `owner`: a file to
// upload (it must exist) and where to save a download (`name` prefilled, an
// existing file only after asking). Empty when cancelled.
std::string ChooseFileToUpload(HWND owner);
std::string ChooseDownloadPath(HWND owner, const std::string& name);

}  // namespace orv
