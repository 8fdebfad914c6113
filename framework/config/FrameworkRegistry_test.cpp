/*
 * Runs the registry wrapper against a store of its own in a temporary folder, so the user's
 * registry store is not involved. The tests cover how paths are opened, how values are read back
 * by index and what deleting a tree leaves behind. Some values are written through the key handle
 * directly, because the wrapper can write just strings and double words.
 */
#include "framework/config/FrameworkRegistry.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

using namespace Platform::Registry;

// The order of the members matters: the store's file lies in the folder and the registry points to
// the store, so they are built in this order and destroyed in reverse.
class FrameworkRegistryTest : public ::testing::Test
{
protected:
    Platform::CTestFolder m_folder;
    CRegistryStore m_store {m_folder / "registry.db"};
    CFrameworkRegistry m_registry {m_store};
};

TEST_F(FrameworkRegistryTest, OpeningAMissingKeyKeepsTheErrorText)
{
    CFrameworkRegistry::CKey key;
    EXPECT_FALSE(m_registry.Open(key, m_registry.GetCurrentUser(), "Software\\Missing", false));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(m_registry.GetLastError(), Platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(m_registry.GetLastErrorText(), GetRegistryErrorText(Platform::ERROR_FILE_NOT_FOUND));

    ASSERT_TRUE(m_registry.Open(key, m_registry.GetCurrentUser(), "\\\\Software\\Made", true));
    CFrameworkRegistry::CKey same;
    // The second open differs in case and has no leading backslashes, yet must reach the same key.
    ASSERT_TRUE(m_registry.Open(same, m_registry.GetCurrentUser(), "software\\made", false));
    EXPECT_EQ(key, same) << "leading backslashes are ignored";
}

TEST_F(FrameworkRegistryTest, ValuesByIndex)
{
    CFrameworkRegistry::CKey key;
    ASSERT_TRUE(m_registry.Open(key, m_registry.GetCurrentUser(), "k", true));
    ASSERT_TRUE(m_registry.SetStringValue(key, "empty", ""));
    ASSERT_TRUE(m_registry.SetDwordValue(key, "n", 0x01020304));
    // Explicit lengths are needed because the data contains zero bytes, at which a plain literal
    // would end.
    ASSERT_EQ(
        key.SetValue("big", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\x01", 4)), Platform::ERROR_SUCCESS);
    ASSERT_EQ(
        key.SetValue("multi", REG_MULTI_SZ, std::string("first\0second\0\0", 14)), Platform::ERROR_SUCCESS);
    EXPECT_EQ(m_registry.CountValues(key), 4u);

    std::string sData;
    ASSERT_EQ(key.QueryValue("empty", nullptr, &sData), Platform::ERROR_SUCCESS);
    EXPECT_EQ(sData, std::string(1, '\0')) << "an empty text is one zero byte";
    uint32_t uiValue = 0;
    // The indexes follow the order of writing: empty is 0, n is 1, big is 2 and multi is 3.
    ASSERT_TRUE(m_registry.GetDwordValue(key, 1, uiValue));
    EXPECT_EQ(uiValue, 0x01020304u);
    ASSERT_TRUE(m_registry.GetDwordValue(key, 2, uiValue));
    // The bytes 00 00 00 01 are read lowest byte first, which gives 0x01000000, or 16777216.
    EXPECT_EQ(uiValue, 16777216u) << "the stored bytes are not swapped";
    std::string sText;
    ASSERT_TRUE(m_registry.GetStringValue(key, 3, sText));
    EXPECT_EQ(sText, "first");
    uint32_t uiType = 0;
    ASSERT_TRUE(m_registry.GetValueType(key, 3, uiType));
    EXPECT_EQ(uiType, REG_MULTI_SZ);
    // Four values have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_FALSE(m_registry.GetValueName(key, 4, sText));
    EXPECT_EQ(m_registry.GetLastError(), Platform::ERROR_NO_MORE_ITEMS);
}

TEST_F(FrameworkRegistryTest, DeleteTreeRemovesEveryLevel)
{
    CFrameworkRegistry::CKey key;
    ASSERT_TRUE(m_registry.Open(key, m_registry.GetLocalMachine(), "software\\ng\\a\\b\\c", true));
    ASSERT_TRUE(m_registry.SetDwordValue(key, "v", 1));
    CFrameworkRegistry::CKey ng;
    ASSERT_TRUE(m_registry.Open(ng, m_registry.GetLocalMachine(), "software\\ng", false));
    // Creating the deep path also made the levels between; directly below ng there is just a.
    EXPECT_EQ(m_registry.CountSubkeys(ng), 1u);
    // The empty path deletes ng itself, so its parent has no subkeys afterwards.
    ASSERT_TRUE(m_registry.DeleteTree(ng, ""));
    EXPECT_FALSE(m_registry.Open(ng, m_registry.GetLocalMachine(), "software\\ng", false));
    CFrameworkRegistry::CKey software;
    ASSERT_TRUE(m_registry.Open(software, m_registry.GetLocalMachine(), "software", false));
    EXPECT_EQ(m_registry.CountSubkeys(software), 0u);
}

} // namespace
} // namespace Zeq::Ng::Configuration
