/*
 * Builds the view's status text from StatusInputs through a text lookup, either a given
 * TextCatalog or the process's table. StatusLine keeps the shown text, so a redraw happens only on
 * a change.
 */
#include "view/status_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/text_catalog.h"

namespace orv {

std::string FormatKilobytes(double bytes_per_second) {
  const double kilobytes = bytes_per_second / 1024.0;
  // NaN, infinities and negative rates all show as 0.00.
  if (!std::isfinite(kilobytes) || kilobytes < 0) return "0.00";
  // The 1e15 cap keeps the hundredths within the uint64 range. Example: 1234567 bytes is 1205.6318
  // KB, which is 120563 hundredths, whole part 1205 and fraction 63.
  const auto hundredths = static_cast<std::uint64_t>(std::llround(std::min(kilobytes, 1e15) * 100.0));
  std::string whole = std::to_string(hundredths / 100);
  // Commas go in from the right, every three digits; inserting at lower positions leaves the later
  // ones in place. 1205 gets one comma at 1, giving 1,205.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ",");
  char fraction[4];
  std::snprintf(fraction, sizeof(fraction), "%02u", static_cast<unsigned>(hundredths % 100));
  return whole + "." + fraction;
}

namespace {

template <typename Lookup>
std::string ComposeStatus(const StatusInputs& inputs, Lookup lookup) {
  // A broken link replaces the whole line, rates and recording mark included.
  if (inputs.connection_broken) return lookup("CONNBROKEN", std::nullopt, std::nullopt);
  const std::string rates =
      FormatKilobytes(inputs.send_bytes_per_second) + "KB/" + FormatKilobytes(inputs.receive_bytes_per_second) + "KB";
  std::string text =
      std::to_string(inputs.session_number) + " - " + lookup("CONNSTATUS", inputs.http ? "HTTP" : "TCP", rates);
  if (inputs.recording) text += " REC";
  return text;
}

}  // namespace

std::string StatusText(const StatusInputs& inputs, const TextCatalog& texts) {
  return ComposeStatus(inputs,
                       [&texts](std::string_view key, std::optional<std::string_view> first,
                                std::optional<std::string_view> second) { return texts.Lookup(key, first, second); });
}

std::string StatusText(const StatusInputs& inputs) {
  return ComposeStatus(inputs, [](std::string_view key, std::optional<std::string_view> first,
                                  std::optional<std::string_view> second) { return LookupText(key, first, second); });
}

bool StatusLine::Update(const std::string& text) {
  // any_ makes the first Update report a change, even for an empty text.
  if (any_ && text == shown_) return false;
  any_ = true;
  shown_ = text;
  return true;
}

}  // namespace orv
