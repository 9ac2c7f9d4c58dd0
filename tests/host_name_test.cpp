/*
 * Checks that a HostName keeps two forms of one name: the CP866 bytes it shows and the form the
 * host opens files by. The first cases build a name and compare the forms directly. The last types
 * a name into a running session and lets the program open a real file with it.
 */
#include "platform/host_name.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "brush_fixture.hpp"
#include "platform/console/palette.hpp"

namespace qorvel {
namespace {

namespace fs = std::filesystem;
using testing::KeyScript;
using testing::Session;

// "Жук.t3d" in CP866 and in the host's form.
const std::string kTyped = "\x86\xe3\xaa.t3d";
const fs::path kOnDisk = fs::path(u8"\u0416\u0443\u043a.t3d");

/// The host form as a path, whatever its code units.
fs::path HostPath(const HostName& name) {
  using Unit = fs::path::value_type;
  // host() gives an untyped pointer; its units are wchar_t on Windows and char on POSIX, as in
  // fs::path.
  return fs::path(static_cast<const Unit*>(name.host()));
}

TEST(HostName, CarriesTheShownBytesAndTheHostForm) {
  const HostName name = HostName::FromCp866(kTyped);
  EXPECT_EQ(name.shown(), kTyped);
  EXPECT_EQ(HostPath(name), kOnDisk);
  EXPECT_TRUE(name.usable());
  // The length of 3 keeps the NUL in the string; without it the name would be just "a".
  EXPECT_FALSE(HostName::FromCp866(std::string("a\0b", 3)).usable()) << "a NUL byte";
}

TEST(HostName, HasNoByteCapOnTheHostForm) {
  const std::string typed(254, '\x86');  // 254 times "Ж"
  const HostName name = HostName::FromCp866(typed);
  // Ж is two bytes in UTF-8, giving 508 units, and one unit on Windows, giving 254.
  EXPECT_EQ(HostPath(name).native().size(), 254u * (sizeof(fs::path::value_type) == 1 ? 2 : 1));
  EXPECT_EQ(name.shown().size(), 254u);
}

#ifndef _WIN32
// On Windows the argument comes from the process's own wide command line.
TEST(HostName, AnArgumentShowsWhatCp866LacksAsQuestionMarks) {
  std::string argument = fs::path(u8"\u0416\u20ac.t3d").string();  // "Ж€.t3d"
  char* argv[] = {const_cast<char*>("qorvel"), argument.data(), nullptr};
  const HostName name = HostName::FromArgument(argv, 1);
  // The three UTF-8 bytes of € give a single '?'.
  EXPECT_EQ(name.shown(), "\x86?.t3d");
  EXPECT_EQ(std::strcmp(static_cast<const char*>(name.host()), argument.c_str()), 0);
}
#endif

TEST(HostName, ATypedCyrillicNameOpensTheFileThatBearsIt) {
  Session session;
  std::ofstream(kOnDisk, std::ios::binary) << "Begin PolyList\r\nEnd PolyList\r\n";
  session.Run(KeyScript().Open(kTyped));
  testing::ExpectMessage(session, "File is open.", 21, colour::kLightGreen, 500);
  EXPECT_EQ(session.state().brush.sourceName, kTyped) << "shown as typed";
}

}  // namespace
}  // namespace qorvel
