#include "script/standard_input.hpp"

#include <memory>

#include "platform/line_file.hpp"
#include "platform/private_folder.hpp"
#include "platform/standard_streams.hpp"
#include "script/diagnostics.hpp"

namespace qorvel::script {
namespace {

/// "cannot copy into a temporary file in FOLDER", FOLDER as a message shows it.
std::string CannotCopy(const ArgumentFile& folder) {
  std::string what = "cannot copy into a temporary file in ";
  AppendMessageText(what, folder.typed);
  return what;
}

/// Where the host makes no unnamed file in the temporary folder: a named one in a private
/// folder there, which the caller's PrivateFolderGuard removes. Empty, or the error line.
std::string OpenNamedCopy(const ArgumentFile& file, const ArgumentFile& folder, LineFile& copy) {
  // Only a failure to make the folder is returned from here; a failed open stays in `copy` for the
  // caller's TakeResult.
  if (const int code = MakePrivateFolder(folder.typed.c_str()); code != result::kOk) {
    const std::string_view host = hostfile::FailureReason();
    return FileErrorLine(file.typed, CannotCopy(folder),
                         host.empty() ? ResultCodeReason(code) : std::string(host));
  }
  const std::string path = std::string(PrivateFolderPath()) + std::string(kNamedCopy);
  copy.Bind(HostName::FromHostBytes(path.c_str()));
  copy.OpenForWriting(Use::kTolerant);
  return {};
}

/// The line for standard input that was closed when the program started.
std::string ClosedLine(const ArgumentFile& file) {
  return FileErrorLine(file.typed, "cannot read", "standard input is closed");
}

/// Turns the written copy to reading from its start.
void ReadCopyFromStart(LineFile& copy, bool named) {
  // A file without a name cannot be opened again by path, so it is turned round while still open.
  if (!named) {
    copy.ReadFromStart(Use::kTolerant);
    return;
  }
  copy.Close(Use::kTolerant);
  if (copy.TakeResult() == result::kOk) copy.OpenForReading(Use::kTolerant);
}

}  // namespace

ArgumentFile StandardStreamFile() {
  return {std::string(kStandardStreamName), HostName::FromCp866(kStandardStreamName), true};
}

ArgumentFile TemporaryFolderPlace() {
  std::string folder = hostfile::TemporaryFolder();
  // Built before `folder` is moved from in the return.
  HostName name = HostName::FromHostBytes(folder.c_str());
  return {std::move(folder), name, false};
}

std::string CopyStandardInput(const ArgumentFile& file, LineFile& copy) {
  if (StandardInputWasClosed()) return ClosedLine(file);
  const ArgumentFile folder = TemporaryFolderPlace();
  copy.Bind(folder.name);
  bool named = false;
  if (!copy.OpenUnnamed(Use::kTolerant)) {
    named = true;
    if (std::string error = OpenNamedCopy(file, folder, copy); !error.empty()) return error;
  }
  if (const int code = copy.TakeResult(); code != result::kOk) {
    return FileErrorLine(file.typed, CannotCopy(folder), FileFailureReason(copy, code));
  }
  const auto block = std::make_unique<char[]>(LineFile::kReadBlock);
  for (;;) {
    std::size_t got = 0;
    if (hostfile::ReadStandardInput(block.get(), LineFile::kReadBlock, got) != 0) {
      if (StandardInputWasClosed()) return ClosedLine(file);
      return FileErrorLine(file.typed, "cannot read", hostfile::FailureReason());
    }
    if (got == 0) break;
    copy.Write({block.get(), got}, Use::kTolerant);
    if (const int code = copy.TakeResult(); code != result::kOk) {
      return FileErrorLine(file.typed, CannotCopy(folder), FileFailureReason(copy, code));
    }
  }
  ReadCopyFromStart(copy, named);
  if (const int code = copy.TakeResult(); code != result::kOk) {
    return FileErrorLine(file.typed, CannotCopy(folder), FileFailureReason(copy, code));
  }
  return {};
}

}  // namespace qorvel::script
