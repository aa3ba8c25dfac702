/*
 * Encodes and decodes the two type-256 view messages, each through one field list that serves both
 * LayoutBytes and ReadLayout. Classification goes by subtype and exact size, and both decoders
 * classify first, so a message of the wrong size or subtype never reaches ReadLayout.
 * ViewStateReport keeps the last state sent to decide whether a new one goes out.
 */
#include "view/view_state.h"

#include "base/byte_layout.h"

namespace orv {

namespace {

// Flags travel as -1 (every bit) for true.
constexpr std::uint32_t kTrue = 0xFFFFFFFFu;

// Wrapping each payload in its own type lets the LayoutOf overload pick that type's field list.
struct ViewStateWire {
  ViewState state;
};

struct ForceViewModeWire {
  ForceViewMode force;
};

}  // namespace

// 36 bytes: the subtype tag, two ints, two flags written as kTrue when set, and the four edges (4
// + 4 + 4 + 4 + 4 + 16).
void Fields(auto& v, LayoutOf<ViewStateWire> auto& wire) {
  v.Tag(kViewStateSubtype);
  v.Field(wire.state.participant);
  v.Field(wire.state.screen);
  v.Flag(wire.state.zoomed, kTrue);
  v.Flag(wire.state.hi_colour, kTrue);
  v.Field(wire.state.visible.left);
  v.Field(wire.state.visible.top);
  v.Field(wire.state.visible.right);
  v.Field(wire.state.visible.bottom);
}

// 12 bytes: the tag, the force value and four bytes of padding.
void Fields(auto& v, LayoutOf<ForceViewModeWire> auto& wire) {
  v.Tag(kForceViewModeSubtype);
  v.Field(wire.force.force);
  v.Pad(4);
}

Bytes EncodeViewState(const ViewState& state) { return LayoutBytes(ViewStateWire{state}); }

Bytes EncodeForceViewMode(const ForceViewMode& force) { return LayoutBytes(ForceViewModeWire{force}); }

ViewMessageKind ClassifyViewMessage(ByteView message) {
  // Fewer than four bytes cannot hold the subtype.
  if (message.size() < 4) return ViewMessageKind::kInvalid;
  LeReader reader(message);
  std::int32_t subtype = 0;
  if (!reader.I32(subtype)) return ViewMessageKind::kInvalid;
  // The size must match exactly; one byte more or less makes the message kInvalid.
  if (subtype == kViewStateSubtype && message.size() == kViewStateSize) return ViewMessageKind::kViewState;
  if (subtype == kForceViewModeSubtype && message.size() == kForceViewModeSize) return ViewMessageKind::kForceViewMode;
  return ViewMessageKind::kInvalid;
}

bool DecodeViewState(ByteView message, ViewState& out) {
  if (ClassifyViewMessage(message) != ViewMessageKind::kViewState) return false;
  ViewStateWire wire;
  if (!ReadLayout(message, wire)) return false;
  out = wire.state;
  return true;
}

bool DecodeForceViewMode(ByteView message, ForceViewMode& out) {
  if (ClassifyViewMessage(message) != ViewMessageKind::kForceViewMode) return false;
  ForceViewModeWire wire;
  if (!ReadLayout(message, wire)) return false;
  out = wire.force;
  return true;
}

std::string DepthCaption(int depth) { return std::string(depth == 4 ? "16" : depth == 16 ? "65K" : "256") + " Colors"; }

std::optional<bool> ForcedZoom(const ForceViewMode& force) {
  // -1 asks nothing; every other nonzero value, e.g. 7, means zoom.
  if (force.force == -1) return std::nullopt;
  return force.force != 0;
}

bool ViewStateReport::ShouldSend(const ViewState& now, bool forced) {
  // While no screen is shown nothing is sent or remembered, even when forced, so such a state
  // never suppresses a later one.
  if (now.screen < 0) return false;
  if (!forced && last_ && *last_ == now) return false;
  last_ = now;
  return true;
}

}  // namespace orv
