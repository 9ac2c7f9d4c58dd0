// The texts of the Windows error codes a file operation can meet, in the system's own
// (English) words; a file held by another program gets a shorter text of its own. Any other
// code gets the system's own text.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

#include "platform/host_error.hpp"

namespace qorvel::hostfile {
namespace {

// Turns a Windows error code into a short phrase by scanning a constant table, and asks the system
// for its message only when no row matches. A table hit returns a string literal, which stays
// valid for the whole run. A miss returns a per-thread buffer that the next miss on the same
// thread overwrites. The caller cannot tell the two apart, so a text that must outlast another
// call has to be copied.
struct ErrorText {
  DWORD error;
  const char* text;
};

// The first matching row wins, so the order matters only if a code appears twice. Texts are
// written without a final full stop, the same form SystemText gives its results.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file"},
    {ERROR_ACCESS_DENIED, "Access is denied"},
    {ERROR_INVALID_HANDLE, "The handle is invalid"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command"},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation"},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified"},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive"},
    {ERROR_WRITE_PROTECT, "The media is write protected"},
    {ERROR_NOT_READY, "The device is not ready"},
    {ERROR_CRC, "Data error (cyclic redundancy check)"},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device"},
    {ERROR_READ_FAULT, "The system cannot read from the specified device"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning"},
    {ERROR_SHARING_VIOLATION, "File is in use by another program"},
    {ERROR_LOCK_VIOLATION, "File is in use by another program"},
    {ERROR_HANDLE_EOF, "Reached the end of the file"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full"},
    {ERROR_NOT_SUPPORTED, "The request is not supported"},
    {ERROR_BAD_NETPATH, "The network path was not found"},
    {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred"},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available"},
    {ERROR_NETWORK_ACCESS_DENIED, "Network access is denied"},
    {ERROR_BAD_NET_NAME, "The network name cannot be found"},
    {ERROR_FILE_EXISTS, "The file exists"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect"},
    {ERROR_DISK_FULL, "There is not enough space on the disk"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid"},
    {ERROR_BUSY, "The requested resource is in use"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long"},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved"},
    {ERROR_DIRECTORY, "The directory name is invalid"},
    {ERROR_DELETE_PENDING,
     "The file cannot be opened because it is in the process of being deleted"},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error"},
    {ERROR_USER_MAPPED_FILE,
     "The requested operation cannot be performed on a file with a user-mapped section open"},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client"},
    {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed by the system"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system"},
    {ERROR_FILE_READ_ONLY, "The specified file is read only"},
};

/// The system's own text for `error`, in English where the system has it, else in its own
/// language, without the final full stop and line end; the number only where it has none.
const char* SystemText(DWORD error) {
  // Static so that the returned pointer outlives the call, and thread_local so that threads do not
  // overwrite each other's text.
  static thread_local char text[256];
  // System messages may hold placeholders such as %1. No arguments are passed below, so
  // IGNORE_INSERTS is needed to leave the placeholders as plain text.
  constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length =
      FormatMessageA(kFlags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                     sizeof text, nullptr);
  // A zero length means the call failed, for instance because the US English messages are not
  // installed. Language 0 lets the system search its own order of languages.
  if (length == 0) length = FormatMessageA(kFlags, nullptr, error, 0, text, sizeof text, nullptr);
  // System messages usually end in a full stop and a line break: "Access is denied.\r\n" has 19
  // characters and is cut to 16. Testing the length first keeps the index from going below zero.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  // Reached when both lookups failed, and also when trimming left nothing of the message.
  if (length == 0) {
    std::snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(error));
  } else {
    // Ends the text at its trimmed length. The index is inside the buffer, because the length
    // FormatMessageA returns does not count the closing NUL.
    text[length] = '\0';
  }
  return text;
}

}  // namespace

// The table is tried before the system, so its wording wins for each code it lists, whatever
// language the system uses.
const char* HostErrorText(unsigned long error) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.error == error) return entry.text;
  }
  return SystemText(error);
}

}  // namespace qorvel::hostfile
