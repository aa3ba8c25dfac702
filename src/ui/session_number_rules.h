#pragma once
// What the session-number dialog decides, apart from its window: which
// field text is a session number, how a pasted number is cleaned, how the
// alias and password are taken, and how the dialog opens after a failed
// join. Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "session/session_ui.h"

namespace orv {

inline constexpr std::int32_t kLowestSessionNumber = 10000;
inline constexpr std::int32_t kHighestSessionNumber = 99999;
// The alias and the password are kept in 32-byte fields.
inline constexpr std::size_t kCredentialChars = 31;

// Whether a number is covered by the server list (always true when no list
// is in use).
using SessionNumberCovered = std::function<bool(std::uint32_t)>;

// The number that Connect takes from the field, or 0 when it is refused.
// Taken: exactly five digits once leading and trailing blanks are removed,
// from 10000 to 99999, and covered (when `covered` is given). Anything else
// ("9999", "100000", "12345abc", "4294977296", "+12345") is refused.
std::int32_t AcceptedSessionNumber(std::string_view field, const SessionNumberCovered& covered);

// The field's new text after a change, when it must change: text with a
// line break in it (pasted) loses every CR, LF and blank. Nothing for any
// other text, so typing is left alone.
std::optional<std::string> CleanedSessionNumberField(std::string_view field);

// An alias or password field as the join takes it: without leading and
// trailing blanks, cut to 31 characters.
std::string TakenCredential(std::string_view field);

// What the alias field shows at first: the user name, else the settings'
// default user name, else "Client".
std::string AliasPrefill(std::string_view user_name, std::string_view default_user_name);

enum class SessionNumberFocus { kNumber, kPassword };

// How the dialog opens, by the last join error.
struct SessionNumberOpening {
  bool expanded = false;
  std::string number_text;  // what the session-number field shows
  std::string error_key;    // language-table key of the red error text; empty: none
  SessionNumberFocus focus = SessionNumberFocus::kNumber;
};

SessionNumberOpening OpeningFor(const SessionNumberPrompt& prompt);

// What the dialog is shown with.
struct SessionNumberDialogSetup {
  SessionNumberOpening opening;
  std::string alias;             // the alias field's first text
  std::string password;          // the password field's first text
  SessionNumberCovered covered;  // the server list's check; empty: none in use
};

// What the dialog gives back. number 0: cancelled.
struct SessionNumberAnswer {
  std::int32_t number = 0;
  std::string alias;     // taken; empty keeps the current alias
  std::string password;  // taken; empty clears the password
};

}  // namespace orv
