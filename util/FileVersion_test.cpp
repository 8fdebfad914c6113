/*
 * Tests the version reader on real files: this test program, whose own block holds known values,
 * and copies of it with the block overwritten. CopyWithBlock makes those copies by finding the
 * version section in the file and writing a new block of the same size over it. The tests then
 * load a file through CFileVersion and compare strings, parsed numbers and the fixed record, or
 * the step and code recorded when something is missing.
 */
#include "util/FileVersion.h"

#include "platform/TestFolder.h"
#include "util/VersionBlock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace Zeq::Ng {
namespace {

namespace fs = std::filesystem;

class FileVersionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_folder = m_testFolder.Path(); }

    // A copy of this test program whose version block is replaced by one
    // built from the given pairs (the block keeps its size).
    std::string CopyWithBlock(
        const std::vector<std::pair<std::string, std::string>>& pairs, bool bValid = true)
    {
        // The running number gives each copy in a test its own name, since copy_file fails when
        // the target exists.
        std::string sCopy = (m_folder / ("copy" + std::to_string(++m_iCopies))).string();
        fs::copy_file(GetOwnExecutablePath(), sCopy);
        // The false marker contains nulls, so its length of 14 is given; without it the text would
        // end after "NOTAVERSION".
        std::string sBlock(bValid ? kVersionBlockMarker : std::string_view("NOTAVERSION\0\0\0", 14));
        sBlock += std::string(kVersionBlockFormat) + '\0';
        // Each pair is stored as path, null, value, null. One more null after the last pair ends
        // the list.
        for (const auto& [sPath, sValue] : pairs)
            sBlock += sPath + '\0' + sValue + '\0';
        sBlock += '\0';
        int fd = open(sCopy.c_str(), O_RDWR | O_CLOEXEC);
        // EXPECT and not ASSERT, because the fatal checks of GoogleTest work only in functions
        // that return void.
        EXPECT_GE(fd, 0);
        TVersionSectionPlace place;
        EXPECT_EQ(FindVersionSection(fd, place), EVersionBlockRead::Found);
        EXPECT_LE(sBlock.size(), place.uiSize);
        // Padding to the full section size overwrites every byte of the old block, so none of its
        // values can show up behind the new ones.
        sBlock.resize(place.uiSize, '\0');
        EXPECT_EQ(pwrite(fd, sBlock.data(), sBlock.size(), static_cast<off_t>(place.uiOffset)),
            static_cast<ssize_t>(sBlock.size()));
        close(fd);
        return sCopy;
    }

    Zeq::Platform::CTestFolder m_testFolder;
    fs::path m_folder;
    int m_iCopies = 0;
};

TEST_F(FileVersionTest, ReadsTheRunningProgramsBlock)
{
    CFileVersion version;
    ASSERT_TRUE(version.IsValid());
    // The block built into this program must carry these values; changing them there means
    // changing them here.
    EXPECT_EQ(version.GetTranslation(), 0x040904b0u);
    EXPECT_GT(version.GetFileTime(), 0);
    EXPECT_EQ(version.GetRequestVersion(), 2);
    EXPECT_EQ(version.GetCompanyNameText(), "Test Company");
    EXPECT_EQ(version.GetProductNameText(), "Test Product");
    EXPECT_EQ(version.GetStringValue("SpecialBuild"), "probe");
    int iMajor = 0, iMinor = 0, iBuild = 0;
    ASSERT_TRUE(version.GetProductVersion(iMajor, iMinor, iBuild));
    // Comes from the text "5.1 Build 23", so it also shows that the capital B is accepted.
    EXPECT_EQ(std::tie(iMajor, iMinor, iBuild), std::make_tuple(5, 1, 23));
    CVersionNumber number;
    ASSERT_TRUE(version.GetProductVersionNumber(number));
    EXPECT_EQ(number.Format(), "5.01 build 023");
    ASSERT_TRUE(version.GetFileVersionNumber(number));
    EXPECT_EQ(number.Format(), "5.1.23.4");
    EXPECT_EQ(version.GetFixedFileVersionText(), "5,1,23,4");
    EXPECT_EQ(version.GetFixedProductVersionText(), "5,1,23,0");
    TFixedFileInfo fixed;
    ASSERT_TRUE(version.GetFixedFileInfo(fixed));
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00050001u);
    // 23 is 0x17 in the high half and 4 is in the low half.
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00170004u);

    CFileVersionST& shared = CFileVersionST::GetInstance();
    std::string sText;
    // The overload taking a string returns the raw text; the one with three integers parses it.
    shared.GetProductVersion(sText);
    EXPECT_EQ(sText, "5.1 Build 23");
    EXPECT_EQ(shared.GetSpecialBuild(), "probe");
}

