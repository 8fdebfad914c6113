/*
 * Checks name lookup on a real folder tree that SetUp builds anew for each test. One test loads
 * items through differing case and separators and tells the files apart by their contents. The
 * other runs refused names through both the lookup and the loader.
 */
#include "ui/skin/base/SkinFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/TestFolder.h"

namespace Zeq::Ng {
namespace {

using Platform::CTestFolder;

// outside.png beside the skin's folder; inside: Ok.PNG, Fonts/Skin.TTF, a
// link to outside.png and a link to the folder above.
class SkinFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir((m_root / "skin").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((m_root / "skin/Fonts").c_str(), 0700), 0);
        std::ofstream(m_root / "outside.png") << "outside";
        // This and the next name differ only by case, so the tests need a case-sensitive file
        // system.
        std::ofstream(m_root / "skin/Ok.PNG") << "ok";
        std::ofstream(m_root / "skin/ok.png") << "exact";
        std::ofstream(m_root / "skin/Fonts/Skin.TTF") << "font";
        ASSERT_EQ(symlink((m_root / "outside.png").c_str(), (m_root / "skin/link.png").c_str()), 0);
        ASSERT_EQ(symlink(m_root.Path().c_str(), (m_root / "skin/up").c_str()), 0);
    }
    std::string Folder() const { return m_root / "skin"; }

    CTestFolder m_root;
};

TEST_F(SkinFolderTest, NamesAreFoundWithoutRegardToCaseAndEitherSeparator)
{
    // "OK.png" matches neither spelling exactly, so byte order decides: 'O' (0x4F) sorts before
    // 'o' (0x6F), which picks Ok.PNG. "ok.png" is matched exactly and wins.
    const struct
    {
        const char* pszName;
        const char* pszContent;
    } kCases[] = {
        {"OK.png", "ok"},
        {"ok.png", "exact"},
        {"fonts/skin.ttf", "font"},
        {"FONTS\\SKIN.ttf", "font"},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(LoadSkinFolderItem(Folder(), c.pszName, bytes)) << c.pszName;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.pszContent) << c.pszName;
    }
}

TEST_F(SkinFolderTest, NamesThatLeaveTheFolderAreRefused)
{
    // The length 8 keeps the NUL inside the string. "fonts" is refused because it names a folder
    // and not a file.
    const std::string kNames[] = {
        "../outside.png",
        "..\\outside.png",
        "fonts/../../outside.png",
        "./ok.png",
        m_root / "outside.png",
        "\\outside.png",
        "C:outside.png",
        "link.png",
        "up/outside.png",
        "fonts/",
        "fonts",
        "fonts//skin.ttf",
        "",
        std::string("ok.png\0x", 8),
        "missing.png",
    };
    for (const std::string& sName : kNames) {
        std::string sPath;
        EXPECT_FALSE(FindSkinFolderItem(Folder(), sName, sPath)) << sName << " gave " << sPath;
        // Starts non-empty to show that a refusal clears the buffer.
        std::vector<uint8_t> bytes {1};
        EXPECT_FALSE(LoadSkinFolderItem(Folder(), sName, bytes)) << sName;
        EXPECT_TRUE(bytes.empty()) << sName;
    }
}

} // namespace
} // namespace Zeq::Ng
