#pragma once
// The view's status line: the connection kind and both traffic rates, or
// the broken-link notice, and whether the text shown must change.
//
// Thread-safety: StatusLine has none of its own; the view's window thread
// owns it.
#include <cstdint>
#include <string>

#include "text/text_catalog.h"

namespace orv {

struct StatusInputs {
  std::int32_t session_number = 0;
  bool http = false;  // the relay connection uses port 80
  double send_bytes_per_second = 0;
  double receive_bytes_per_second = 0;
  bool recording = false;
  bool connection_broken = false;
};

// A rate in kilobytes with two decimals and thousands separators: 1234567
// bytes per second gives "1,205.63".
std::string FormatKilobytes(double bytes_per_second);

// The text of CONNBROKEN while the link is broken; otherwise the session
// number, " - " and CONNSTATUS with the kind ("HTTP" or "TCP") and
// "<send>KB/<receive>KB", then " REC" while recording.
std::string StatusText(const StatusInputs& inputs, const TextCatalog& texts);
// The same from the process's language table.
std::string StatusText(const StatusInputs& inputs);

class StatusLine {
 public:
  // True (and the text kept) when `text` differs from the one shown.
  bool Update(const std::string& text);
  const std::string& Shown() const { return shown_; }

 private:
  std::string shown_;
  bool any_ = false;
};

}  // namespace orv
