#include "screen/screen_receiver.h"

#include <algorithm>
#include <vector>

#include "wire/compression.h"
#include "screen/row_coder.h"

namespace orv {
namespace {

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
    if (!CheckRows(block, TargetOf(ImageOf(screen, header.depth)), header.depth == 16 ? 2 : 1)) return false;
    blocks.push_back({block, header.depth});
    stream = stream.subspan(block.size());
  }
  return true;
}

ScreenRect ToScreenArea(const DecodedArea& area, int depth, int height) {
  const int scale = depth == 4 ? 2 : 1;
  return {area.left * scale, height - area.bottom, area.right * scale, height - area.top};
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
      return OnUpdate(message);
    case ScreenSubtype::kClosed:
      return OnClosed(message);
  }
  return {};
}

ScreenOutcome ScreenReceiver::OnInfo(std::int32_t sender, ByteView message) {
  ScreenInfo info;
  if (!ParseScreenInfo(message, info) || info.owner != sender) return {};
  auto screen = std::make_unique<ViewerScreen>();
  // A host never sends its display DC, so a fresh screen shows 256 colours
  // until the first block says otherwise.
  screen->shown_depth = 8;
  screen->image4 = DibImage(info.width, info.height, 4);
  screen->image8 = DibImage(info.width, info.height, 8);
  screen->image16 = DibImage(info.width, info.height, 16);
  screen->info = std::move(info);
  const std::int32_t owner = screen->info.owner;
  screens_[static_cast<std::size_t>(owner)] = std::move(screen);
  screen_count_ = std::max(screen_count_, owner + 1);
  return {ScreenEvent::kScreenOpened, owner, {}};
}

ScreenOutcome ScreenReceiver::OnClosed(ByteView message) {
  std::int32_t owner = 0;
  if (!ParseScreenClosed(message, owner)) return {};
  screens_[static_cast<std::size_t>(owner)].reset();
  return {ScreenEvent::kScreenClosed, owner, {}};
}

void ScreenReceiver::MaybeRequestRefresh() {
  const std::int64_t now = clock_.NowMs();
  if (refresh_requested_ && now - last_refresh_ms_ <= kRefreshRequestIntervalMs) return;
  refresh_requested_ = true;
  last_refresh_ms_ = now;
  if (request_refresh_) request_refresh_();
}

ScreenOutcome ScreenReceiver::OnUpdate(ByteView message) {
  ScreenUpdate update;
  if (!ParseScreenUpdate(message, update)) return {};
  ViewerScreen* screen = screens_[static_cast<std::size_t>(update.owner)].get();
  if (screen == nullptr) {
    MaybeRequestRefresh();
    return {};
  }
  const std::size_t capacity = BlockStreamCapacity(screen->info.width, screen->info.height);
  ByteView stream;
  if (update.kind == PayloadKind::kZlib) {
    if (update.payload.empty()) return {ScreenEvent::kUpdated, update.owner, {}};
    if (!ZlibDecompress(update.payload, capacity, blocks_)) return {};
    stream = blocks_;
  } else {
    blocks_.resize(capacity);
    const std::int32_t n = BlockDecompress(update.payload, blocks_);
    stream = ByteView(blocks_.data(), static_cast<std::size_t>(std::max(0, n)));
  }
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
    Include(repaint, ToScreenArea(area, checked.depth, image.height), any);
  }
  return {ScreenEvent::kUpdated, update.owner, repaint};
}

}  // namespace orv
