#pragma once

#include <cstddef>
#include <string>

#include "platform/file.hpp"
#include "platform/host_name.hpp"

// The standard streams as files of the script options, and the folder for temporary files.
// One pair of implementations: standard_streams_posix.cpp, standard_streams_windows.cpp.

namespace qorvel::hostfile {

/// Reads up to `capacity` bytes of standard input (a pipe, a file, a terminal); `got` is 0
/// at its end, also where a pipe's writer has gone. Returns 0 or the host's error number,
/// its words in FailureReason().
int ReadStandardInput(char* buffer, std::size_t capacity, std::size_t& got);

/// A handle of its own on what standard output writes to, for Write and Close: closing it
/// leaves standard output open. Bytes go through unchanged (no line-end translation).
/// Returns 0 or the host's error number, its words in FailureReason().
int OpenStandardOutput(Handle& handle);

/// The folder for temporary files, in the host's bytes and ending in its folder separator:
/// $TMPDIR, else /tmp on POSIX; the user's temporary folder on Windows.
std::string TemporaryFolder();

/// True when `name` leads to something that is there and is neither a regular file nor a
/// folder: a device, a FIFO, a socket, the pipe /dev/stdout names. Windows refuses its
/// devices by their names, and nothing else is such a thing there.
bool NamesNonRegularFile(const HostName& name);

/// True when `error`, the code of a failed write to standard output, says that its pipe's
/// reader has gone. On POSIX SIGPIPE ends the program first, and a write that meets EPIPE
/// (the signal ignored) is a write error like any other.
bool ReaderHasGone(int error);

}  // namespace qorvel::hostfile

namespace qorvel {

/// Puts the null device on each of the standard streams 0 to 2 that is closed, so that no
/// file the program opens later takes one of their numbers (a brush opened as standard
/// output). A closed standard output is remembered: WriteStandardOutput reports it. Called
/// first in main, before anything is opened.
void OpenClosedStandardStreams();

/// True when standard output was closed when OpenClosedStandardStreams ran.
bool StandardOutputWasClosed();
/// True when standard input was closed when OpenClosedStandardStreams last ran, or a read
/// of it since found that it leads nowhere (ReadStandardInput failed so).
bool StandardInputWasClosed();

}  // namespace qorvel
