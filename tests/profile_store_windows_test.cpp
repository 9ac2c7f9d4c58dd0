/*
 * Checks the profile store against the real registry under HKEY_CURRENT_USER. Values are written
 * through the store but read back with the Windows calls, so an error shared by its writing and
 * reading sides cannot hide. Every test works on a key named after its process and itself, which
 * is deleted before and after it.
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
  // The process number keeps runs at the same time apart, and the test's name keeps tests apart.
  // The deletion clears what an interrupted run may have left; its result is ignored because the
  // key is normally absent.
  void SetUp() override {
    key_ = "console\\C:_qorvel_test_" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".exe";
    RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
  }
  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str()); }

  /// Type, size and bytes of a value as the registry holds it.
  struct Stored {
    DWORD type = 0;
    DWORD size = 0;
    // Room for the short values used here; a longer one makes the query fail and the test report
    // it.
    unsigned char data[64] = {};
  };
  Stored Query(const char* name) const {
    Stored stored;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // Goes in as the room in the buffer and comes back as the number of bytes stored.
    stored.size = sizeof stored.data;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &stored.type, stored.data, &stored.size),
              ERROR_SUCCESS)
        << name;
    RegCloseKey(key);
    return stored;
  }

  std::string key_;
};

TEST_F(ProfileStoreWindows, WritesValuesWithTheirTypesAndLengths) {
  ASSERT_FALSE(profile_store::OpenKeyForReading(key_));
  ASSERT_TRUE(profile_store::CreateKey(key_));
  EXPECT_TRUE(profile_store::SetDword("screenbuffersize", 0x00190050));
  EXPECT_TRUE(profile_store::SetString("facename", "terminal"));
  EXPECT_TRUE(profile_store::SetString("lang", "0"));
  EXPECT_TRUE(profile_store::CloseKey());

  const Stored size = Query("screenbuffersize");
  EXPECT_EQ(size.type, static_cast<DWORD>(REG_DWORD));
  ASSERT_EQ(size.size, 4u);
  // The bytes lie lowest first, 50 00 19 00, so 0x50 | 0x19 << 16 gives 0x00190050.
  EXPECT_EQ(size.data[0] | size.data[1] << 8 | size.data[2] << 16 | size.data[3] << 24, 0x00190050);
  const Stored face = Query("facename");
  EXPECT_EQ(face.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(face.size, 9u) << "the text and its terminating zero";
  EXPECT_STREQ(reinterpret_cast<const char*>(face.data), "terminal");
  EXPECT_EQ(Query("lang").size, 2u);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // The class is a text attached to the key itself, apart from the types of its values.
  char keyClass[32] = {};
  DWORD classLength = sizeof keyClass;
  EXPECT_EQ(RegQueryInfoKeyA(key, keyClass, &classLength, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(keyClass, "reg_sz");
  RegCloseKey(key);
}

TEST_F(ProfileStoreWindows, FindsAKeyWithoutValuesWhateverItsCase) {
  ASSERT_TRUE(profile_store::CreateKey(key_));
  ASSERT_TRUE(profile_store::CloseKey());
  std::string upper = key_;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  EXPECT_TRUE(profile_store::OpenKeyForReading(upper));
  EXPECT_TRUE(profile_store::CloseKey());
  EXPECT_FALSE(profile_store::CloseKey()) << "nothing is open any more";
  EXPECT_FALSE(profile_store::SetDword("insertmode", 0)) << "no key to set values in";
}

/// The reason is the system's text, trimmed of its full stop and line end.
void ExpectSystemReason(const char* what) {
  SCOPED_TRACE(what);
  const std::string reason = profile_store::FailureReason();
  ASSERT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '.');
  EXPECT_NE(reason.back(), '\n');
  EXPECT_EQ(reason.find("Error "), std::string::npos) << reason;
}

TEST_F(ProfileStoreWindows, FailuresGiveTheSystemsReason) {
  // A key name longer than the registry takes.
  EXPECT_FALSE(profile_store::CreateKey("console\\" + std::string(300, 'x')));
  ExpectSystemReason("a name too long");
  // CreateKey failed, so no key is open, and this call must leave a reason of its own.
  EXPECT_FALSE(profile_store::SetDword("insertmode", 0));
  ExpectSystemReason("no key open");
}

}  // namespace
}  // namespace qorvel
