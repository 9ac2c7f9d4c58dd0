// The Save loop: the work files, in table order, between the frame lines of a polygon list.

#include <algorithm>

#include "brush/brush_loops.hpp"
#include "brush/polygon_list.hpp"

namespace qorvel {

namespace {

bool WrittenThisRun(const LineFile& workFile, std::span<const WrittenWorkFile> written) {
  const hostfile::Identity identity = workFile.Identity();
  return identity.Known() &&
         std::any_of(written.begin(), written.end(), [&](const WrittenWorkFile& file) {
           return file.name == workFile.name() && file.identity == identity;
         });
}

// A work file that reads back exactly goes on in whole blocks: one Split wrote and nobody
// changed since, or, where the host tells a file's states apart, one the check finds so.
bool PassesUnchanged(LineFile& workFile, std::span<const WrittenWorkFile> written) {
  return hostfile::TellsFileStates() &&
         (WrittenThisRun(workFile, written) || workFile.ReadsBackExactly());
}

void CopyLineByLine(LineFile& workFile, LineFile& target, std::size_t before,
                    ProgressReport progress) {
  std::string_view line;
  for (unsigned lines = 1; workFile.NextView(line); ++lines) {
    target.WriteLine(line);
    if (lines % kLinesPerReport == 0) progress(before + workFile.BytesRead());
  }
}

// Copies the work file on from its read position; `before` counts the bytes of the work files
// copied before it, this one's added.
void CopyWorkFile(LineFile& workFile, std::span<const WrittenWorkFile> written, LineFile& target,
                  std::size_t& before, ProgressReport progress) {
  if (PassesUnchanged(workFile, written)) {
    while (workFile.PassTo(target)) progress(before + workFile.BytesRead());
  } else {
    CopyLineByLine(workFile, target, before, progress);
  }
  before += workFile.BytesRead();
}

// The identity holds the size: a file still of that identity, read to that byte, gave the copy
// all the bytes it had when checked and nothing another program wrote since. Identities that
// the host cannot tell prove nothing.
bool CopiedAsChecked(const LineFile& workFile, const hostfile::Identity& checked) {
  return checked.Known() && workFile.Identity() == checked && workFile.BytesRead() == checked.size;
}

}  // namespace

void RecordWrittenWorkFiles(std::span<const LineFile> workFiles,
                            std::span<WrittenWorkFile> written) {
  std::fill(written.begin(), written.end(), WrittenWorkFile{});
  for (std::size_t slot = 0; slot < workFiles.size(); ++slot) {
    written[slot] = {workFiles[slot].name(), hostfile::IdentityOfName(workFiles[slot].hostName())};
  }
}

bool AllWrittenThisRun(std::span<const LineFile> workFiles,
                       std::span<const WrittenWorkFile> written) {
  return std::all_of(workFiles.begin(), workFiles.end(), [written](const LineFile& workFile) {
    return WrittenThisRun(workFile, written);
  });
}

void WriteRecomposedList(std::span<LineFile> workFiles, std::span<const WrittenWorkFile> written,
                         LineFile& target, ProgressReport progress, ClosedReport closed) {
  target.WriteLine(kListBeginLine);
  std::size_t before = 0;
  for (LineFile& workFile : workFiles) {
    CopyWorkFile(workFile, written, target, before, progress);
    workFile.Close();
    closed(workFile);
  }
  target.WriteLine(kListEndLine);
}

bool WriteCheckedRecomposedList(std::span<LineFile> workFiles,
                                std::span<const hostfile::Identity> checked,
                                std::span<const WrittenWorkFile> written, LineFile& target,
                                ProgressReport progress) {
  target.WriteLine(kListBeginLine);
  std::size_t before = 0;
  for (std::size_t slot = 0; slot < workFiles.size(); ++slot) {
    LineFile& workFile = workFiles[slot];
    CopyWorkFile(workFile, written, target, before, progress);
    if (!CopiedAsChecked(workFile, checked[slot])) return false;
    workFile.Close();
  }
  target.WriteLine(kListEndLine);
  return true;
}

}  // namespace qorvel
