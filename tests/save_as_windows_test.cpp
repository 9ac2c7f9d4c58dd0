// Save as and --output onto names Windows refuses or takes for devices, and onto a file
// another program holds without sharing its deletion: refused before anything is copied,
// the session kept, nothing left. Save over a source another program holds so: refused at
// the replace. The other program is qorvel_second_program.

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "brush_fixture.hpp"
#include "platform/file.hpp"
#include "platform/host_name.hpp"
#include "platform/line_file.hpp"
#include "script/script_commands.hpp"
#include "support/script_run.hpp"
#include "support/second_program_windows.hpp"

namespace qorvel {
namespace {

using testing::KeyScript;
using testing::Polygon;
using testing::PolyList;
using testing::Session;

// Runs Save as, Save, the regroup command and LineFile's replacement against real Windows
// refusals, then compares the message or exit code, the folder's file list and the bytes on disk.
// The screen tests split the brush first, so A.tex and B.tex lie beside it when SaveAs or
// SaveOverSource runs; the regroup test starts from brush.t3d alone. A hold on a file is a scoped
// object, and its block decides which calls meet it. The Win32 calls here take bare names, so a
// Session must exist first and its folder be the current one.
const std::string kSource = PolyList({Polygon("A", "1"), Polygon("B", "2")});
// Names a texture that kSource lacks, so a target that was overwritten cannot pass for one left
// alone.
const std::string kOther = PolyList({Polygon("Other", "9")});
// Device names bare, then one in lower case with an extension, then two names with characters
// Windows reserves.
const std::vector<std::string> kRefusedNames = {"CON",     "NUL",     "AUX",
                                                "con.t3d", "a<b.t3d", "x?.t3d"};

/// Save as onto `name` and then onto out.t3d, in a session with brush.t3d split.
void SaveAsTwice(Session& session, const std::string& name) {
  // The keys for both names are queued at once. The SaveAs below uses up `name`, and out.t3d stays
  // waiting for the caller's next SaveAs.
  session.WriteFile("brush.t3d", kSource);
  session.Prepare(KeyScript().Type("brush.t3d").Enter().Type(name).Enter().Type("out.t3d").Enter());
  testing::SplitIn(session.state(), session.console());
  SaveAs(session.state().brush, session.state().nameInput, session.console());
}

TEST(SaveAsWindows, ANameWindowsRefusesIsRefusedAndTheSessionGoesOn) {
  for (const std::string& name : kRefusedNames) {
    SCOPED_TRACE(name);
    Session session;
    SaveAsTwice(session, name);
    testing::ExpectMessage(session, "Error: file can not be created.", 21, 12, 1000);
    EXPECT_EQ(session.FindPause("File is open, storing...", 21), nullptr)
        << "refused before the copy";
    ToolState& state = session.state();
    // Slots count from 1, so the last one is textureCount itself.
    for (int slot = 1; slot <= state.brush.textureCount; ++slot) {
      EXPECT_FALSE(state.brush.workFiles[slot].IsOpen()) << "work file " << slot;
    }
    EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d"}));

    // There is no new Split here: the state left by the refusal has to be enough to store from.
    SaveAs(state.brush, state.nameInput, session.console());
    testing::ReleaseFiles(session);
    // The brush has one polygon per texture, A before B, so joining the work files in that order
    // gives the source back byte for byte.
    EXPECT_EQ(session.ReadFile("out.t3d"), kSource) << "the next Save as stores";
  }
}

/// The file `name` held open for reading, sharing reading and writing but not deletion, as
/// an editor that has it open holds it.
class HeldByEditor {
 public:
  // Without FILE_SHARE_DELETE, a rename, a delete or an open asking for DELETE access fails while
  // this handle lives, though an open for writing that shares reading still succeeds.
  // OPEN_EXISTING makes a missing file a failure, which held() reports.
  explicit HeldByEditor(const std::string& name)
      : handle_(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldByEditor() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  HeldByEditor(const HeldByEditor&) = delete;
  HeldByEditor& operator=(const HeldByEditor&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(SaveAsWindows, ATargetAnotherProgramHoldsIsRefusedBeforeTheCopy) {
  Session session;
  session.WriteFile("out.t3d", kOther);
  testing::OpenAndListDirectly(session, kSource);
  ToolState& state = session.state();
  SplitTextures(state.brush, session.console());
  {
    // The block ends the hold before the checks, but after SaveAs has met it.
    HeldByEditor editor("out.t3d");
    ASSERT_TRUE(editor.held());
    SaveAs(state.brush, state.nameInput, session.console());
  }
  testing::ExpectMessage(session, "Error: file can not be created.", 21, 12, 1000);
  EXPECT_EQ(session.FindPause("File is open, storing...", 21), nullptr);
  EXPECT_EQ(session.ReadFile("out.t3d"), kOther);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d", "out.t3d"}));
}

CommandReply RegroupTo(const std::string& output) {
  return testing::Regroup("brush.t3d", "B", output);
}

TEST(RegroupWindows, AnOutputWindowsRefusesOrAnotherProgramHoldsExitsOneWithTheReason) {
  Session session;
  session.WriteFile("brush.t3d", kSource);
  for (const std::string& name : kRefusedNames) {
    const CommandReply reply = RegroupTo(name);
    EXPECT_EQ(reply.exitCode, 1) << name;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix,
    // such as "qorvel: NUL: cannot create (". The reason after the bracket is left open.
    EXPECT_EQ(reply.standardError.rfind("qorvel: " + name + ": cannot create (", 0), 0u)
        << reply.standardError;
    EXPECT_EQ(session.Files(), std::vector<std::string>{"brush.t3d"}) << name;
  }
  session.WriteFile("out.t3d", kOther);
  // Declared after the session, so the handle is closed before the session is destroyed. The read
  // below works during the hold because reading is shared.
  HeldByEditor editor("out.t3d");
  ASSERT_TRUE(editor.held());
  const CommandReply reply = RegroupTo("out.t3d");
  EXPECT_EQ(reply.exitCode, 1);
  EXPECT_EQ(reply.standardError.rfind("qorvel: out.t3d: cannot create (", 0), 0u)
      << reply.standardError;
  EXPECT_EQ(session.ReadFile("out.t3d"), kOther);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"brush.t3d", "out.t3d"}));
}

/// The access list of `name` in its text form.
std::string AccessListText(const char* name) {
  // Points into `descriptor` once filled, so it is not freed by itself.
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  LPSTR text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                       DACL_SECURITY_INFORMATION, &text, nullptr);
  // A failed conversion leaves `text` null and gives the same empty result as a failed query;
  // LocalFree accepts null.
  std::string result = text != nullptr ? text : "";
  LocalFree(text);
  LocalFree(descriptor);
  return result;
}

/// Gives `name` an access list of its own: full access for the system and its owner alone.
bool RestrictAccess(const char* name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
          "D:P(A;;FA;;;SY)(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  // The list lies inside `descriptor`, which must therefore outlive the SetNamedSecurityInfoA
  // call.
  GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
  const bool done =
      SetNamedSecurityInfoA(const_cast<char*>(name), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return done;
}

TEST(SaveWindows, ASourceAnotherProgramHoldsIsRefusedAtTheReplaceAndStaysWhole) {
  Session session;
  testing::OpenAndListDirectly(session, kSource);
  ToolState& state = session.state();
  SplitTextures(state.brush, session.console());
  {
    testing::OtherProgramHolding other("brush.t3d");
    ASSERT_TRUE(other.holding());
    SaveOverSource(state.brush, session.console());
  }
  testing::ExpectMessage(session, "QORVEL cannot store beside the source: ", 20, 12, 3000);
  testing::ExpectMessage(session, "The source is unchanged. Use Save as to store it elsewhere.", 21,
                         12, 3000);
  // The other program's hold ended with the block, so this one is the session's own: the refused
  // Save keeps its source open until ReleaseFiles.
  EXPECT_TRUE(hostfile::IsHeldOpen("brush.t3d"));
  testing::ReleaseFiles(session);
  EXPECT_EQ(session.ReadFile("brush.t3d"), kSource);
  EXPECT_EQ(session.Files(), (std::vector<std::string>{"A.tex", "B.tex", "brush.t3d"}));
}

TEST(SaveWindows, TheReplacedSourceKeepsItsAccessListAndAttributes) {
  Session session;
  for (const bool restricted : {false, true}) {
    SCOPED_TRACE(restricted ? "an access list of its own" : "the folder's access list");
    session.WriteFile("brush.t3d", kSource);
    SetFileAttributesA("brush.t3d", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    if (restricted) {
      ASSERT_TRUE(RestrictAccess("brush.t3d"));
    }
    const std::string accessList = AccessListText("brush.t3d");
    // An empty text means the list could not be read. Two such failures would compare equal below,
    // so the test stops here.
    ASSERT_NE(accessList, "");
    {
      LineFile source;
      source.Bind(Line("brush.t3d"));
      source.OpenForReading();  // held, as the screen's Save holds its source
      source.OpenForReplacing();
      source.WriteLine(Line("new"));
      // The replacement is committed while `source` is still open; Close comes after.
      source.CommitReplacement();
      source.Close();
    }
    // Proves that the replacement took place; an untouched file would keep its access list and
    // attributes anyway.
    EXPECT_EQ(session.ReadFile("brush.t3d"), "new\r\n");
    EXPECT_EQ(AccessListText("brush.t3d"), accessList);
    EXPECT_NE(GetFileAttributesA("brush.t3d") & FILE_ATTRIBUTE_HIDDEN, 0u);
    // Windows refuses to create over a hidden file when the call does not name that attribute, so
    // it is cleared before the next pass writes brush.t3d again.
    SetFileAttributesA("brush.t3d", FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
}  // namespace qorvel
