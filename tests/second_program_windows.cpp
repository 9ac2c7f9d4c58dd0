// The second program of the two-program tests on Windows: each test here runs alone, started
// by one of them, and does what another user's program would do in the same folder.

#include "support/second_program_windows.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "brush_fixture.hpp"
#include "support/script_reads.hpp"

namespace qorvel {
namespace {

TEST(SecondProgram, SplitRefusedWhileHeld) { testing::SplitRefusedWhileAnotherHolds(); }

TEST(SecondProgram, DeletesWorkFiles) { testing::DeleteAndRecordWhatStays(); }

TEST(SecondProgram, ReadsBesideAScriptRun) { testing::ReadsBesideAScriptRun(); }

TEST(SecondProgram, ScriptRefusedBesideTheScreen) { testing::ScriptRefusedBesideTheScreen(); }

/// Holds the file the first program names, open with `access` and sharing reading and
/// writing but not its deletion, until the first program lets it go.
void HoldTheNamedFile(DWORD access) {
  char value[MAX_PATH + 64];
  ASSERT_NE(GetEnvironmentVariableA(testing::kHolderVariable, value, sizeof value), 0u)
      << "the first program names the file and its two events";
  const std::string text = value;
  const std::size_t first = text.find('|');
  const std::size_t second = text.find('|', first + 1);
  const auto ready = reinterpret_cast<HANDLE>(std::stoull(text.substr(first + 1, second)));
  const auto release = reinterpret_cast<HANDLE>(std::stoull(text.substr(second + 1)));
  const HANDLE held =
      CreateFileA(text.substr(0, first).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SetEvent(ready);
  WaitForSingleObject(release, 60000);
  CloseHandle(held);
}

// Its attributes alone: this takes no part in the sharing of the data, so it stands beside the
// first program's exclusive hold, and wine then refuses to replace the file.
TEST(SecondProgram, HoldsAFileWithoutSharingItsDeletion) { HoldTheNamedFile(FILE_READ_ATTRIBUTES); }

// Its data, as a viewer reads a file: nobody may remove it meanwhile.
TEST(SecondProgram, ReadsAFileWithoutSharingItsDeletion) { HoldTheNamedFile(GENERIC_READ); }

}  // namespace
}  // namespace qorvel
