/*
 * Checks two rules on file names given as raw bytes: which of them name a plain file in the
 * current directory, and which pairs stand for one file. The first test holds on every host; the
 * `_WIN32` branch then expects reserved names to be refused and letter case to be ignored, while
 * the other branch expects nearly any byte to pass and only equal names to collide.
 */
#include "platform/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qorvel {
namespace {

using namespace std::string_literals;

TEST(FileNames, RefusesNamesThatLeaveTheCurrentDirectoryOnEveryHost) {
  // The `s` suffix keeps the whole literal: without it "nul\0byte.tex" would end at the zero byte
  // and arrive as the acceptable name "nul".
  for (const std::string& name :
       {""s, "."s, ".."s, "a/b.tex"s, "/etc/x.tex"s, "../up.tex"s, "nul\0byte.tex"s}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
  for (const std::string& name : {"Wall.tex"s, ".tex"s, "..tex"s, "n.tex"s, "a b.tex"s}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
}

#ifdef _WIN32
TEST(FileNames, RefusesWhatWindowsReadsSpecially) {
  for (const std::string& name :
       {"<IFCDefault>.tex"s, "a:b.tex"s, "a\\b.tex"s, "q?.tex"s, "s*.tex"s, "p|q.tex"s,
        "\"q\".tex"s, "tab\t.tex"s, "CON.tex"s, "con.tex"s, "Nul.tex"s, "COM1.tex"s, "lpt9.tex"s,
        "AUX .tex"s, "CONOUT$.tex"s, "dot."s}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
  // A device name counts only in full and with one digit from 1 to 9, so COM1 is refused above
  // while COM0, COM10 and a bare LPT pass.
  for (const std::string& name : {"CONSOLE.tex"s, "COM0.tex"s, "COM10.tex"s, "LPT.tex"s}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
}

TEST(FileNames, NamesDifferingInLetterCaseCollide) {
  EXPECT_TRUE(FileNamesCollide("Stone.tex", "sTONE.TEX"));
  EXPECT_FALSE(FileNamesCollide("Stone.tex", "Stones.tex"));
  // Cyrillic in CP866: "Жук" and "жУК" are one name, "Жук" and "Жак" are not.
  EXPECT_TRUE(FileNamesCollide("\x86\xe3\xaa.tex", "\xa6\x93\x8a.tex"));
  EXPECT_FALSE(FileNamesCollide("\x86\xe3\xaa.tex", "\x86\xa0\xaa.tex"));
}
#else
TEST(FileNames, AcceptsEveryOtherByteOnPosix) {
  for (const std::string& name :
       {"<IFCDefault>.tex"s, "a:b.tex"s, "a\\b.tex"s, "CON.tex"s, "q?*.tex"s, "\x80\xff.tex"s}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
}

TEST(FileNames, OnlyEqualNamesCollideOnPosix) {
  EXPECT_TRUE(FileNamesCollide("Stone.tex", "Stone.tex"));
  EXPECT_FALSE(FileNamesCollide("Stone.tex", "stone.tex"));
  // The pair that collides on Windows stays two names here, since the bytes are compared without
  // any code page.
  EXPECT_FALSE(FileNamesCollide("\x86\xe3\xaa.tex", "\xa6\x93\x8a.tex"));
}
#endif

}  // namespace
}  // namespace qorvel
