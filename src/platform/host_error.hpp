#pragma once

// The host's words for its own error numbers: one table a host, host_error_posix.cpp
// (errno) and host_error_windows.cpp (GetLastError codes). The texts are fixed, so a
// message reads the same whatever language the C library or the system is set to, and
// every message that gives a host's reason (a refusal on the screen, a script's error
// line) takes it from here.

namespace qorvel::hostfile {

/// The host's text for `error` ("Is a directory", "Access is denied"), without a final full
/// stop. A file that another program holds reads "File is in use by another program" on
/// every host. An error the table does not know gets the system's own text (strerror,
/// FormatMessage), and its number only where the system has none. The text stays valid
/// until the next call.
const char* HostErrorText(unsigned long error);

}  // namespace qorvel::hostfile
