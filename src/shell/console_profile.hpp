#pragma once

#include "platform/console/console.hpp"
#include "platform/profile_store.hpp"

namespace qorvel {

/// The console profile the program writes, in the order it is written: insert mode off,
/// history keeping duplicates, an 80x25 buffer, the window at (20, 20), a 10x18 font of
/// family 0x30 and normal weight, white on dark grey pop-ups, the font "terminal".
inline constexpr profile_store::ProfileValue kDefaultConsoleProfile[] = {
    profile_store::NumberValue("insertmode", 0),
    profile_store::NumberValue("historynodup", 0),
    profile_store::NumberValue("screenbuffersize", 0x00190050),
    profile_store::NumberValue("windowposition", 0x00140014),
    profile_store::NumberValue("fontsize", 0x0012000A),
    profile_store::NumberValue("fontfamily", 0x30),
    profile_store::NumberValue("fontweight", 0x190),
    profile_store::NumberValue("popupcolors", 0x8F),
    profile_store::TextValue("facename", "terminal"),
    profile_store::TextValue("lang", "0"),
};

/// Makes sure the console keeps a profile for this executable. Returns when it exists;
/// otherwise writes the default one, asks for a restart and ends the program (code 0).
/// When the profile cannot be stored it says why and returns, and start-up goes on.
void EnsureConsoleProfile(Console& console);

}  // namespace qorvel
