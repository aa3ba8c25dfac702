#include "base/trace.h"

#include <string>

namespace orv {

void Trace(std::string_view line) { WriteTraceLine(line); }

void TraceStub(std::string_view step, std::string_view owner) {
  std::string line = "stub: ";
  line.append(step);
  line.append(" (not built yet: ");
  line.append(owner);
  line.append(")");
  WriteTraceLine(line);
}

}  // namespace orv
