#pragma once
// The program's version: what a session's relay checks at the join, what
// captions and logs name.

namespace orv {

inline constexpr char kProgramVersion[] = "2.34";

}  // namespace orv
