/*
 * Checks the store where it is the registry: profiles are keys under HKEY_CURRENT_USER, written
 * through WriteProfile and read back with the Windows API to compare types, sizes and bytes. The
 * fixture gives each test its own key and deletes it before and after. Failing calls are followed
 * at once by a look at FailureReason.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/profile_store.hpp"

namespace qorvel {
namespace {

/// A console key of this test run, deleted again afterwards.
class ProfileStoreWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs at the same time off each other's key.
    key_ = "console\\C:_qorvel_test_" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe";
    // Clears what an interrupted run may have left. The result is ignored, since the key is
    // normally absent.
    RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
  }
  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str()); }

  /// Type, size and bytes of a value as the registry holds it.
  struct Stored {
    DWORD type = 0;
    DWORD size = 0;
    unsigned char data[64] = {};
  };
  Stored Query(const char* name) const {
    Stored stored;
    HKEY key = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method must
    // return a Stored.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // Holds the buffer's capacity going in and the value's byte count coming out.
    stored.size = sizeof stored.data;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &stored.type, stored.data, &stored.size),
              ERROR_SUCCESS)
        << name;
    RegCloseKey(key);
    return stored;
  }

  std::string key_;
};

constexpr profile_store::ProfileValue kValues[] = {
    profile_store::NumberValue("screenbuffersize", 0x00190050),
    profile_store::TextValue("facename", "terminal"),
    profile_store::TextValue("lang", "0"),
};

TEST_F(ProfileStoreWindows, WritesValuesWithTheirTypesAndLengths) {
  ASSERT_FALSE(profile_store::HasProfile(key_, kValues));
  ASSERT_TRUE(profile_store::WriteProfile(key_, kValues));
  EXPECT_TRUE(profile_store::HasProfile(key_, kValues));

  const Stored size = Query("screenbuffersize");
  EXPECT_EQ(size.type, static_cast<DWORD>(REG_DWORD));
  ASSERT_EQ(size.size, 4u);
  // The bytes are little-endian: 0x50, 0x00, 0x19, 0x00 join to 0x00190050. The size check above
  // must hold first.
  EXPECT_EQ(size.data[0] | size.data[1] << 8 | size.data[2] << 16 | size.data[3] << 24, 0x00190050);
  const Stored face = Query("facename");
  EXPECT_EQ(face.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(face.size, 9u) << "the text and its terminating zero";
  EXPECT_STREQ(reinterpret_cast<const char*>(face.data), "terminal");
  // "0" is stored as text, so it takes one character and the terminating zero, not a DWORD's four
  // bytes.
  EXPECT_EQ(Query("lang").size, 2u);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  char keyClass[32] = {};
  DWORD classLength = sizeof keyClass;
  EXPECT_EQ(RegQueryInfoKeyA(key, keyClass, &classLength, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // This is the class string of the key itself, apart from the type of any value in it.
  EXPECT_STREQ(keyClass, "reg_sz");
  RegCloseKey(key);
}

// The console reads whatever the key holds: a key without values is a profile too.
TEST_F(ProfileStoreWindows, FindsAKeyWithoutValuesWhateverItsCase) {
  ASSERT_TRUE(profile_store::WriteProfile(key_, {}));
  std::string upper = key_;
  // Raises ASCII letters only, so digits, backslashes and underscores stay as they are.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  EXPECT_TRUE(profile_store::HasProfile(upper, kValues));
}

/// The reason is the system's text, trimmed of its full stop and line end.
void ExpectSystemReason(const char* what) {
  SCOPED_TRACE(what);
  const std::string reason = profile_store::FailureReason();
  // Must stop here on an empty text, as back() below needs a character. ASSERT leaves only this
  // helper; the calling test goes on.
  ASSERT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '.');
  EXPECT_NE(reason.back(), '\n');
  EXPECT_EQ(reason.find("Error "), std::string::npos) << reason;
}

TEST_F(ProfileStoreWindows, FailuresGiveTheSystemsReason) {
  // A key name longer than the registry takes.
  EXPECT_FALSE(profile_store::WriteProfile("console\\" + std::string(300, 'x'), kValues));
  // Read before the next store call, so the reason belongs to the write that just failed.
  ExpectSystemReason("a name too long");
  EXPECT_FALSE(profile_store::HasProfile("console\\" + std::string(300, 'x'), kValues));
  ExpectSystemReason("a name too long to open");
}

}  // namespace
}  // namespace qorvel
