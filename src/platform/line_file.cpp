// LineFile: binding, opening, replacing and closing, and result handling over the host
// primitives; its reading and writing have files of their own.

#include "platform/line_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/host_error.hpp"
#include "platform/line_block.hpp"
#include "platform/runtime_error.hpp"
#include "platform/standard_streams.hpp"

namespace qorvel {

using line_block::kBlockSize;
using line_block::kEndMapOffset;

LineFile::LineFile(NeverReplaced) {
  MakeBlock();
  writeBytes_ = buffer_.get();
}

// Nothing is allocated here: with hundreds of work files, even the first page of a block
// each would outweigh their write buffers.
LineFile::LineFile(NeverReplaced, std::span<char> writeBuffer)
    : writeBytes_(writeBuffer.data()), blockLent_(true) {
  writeBuffer_ = writeBuffer.size();
}

// Zeroed once, so the scan past the text never looks at bytes nothing wrote; calloc leaves
// the pages of a large block untouched until they are used, so a file only ever read does not
// pay for the write buffer's size, and one only ever written not for the line-end map.
void LineFile::MakeBlock() {
  char* bytes = static_cast<char*>(std::calloc(kBlockSize, 1));
  if (bytes == nullptr) throw std::bad_alloc();
  // The file's start is a line's.
  std::memset(bytes, '\n', kLeadBytes);
  buffer_.reset(bytes + kLeadBytes);
  endMap_ = reinterpret_cast<uint64_t*>(bytes + kEndMapOffset);
}

void LineFile::FreeLentBlock() {
  if (!blockLent_) return;
  buffer_.reset();
  endMap_ = nullptr;
}

// Made with the file, so that a save allocates nothing while the program runs.
LineFile::LineFile() : LineFile(NeverReplaced{}) { replacement_.Reserve(); }

// free() needs the address calloc gave, so the shift made in the constructor is undone here.
void LineFile::FreeBytes::operator()(char* block) const { std::free(block - kLeadBytes); }

// The result code is dropped here: a caller that must know whether the last text was written has
// to call Close first.
LineFile::~LineFile() { Release(); }

// ---------------------------------------------------------------------------------------
// Results.

const char* result::Meaning(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kAccessDenied:
      return "Access denied";
    case kDiskWriteError:
      return "Disk write error";
    case kFileNotOpen:
      return "File not open";
    case kNotOpenForInput:
      return "File not open for input";
    case kNotOpenForOutput:
      return "File not open for output";
    case kInvalidName:
      return "Invalid file name";
    default:
      return hostfile::HostErrorText(static_cast<unsigned long>(code));
  }
}

void LineFile::Fail(int code, Use use, void* callSite) {
  // The host's words are taken once, so a later failure that found none never shows them.
  const char* hostReason = hostfile::FailureReason();
  std::snprintf(failureReason_, sizeof failureReason_, "%s",
                hostReason[0] != '\0' ? hostReason : result::Meaning(code));
  hostfile::SetFailureReason("");
  if (use == Use::kTolerant) {
    result_ = code;
    return;
  }
  // The program ends here; a half-written replacement must not outlive it.
  if (replacement_.underWay()) DiscardReplacement();
  RaiseRuntimeError(code, callSite);
}

int LineFile::TakeResult() {
  const int code = result_;
  result_ = result::kOk;
  return code;
}

// Sets its own reason before calling Fail, which would otherwise pick up words left by an earlier
// host call.
bool LineFile::CheckReadable(Use use, void* callSite) {
  if (state_ == State::kReading) return true;
  hostfile::SetFailureReason(state_ == State::kClosed ? "File not open"
                                                      : "File not open for input");
  Fail(state_ == State::kClosed ? result::kFileNotOpen : result::kNotOpenForInput, use, callSite);
  return false;
}

bool LineFile::CheckWritable(Use use, void* callSite) {
  if (state_ == State::kWriting) return true;
  hostfile::SetFailureReason(state_ == State::kClosed ? "File not open"
                                                      : "File not open for output");
  Fail(state_ == State::kClosed ? result::kFileNotOpen : result::kNotOpenForOutput, use, callSite);
  return false;
}

// ---------------------------------------------------------------------------------------
// Opening and closing.

void LineFile::Bind(const Line& name) { Bind(HostName::FromCp866(name.view())); }

// Release runs before the name changes, while the open file's pending text can still go out
// through its handle.
void LineFile::Bind(const HostName& name) {
  Release();
  hostName_ = name;
  name_ = name.shown();
}

// A failure to close the previous file stops the new open, so text lost there is reported and not
// passed over. The LineFile is closed by then in either case.
bool LineFile::PrepareOpen(Use use, void* callSite) {
  if (IsOpen()) {
    if (const int code = Release(); code != 0) {
      Fail(code, use, callSite);
      return false;
    }
  }
  return CheckName(use, callSite);
}

bool LineFile::CheckName(Use use, void* callSite) {
  if (hostName_.usable()) return true;
  hostfile::SetFailureReason("Invalid file name");
  Fail(result::kInvalidName, use, callSite);
  return false;
}

void LineFile::Open(State mode, Use use, void* callSite, bool sharedRead) {
  if (!PrepareOpen(use, callSite)) return;
  const bool reading = mode == State::kReading;
  if (const int code = sharedRead ? hostfile::OpenForSharedReading(hostName_, handle_)
                       : reading  ? hostfile::OpenForReading(hostName_, handle_)
                                  : hostfile::OpenForWriting(hostName_, handle_);
      code != 0) {
    Fail(code, use, callSite);
  } else if (reading) {
    StartReading();
  } else {
    StartWriting();
  }
}

