#pragma once
// The steps of the scripted participant: one step per line of a script file
// (or per --step flag), a verb and its arguments separated by blanks; blank
// lines and lines starting with '#' are skipped. Portable, stateless.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct PeerStep {
  std::string verb;
  std::vector<std::string> args;
  int line = 0;  // 1-based line in the script, 0 for a --step flag
};

// Appends the steps of `text`; false with `error` ("line 3: ...") on an
// unknown verb or a wrong number of arguments.
bool ParsePeerScript(std::string_view text, std::vector<PeerStep>& steps, std::string& error, bool numbered = true);

// The verbs with their usage, for --help.
std::string PeerScriptUsage();

// A whole decimal argument (no sign, no blanks); false otherwise.
bool ParseStepNumber(const std::string& text, std::uint32_t& value);
// Argument `index` as a count of seconds, or `fallback` when it is absent
// or not a number.
std::int64_t StepSeconds(const PeerStep& step, std::size_t index, std::int64_t fallback);

}  // namespace orv
