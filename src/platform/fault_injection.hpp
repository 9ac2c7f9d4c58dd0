#pragma once

// Test seam in the host file primitives: every system call they make (open, read, write,
// close, fsync, rename, unlink, lock, stat and the rest; on Windows CreateFile, ReadFile,
// WriteFile, FlushFileBuffers, the rename and disposition through SetFileInformationByHandle,
// the attribute and access-list calls) is one numbered file operation, and one chosen
// operation can be made to fail with a chosen host error. Off by default; when off it costs
// one counter increment and one predictable branch per call.

namespace qorvel::hostfile {

/// Starts counting file operations from zero and makes operation number
/// `operationNumber` (1 is the next one) fail with the host error `error` (an errno value on
/// POSIX, a Windows error code on Windows), once. 0 injects nothing.
void InjectFileFault(long operationNumber, int error);

/// File operations made since the last InjectFileFault (or since the program started).
long FileOperationCount();

}  // namespace qorvel::hostfile
