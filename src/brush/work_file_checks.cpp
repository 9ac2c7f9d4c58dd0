/*
 * Derives work-file names from the slots of a SplitTable, tests them one property at a time and
 * answers with the line to show for the first slot that fails; an empty line lets Split go on.
 * CheckWorkFiles chains the tests, which only ask, and HoldExistingWorkFiles follows once they
 * pass, since it takes the files. Nothing is kept here between calls: each function works the
 * names out anew from the table.
 */
#include "brush/work_file_checks.hpp"

#include "brush/polygon_list.hpp"
#include "platform/file_names.hpp"
#include "platform/work_file_hold.hpp"

namespace qorvel {

namespace {

SplitRefusal Refusal(std::string_view text) { return SplitRefusal(text); }

/// "Texture NAME" followed by `rest`.
SplitRefusal TextureRefusal(const Line& texture, std::string_view rest) {
  // The name goes in by AppendName and the fixed words by Append, which keeps apart the part that
  // may be cut. `rest` brings its own leading space or colon.
  return SplitRefusal("Texture ").AppendName(texture.view()).Append(rest);
}

}  // namespace

// Every work file must be a file of its own in the current directory: a name with a
// directory part, a device, or a link already standing under the name would write elsewhere.
SplitRefusal CheckWorkFileNamesUsable(const SplitTable& table) {
  // Slots count from 1, so a table with count 0 passes; SplitTextures turns that case away itself.
  for (int slot = 1; slot <= table.count; ++slot) {
    const Line workFileName = WorkFileName(table.Name(slot));
    if (!IsPlainFileName(workFileName.view())) {
      return Refusal("Texture name can not be used as a file name, splitting halted.");
    }
    if (IsLinkedElsewhere(workFileName.view())) {
      return Refusal("Texture file is a link to another place, splitting halted.");
    }
  }
  return {};
}

// Two names the file system takes for one would meet at the second creation.
SplitRefusal CheckWorkFileNamesDistinct(const SplitTable& table) {
  for (int first = 1; first <= table.count; ++first) {
    const Line firstName = WorkFileName(table.Name(first));
    // Starting behind `first` compares each pair once: three slots give 1-2, 1-3 and 2-3.
    for (int second = first + 1; second <= table.count; ++second) {
      if (FileNamesCollide(firstName.view(), WorkFileName(table.Name(second)).view())) {
        return Refusal("Two texture names give one file name, splitting halted.");
      }
    }
  }
  return {};
}

SplitRefusal CheckSourceKept(const SplitTable& table, std::string_view sourceName) {
  for (int slot = 1; slot <= table.count; ++slot) {
    const Line workFileName = WorkFileName(table.Name(slot));
    // The same file is a clash under whatever name. Where one of the two is missing there is no
    // identity to compare, so the names decide; with any other answer the names are not looked at.
    const FileSameness sameness = CompareFiles(workFileName.view(), sourceName);
    const bool clash =
        sameness == FileSameness::kSameFile || (sameness == FileSameness::kNotBothThere &&
                                                FileNamesCollide(workFileName.view(), sourceName));
    if (clash) {
      return TextureRefusal(table.Name(slot), " would overwrite the source, nothing was split.");
    }
  }
  return {};
}

SplitRefusal CheckWorkFilesFree(const SplitTable& table) {
  for (int slot = 1; slot <= table.count; ++slot) {
    const Line workFileName = WorkFileName(table.Name(slot));
    // Asked before the open test, so a file both held and open is put down to the other QORVEL.
    if (WorkFileHeldElsewhere(workFileName.view())) {
      return TextureRefusal(table.Name(slot),
                            ": work file in use by another QORVEL, nothing was split.");
    }
    if (WorkFileOpenElsewhere(workFileName.view())) {
      return TextureRefusal(table.Name(slot),
                            ": work file in use by another program, nothing was split.");
    }
  }
  return {};
}

SplitRefusal CheckWorkFilesCreatable(const SplitTable& table) {
  for (int slot = 1; slot <= table.count; ++slot) {
    Line reason;
    // The Line that WorkFileName returns lives until the whole condition is evaluated, so its view
    // holds during the call.
    if (!CanCreateWorkFile(WorkFileName(table.Name(slot)).view(), reason)) {
      return TextureRefusal(table.Name(slot), ": work file cannot be created (")
          .AppendReason(reason.view())
          .Append("), nothing was split.");
    }
  }
  return {};
}

SplitRefusal CheckWorkFiles(const SplitTable& table, std::string_view sourceName) {
  SplitRefusal refusal = CheckWorkFileNamesUsable(table);
  if (refusal.empty()) refusal = CheckWorkFileNamesDistinct(table);
  if (refusal.empty()) refusal = CheckSourceKept(table, sourceName);
  if (refusal.empty()) refusal = CheckWorkFilesFree(table);
  if (refusal.empty()) refusal = CheckWorkFilesCreatable(table);
  return refusal;
}

SplitRefusal HoldExistingWorkFiles(const SplitTable& table) {
  for (int slot = 1; slot <= table.count; ++slot) {
    // The answer of CheckWorkFilesFree may be out of date by now; a hold that fails here gives the
    // same words.
    if (!HoldWorkFile(WorkFileName(table.Name(slot)).view())) {
      return TextureRefusal(table.Name(slot),
                            ": work file in use by another QORVEL, nothing was split.");
    }
  }
  return {};
}

// Comes after the commits have begun, so its line cannot end in "nothing was split" as those of
// the checks do.
SplitRefusal WorkFileNotReplaced(const Line& texture, std::string_view reason) {
  return TextureRefusal(texture, ": work file cannot be replaced (")
      .AppendReason(reason)
      .Append("); split it again.");
}

}  // namespace qorvel
