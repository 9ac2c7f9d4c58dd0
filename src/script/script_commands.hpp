#pragma once

#include <optional>
#include <string>

#include "platform/host_name.hpp"
#include "script/command_reply.hpp"

// `--list` and `--regroup`: the screen's List, Split, Change order and Save without a
// screen, on the same loops. Each gives what to print and the exit code; nothing here reads
// a key or touches the console profile.

namespace qorvel::script {

/// A file named on the command line: as typed, for messages and for the folder beside it,
/// and as the host opens it.
struct ArgumentFile {
  std::string typed;
  HostName name;
  bool standardStream = false;  ///< "-": standard input as FILE, standard output as OUT
};

/// What `--regroup=ORDER [--output=OUT] FILE` asks for.
struct RegroupRequest {
  ArgumentFile file;
  std::string order;
  std::optional<ArgumentFile> output;  ///< none: FILE is replaced
  bool lossy = false;  ///< write even when the regrouped list would lose lines, with warnings
};

/// What `--list` prints of each texture: its name, or with `--counts` also its polygons and
/// the bytes they take in FILE.
enum class ListColumns { kNames, kNamesAndCounts };

/// `--list FILE`: every texture of the brush on standard output, in order of first
/// appearance, numbered from 1. FILE may be standard input.
CommandReply ListBrush(const ArgumentFile& file, ListColumns columns = ListColumns::kNames);

/// `--regroup`: writes the regrouped list over FILE, or to OUT, through work files beside
/// the target: without names where the host makes such files, else in a private folder that
/// is gone again when this returns; one work file for each texture of the brush. The target,
/// and the number of textures against the files the host lets a process open, are checked
/// before any work file is made. A brush whose regrouped list would lose lines is refused
/// before anything is written, one line for each kind of loss; `lossy` writes it anyway, with
/// the same lines as warnings. With standard input as FILE, its copy is regrouped and the
/// result goes to standard output unless OUT is given; OUT may be standard output. Where
/// either is a standard stream, the work files stand in the temporary folder.
CommandReply RegroupBrush(const RegroupRequest& request);

}  // namespace qorvel::script
