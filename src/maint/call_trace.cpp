/*
 * Keeps a fixed per-thread array of routine names and a depth counter. A marker's constructor
 * stores its name only while there is room but always counts the level, and its destructor removes
 * one level, so markers must end in the reverse of their starting order. CallTraceText joins the
 * stored names.
 */
#include "maint/call_trace.h"

namespace orv {

namespace {

struct ThreadChain {
  const char* names[kCallTraceCapacity];
  std::size_t depth;
};

thread_local ThreadChain chain = {};

}  // namespace

CallTraceMarker::CallTraceMarker(const char* name) {
  // At depth 34, names 0 to 31 are kept and the last two levels are only counted.
  if (chain.depth < kCallTraceCapacity) chain.names[chain.depth] = name;
  ++chain.depth;
}

CallTraceMarker::~CallTraceMarker() { --chain.depth; }

std::string CallTraceText() {
  std::string text;
  // Reads no further than the array, even when depth has passed capacity.
  for (std::size_t i = 0; i < chain.depth && i < kCallTraceCapacity; ++i) {
    text += "->";
    text += chain.names[i];
  }
  if (chain.depth > kCallTraceCapacity) text += "->...";
  return text;
}

}  // namespace orv
