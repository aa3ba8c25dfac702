/*
 * Holds the session-number dialog's rules as pure string functions: which field text counts as a
 * number, how pasted text is cleaned, how credentials are trimmed, and how the dialog opens after
 * a failed join.
 */
#include "ui/session_number_rules.h"

#include "base/text_util.h"

namespace orv {

namespace {

constexpr std::size_t kSessionNumberDigits = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t AcceptedSessionNumber(std::string_view field, const SessionNumberCovered& covered) {
  const std::string_view digits = TrimBlanks(field);
  // The length is checked before any arithmetic, so at most 99999 is ever accumulated.
  // "4294977296" never reaches the loop.
  if (digits.size() != kSessionNumberDigits) return 0;
  std::int32_t number = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return 0;
    number = number * 10 + (c - '0');
  }
  // The range check refuses a leading zero: "09999" becomes 9999, which is below 10000.
  if (number < kLowestSessionNumber || number > kHighestSessionNumber) return 0;
  // The server list is asked only about a number that has passed every other check.
  if (covered && !covered(static_cast<std::uint32_t>(number))) return 0;
  return number;
}

std::optional<std::string> CleanedSessionNumberField(std::string_view field) {
  // Returning nothing when there is no line break leaves typed text untouched. Only CR, LF and
  // spaces are removed, so tabs remain.
  if (field.find_first_of("\r\n") == std::string_view::npos) return std::nullopt;
  std::string cleaned;
  for (const char c : field) {
    if (c != '\r' && c != '\n' && c != ' ') cleaned += c;
  }
  return cleaned;
}

std::string TakenCredential(std::string_view field) {
  // The text is trimmed before it is cut: 2 blanks + 35 characters + 2 blanks becomes 31
  // characters.
  return std::string(TrimBlanks(field).substr(0, kCredentialChars));
}

std::string AliasPrefill(std::string_view user_name, std::string_view default_user_name) {
  if (!user_name.empty()) return std::string(user_name);
  if (!default_user_name.empty()) return std::string(default_user_name);
  return "Client";
}

SessionNumberOpening OpeningFor(const SessionNumberPrompt& prompt) {
  SessionNumberOpening opening;
  switch (prompt.last_error) {
    case JoinError::kBadPassword:
    case JoinError::kPasswordRequired:
      opening.expanded = true;
      // A last number of 0 leaves the field empty.
      if (prompt.last_number != 0) opening.number_text = std::to_string(prompt.last_number);
      opening.error_key = prompt.last_error == JoinError::kBadPassword ? "WRONGPASSWORD" : "MISSINGPASSWORD";
      opening.focus = SessionNumberFocus::kPassword;
      break;
    case JoinError::kInvalidSessionNumber:  // the field starts empty
    case JoinError::kNone:
    case JoinError::kConnection:
      break;
  }
  return opening;
}

}  // namespace orv
