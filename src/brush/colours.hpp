#pragma once

// The text-palette colours the brush commands write their messages in.

namespace qorvel::colour {

inline constexpr int kBlack = 0;
inline constexpr int kGreen = 2;        ///< names as listing finds them
inline constexpr int kLightGreen = 10;  ///< progress and success
inline constexpr int kLightRed = 12;    ///< refusals and errors
inline constexpr int kYellow = 14;      ///< typed text, instructions that stay
inline constexpr int kWhite = 15;       ///< prompts, the texture total

}  // namespace qorvel::colour
