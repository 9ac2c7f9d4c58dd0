#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"
#include "platform/file_state.hpp"
#include "platform/private_folder.hpp"
#include "platform/runtime_error.hpp"
#include "platform/standard_streams.hpp"
#include "script/diagnostics.hpp"
#include "script/metadata_lines.hpp"
#include "script/open_file_limit.hpp"
#include "script/private_work_files.hpp"
#include "script/regroup_order.hpp"
#include "script/regroup_seam.hpp"
#include "script/script_commands.hpp"
#include "script/standard_input.hpp"
#include "script/texture_table.hpp"

namespace qorvel::script {

namespace {

constexpr std::string_view kReadingWorkFiles = "cannot read a work file beside it";
constexpr std::string_view kWritingWorkFiles = "cannot write a work file beside it";

std::function<void()> beforeCommit;

/// Ends a run early with its reply; thrown by the steps below, caught in RegroupBrush.
struct Stop {
  CommandReply reply;
};

[[noreturn]] void Fail(std::string line, int exitCode = kExitFailure) {
  throw Stop{{exitCode, {}, std::move(line)}};
}

/// What a run-time error of the core interrupted, for its `qorvel: FILE: what (why)` line:
/// `what` for the file the step names, `workFileWhat` for a work file, which is named by the
/// target it stands beside.
struct Step {
  std::string file;
  std::string_view what;
  std::string_view workFileWhat = kReadingWorkFiles;
};

/// What the work files of a run take together, each its LineFile and its write buffer: up to
/// nine have buffers of the full size, more share it in smaller ones, so that a run stays
/// within 8 MiB up to the most work files the limit on open files leaves room for (1008).
constexpr std::size_t kWorkFilesMemory = 2560 * 1024;
/// Write buffers are whole cache lines...
constexpr std::size_t kBufferStep = 64;
/// ...and hold at least two lines at their longest.
constexpr std::size_t kSmallestWorkFileBuffer = 512;

/// The write buffer of each of `count` work files.
std::size_t WorkFileBuffer(std::size_t count) {
  const std::size_t share = kWorkFilesMemory / std::max<std::size_t>(count, 1);
  const std::size_t room = share > sizeof(LineFile) ? share - sizeof(LineFile) : 0;
  return std::clamp(room / kBufferStep * kBufferStep, kSmallestWorkFileBuffer,
                    LineFile::kWriteBuffer);
}

/// The work files of a run, one for each texture, in one block, their write buffers in
/// another: made once the count is known, and never replaced, so none carries a
/// replacement's state. A work file makes a block to read through only when it is read
/// rather than passed on unread, and one at a time: each is closed once copied.
class WorkFileArray {
 public:
  WorkFileArray() = default;
  // Delegated, so that the files made before one that fails to be made are freed.
  explicit WorkFileArray(std::size_t count) : WorkFileArray() {
    const std::size_t buffer = WorkFileBuffer(count);
    buffers_ = std::make_unique_for_overwrite<char[]>(count * buffer);
    files_ = std::allocator<LineFile>().allocate(count);
    capacity_ = count;
    for (; made_ < count; ++made_) {
      const std::span<char> writeBuffer{buffers_.get() + made_ * buffer, buffer};
      new (files_ + made_) LineFile(LineFile::NeverReplaced{}, writeBuffer);
    }
  }
  ~WorkFileArray() { Free(); }
  WorkFileArray(const WorkFileArray&) = delete;
  WorkFileArray& operator=(WorkFileArray&& other) noexcept {
    Free();
    std::swap(buffers_, other.buffers_);
    std::swap(files_, other.files_);
    std::swap(capacity_, other.capacity_);
    std::swap(made_, other.made_);
    return *this;
  }

  std::span<LineFile> all() const { return {files_, made_}; }

 private:
  // The files go first: closing them writes out what their buffers hold.
  void Free() {
    for (LineFile& file : all()) file.~LineFile();
    if (files_ != nullptr) std::allocator<LineFile>().deallocate(files_, capacity_);
    files_ = nullptr;
    capacity_ = 0;
    made_ = 0;
    buffers_.reset();
  }

