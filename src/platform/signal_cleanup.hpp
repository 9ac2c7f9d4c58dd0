#pragma once

namespace qorvel {

/// Registers `action` to run when the program is killed or crashes (any signal whose
/// default action ends the process, a console event such as Ctrl+C or closing the window,
/// a crash, std::terminate), after the terminal is given back and before the process dies;
/// null removes it. The action runs inside a signal handler, or on Windows on a thread of
/// its own while the program goes on: it may only do async-signal-safe work, such as
/// unlink(2) of a temporary file.
void SetSignalCleanup(void (*action)());

}  // namespace qorvel
