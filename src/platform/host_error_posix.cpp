// The texts of the error numbers a file operation can meet, as the C library gives them in
// its own (C) locale; any other number gets the C library's text.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host_error.hpp"

namespace qorvel::hostfile {
namespace {

// Turns an errno value into a fixed English phrase by walking a constant table from the top and
// returning the text of the first entry that matches. A number with no entry is formatted into a
// buffer kept per thread, so the caller gets a printable string for any input and never has to
// free it.
struct ErrorText {
  int error;
  const char* text;
};

// Entries need no sorting, since the lookup is linear. Where a platform gives two errno names one
// value, the earlier entry would win.
constexpr ErrorText kErrorTexts[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EFAULT, "Bad address"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ENOTTY, "Inappropriate ioctl for device"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EMLINK, "Too many links"},
    {EPIPE, "Broken pipe"},
    {ERANGE, "Numerical result out of range"},
    {ENAMETOOLONG, "File name too long"},
    {ENOLCK, "No locks available"},
    {ENOSYS, "Function not implemented"},
    {ENOTEMPTY, "Directory not empty"},
    {ELOOP, "Too many levels of symbolic links"},
    {ENODATA, "No data available"},
    {EOVERFLOW, "Value too large for defined data type"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {EOPNOTSUPP, "Operation not supported"},
    {ENOTCONN, "Transport endpoint is not connected"},
    {ETIMEDOUT, "Connection timed out"},
    {ESTALE, "Stale file handle"},
    {EDQUOT, "Disk quota exceeded"},
};

}  // namespace

const char* HostErrorText(unsigned long error) {
  for (const ErrorText& entry : kErrorTexts) {
    if (static_cast<unsigned long>(entry.error) == error) return entry.text;
  }
  // The C library's own words for the rest, in the language of its locale.
  static thread_local char other[128];
  std::snprintf(other, sizeof other, "%s", std::strerror(static_cast<int>(error)));
  return other;
}

}  // namespace qorvel::hostfile
