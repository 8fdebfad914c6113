/*
 * Reads real folders with different caps and asks each listing for one file, covering found,
 * absent and unreadable cases.
 */
#include "client/stores/DisplayPictureListing.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

TEST(DisplayPictureListingTest, SaysWhichFilesMayExist)
{
    Platform::CTestFolder folder;
    const std::string sPictures = folder / "pictures";
    ASSERT_EQ(::mkdir(sPictures.c_str(), 0700), 0);
    std::ofstream(sPictures + "/anna.png") << "x";
    std::ofstream(sPictures + "/Bob.png") << "x";
    // The link leads to the readable pictures folder, so its case shows that the link itself is
    // refused.
    ASSERT_EQ(::symlink(sPictures.c_str(), (folder / "link").c_str()), 0);

    struct Case
    {
        std::string sFolder;
        size_t uiMaxNames;
        const char* pszFile;
        bool bMayExist;
    };
    // The folder holds four entries with "." and "..".
    const Case cases[] = {
        {sPictures, 100, "anna.png", true},
        {sPictures, 100, "ANNA.png", true},
        {sPictures, 100, "bob.png", true},
        {sPictures, 100, "carl.png", false},
        {sPictures, 4, "carl.png", false},
        // More entries than the cap: nothing known, everything may exist.
        {sPictures, 3, "carl.png", true},
        {folder / "missing", 100, "carl.png", true},
        {folder / "link", 100, "carl.png", true},
        {"", 100, "carl.png", true},
    };
    for (const Case& c : cases) {
        CDisplayPictureListing listing;
        // With a cap of 4 the fourth entry goes in while the set holds three, and the folder ends.
        // With a cap of 3 the fourth finds the set full, and the listing is dropped.
        listing.Read(c.sFolder, c.uiMaxNames);
        // The path names the pictures folder in every case, since only the part after the last
        // slash is compared.
        EXPECT_EQ(listing.MayExist(sPictures + "/" + c.pszFile), c.bMayExist)
            << c.sFolder << " " << c.uiMaxNames << " " << c.pszFile;
    }
}

} // namespace
} // namespace Zeq::Ng