TEST_F(FileVersionTest, CopyWithAnotherBlockReportsItsOwn)
{
    // The fixed versions sit directly under the root, while the strings sit under the translation,
    // which must match the one stored in the first pair.
    std::string sCopy
        = CopyWithBlock({{"\\VarFileInfo\\Translation", "040704e4"}, {"\\FileVersion", "6.0.7.1"},
            {"\\ProductVersion", "6.0.7.0"}, {"\\StringFileInfo\\040704e4\\ProductVersion", "6.0 Build 7"},
            {"\\StringFileInfo\\040704e4\\CompanyName", "Other Company"}});
    CFileVersion copy(sCopy);
    // Loaded next to the copy to show that two readers keep separate blocks.
    CFileVersion own;
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetTranslation(), 0x040704e4u);
    EXPECT_EQ(copy.GetCompanyNameText(), "Other Company");
    CVersionNumber copyVersion, ownVersion;
    ASSERT_TRUE(copy.GetProductVersionNumber(copyVersion));
    ASSERT_TRUE(own.GetProductVersionNumber(ownVersion));
    EXPECT_EQ(copyVersion.Format(), "6.00 build 007");
    EXPECT_EQ(ownVersion.Format(), "5.01 build 023");
    // The major number decides, 6 over 5, although the build number 7 is below 23.
    EXPECT_TRUE(copyVersion > ownVersion);
    EXPECT_EQ(copy.GetFixedFileVersionText(), "6,0,7,1");
    // Another translation can be asked for explicitly.
    EXPECT_EQ(own.GetStringValue("CompanyName", 0x040704e4), "");
}

TEST_F(FileVersionTest, FailuresRecordTheirStep)
{
    std::string sPlain = (m_folder / "plain.txt").string();
    std::ofstream(sPlain) << "no version block here";
    // Still has a version section but a wrong marker, so the block counts as unreadable; the plain
    // text file counts as having none.
    std::string sBroken = CopyWithBlock({}, false);

    struct TCase
    {
        std::string sPath;
        const char* pszText;
        uint32_t uiCode;
    };
    // The failures in the order in which Load can meet them: opening the file, finding the block,
    // reading it.
    const TCase cases[] = {
        {(m_folder / "missing").string(), "OpenFile", static_cast<uint32_t>(ENOENT)},
        {sPlain, "GetFileVersionInfoSize", kErrorResourceTypeNotFound},
        {sBroken, "GetFileVersionInfo", kErrorResourceDataNotFound},
    };
    for (const auto& c : cases) {
        CFileVersion version(c.sPath);
        EXPECT_FALSE(version.IsValid()) << c.sPath;
        std::string sText;
        uint32_t uiCode = 0;
        // Taken before the queries below, so it shows what Load itself recorded.
        version.GetLastErrorInfo(sText, uiCode);
        EXPECT_EQ(sText, c.pszText);
        EXPECT_EQ(uiCode, c.uiCode) << c.pszText;
        EXPECT_EQ(version.GetStringValue("ProductVersion"), "");
        int a, b, d;
        EXPECT_FALSE(version.GetProductVersion(a, b, d));
        EXPECT_EQ(version.GetFixedFileVersionText(), "");
    }
    // The open fails before any time is read, so the initial 0 remains.
    EXPECT_EQ(CFileVersion((m_folder / "missing").string()).GetFileTime(), 0);
}

TEST_F(FileVersionTest, AbsentKeysAndUnparsableVersions)
{
    // Just enough to load: a translation and one string. The other values are left out so that
    // each lookup below fails at its own step.
    std::string sCopy = CopyWithBlock({{"\\VarFileInfo\\Translation", "040904b0"},
        {"\\StringFileInfo\\040904b0\\ProductVersion", "5.1.23.4"}});
    CFileVersion version(sCopy);
    ASSERT_TRUE(version.IsValid());
    std::string sText = "kept";
    uint32_t uiCode = 0;
    EXPECT_FALSE(version.QueryStringValue(sText, "Comments"));
    EXPECT_EQ(sText, "kept");
    version.GetLastErrorInfo(sText, uiCode);
    EXPECT_EQ(sText, "VerQueryValue - \\StringFileInfo\\040904b0\\Comments");
    EXPECT_EQ(uiCode, kErrorResourceDataNotFound);

    // The four-part form is a version number but not a "build" version.
    int a, b, c;
    EXPECT_FALSE(version.GetProductVersion(a, b, c));
    version.GetLastErrorInfo(sText, uiCode);
    EXPECT_EQ(sText, "GetProductVersion - sscanf");
    EXPECT_EQ(uiCode, 0u);
    CVersionNumber number;
    EXPECT_TRUE(version.GetProductVersionNumber(number));
    EXPECT_EQ(number.Format(), "5.1.23.4");

    // No fixed versions in this block.
    TFixedFileInfo fixed;
    EXPECT_FALSE(version.GetFixedFileInfo(fixed));
    version.GetLastErrorInfo(sText, uiCode);
    EXPECT_EQ(sText, "VerQueryValue - \\");

    // Without a translation the block is refused.
    CFileVersion noTranslation(
        CopyWithBlock({{"\\StringFileInfo\\040904b0\\ProductVersion", "1.0 build 1"}}));
    EXPECT_FALSE(noTranslation.IsValid());
    noTranslation.GetLastErrorInfo(sText, uiCode);
    EXPECT_EQ(sText, "VerQueryValue - \\VarFileInfo\\Translation");
}

} // namespace
} // namespace Zeq::Ng
