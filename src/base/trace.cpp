/*
 * Both calls hand one finished line to the platform sink; the stub form adds "stub: " in front.
 */
#include "base/trace.h"

#include <string>

namespace orv {

void Trace(std::string_view line) { WriteTraceLine(line); }

void TraceStub(std::string_view feature) {
  std::string line = "stub: ";
  line.append(feature);
  WriteTraceLine(line);
}

}  // namespace orv
