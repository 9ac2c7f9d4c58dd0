#pragma once

#include <cstddef>
#include <string>

#include "platform/file.hpp"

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

}  // namespace qorvel::hostfile

namespace qorvel {

/// Puts the null device on each of the standard streams 0 to 2 that is closed, so that no
/// file the program opens later takes one of their numbers (a brush opened as standard
/// output). A closed standard output is remembered: WriteStandardOutput reports it. Called
/// first in main, before anything is opened.
void OpenClosedStandardStreams();

/// True when standard output was closed when OpenClosedStandardStreams ran.
bool StandardOutputWasClosed();

}  // namespace qorvel
