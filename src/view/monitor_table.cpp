/*
 * Files decoded view states by sender id in a fixed 65-slot table, and turns the entries about
 * one's own screen into legend lines for the monitor dialog. StoreMessage decodes a message and
 * hands the result to Store, which checks the id's range and that the state names its sender.
 * MonitorLines walks the table in id order and matches each entry against the session list.
 */
#include "view/monitor_table.h"

#include <cmath>

namespace orv {

bool MonitorTable::Store(std::int32_t sender, const ViewState& state) {
  // Refusing a state whose participant differs from the sender keeps one viewer from overwriting
  // another's entry.
  if (sender < 0 || static_cast<std::size_t>(sender) >= kEntries || state.participant != sender) return false;
  entries_[static_cast<std::size_t>(sender)] = state;
  return true;
}

bool MonitorTable::StoreMessage(std::int32_t sender, ByteView message) {
  ViewState state;
  // Store is reached only when decoding succeeds.
  return DecodeViewState(message, state) && Store(sender, state);
}

const std::optional<ViewState>& MonitorTable::Entry(std::int32_t participant) const {
  // A static empty optional lets an out-of-range id still get a reference that outlives the call.
  static const std::optional<ViewState> kNone;
  if (participant < 0 || static_cast<std::size_t>(participant) >= kEntries) return kNone;
  return entries_[static_cast<std::size_t>(participant)];
}

void MonitorTable::Clear(std::int32_t participant) {
  if (participant >= 0 && static_cast<std::size_t>(participant) < kEntries) {
    entries_[static_cast<std::size_t>(participant)].reset();
  }
}

std::string MonitorLegendText(const std::string& name, const ViewState& state) {
  std::string text = name;
  if (state.zoomed) text += " ZOOM";
  if (state.hi_colour) text += " HIRES";
  return text;
}

namespace {

std::int32_t Scale(std::int32_t value, std::int32_t from, std::int32_t to) {
  // Uses lround, so halves go away from zero: 1 × 2 / 4 = 0.5 becomes 1.
  return static_cast<std::int32_t>(std::lround(static_cast<double>(value) * to / from));
}

}  // namespace

ScreenRect ScaleToPreview(const ScreenRect& visible, ViewSize remote, ViewSize preview) {
  // A zero remote side would divide by zero in Scale, so it gives an empty rectangle instead. The
  // preview size is not checked.
  if (remote.width <= 0 || remote.height <= 0) return {};
  return {Scale(visible.left, remote.width, preview.width), Scale(visible.top, remote.height, preview.height),
          Scale(visible.right, remote.width, preview.width), Scale(visible.bottom, remote.height, preview.height)};
}

std::vector<MonitorLine> MonitorLines(const MonitorTable& table, std::int32_t own_id,
                                      const std::vector<MonitorPerson>& people, ViewSize remote, ViewSize preview) {
  std::vector<MonitorLine> lines;
  for (std::int32_t id = 0; id < static_cast<std::int32_t>(MonitorTable::kEntries); ++id) {
    const std::optional<ViewState>& entry = table.Entry(id);
    // Skips this participant, ids with no entry, and viewers of another screen.
    if (id == own_id || !entry || entry->screen != own_id) continue;
    // Searches the list linearly. The first person with the id names the line, and an entry with
    // no listed person gets no line.
    for (const MonitorPerson& person : people) {
      if (person.id != id) continue;
      MonitorLine line;
      line.id = id;
      line.text = MonitorLegendText(person.name, *entry);
      line.colour = ParticipantColourOf(id);
      // A zoomed viewer's area is left out, so its frame stays empty.
      if (!entry->zoomed) line.frame = ScaleToPreview(entry->visible, remote, preview);
      lines.push_back(std::move(line));
      break;
    }
  }
  return lines;
}

}  // namespace orv
