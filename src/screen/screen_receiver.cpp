#include "screen/screen_receiver.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/trace.h"
#include "screen/row_coder.h"
#include "wire/compression.h"

namespace orv {
namespace {

constexpr std::size_t kDeflateMaxRatio = 1032;

struct CheckedBlock {
  ByteView block;
  int depth = 0;
};

DibImage& ImageOf(ViewerScreen& screen, int depth) {
  return depth == 4 ? screen.image4 : depth == 16 ? screen.image16 : screen.image8;
}

DecodeTarget TargetOf(DibImage& image) {
  return {image.bits, static_cast<int>(ValuesPerRow(image.width, image.depth)), image.height, image.stride};
}

// Gives the screen its image of `depth` (black, as the showing side's
// previous frame starts) if it has none yet. False when the memory cannot be
// had.
bool EnsureImage(ViewerScreen& screen, int depth) {
  DibImage& image = ImageOf(screen, depth);
  if (!image.bits.empty()) return true;
  try {
    image = DibImage(screen.info.width, screen.info.height, depth);
  } catch (const std::bad_alloc&) {
    image = DibImage();
    return false;
  }
  return true;
}

// Splits the stream into blocks and checks each against its image; false
// at the first fault, with nothing applied.
bool CheckStream(ByteView stream, ViewerScreen& screen, std::vector<CheckedBlock>& blocks) {
  while (!stream.empty()) {
    BlockHeader header;
    if (!ReadBlockHeader(stream, header) || header.length < 0 ||
        static_cast<std::size_t>(header.length) > stream.size() - kBlockHeaderSize || !IsScreenDepth(header.depth)) {
      return false;
    }
    const ByteView block = stream.first(kBlockHeaderSize + static_cast<std::size_t>(header.length));
    if (!EnsureImage(screen, header.depth)) return false;
    if (!CheckRows(block, TargetOf(ImageOf(screen, header.depth)), header.depth == 16 ? 2 : 1)) return false;
    blocks.push_back({block, header.depth});
    stream = stream.subspan(block.size());
  }
  return true;
}

// The decoded area in top-down pixels, cut to the image: a 16-colour row
// of odd width ends in half a byte, and nothing outside the image may ever
// reach the view.
ScreenRect ToScreenArea(const DecodedArea& area, int depth, const DibImage& image) {
  const int scale = depth == 4 ? 2 : 1;
  const ScreenRect raw{area.left * scale, image.height - area.bottom, area.right * scale, image.height - area.top};
  return {std::clamp(raw.left, 0, image.width), std::clamp(raw.top, 0, image.height),
          std::clamp(raw.right, 0, image.width), std::clamp(raw.bottom, 0, image.height)};
}

void Include(ScreenRect& total, const ScreenRect& more, bool& any) {
  if (more.right <= more.left || more.bottom <= more.top) return;
  total = any ? ScreenRect{std::min(total.left, more.left), std::min(total.top, more.top),
                           std::max(total.right, more.right), std::max(total.bottom, more.bottom)}
              : more;
  any = true;
}

}  // namespace

std::size_t BlockStreamCapacity(int width, int height) {
  const std::int64_t usual = static_cast<std::int64_t>(width) * height * 5 / 2;
  const std::int64_t worst = static_cast<std::int64_t>(kBlockHeaderSize) * static_cast<std::int64_t>(kMaxBands) +
                             static_cast<std::int64_t>(height) * (kRowRecordSize + 2ll * width);
  return static_cast<std::size_t>(std::max(usual, worst));
}

ScreenReceiver::ScreenReceiver(Clock& clock, std::function<void()> request_refresh)
    : clock_(clock), request_refresh_(std::move(request_refresh)) {}

const ViewerScreen* ScreenReceiver::Screen(std::int32_t owner) const {
  if (owner < 0 || owner >= kScreenSlots) return nullptr;
  return screens_[static_cast<std::size_t>(owner)].get();
}

void ScreenReceiver::CloseAll() {
  for (auto& screen : screens_) screen.reset();
}

ScreenOutcome ScreenReceiver::OnScreenMessage(std::int32_t sender, ByteView message) {
  std::int32_t subtype = 0;
  if (!ReadScreenSubtype(message, subtype)) return {};
  switch (static_cast<ScreenSubtype>(subtype)) {
    case ScreenSubtype::kInfo:
      return OnInfo(sender, message);
    case ScreenSubtype::kUpdate:
      return OnUpdate(sender, message);
    case ScreenSubtype::kClosed:
      return OnClosed(sender, message);
  }
  return {};
}

ScreenOutcome ScreenReceiver::OnInfo(std::int32_t sender, ByteView message) {
  ScreenInfo info;
  if (!ParseScreenInfo(message, info) || info.owner != sender) return {};
  if (info.width > kMaxViewerWidth || info.height > kMaxViewerHeight) return {};
  if (is_showing_ && !is_showing_(sender)) {
    refused_[static_cast<std::size_t>(sender)] = true;
    Trace("screen: ScreenInfo of participant " + std::to_string(sender) + " dropped, not listed as showing");
    return {};
  }
  refused_[static_cast<std::size_t>(sender)] = false;
  const std::int32_t owner = info.owner;
  // The old screen goes first, so that two full screens never coexist.
  screens_[static_cast<std::size_t>(owner)].reset();
  std::unique_ptr<ViewerScreen> screen(new (std::nothrow) ViewerScreen);
  if (!screen) return {};
  // A host never sends its display DC, so a fresh screen shows 256 colours
  // until the first block says otherwise; the other depths are built when
  // their first block arrives.
  screen->shown_depth = 8;
  screen->info = std::move(info);
  if (!EnsureImage(*screen, screen->shown_depth)) return {};
  screens_[static_cast<std::size_t>(owner)] = std::move(screen);
  screen_count_ = std::max(screen_count_, owner + 1);
  return {ScreenEvent::kScreenOpened, owner, {}};
}

ScreenOutcome ScreenReceiver::OnClosed(std::int32_t sender, ByteView message) {
  std::int32_t owner = 0;
  if (!ParseScreenClosed(message, owner) || owner != sender) return {};
  screens_[static_cast<std::size_t>(owner)].reset();
  return {ScreenEvent::kScreenClosed, owner, {}};
}

bool ScreenReceiver::RefusedSenderNowShows() {
  if (!is_showing_) return false;
  bool shows = false;
  for (std::size_t slot = 0; slot < refused_.size(); ++slot) {
    if (refused_[slot] && is_showing_(static_cast<std::int32_t>(slot))) {
      refused_[slot] = false;
      shows = true;
    }
  }
  return shows;
}

void ScreenReceiver::MaybeRequestRefresh() {
  const std::int64_t now = clock_.NowMs();
  if (refresh_requested_ && now - last_refresh_ms_ <= kRefreshRequestIntervalMs) return;
  refresh_requested_ = true;
  last_refresh_ms_ = now;
  if (request_refresh_) request_refresh_();
}

bool ScreenReceiver::Decompress(const ScreenUpdate& update, std::size_t capacity, ByteView& stream) {
  // Both forms start with the length they expand to, which the screen's
  // capacity bounds; memory follows what the stream really yields.
  try {
    bool expanded = false;
    if (update.kind == PayloadKind::kZlib) {
      // Deflate expands at most 1,032-fold: a declared length beyond that
      // would only make the buffer large before the stream fails.
      if (update.payload.size() < 4) return false;
      const std::size_t most = (update.payload.size() - 4) * kDeflateMaxRatio + kDeflateMaxRatio;
      expanded = ZlibDecompress(update.payload, std::min(capacity, most), blocks_);
    } else {
      expanded = BlockDecompressGrowing(update.payload, capacity, blocks_);
    }
    if (!expanded) return false;
  } catch (const std::bad_alloc&) {
    Bytes().swap(blocks_);
    return false;
  }
  stream = blocks_;
  return true;
}

ScreenOutcome ScreenReceiver::OnUpdate(std::int32_t sender, ByteView message) {
  ScreenUpdate update;
  if (!ParseScreenUpdate(message, update) || update.owner != sender) return {};
  ViewerScreen* screen = screens_[static_cast<std::size_t>(update.owner)].get();
  if (screen == nullptr) {
    MaybeRequestRefresh();
    return {};
  }
  const std::size_t capacity = BlockStreamCapacity(screen->info.width, screen->info.height);
  ByteView stream;
  if (update.kind == PayloadKind::kZlib && update.payload.empty()) return {ScreenEvent::kUpdated, update.owner, {}};
  if (!Decompress(update, capacity, stream)) return {};
  std::vector<CheckedBlock> blocks;
  if (!CheckStream(stream, *screen, blocks)) return {};
  ScreenRect repaint;
  bool any = false;
  for (const CheckedBlock& checked : blocks) {
    DibImage& image = ImageOf(*screen, checked.depth);
    DecodedArea area;
    const bool applied = checked.depth == 16 ? DecodeRows16(checked.block, TargetOf(image), area)
                                             : DecodeRows(checked.block, TargetOf(image), area);
    if (!applied) continue;  // cannot happen: checked above
    screen->shown_depth = checked.depth;
    Include(repaint, ToScreenArea(area, checked.depth, image), any);
  }
  return {ScreenEvent::kUpdated, update.owner, repaint};
}

}  // namespace orv