  std::unique_ptr<char[]> buffers_;  ///< the write buffers of the files, one after another
  LineFile* files_ = nullptr;
  std::size_t capacity_ = 0;  ///< LineFiles' room in files_
  std::size_t made_ = 0;      ///< LineFiles made in it, from the first
};

/// The files of one run, with their buffers: too large for the stack.
struct RegroupFiles {
  LineFile source;
  TextureTable table;
  SlotOrder order;
  Line folder;  ///< the private folder's path, in the form the names of a Line take
  WorkFileArray workFileSlots;
  std::vector<WrittenWorkFile> written;
  PolygonBuffer polygon;
  SplitLosses losses;
  std::string warnings;  ///< the losses --lossy lets through, for standard error
  LineFile output;
  /// FILE as the run first opened it; unknown for standard input's copy, or where the host
  /// tells no file states apart.
  hostfile::Identity sourceIdentity;
  bool unnamed = false;    ///< the work files have no names: closed, they are gone
  ArgumentFile workPlace;  ///< the file the work files stand beside, or the temporary folder

  /// The work files, slot 1 first.
  std::span<LineFile> workFiles() const { return workFileSlots.all(); }
  /// The work file of slot `slot`, 1 to the number of textures.
  LineFile& workFile(int slot) const {
    return workFileSlots.all()[static_cast<std::size_t>(slot) - 1];
  }
};

const auto kNoProgress = [](std::size_t) {};

/// Why a LineFile refused: the host's words where it gave them, else the code's meaning.
std::string Reason(const LineFile& file, int code) { return FileFailureReason(file, code); }

void OpenSource(const ArgumentFile& file, RegroupFiles& files) {
  LineFile& source = files.source;
  if (file.standardStream) {
    if (std::string error = CopyStandardInput(file, source); !error.empty()) Fail(error);
    return;
  }
  source.Bind(file.name);
  // Shared with other script runs' reading; the screen's exclusive hold still keeps it out.
  source.OpenForSharedReading(Use::kTolerant);
  if (const int code = source.TakeResult(); code != result::kOk) {
    Fail(FileErrorLine(file.typed, "cannot open", Reason(source, code)));
  }
  files.sourceIdentity = source.Identity();
}

// Another program's hold on FILE need not keep it from writing there: what was read must
// still be FILE, unchanged, when the result takes its place. Where FILE's states cannot be
// told apart, no state counts as a change.
void CheckSourceUnchanged(const ArgumentFile& file, const RegroupFiles& files) {
  if (!files.sourceIdentity.Known()) return;
  if (hostfile::IdentityOfName(file.name) == files.sourceIdentity) return;
  std::string line;
  AppendMessageText(line, file.typed);
  Fail(ErrorLine(line + ": changed while it was regrouped; nothing was written"));
}

void ReadOrder(const RegroupRequest& request, RegroupFiles& files) {
  const TextureTable& table = files.table;
  if (table.count < 1) {
    Fail(FileErrorLine(request.file.typed, "cannot regroup", kNoTexturesReason));
  }
  const OrderResult order = ParseRegroupOrder(request.order, table.listed());
  if (!order.ok) Fail(OrderErrorLine(request.file.typed, order.error), kExitUsage);
  files.order = order.order;
}

/// "qorvel: write error (REASON)", as for any text the program fails to write to standard
/// output.
std::string WriteErrorLine(std::string_view reason) {
  return ErrorLine("write error (" + std::string(reason) + ")");
}

// Every work file stays open from Split to Save: a brush of more textures than the process
// may open files is refused before any is made.
void CheckOpenFileLimit(const ArgumentFile& file, const TextureTable& table) {
  const long limit = WorkFileLimit(table.count);
  if (table.count <= limit) return;
  Fail(FileErrorLine(file.typed, "cannot regroup",
                     std::to_string(table.count) + " textures, and the limit on open files " +
                         "leaves room for " + std::to_string(limit) + " work files"));
}

/// The work files of every slot, not open yet.
void MakeWorkFiles(RegroupFiles& files) {
  files.workFileSlots = WorkFileArray(static_cast<std::size_t>(files.table.count));
  files.written.assign(static_cast<std::size_t>(files.table.count), WrittenWorkFile{});
}

[[noreturn]] void RefuseOutput(const ArgumentFile& output, const LineFile& file, int code) {
  Fail(FileErrorLine(output.typed, "cannot create", Reason(file, code)));
}

/// FILE refused: its folder, where that takes no new file, else FILE itself (read-only,
/// immutable, held by another program).
[[noreturn]] void RefuseSource(const ArgumentFile& file, const LineFile& source, int code) {
  if (const int folderCode = hostfile::CheckFolderTakesNewFile(source.hostName())) {
    const std::string_view host = hostfile::FailureReason();
    Fail(FileErrorLine(file.typed, "cannot store beside it, it is unchanged",
                       host.empty() ? ResultCodeReason(folderCode) : std::string(host)));
  }
  Fail(FileErrorLine(file.typed, "cannot replace it, it is unchanged", Reason(source, code)));
}

// As the screen's Save: what would refuse the result at the end (a folder that takes no
// new file, or lets none be renamed or removed; a target that cannot be replaced) refuses
// it before any work file is made.
void CheckTargetFirst(const RegroupRequest& request, RegroupFiles& files) {
  if (request.output && request.output->standardStream) {
    if (StandardOutputWasClosed()) Fail(WriteErrorLine(std::strerror(EBADF)));
    return;
  }
  if (request.output && hostfile::NamesNonRegularFile(request.output->name)) {
    Fail(FileErrorLine(request.output->typed, "cannot create",
                       "not a regular file; --output=- writes standard output"));
  }
  LineFile& target = request.output ? files.output : files.source;
  if (request.output) target.Bind(request.output->name);
  target.CheckReplacing(Use::kTolerant);
  if (const int code = target.TakeResult(); code != result::kOk) {
    if (request.output) RefuseOutput(*request.output, target, code);
    RefuseSource(request.file, target, code);
  }
}

/// Opens the work file of each slot without a name, beside the target, so that no way the
/// run ends leaves one behind. False where the host makes no such file there.
bool OpenUnnamedWorkFiles(const ArgumentFile& target, RegroupFiles& files) {
  for (int slot = 1; slot <= files.table.count; ++slot) {
    LineFile& workFile = files.workFile(slot);
    workFile.Bind(target.name);
    if (!workFile.OpenUnnamed(Use::kTolerant)) return false;
    if (const int code = workFile.TakeResult(); code != result::kOk) {
      Fail(FileErrorLine(target.typed, "cannot create a work file beside it",
                         Reason(workFile, code)));
    }
  }
  files.unnamed = true;
  return true;
}

void MakeWorkFolder(const ArgumentFile& target, Line& folder) {
  // A named copy of standard input made it already.
  if (PrivateFolderPath()[0] != '\0') {
    folder = HostName::FromHostBytes(PrivateFolderPath()).shown();
    return;
  }
  if (const int code = MakePrivateFolder(target.typed.c_str()); code != result::kOk) {
    const std::string_view host = hostfile::FailureReason();
    Fail(FileErrorLine(target.typed, "cannot make a work folder beside it",
                       host.empty() ? ResultCodeReason(code) : std::string(host)));
  }
  folder = HostName::FromHostBytes(PrivateFolderPath()).shown();
}

/// Binds the work file of each slot, in the table's current order, to its path in the
/// private folder.
void BindWorkFiles(const ArgumentFile& target, RegroupFiles& files) {
  for (int slot = 1; slot <= files.table.count; ++slot) {
    Line path;
    if (!PrivateWorkFileName(files.folder.view(), slot, path)) {
      Fail(FileErrorLine(target.typed, "cannot regroup",
                         "a work file's path beside it would be longer than 255 characters"));
    }
    files.workFile(slot).Bind(path);
  }
}

/// Where unnamed files cannot be had: named work files in a private folder beside the target.
void OpenNamedWorkFiles(const ArgumentFile& target, RegroupFiles& files) {
  MakeWorkFolder(target, files.folder);
  BindWorkFiles(target, files);
  for (int slot = 1; slot <= files.table.count; ++slot) {
    LineFile& workFile = files.workFile(slot);
    workFile.OpenForWriting(Use::kTolerant);
    if (const int code = workFile.TakeResult(); code != result::kOk) {
      Fail(FileErrorLine(target.typed, "cannot create a work file", Reason(workFile, code)));
    }
  }
}

/// Split: every polygon into the work file of its texture.
void SplitIntoWorkFiles(const ArgumentFile& file, RegroupFiles& files, Step& step) {
  step = {file.typed, "cannot read", kWritingWorkFiles};
  if (file.standardStream) {
    files.source.ReadFromStart();
  } else {
    files.source.OpenForSharedReading();
  }
  const bool listEnded = SplitPolygons(files.source, files.table.slots, files.workFiles(),
                                       files.polygon, kNoProgress, files.losses);
  CountLossesPastTheList(files.source, listEnded, files.losses);
}

/// The unnamed work files, written, read back from their start through the same handles and
/// noted as this run wrote them: they go on to the target in whole blocks, unchecked.
void ReadUnnamedWorkFiles(const ArgumentFile& target, RegroupFiles& files) {
  std::fill(files.written.begin(), files.written.end(), WrittenWorkFile{});
  for (int slot = 1; slot <= files.table.count; ++slot) {
    LineFile& workFile = files.workFile(slot);
    // What is still pending goes out first, so that a full disk is not taken for a failed
    // read: without a replacement under way the commit only writes it out.
    workFile.CommitReplacement(Use::kTolerant);
    if (const int code = workFile.TakeResult(); code != result::kOk) {
      Fail(FileErrorLine(target.typed, kWritingWorkFiles, Reason(workFile, code)));
    }
    workFile.ReadFromStart(Use::kTolerant);
    if (const int code = workFile.TakeResult(); code != result::kOk) {
      Fail(FileErrorLine(target.typed, kReadingWorkFiles, Reason(workFile, code)));
    }
    files.written[static_cast<std::size_t>(slot) - 1] = {workFile.name(), workFile.Identity()};
  }
}

// Faithful or refused: a list that would lose lines stops the run before anything is
// renamed or written, unless --lossy lets it through with the same losses as warnings.
void CheckLosses(const RegroupRequest& request, RegroupFiles& files) {
  if (!files.losses.Any()) return;
  if (!request.lossy) Fail(SplitLossLines(request.file.typed, files.losses));
  files.warnings = SplitLossWarnings(request.file.typed, files.losses);
}

void OpenWorkFilesForReading(const ArgumentFile& target, RegroupFiles& files) {
  for (int slot = 1; slot <= files.table.count; ++slot) {
    LineFile& workFile = files.workFile(slot);
    workFile.OpenForReading(Use::kTolerant);
    if (const int code = workFile.TakeResult(); code != result::kOk) {
      Fail(FileErrorLine(target.typed, "cannot read a work file", Reason(workFile, code)));
    }
  }
}

/// The named work files, closed and noted, then opened again for reading.
void ReadNamedWorkFiles(const ArgumentFile& target, RegroupFiles& files) {
  for (LineFile& workFile : files.workFiles()) workFile.Close();
  RecordWrittenWorkFiles(files.workFiles(), files.written);
  OpenWorkFilesForReading(target, files);
}

/// Save: the work files in the new order between the frame lines, into `target`. Each work
/// file goes as soon as it is copied, its removal overlapping the copies that follow.
void WriteRegrouped(RegroupFiles& files, LineFile& target) {
  const auto removeCopied = [&files](const LineFile& workFile) {
    if (!files.unnamed) RemovePrivateFileSoon(workFile.hostName());
  };
  WriteRecomposedList(files.workFiles(), files.written, target, kNoProgress, removeCopied);
}

/// The complete new file in `target`'s place, while `source` is still as first read. A
/// tolerant `commit` that fails leaves `target` as it was, its code pending.
void CommitRegrouped(const ArgumentFile& source, const RegroupFiles& files, LineFile& target,
                     Use commit = Use::kStrict) {
  if (beforeCommit) beforeCommit();
  CheckSourceUnchanged(source, files);
  target.CommitReplacement(commit);
}

// As Save as: a new file that takes OUT's name once complete, OUT with other hard links too.
void SaveAsOutput(const ArgumentFile& file, const ArgumentFile& output, RegroupFiles& files,
                  Step& step) {
  if (output.standardStream) {
    files.output.OpenStandardOutput(Use::kTolerant);
    if (files.output.TakeResult() != result::kOk) {
      Fail(WriteErrorLine(files.output.FailureReason()));
    }
    step = {output.typed, "cannot write", kReadingWorkFiles};
    WriteRegrouped(files, files.output);
    files.output.CommitReplacement();
    files.output.Close();
    return;
  }
  files.output.Bind(output.name);
  files.output.OpenForReplacing(Use::kTolerant);
  if (const int code = files.output.TakeResult(); code != result::kOk) {
    RefuseOutput(output, files.output, code);
  }
  step = {output.typed, "cannot write", kReadingWorkFiles};
  WriteRegrouped(files, files.output);
  CommitRegrouped(file, files, files.output);
  files.warnings += NotCarriedLines(output.typed, files.output.NotCarried());
  files.output.Close();
}

// As Save: FILE is replaced only by a complete new file beside it, never written in place.
void SaveOverSource(const ArgumentFile& file, RegroupFiles& files, Step& step) {
  files.source.OpenForReplacing(Use::kTolerant);
  if (const int code = files.source.TakeResult(); code != result::kOk) {
    RefuseSource(file, files.source, code);
  }
  step = {file.typed, "cannot write"};
  WriteRegrouped(files, files.source);
  CommitRegrouped(file, files, files.source, Use::kTolerant);
  // What failed at the commit: the last writes, or putting the new file in FILE's place
  // (on Windows, a FILE another program has open).
  if (const int code = files.source.TakeResult(); code != result::kOk) {
    const std::string_view what =
        code == result::kDiskWriteError ? "cannot write" : "cannot replace it, it is unchanged";
    Fail(FileErrorLine(file.typed, what, Reason(files.source, code)));
  }
  files.warnings += NotCarriedLines(file.typed, files.source.NotCarried());
  files.source.Close();
}

void Regroup(const RegroupRequest& request, RegroupFiles& files, Step& step) {
  const bool streamed =
      request.file.standardStream || (request.output && request.output->standardStream);
  if (streamed) {
    files.workPlace = TemporaryFolderPlace();
  } else {
    files.workPlace = request.output ? *request.output : request.file;
  }
  const ArgumentFile& target = files.workPlace;
  OpenSource(request.file, files);
  ReadTextureTable(files.source, files.table);
  ReadOrder(request, files);
  CheckOpenFileLimit(request.file, files.table);
  CheckTargetFirst(request, files);
  // Change order before Split: the slots then stand in the new order, and as Split finds a
  // polygon's slot by its texture's name, each polygon goes to the same group.
  ApplySlotOrder(files.order, files.table.listed());
  MakeWorkFiles(files);
  if (!OpenUnnamedWorkFiles(target, files)) OpenNamedWorkFiles(target, files);
  SplitIntoWorkFiles(request.file, files, step);
  CheckLosses(request, files);
  if (files.unnamed) {
    ReadUnnamedWorkFiles(target, files);
  } else {
    ReadNamedWorkFiles(target, files);
  }
  if (request.output) {
    SaveAsOutput(request.file, *request.output, files, step);
  } else {
    SaveOverSource(request.file, files, step);
  }
}

/// The LineFile of the run whose failure ended it through a run-time error, or none: every
/// other failure has stopped the run before, so at most one holds a reason.
const LineFile* FailedFile(const RegroupFiles& files) {
  const auto failed = [](const LineFile& file) { return file.FailureReason()[0] != '\0'; };
  if (failed(files.source)) return &files.source;
  if (failed(files.output)) return &files.output;
  for (const LineFile& workFile : files.workFiles()) {
    if (failed(workFile)) return &workFile;
  }
  return nullptr;
}

/// The line for a run-time error of the core during `step`, with the failed file's reason: a
/// work file's failure is about the target its work files stand beside, any other about the
/// file the step names; none where standard output's reader has gone. `exitCode` is the
/// failure's code, mod 256.
std::string RunTimeErrorLine(const RegroupRequest& request, const RegroupFiles& files,
                             const Step& step, int exitCode) {
  const LineFile* failed = FailedFile(files);
  if (failed == &files.output && request.output && request.output->standardStream) {
    // A reader that has gone wants no more, and no word about it either.
    if (hostfile::ReaderHasGone(exitCode)) return {};
    return WriteErrorLine(failed->FailureReason());
  }
  const bool workFile = failed != nullptr && failed != &files.source && failed != &files.output;
  return FileErrorLine(workFile ? files.workPlace.typed : step.file,
                       workFile ? step.workFileWhat : step.what,
                       failed != nullptr ? failed->FailureReason() : ResultCodeReason(exitCode));
}

}  // namespace

void SetBeforeRegroupCommit(std::function<void()> call) { beforeCommit = std::move(call); }

CommandReply RegroupBrush(const RegroupRequest& given) {
  // Standard input cannot be written over: the result goes to standard output instead.
  RegroupRequest request = given;
  if (!request.output && request.file.standardStream) request.output = StandardStreamFile();
  // Declared first, so it removes the folder only after every file in it is closed.
  const PrivateFolderGuard folderGuard;
  auto files = std::make_unique<RegroupFiles>();
  Step step{request.file.typed, "cannot read"};
  try {
    Regroup(request, *files, step);
  } catch (Stop& stop) {
    stop.reply.standardError.insert(0, files->warnings);
    return stop.reply;
  } catch (const ProgramEnd& end) {
    return {
        kExitFailure, {}, files->warnings + RunTimeErrorLine(request, *files, step, end.exitCode)};
  }
  return {kExitSuccess, {}, files->warnings};
}

}  // namespace qorvel::script
