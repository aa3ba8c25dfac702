/*
 * Builds the benchmark's scenes. Each SceneKind maps to a Script that draws a first frame with the
 * paint helpers, then changes that same 32-bit frame one step at a time and returns the rectangles
 * it repainted. MakeScene calls Setup once, keeps that frame as the scene's first, then calls Step
 * the requested number of times, clips each step's rectangles to the frame and stores the frame as
 * it then stands together with them. Scripts carry their own state (positions, pages, cell values,
 * generators) from step to step, so the steps only make sense run in order on the frame their
 * Setup drew. Every generator starts from a fixed seed, so the same arguments build the same
 * scene.
 */
#include "screen_scenes.h"

#include <algorithm>
#include <memory>
#include <random>

#include "scene_paint.h"

namespace orv::bench {
namespace {

// Rows kept at the bottom for the taskbar; the scripts keep their windows above it.
constexpr int kTaskbarHeight = 40;

// Multiplies before dividing, so the fraction keeps integer precision: Part(1920, 47, 100) is
// 90240 / 100 = 902.
int Part(int whole, int numerator, int denominator) { return whole * numerator / denominator; }

// Desktop colour over the whole canvas, then the taskbar strip over its bottom kTaskbarHeight
// rows, then eight buttons 29 by 28 pixels, 48 pixels apart.
void DrawDesktop(Canvas32& canvas) {
  canvas.Fill({0, 0, canvas.Width() - 1, canvas.Height() - 1}, kDesktop);
  const int top = canvas.Height() - kTaskbarHeight;
  canvas.Fill({0, top, canvas.Width() - 1, canvas.Height() - 1}, 0x1F2A36);
  for (int i = 0; i < 8; ++i) {
    canvas.Fill({12 + i * 48, top + 6, 40 + i * 48, top + 33}, 0x3C8DD8 + static_cast<std::uint32_t>(i) * 0x140A05);
  }
}

// One scene: draws its first frame, then changes it step by step.
class Script {
 public:
  // Setup must run once before any Step; Step then works on the same frame that Setup drew.
  virtual ~Script() = default;
  virtual void Setup(DibImage& frame) = 0;
  // Changes the frame; returns the changed rectangles.
  virtual std::vector<ScreenRect> Step(DibImage& frame) = 0;
};

// Overlapping text windows: the top one pages down, and every fourth step
// the window at the back comes to the front.
class TextWindows : public Script {
 public:
  // Three windows placed as percentages of the screen; on 1920 x 1080 the first frame is {96, 75,
  // 902, 669}. The vector's order is their stacking order, the last one on top.
  void Setup(DibImage& frame) override {
    Canvas32 canvas(frame);
    DrawDesktop(canvas);
    const int w = frame.width, h = frame.height;
    windows_ = {{{Part(w, 5, 100), Part(h, 7, 100), Part(w, 47, 100), Part(h, 62, 100)}, 0x1F5FA8, 0, {}},
                {{Part(w, 30, 100), Part(h, 20, 100), Part(w, 78, 100), Part(h, 88, 100)}, 0x2E7D32, 0, {}},
                {{Part(w, 62, 100), Part(h, 5, 100), Part(w, 96, 100), Part(h, 52, 100)}, 0x6A1B9A, 0, {}}};
    // Drawn front to back in vector order, so each later window covers the earlier ones where they
    // overlap.
    for (Window& window : windows_) Draw(canvas, window);
  }
  std::vector<ScreenRect> Step(DibImage& frame) override {
    Canvas32 canvas(frame);
    // On the 4th, 8th, 12th ... step the back window moves to the end of the vector and is redrawn
    // whole, at its current page, so its whole frame is reported.
    if (step_++ % 4 == 3) {
      std::rotate(windows_.begin(), windows_.begin() + 1, windows_.end());
      Draw(canvas, windows_.back());
      return {windows_.back().frame};
    }
    // Otherwise the top window turns a page: a new seed, and only its client area changes.
    Window& top = windows_.back();
    ++top.page;
    DrawPage(canvas, top.client, PageSeed(top));
    return {top.client};
  }

