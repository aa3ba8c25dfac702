#pragma once
// The proxy credentials dialog ("Passwort erforderlich"): a modal dialog
// built in memory with fixed German texts, asking for a user name and a
// password. Its result is "user:password" with every ":" taken out of both
// fields, or empty when the user cancels.
//
// Threads: runs its own modal loop on the calling thread; any thread may
// ask (the session's HTTP threads do, one at a time).

#include <functional>
#include <string>

#include "net/wininet_session_win.h"

namespace orv {

inline constexpr wchar_t kCredentialsDialogTitle[] = L"Passwort erforderlich";
inline constexpr int kCredentialsUserId = 1001;
inline constexpr int kCredentialsPasswordId = 1002;
inline constexpr int kCredentialsPromptId = 1003;

// "AskProxyCredentials" without the session checks: shows the dialog with
// `title` below its prompt line and returns its result.
std::string ShowProxyCredentialsDialog(const std::string& title);

// The prompt the program's WinINet session uses.
class ProxyCredentialsDialog final : public CredentialsPrompt {
 public:
  // `session_ending` (no dialog once the session ends) and `hide_status`
  // (the status window steps aside) come from the session layer; either
  // may be empty.
  ProxyCredentialsDialog(std::function<bool()> session_ending, std::function<void()> hide_status)
      : session_ending_(std::move(session_ending)), hide_status_(std::move(hide_status)) {}

  std::string Ask(const std::string& title) override;

 private:
  const std::function<bool()> session_ending_;
  const std::function<void()> hide_status_;
};

}  // namespace orv
