#pragma once
// The session-number dialog: asks for the five-digit number of the session
// to join and, in its expanded part, for the alias and the session password.
// Modal, top-most, centred, with a client area of 460 x 215 pixels (460 x 282
// expanded) inside the skinned frame, and skinned buttons.
//
// Threads: runs its own modal loop on the calling thread (the join's).

#include <string>

#include "ui/session_number_rules.h"

namespace orv {

// Control ids, for the program and for the tests that drive the dialog.
inline constexpr int kSessionLogoId = 9050;
inline constexpr int kSessionIconId = 1000;
inline constexpr int kSessionPromptId = 1001;
inline constexpr int kSessionLabelId = 1002;
inline constexpr int kSessionNumberId = 1003;
inline constexpr int kSessionWarningId = 1004;
inline constexpr int kSessionMoreLabelId = 1013;
inline constexpr int kSessionMoreId = 1010;
inline constexpr int kSessionCredentialsLabelId = 1007;
inline constexpr int kSessionAliasLabelId = 1008;
inline constexpr int kSessionAliasId = 1009;
inline constexpr int kSessionPasswordLabelId = 1011;
inline constexpr int kSessionPasswordId = 1012;
inline constexpr int kSessionErrorId = 1020;
inline constexpr int kSessionConnectId = 1;  // IDOK: Enter connects
inline constexpr int kSessionCancelId = 2;   // IDCANCEL: Escape and the close command cancel

// The client area's sizes: the controls' places are given inside it.
inline constexpr int kSessionDialogWidth = 460;
inline constexpr int kSessionDialogHeight = 215;
inline constexpr int kSessionDialogExpandedHeight = 282;

// Shows the dialog until the user connects with an accepted number or
// cancels (number 0). A refused number shows the WRONGSESSION box and the
// dialog stays.
SessionNumberAnswer AskSessionNumberInDialog(const SessionNumberDialogSetup& setup);

}  // namespace orv
