#include <memory>

#include "platform/private_folder.hpp"
#include "platform/runtime_error.hpp"
#include "script/diagnostics.hpp"
#include "script/printed_name.hpp"
#include "script/script_commands.hpp"
#include "script/standard_input.hpp"
#include "script/texture_counts.hpp"
#include "script/texture_table.hpp"

namespace qorvel::script {

namespace {

CommandReply ListOpenSource(const ArgumentFile& file, LineFile& source, ListColumns columns) {
  auto table = std::make_unique<TextureTable>();
  ReadTextureTable(source, *table);
  // Nothing to list is no answer: a script learns it as --regroup would tell it.
  if (table->count < 1) {
    return {kExitFailure, {}, FileErrorLine(file.typed, "cannot list", kNoTexturesReason)};
  }
  if (columns == ListColumns::kNames) return {kExitSuccess, TableText(table->listed()), {}};
  source.ReadFromStart();
  return {kExitSuccess, CountedTableText(table->listed(), CountPolygons(source, *table)), {}};
}

}  // namespace

CommandReply ListBrush(const ArgumentFile& file, ListColumns columns) {
  // Declared first: a named copy of standard input is closed before its folder goes.
  const PrivateFolderGuard folderGuard;
  auto source = std::make_unique<LineFile>();
  if (file.standardStream) {
    if (std::string error = CopyStandardInput(file, *source); !error.empty()) {
      return {kExitFailure, {}, std::move(error)};
    }
  } else {
    source->Bind(file.name);
    // Script runs only read: one another's reading never keeps them out.
    source->OpenForSharedReading(Use::kTolerant);
  }
  if (const int code = source->TakeResult(); code != result::kOk) {
    return {kExitFailure,
            {},
            FileErrorLine(file.typed, "cannot open", FileFailureReason(*source, code))};
  }
  try {
    return ListOpenSource(file, *source, columns);
  } catch (const ProgramEnd& end) {
    return {kExitFailure,
            {},
            FileErrorLine(file.typed, "cannot read", FileFailureReason(*source, end.exitCode))};
  }
}

}  // namespace qorvel::script
