// The run-time error report of a failed strict file operation, and the program's end.

#include "platform/runtime_error.hpp"

#include <unwind.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/host.hpp"

namespace qorvel {
namespace {

constexpr int kMaxFramesShown = 6;
constexpr int kMaxFramesWalked = 64;

/// Return addresses of the running call chain, innermost first.
struct Backtrace {
  uintptr_t addresses[kMaxFramesWalked];
  int count = 0;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* data) {
  auto& trace = *static_cast<Backtrace*>(data);
  if (trace.count == kMaxFramesWalked) return _URC_END_OF_STACK;
  int beforeInstruction = 0;
  const uintptr_t address = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (address == 0) return _URC_END_OF_STACK;
  // A return address points after its call; one byte back lies inside the call, which is
  // the line addr2line should name. A signal frame's address is the instruction itself.
  trace.addresses[trace.count++] = beforeInstruction ? address : address - 1;
  return _URC_NO_REASON;
}

/// An address whose offset does not fit the report's eight digits lies outside the
/// executable (in a shared library or the system's start-up code).
bool InExecutable(uintptr_t address) {
  return ExecutableOffset(reinterpret_cast<const void*>(address)) <= 0xFFFFFFFFu;
}

void AppendAddress(std::string& report, const char* prefix, uintptr_t address) {
  char text[64];
  const auto offset = static_cast<unsigned long long>(
      ExecutableOffset(reinterpret_cast<const void*>(address)) & 0xFFFFFFFFu);
  std::snprintf(text, sizeof text, "%s$%08llX\n", prefix, offset);
  report += text;
}

/// One line per frame that called the function holding `callSite`, outermost last.
void AppendCallers(std::string& report, uintptr_t callSite) {
  Backtrace trace;
  _Unwind_Backtrace(CollectFrame, &trace);
  int first = 0;
  while (first < trace.count && trace.addresses[first] != callSite) ++first;
  ++first;  // the failing call site itself heads the report
  if (first > trace.count) return;
  for (int i = first; i < trace.count && i < first + kMaxFramesShown; ++i) {
    if (!InExecutable(trace.addresses[i])) break;
    AppendAddress(report, "  called from ", trace.addresses[i]);
  }
}

}  // namespace

void RaiseRuntimeError(int code, void* callSite) {
  // The call site given is a return address; step back into the call as the frames do.
  const uintptr_t site = reinterpret_cast<uintptr_t>(callSite) - 1;
  std::string report = "Runtime error " + std::to_string(code) + " at ";
  AppendAddress(report, "", site);
  AppendCallers(report, site);
  report += '\n';
  throw ProgramEnd{code % 256, std::move(report)};
}

}  // namespace qorvel
