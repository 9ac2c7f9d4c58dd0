#pragma once

// The command line that starts qorvel_second_program, built beside the test binary, on
// its test `name`, and the second program holding a file open; support/second_program.hpp
// runs it to its end.

#include <windows.h>

#include <cstdint>
#include <string>

namespace qorvel::testing {

/// Tells the holding second program which file to hold and the two events it works with.
constexpr const char* kHolderVariable = "QORVEL_HOLD_WITHOUT_DELETE_SHARING";

inline std::string SecondProgramCommand(const std::string& name) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, length);
  folder.erase(folder.find_last_of("\\/") + 1);
  return "\"" + folder + "qorvel_second_program.exe\" --gtest_filter=SecondProgram." + name;
}

/// How the second program holds the file: it never shares its deletion.
enum class HeldFor {
  kAttributes,  ///< its attributes alone, which wine then refuses to replace
  kReading,     ///< its data, for reading, shared for reading and writing
};

/// The second program holding `name` open, as `heldFor` says, until the object goes.
class OtherProgramHolding {
 public:
  explicit OtherProgramHolding(const std::string& name, HeldFor heldFor = HeldFor::kAttributes) {
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetHandleInformation(ready_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(release_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::string command =
        SecondProgramCommand(heldFor == HeldFor::kReading ? "ReadsAFileWithoutSharingItsDeletion"
                                                          : "HoldsAFileWithoutSharingItsDeletion");
    const std::string value = name + "|" + std::to_string(reinterpret_cast<uintptr_t>(ready_)) +
                              "|" + std::to_string(reinterpret_cast<uintptr_t>(release_));
    SetEnvironmentVariableA(kHolderVariable, value.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process_) != 0;
    SetEnvironmentVariableA(kHolderVariable, nullptr);
    holding_ = started_ && WaitForSingleObject(ready_, 60000) == WAIT_OBJECT_0;
  }
  ~OtherProgramHolding() {
    SetEvent(release_);
    if (started_) {
      WaitForSingleObject(process_.hProcess, 60000);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  OtherProgramHolding(const OtherProgramHolding&) = delete;
  OtherProgramHolding& operator=(const OtherProgramHolding&) = delete;
  bool holding() const { return holding_; }

 private:
  HANDLE ready_ = nullptr;
  HANDLE release_ = nullptr;
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
  bool holding_ = false;
};

}  // namespace qorvel::testing