// Must not be inlined: __builtin_return_address(0) would then give the return address of the
// function it was inlined into, and the error report would name the wrong place.
[[gnu::noinline]] void LineFile::OpenForReading(Use use) {
  Open(State::kReading, use, __builtin_return_address(0));
}

[[gnu::noinline]] void LineFile::OpenForSharedReading(Use use) {
  Open(State::kReading, use, __builtin_return_address(0), true);
}

[[gnu::noinline]] void LineFile::OpenForWriting(Use use) {
  Open(State::kWriting, use, __builtin_return_address(0));
}

// True means only that the host knows such files, not that one is open: a tolerant caller still
// has to look at TakeResult. False is the sign to take another way.
[[gnu::noinline]] bool LineFile::OpenUnnamed(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!PrepareOpen(use, callSite)) return true;
  bool unsupported = false;
  if (const int code = hostfile::CreateUnnamed(hostName_, handle_, unsupported); code != 0) {
    Fail(code, use, callSite);
    return true;
  }
  if (unsupported) return false;
  StartWriting();
  return true;
}

// Closes the open file itself instead of through PrepareOpen, which would also demand a usable
// bound name; none is needed here.
[[gnu::noinline]] void LineFile::OpenStandardOutput(Use use) {
  void* callSite = __builtin_return_address(0);
  if (IsOpen()) {
    if (const int code = Release(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  }
  if (const int code = hostfile::OpenStandardOutput(handle_); code != 0) {
    Fail(code, use, callSite);
    return;
  }
  StartWriting();
}

// Text still in the buffer is written out before Rewind, since reading uses the same buffer and
// must find that text in the file. A closed file fails in CheckReadable.
[[gnu::noinline]] void LineFile::ReadFromStart(Use use) {
  void* callSite = __builtin_return_address(0);
  if (state_ == State::kWriting) {
    if (const int code = WritePending(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  } else if (!CheckReadable(use, callSite)) {
    return;
  }
  Rewind(use, callSite);
}

int LineFile::Release() {
  ReleaseReplacedFile();
  if (!IsOpen()) return result::kOk;
  if (replacement_.underWay()) {
    DiscardReplacement();
    return result::kOk;
  }
  int code = state_ == State::kWriting ? WritePending() : result::kOk;
  const int closeCode = hostfile::Close(handle_);
  if (code == result::kOk) code = closeCode;
  state_ = State::kClosed;
  ForgetLineEnds();
  FreeLentBlock();
  return code;
}

// Closing a file that is not open is a failure here, while Release takes it as success.
[[gnu::noinline]] void LineFile::Close(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!IsOpen()) {
    hostfile::SetFailureReason("File not open");
    Fail(result::kFileNotOpen, use, callSite);
    return;
  }
  if (const int code = Release(); code != 0) Fail(code, use, callSite);
}

// A closed file gives a default Identity, without asking the host.
hostfile::Identity LineFile::Identity() const {
  return IsOpen() ? hostfile::IdentityOf(handle_) : hostfile::Identity{};
}

// ---------------------------------------------------------------------------------------
// Replacing: the new file written beside the bound one, and its commit in its place.

[[gnu::noinline]] void LineFile::OpenForReplacing(Use use, Durability durability) {
  void* callSite = __builtin_return_address(0);
  // An earlier replacement that was never committed goes first; so does the old file of
  // an earlier commit.
  if (replacement_.underWay()) DiscardReplacement();
  ReleaseReplacedFile();
  if (!CheckName(use, callSite)) return;
  replacement_.Reserve();
  // Text still pending for the bound file reaches it before anything else happens.
  if (state_ == State::kWriting) {
    if (const int code = WritePending(); code != 0) {
      Fail(code, use, callSite);
      return;
    }
  }
  if (const int code = replacement_.Begin(hostName_, handle_, IsOpen(), durability); code != 0) {
    Fail(code, use, callSite);
    return;
  }
  replacedState_ = state_;
  StartWriting();
  replacement_.StartWriteback();
}

[[gnu::noinline]] void LineFile::CommitReplacement(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckWritable(use, callSite)) return;
  int code = WritePending();
  if (code == 0 && replacement_.underWay()) code = replacement_.Commit(handle_);
  if (code != 0) {
    Fail(code, use, callSite);
    // Tolerant: the new file goes, the bound file stays as it was.
    if (replacement_.underWay()) ReturnToReplacedFile();
  }
}

void LineFile::ReturnToReplacedFile() {
  const hostfile::Handle replaced = replacement_.TakeReplaced();
  DiscardReplacement();
  if (!replaced.IsOpen()) return;
  handle_ = replaced;
  if (replacedState_ == State::kReading) {
    StartReading();
  } else {
    StartWriting();
  }
}

[[gnu::noinline]] void LineFile::CheckReplacing(Use use) {
  void* callSite = __builtin_return_address(0);
  if (!CheckName(use, callSite)) return;
  if (const int code = hostfile::CheckReplaceable(hostName_, handle_); code != 0) {
    Fail(code, use, callSite);
  }
}

void LineFile::ReleaseReplacedFile() { replacement_.CloseReplaced(); }

void LineFile::DiscardReplacement() {
  replacement_.Drop(handle_);
  end_ = 0;
  state_ = State::kClosed;
  ForgetLineEnds();
}

}  // namespace qorvel
