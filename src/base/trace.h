#pragma once
// The program's diagnostic trace: one line per event, for developers and
// tests. It is not the transfer log (that belongs to the network layer); it
// names start-up steps and, above all, every step that is still a stub, so
// that a stub never passes for the real thing.

#include <string_view>

namespace orv {

void Trace(std::string_view line);

// Records that a feature is not built yet and its caller goes on as if it
// had succeeded: "stub: <feature>", e.g. "stub: session-number dialog".
void TraceStub(std::string_view feature);

// Platform sink: writes one finished line. Defined in trace_sink_<platform>.cpp.
void WriteTraceLine(std::string_view line);

}  // namespace orv
