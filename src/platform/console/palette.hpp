#pragma once

// The 16 colours of the console's text palette, by the numbers the console uses.

namespace qorvel::colour {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;  ///< names as listing finds them
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;  ///< progress and success
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;  ///< refusals and errors
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;  ///< typed text, instructions that stay
inline constexpr int kWhite = 15;   ///< prompts, the texture total

}  // namespace qorvel::colour