 private:
  struct Window {
    ScreenRect frame;
    std::uint32_t title;
    int page;
    ScreenRect client;
  };
  // One seed per window and page, e.g. page 2 gives 1000 * title + 2; the title colours differ, so
  // the windows' pages differ.
  static std::uint64_t PageSeed(const Window& window) {
    return 1000 * window.title + static_cast<std::uint64_t>(window.page);
  }
  // Stores the client area returned by the frame so Step can later repaint just that part; the
  // title colour also serves as the title's seed.
  void Draw(Canvas32& canvas, Window& window) {
    window.client = DrawWindowFrame(canvas, window.frame, window.title, window.title);
    DrawPage(canvas, window.client, PageSeed(window));
  }
  std::vector<Window> windows_;
  int step_ = 0;
};

// A spreadsheet filling the screen: each step edits the selected cell,
// recalculates a few others, moves the selection down and updates the
// formula and status bars.
class Spreadsheet : public Script {
 public:
  // The window fills the screen above the taskbar. A 60-row ribbon with buttons every 34 pixels,
  // the formula and status bars, then the grid: its origin leaves room for the row numbers on the
  // left and one header row below the formula bar. The column and row counts round down, so a part
  // cell at the right or bottom is never drawn.
  void Setup(DibImage& frame) override {
    Canvas32 canvas(frame);
    DrawDesktop(canvas);
    const ScreenRect client =
        DrawWindowFrame(canvas, {0, 0, frame.width - 1, frame.height - 1 - kTaskbarHeight}, 0x217346, 202);
    canvas.Fill({client.left, client.top, client.right, client.top + 59}, 0xF3F3F3);  // ribbon
    for (int x = client.left + 10; x + 24 < client.right; x += 34) {
      canvas.Fill({x, client.top + 18, x + 23, client.top + 41},
                  0x5B9BD5 + static_cast<std::uint32_t>(x % 7) * 0x101010);
    }
    formula_ = {client.left + 60, client.top + 62, client.right - 4, client.top + 86};
    status_ = {client.left, client.bottom - 23, client.right, client.bottom};
    canvas.Fill({client.left, client.top + 60, client.right, client.bottom}, 0xE6E6E6);
    origin_x_ = client.left + kRowHeaderWidth;
    origin_y_ = formula_.bottom + 4 + kCellHeight;
    columns_ = (client.right - origin_x_) / kCellWidthPx;
    rows_ = (status_.top - origin_y_) / kCellHeight;
    // Each column letter draws from random_, so these calls shift the values drawn from it below;
    // their order is part of the scene.
    for (int c = 0; c < columns_; ++c)
      DrawWord(canvas, origin_x_ + c * kCellWidthPx + 36, origin_y_ - 16, 1, random_, kInk);
    for (int r = 0; r < rows_; ++r)
      DrawNumber(canvas, origin_x_ - 6, origin_y_ + r * kCellHeight + 7, static_cast<std::uint32_t>(r + 1), kInk);
    // Values exist only in rows 1 to 39 and columns 0 to 13, about three in four of them non-zero;
    // all other cells stay 0 and are drawn empty.
    values_.assign(static_cast<std::size_t>(columns_ * rows_), 0);
    for (int r = 1; r < std::min(rows_, 40); ++r) {
      for (int c = 0; c < std::min(columns_, 14); ++c) {
        if (random_() % 4 != 0) values_[Index(c, r)] = static_cast<std::uint32_t>(random_() % 100'000);
      }
    }
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < columns_; ++c) DrawCell(canvas, c, r);
    }
    DrawBars(canvas);
  }
  // Sets a new value in the selected cell, changes three to six random cells of the same block,
  // then moves the selection one row down. The edited cell shows its new value when it is redrawn
  // as the old selection; repeated cells just repeat in the list. The bars are always repainted,
  // so both are reported.
  std::vector<ScreenRect> Step(DibImage& frame) override {
    Canvas32 canvas(frame);
    std::vector<ScreenRect> changed;
    values_[Index(sel_c_, sel_r_)] = static_cast<std::uint32_t>(random_() % 100'000);
    const int recalculated = 3 + static_cast<int>(random_() % 4);
    for (int i = 0; i < recalculated; ++i) {
      const int c = static_cast<int>(random_() % static_cast<std::uint64_t>(std::min(columns_, 14)));
      // This modulus needs at least two grid rows, and the one above at least one column.
      const int r = 1 + static_cast<int>(random_() % static_cast<std::uint64_t>(std::min(rows_, 40) - 1));
      values_[Index(c, r)] = static_cast<std::uint32_t>(random_() % 100'000);
      changed.push_back(DrawCell(canvas, c, r));
    }
    const int old_c = sel_c_, old_r = sel_r_;
    // Wraps to row 1 after the last value row: with rows_ = 45 the limit is 40, so row 39 goes to
    // row 1.
    sel_r_ = sel_r_ + 1 < std::min(rows_, 40) ? sel_r_ + 1 : 1;
    changed.push_back(DrawCell(canvas, old_c, old_r));
    changed.push_back(DrawCell(canvas, sel_c_, sel_r_));
    DrawBars(canvas);
    changed.push_back(formula_);
    changed.push_back(status_);
    return changed;
  }

 private:
  static constexpr int kCellWidthPx = 80, kCellHeight = 22, kRowHeaderWidth = 46;
  std::size_t Index(int c, int r) const { return static_cast<std::size_t>(r * columns_ + c); }
  // Repaints one cell from scratch: paper, a grey line on its right and bottom edges, then its
  // content. Header cells of columns 0 to 13 get a six-letter title from a generator seeded with
  // the column, so the title is the same on every redraw; other cells show their value
  // right-aligned when it is non-zero. The selected cell gets a two-pixel border inside its
  // rectangle. Returns the cell as the changed area.
  ScreenRect DrawCell(Canvas32& canvas, int c, int r) {
    const ScreenRect cell{origin_x_ + c * kCellWidthPx, origin_y_ + r * kCellHeight,
                          origin_x_ + (c + 1) * kCellWidthPx - 1, origin_y_ + (r + 1) * kCellHeight - 1};
    canvas.Fill(cell, kPaper);
    canvas.Fill({cell.right, cell.top, cell.right, cell.bottom}, 0xD4D4D4);
    canvas.Fill({cell.left, cell.bottom, cell.right, cell.bottom}, 0xD4D4D4);
    if (r == 0 && c < 14) {
      std::mt19937_64 title(static_cast<std::uint64_t>(c));
      DrawWord(canvas, cell.left + 6, cell.top + 7, 6, title, kInk);
    } else if (const std::uint32_t value = values_[Index(c, r)]; value != 0) {
      DrawNumber(canvas, cell.right - 5, cell.top + 7, value, kInk);
    }
    if (c == sel_c_ && r == sel_r_) {
      for (int inset = 0; inset < 2; ++inset) {
        canvas.Fill({cell.left + inset, cell.top + inset, cell.right - inset, cell.top + inset}, 0x217346);
        canvas.Fill({cell.left + inset, cell.bottom - inset, cell.right - inset, cell.bottom - inset}, 0x217346);
        canvas.Fill({cell.left + inset, cell.top + inset, cell.left + inset, cell.bottom - inset}, 0x217346);
        canvas.Fill({cell.right - inset, cell.top + inset, cell.right - inset, cell.bottom - inset}, 0x217346);
      }
    }
    return cell;
  }
  // The sum wraps modulo 2^32, but the largest possible sum, 546 cells times 99999, is about 54.6
  // million.
  void DrawBars(Canvas32& canvas) {
    canvas.Fill(formula_, kPaper);
    DrawNumber(canvas, formula_.left + 120, formula_.top + 8, values_[Index(sel_c_, sel_r_)], kInk);
    canvas.Fill(status_, 0xF3F3F3);
    std::uint32_t sum = 0;
    for (const std::uint32_t value : values_) sum += value;
    DrawNumber(canvas, status_.right - 200, status_.top + 7, sum, kInk);
  }
  std::mt19937_64 random_{202};
  ScreenRect formula_, status_;
  int origin_x_ = 0, origin_y_ = 0, columns_ = 0, rows_ = 0;
  int sel_c_ = 2, sel_r_ = 1;
  std::vector<std::uint32_t> values_;
};

// A web page whose large gradient banner slowly shifts its colours.
class Gradient : public Script {
 public:
  // The banner spans the upper 55% of the window below its navigation bar, inset 20 pixels; text
  // fills the rest of the window under it.
  void Setup(DibImage& frame) override {
    Canvas32 canvas(frame);
    DrawDesktop(canvas);
    const int w = frame.width, h = frame.height;
    const ScreenRect client =
        DrawWindowFrame(canvas, {Part(w, 10, 100), Part(h, 6, 100), Part(w, 90, 100), Part(h, 90, 100)}, 0x37474F, 303);
    canvas.Fill({client.left, client.top, client.right, client.top + 39}, 0xF1F3F4);  // navigation bar
    canvas.Fill({client.left + 120, client.top + 8, client.right - 120, client.top + 31}, kPaper);
    const int below = client.top + 40;
    banner_ = {client.left + 20, below + 20, client.right - 20, below + (client.bottom - below) * 55 / 100};
    DrawPage(canvas, {client.left, banner_.bottom + 1, client.right, client.bottom}, 303);
    DrawBanner(canvas);
  }
  // Only the banner is redrawn, with the gradient's stops moved by 24 phase units per step.
  std::vector<ScreenRect> Step(DibImage& frame) override {
    Canvas32 canvas(frame);
    phase_ += 24;
    DrawBanner(canvas);
    return {banner_};
  }

 private:
  // The generator is re-seeded on every redraw, so the banner's words come out the same each time
  // and only the gradient behind them changes.
  void DrawBanner(Canvas32& canvas) {
    DrawGradient(canvas, banner_, phase_);
    std::mt19937_64 words(33);
    DrawWord(canvas, banner_.left + 60, banner_.top + 60, 12, words, 0xFFFFFF, 3);
    DrawWord(canvas, banner_.left + 60, banner_.top + 110, 20, words, 0xFFFFFF, 2);
  }
  ScreenRect banner_;
  int phase_ = 0;
};

// A photo viewer panning across a picture.
class Photo : public Script {
 public:
  // A dark viewer with a toolbar, the picture view and a film strip of nine 120 by 71 thumbnails
  // below it with seeds 404 to 412; the view shows picture 404 from the pan offset.
  void Setup(DibImage& frame) override {
    Canvas32 canvas(frame);
    const int w = frame.width, h = frame.height;
    canvas.Fill({0, 0, w - 1, h - 1}, 0x1E1E1E);
    canvas.Fill({0, 0, w - 1, 47}, 0x2B2B2B);
    for (int x = 16; x + 24 < w; x += 44) canvas.Fill({x, 12, x + 23, 35}, 0x8A8A8A);
    view_ = {Part(w, 6, 100), Part(h, 9, 100), Part(w, 94, 100), Part(h, 88, 100)};
    for (int i = 0; i < 9; ++i) {  // film strip
      const int left = Part(w, 6, 100) + i * 130;
      DrawPhoto(canvas, {left, view_.bottom + 16, left + 119, view_.bottom + 86}, 404 + static_cast<std::uint64_t>(i));
    }
    DrawPhoto(canvas, view_, 404, x_, y_);
  }
  // Pans 9 to 15 pixels right and 3 to 7 down per step; the whole view is repainted and reported.
  std::vector<ScreenRect> Step(DibImage& frame) override {
    Canvas32 canvas(frame);
    x_ += 9 + static_cast<int>(random_() % 7);
    y_ += 3 + static_cast<int>(random_() % 5);
    DrawPhoto(canvas, view_, 404, x_, y_);
    return {view_};
  }

 private:
  std::mt19937_64 random_{404};
  ScreenRect view_;
  int x_ = 0, y_ = 0;
};

// Typing into an editor: a glyph (or a blank) per step, the caret moving
// on, and the line and column in the status bar.
class Typing : public Script {
 public:
  void Setup(DibImage& frame) override {
    Canvas32 canvas(frame);
    DrawDesktop(canvas);
    const int w = frame.width, h = frame.height;
    const ScreenRect client =
        DrawWindowFrame(canvas, {Part(w, 15, 100), Part(h, 8, 100), Part(w, 85, 100), Part(h, 90, 100)}, 0x1F5FA8, 505);
    canvas.Fill({client.left, client.top, client.right, client.top + 23}, 0xF0F0F0);  // menu
    std::mt19937_64 menu(5);
    for (int i = 0; i < 6; ++i) DrawWord(canvas, client.left + 10 + i * 70, client.top + 8, 4, menu, kInk);
    status_ = {client.left, client.bottom - 23, client.right, client.bottom};
    text_ = {client.left, client.top + 24, client.right, status_.top - 1};
    const int typed_from = text_.top + (text_.bottom - text_.top) * 2 / 5;
    DrawPage(canvas, {text_.left, text_.top, text_.right, typed_from}, 505);
    canvas.Fill({text_.left, typed_from, text_.right, text_.bottom}, kPaper);
    x_ = text_.left + 8;
    y_ = typed_from + 6;
    DrawStatus(canvas);
    DrawCaret(canvas, kInk);
  }
  // Erases the caret with paper, then either types a blank and draws the next word's length of 2
  // to 9 glyphs, or types one glyph of the current word. The caret then moves one cell right and
  // wraps when the next cell would pass the right margin; near the bottom it returns to the top
  // line and types over the text there. The status bar is refilled in one colour, so only its
  // strip of numbers is reported.
  std::vector<ScreenRect> Step(DibImage& frame) override {
    Canvas32 canvas(frame);
    const ScreenRect before = CaretArea();
    DrawCaret(canvas, kPaper);
    if (left_in_word_ == 0) {
      left_in_word_ = 2 + static_cast<int>(random_() % 8);  // a blank, then the next word
    } else {
      --left_in_word_;
      DrawWord(canvas, x_, y_, 1, random_, kInk);
    }
    x_ += kCellWidth;
    ++column_;
    if (x_ + kCellWidth > text_.right - 8) {
      x_ = text_.left + 8;
      y_ = y_ + 2 * kLinePitch < text_.bottom ? y_ + kLinePitch : text_.top + 30;
      column_ = 1;
      ++line_;
    }
    DrawCaret(canvas, kInk);
    DrawStatus(canvas);
    const ScreenRect after = CaretArea();
    const ScreenRect status_numbers{status_.left + 4, status_.top, status_.left + 160, status_.bottom};
    // A new line puts the two caret areas on different rows, so each is reported on its own; on
    // the same line one rectangle spans both.
    if (after.top != before.top) return {before, after, status_numbers};
    return {{before.left, before.top, after.right, after.bottom}, status_numbers};
  }

 private:
  // Covers the caret line, one column left of the glyph cell, and the glyph cell itself, from 3
  // rows above to 2 rows below the glyph.
  ScreenRect CaretArea() const { return {x_ - 1, y_ - 3, x_ + kGlyphWidth, y_ + kGlyphHeight + 2}; }
  void DrawCaret(Canvas32& canvas, std::uint32_t colour) {
    canvas.Fill({x_ - 1, y_ - 3, x_ - 1, y_ + kGlyphHeight + 2}, colour);
  }
  void DrawStatus(Canvas32& canvas) {
    canvas.Fill(status_, 0xF0F0F0);
    DrawNumber(canvas, status_.left + 60, status_.top + 7, static_cast<std::uint32_t>(line_), kInk);
    DrawNumber(canvas, status_.left + 150, status_.top + 7, static_cast<std::uint32_t>(column_), kInk);
  }
  std::mt19937_64 random_{505};
  ScreenRect text_, status_;
  int x_ = 0, y_ = 0, left_in_word_ = 5, line_ = 41, column_ = 1;
};

// A long document scrolled three lines per step in a reader window.
class Scrolling : public Script {
 public:
  // The number of updates sizes the document so the scroll has rows to move through.
  explicit Scrolling(int updates) : updates_(updates) {}
  // The document is as tall as the view plus (updates + 4) steps of 48 rows; with 24 updates that
  // is 1344 extra rows.
  void Setup(DibImage& frame) override {
    Canvas32 canvas(frame);
    DrawDesktop(canvas);
    const int w = frame.width, h = frame.height;
    const ScreenRect client = DrawWindowFrame(
        canvas, {Part(w, 12, 100), Part(h, 4, 100), Part(w, 88, 100), h - 1 - kTaskbarHeight - 8}, 0x37474F, 606);
    canvas.Fill({client.left, client.top, client.right, client.top + 35}, 0xF1F3F4);
    content_ = {client.left, client.top + 36, client.right - 16, client.bottom};
    scrollbar_ = {client.right - 15, client.top + 36, client.right, client.bottom};
    const int view_height = content_.bottom - content_.top + 1;
    document_ = DibImage(content_.right - content_.left + 1, view_height + (updates_ + 4) * kStep, 32);
    DrawDocument();
    Show(frame);
  }
  std::vector<ScreenRect> Step(DibImage& frame) override {
    // Clamped so the view never reads past the document's last row; once at the bottom the step
    // still repaints and reports the same view.
    offset_ = std::min(offset_ + kStep, document_.height - (content_.bottom - content_.top + 1));
    Show(frame);
    // Content and scrollbar touch, so one rectangle covers both.
    return {{content_.left, content_.top, scrollbar_.right, content_.bottom}};
  }

 private:
  static constexpr int kStep = 3 * kLinePitch;
  // Sections of 260 to 499 rows, each with a heading band 44 rows high; every third section holds
  // a picture across the middle two thirds of the width, the others hold text.
  void DrawDocument() {
    Canvas32 page(document_);
    std::mt19937_64 random(606);
    const int width = document_.width;
    for (int y = 0, section = 0; y < document_.height; ++section) {
      const int height = 260 + static_cast<int>(random() % 240);
      page.Fill({0, y, width - 1, y + 43}, kPaper);
      DrawWord(page, 24, y + 12, 8 + static_cast<int>(random() % 8), random, 0x1A237E, 2);  // heading
      if (section % 3 == 2) {
        page.Fill({0, y + 44, width - 1, y + height - 1}, kPaper);
        DrawPhoto(page, {width / 6, y + 52, width * 5 / 6, y + height - 12}, 606 + static_cast<std::uint64_t>(section));
      } else {
        DrawPage(page, {0, y + 44, width - 1, y + height - 1}, 6060 + static_cast<std::uint64_t>(section));
      }
      y += height;
    }
  }
  // Copies the document from the scroll offset into the content area, then redraws the scrollbar
  // with a 61-row thumb whose top moves down the track in proportion to offset over document
  // height.
  void Show(DibImage& frame) {
    Blit(document_, 0, offset_, frame, content_);
    Canvas32 canvas(frame);
    canvas.Fill(scrollbar_, 0xF0F0F0);
    const int track = scrollbar_.bottom - scrollbar_.top - 60;
    const int top = scrollbar_.top + track * offset_ / std::max(1, document_.height);
    canvas.Fill({scrollbar_.left + 3, top, scrollbar_.right - 3, top + 60}, 0xC1C1C1);
  }
  int updates_;
  DibImage document_;
  ScreenRect content_, scrollbar_;
  int offset_ = 0;
};

// A text window dragged across a photo wallpaper with desktop icons.
class WindowDrag : public Script {
 public:
  // Wallpaper, icons and taskbar are drawn first and kept as wallpaper_ before the window goes on,
  // so a step can restore what the window covered. The window itself is drawn once into its own
  // image, 40% by 50% of the screen.
  void Setup(DibImage& frame) override {
    Canvas32 canvas(frame);
    const int w = frame.width, h = frame.height;
    DrawPhoto(canvas, {0, 0, w - 1, h - 1}, 707);
    for (int i = 0; i < 8; ++i) {
      const int top = 20 + i * 90;
      canvas.Fill({24, top, 71, top + 47}, 0xF2C14E - static_cast<std::uint32_t>(i) * 0x101008);
      std::mt19937_64 label(static_cast<std::uint64_t>(i));
      DrawWord(canvas, 20, top + 56, 7, label, 0xFFFFFF);
    }
    canvas.Fill({0, h - kTaskbarHeight, w - 1, h - 1}, 0x1F2A36);
    wallpaper_ = frame;
    window_ = DibImage(Part(w, 40, 100), Part(h, 50, 100), 32);
    Canvas32 window(window_);
    const ScreenRect client = DrawWindowFrame(window, {0, 0, window_.width - 1, window_.height - 1}, 0x1F5FA8, 707);
    DrawPage(window, client, 7070);
    place_ = {Part(w, 20, 100), Part(h, 15, 100), Part(w, 20, 100) + window_.width - 1,
              Part(h, 15, 100) + window_.height - 1};
    Blit(window_, 0, 0, frame, place_);
  }
  // Moves by the velocity plus a jitter of -4 to 4 on each axis; a move that would leave the
  // screen sideways or enter the taskbar reverses both the move and the velocity. The old place is
  // restored before the window is copied to the new one; the other order would paint wallpaper
  // over the window where the two overlap. Both rectangles are reported.
  std::vector<ScreenRect> Step(DibImage& frame) override {
    const ScreenRect before = place_;
    int dx = vx_ + static_cast<int>(random_() % 9) - 4, dy = vy_ + static_cast<int>(random_() % 9) - 4;
    if (place_.right + dx >= frame.width || place_.left + dx < 0) dx = -dx, vx_ = -vx_;
    if (place_.bottom + dy >= frame.height - kTaskbarHeight || place_.top + dy < 0) dy = -dy, vy_ = -vy_;
    place_ = {place_.left + dx, place_.top + dy, place_.right + dx, place_.bottom + dy};
    Blit(wallpaper_, before.left, before.top, frame, before);
    Blit(window_, 0, 0, frame, place_);
    return {before, place_};
  }

 private:
  std::mt19937_64 random_{707};
  DibImage wallpaper_;
  DibImage window_;
  ScreenRect place_;
  int vx_ = 14, vy_ = 6;
};

// Only the scrolling script needs the update count.
std::unique_ptr<Script> ScriptFor(SceneKind kind, int updates) {
  switch (kind) {
    case SceneKind::kTextWindows:
      return std::make_unique<TextWindows>();
    case SceneKind::kSpreadsheet:
      return std::make_unique<Spreadsheet>();
    case SceneKind::kGradient:
      return std::make_unique<Gradient>();
    case SceneKind::kPhoto:
      return std::make_unique<Photo>();
    case SceneKind::kTyping:
      return std::make_unique<Typing>();
    case SceneKind::kScrolling:
      return std::make_unique<Scrolling>(updates);
    case SceneKind::kWindowDrag:
      return std::make_unique<WindowDrag>();
  }
  return nullptr;
}

}  // namespace

// The labels printed in the benchmark tables and error messages; a value outside the listed kinds
// gives "?".
std::string_view SceneName(SceneKind kind) {
  switch (kind) {
    case SceneKind::kTextWindows:
      return "text windows";
    case SceneKind::kSpreadsheet:
      return "spreadsheet";
    case SceneKind::kGradient:
      return "gradient";
    case SceneKind::kPhoto:
      return "photo";
    case SceneKind::kTyping:
      return "typing";
    case SceneKind::kScrolling:
      return "scrolling";
    case SceneKind::kWindowDrag:
      return "window drag";
  }
  return "?";
}

Scene MakeScene(SceneKind kind, int width, int height, int updates) {
  Scene scene;
  DibImage frame(width, height, 32);
  const std::unique_ptr<Script> script = ScriptFor(kind, updates);
  script->Setup(frame);
  scene.first = frame;
  // Used only to clip each step's rectangles to the frame, as a window or caret area can reach
  // past its edges.
  const Canvas32 bounds(frame);
  for (int i = 0; i < updates; ++i) {
    std::vector<ScreenRect> changed = script->Step(frame);
    for (ScreenRect& rect : changed) rect = bounds.Clip(rect);
    scene.updates.push_back({frame, std::move(changed)});
  }
  return scene;
}

}  // namespace orv::bench
