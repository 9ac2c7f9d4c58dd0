/*
 * Runs the shell commands on queued keys: a name goes into the terminal first, then the command is
 * called with the console over that terminal and the shared ToolState.
 */
#include "bench_tool.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "shell/commands/commands.hpp"

namespace qorvel::bench {

BenchTool::BenchTool() : state_(std::make_unique<ToolState>()) { ResetToolState(*state_); }

void BenchTool::Type(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back({static_cast<uint8_t>(c), false});
  // Enter closes the text, so "a.t3d" queues six keys.
  keys.push_back({keys::kEnter, false});
  terminal_.AddKeys(keys);
}

void BenchTool::Open(std::string_view name) {
  Type(name);
  OpenSource(state_->brush, state_->nameInput, console_);
  // Throws here, before a later command is timed on a brush with no source.
  if (NoSourceOpen(state_->brush)) throw std::runtime_error("cannot open " + std::string(name));
}

void BenchTool::List(int expected) {
  ListTextures(state_->brush, console_);
  if (state_->brush.textureCount != expected) {
    throw std::runtime_error("listed " + std::to_string(state_->brush.textureCount) +
                             " textures, expected " + std::to_string(expected));
  }
}

void BenchTool::Split() { SplitTextures(state_->brush, console_); }

void BenchTool::SaveAs(std::string_view target) {
  Type(target);
  // Unqualified, the name would find this method instead of the command.
  qorvel::SaveAs(state_->brush, state_->nameInput, console_);
}

void BenchTool::SaveOverSource() { qorvel::SaveOverSource(state_->brush, console_); }

}  // namespace qorvel::bench
