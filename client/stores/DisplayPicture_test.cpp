/*
 * Runs the file name encoder and the picture functions against real files, folders and links.
 * PictureFolder works out the expected folder separately from the code under test, and CFakeImage
 * records the bytes that reach the decoder. The picture tests share the user's pictures folder
 * unless they set another data folder, and one of them deletes it with all it holds, so each test
 * has to create the files it needs.
 */
#include "client/stores/DisplayPicture.h"

#include "client/stores/Contact.h"
#include "client/stores/FileNameEncoding.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TestEnvironment.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

std::string PictureFolder()
{
    std::string sData;
    std::string sError;
    EXPECT_TRUE(Platform::GetFolder(Platform::EFolder::Data, sData, sError)) << sError;
    const std::string sFolder = sData + "/Display Pictures";
    EXPECT_TRUE(Platform::CreateFolders(sFolder, sError)) << sError;
    return sFolder;
}

// Keeps a copy of the bytes it is given and answers with bDecodes, so a test can tell whether a
// file was read apart from whether it decoded.
class CFakeImage : public IDisplayPictureImage
{
public:
    bool LoadFromMemory(const uint8_t* pBytes, size_t uiSize) override
    {
        loaded.assign(reinterpret_cast<const char*>(pBytes), uiSize);
        return bDecodes;
    }
    bool bDecodes = true;
    std::string loaded;
};

TEST(FileNameEncodingTest, KeepsSafeCharactersAndEncodesTheRest)
{
    const std::pair<const char*, const char*> cases[] = {
        {"anna.smith_1@host-x", "anna.smith_1@host-x"},
        {"../x", "..%2Fx"},
        {"a b%c", "a%20b%25c"},
        {"a\\b", "a%5Cb"},
        {"\xC3\xBC", "%C3%BC"},
        {"...", "..."},
    };
    for (const auto& [pszName, pszEncoded] : cases) {
        std::string sEncoded;
        EXPECT_TRUE(EncodeFileName(pszName, sEncoded)) << pszName;
        EXPECT_EQ(sEncoded, pszEncoded);
    }
    // These names are refused as a whole, and the output must keep its earlier value; "..." above
    // is an ordinary name and passes.
    for (const char* pszRefused : {"", ".", ".."}) {
        std::string sEncoded = "kept";
        EXPECT_FALSE(EncodeFileName(pszRefused, sEncoded)) << pszRefused;
        EXPECT_EQ(sEncoded, "kept");
    }
    std::string sPath;
    EXPECT_TRUE(BuildPathInFolder("/data", "History_", "a/b", ".dat", sPath));
    EXPECT_EQ(sPath, "/data/History_a%2Fb.dat");
    // Each slash becomes three characters, so the file name would be 100 * 3 + 4 = 304 long, over
    // the limit of 255, although the raw name is well below it.
    EXPECT_FALSE(BuildPathInFolder("/data", "", std::string(100, '/'), ".png", sPath));
}

TEST(DisplayPictureTest, ThePathStaysInsideThePicturesFolder)
{
    const std::string sFolder = PictureFolder();
    struct Case
    {
        const char* pszUser;
        const char* pszFile;
    };
    const Case cases[] = {
        {"anna", "anna.png"},
        {"an*na*", "an@na@.png"},
        {"../x", "..%2Fx.png"},
        {"/etc/passwd", "%2Fetc%2Fpasswd.png"},
        {"*", "@.png"},
    };
    // The slashes of "../x" and "/etc/passwd" come out as "%2F", so each name stays a single entry
    // in the folder.
    for (const Case& c : cases)
        EXPECT_EQ(GetDisplayPicturePath(c.pszUser), sFolder + "/" + c.pszFile) << c.pszUser;
    EXPECT_EQ(GetDisplayPicturePath(""), "");
    EXPECT_EQ(GetDisplayPicturePath(".."), "");
    // Asking for a path creates the folder but not the picture, so the folder is what can be
    // looked at here.
    struct stat info {};
    ASSERT_EQ(::lstat(sFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// The folder is looked at on every call: made again when removed, refused
// when a link to another folder takes its place.
TEST(DisplayPictureTest, TheFolderIsMadeAgainWhenGoneAndALinkRefused)
{
    const std::string sFolder = PictureFolder();
    std::filesystem::remove_all(sFolder);
    // The path is returned for a file that does not exist; only the folder has to be there.
    EXPECT_EQ(GetDisplayPicturePath("anna"), sFolder + "/anna.png");
    struct stat info {};
    ASSERT_EQ(::lstat(sFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    const std::string sElsewhere = sFolder + " elsewhere";
    std::filesystem::create_directory(sElsewhere);
    // A link can only be made under a free name, so the real folder has to go first.
    std::filesystem::remove_all(sFolder);
    ASSERT_EQ(::symlink(sElsewhere.c_str(), sFolder.c_str()), 0);
    EXPECT_EQ(GetDisplayPicturePath("anna"), "");
    // This removes the link and not the folder behind it, which frees the name for a real folder
    // to be made again.
    std::filesystem::remove(sFolder);
    std::filesystem::remove_all(sElsewhere);
    EXPECT_EQ(GetDisplayPicturePath("anna"), sFolder + "/anna.png");
}

// A holder checks the folder once, and again for another data folder.
TEST(DisplayPictureTest, AHolderChecksTheFolderOnceForEachDataFolder)
{
    CDisplayPictureFolder pictures;
    EXPECT_EQ(pictures.GetPicturePath("an*na"), GetDisplayPicturePath("an*na"));
    // The name is refused here, not the folder, so the holder keeps its checked folder.
    EXPECT_EQ(pictures.GetPicturePath(".."), "");
    Platform::CTestFolder other;
    Platform::CTestEnvironment environment;
    environment.Set("XDG_DATA_HOME", other / "data");
    const std::string sFolder = other / "data/ZeriDarevo/Display Pictures";
    // The holder still keeps the first data folder; the changed path makes it check again and
    // create the folder below the new one.
    EXPECT_EQ(pictures.GetPicturePath("anna"), sFolder + "/anna.png");
    struct stat info {};
    ASSERT_EQ(::lstat(sFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // A link in the folder's place is refused when the holder first looks.
    Platform::CTestFolder third;
    environment.Set("XDG_DATA_HOME", third / "data");
    const std::string sData = third / "data/ZeriDarevo";
    std::filesystem::create_directories(sData);
    ASSERT_EQ(::symlink(other.Path().c_str(), (sData + "/Display Pictures").c_str()), 0);
    // The folder kept from the previous data folder must not be returned in place of the refused
    // one.
    EXPECT_EQ(pictures.GetPicturePath("anna"), "");
}

TEST(DisplayPictureTest, LoadsThePictureIntoTheImage)
{
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(GetDisplayPicturePath("loader"), "PNGDATA", sError)) << sError;
    CFakeImage image;
    EXPECT_TRUE(LoadContactDisplayPicture("loader", image));
    EXPECT_EQ(image.loaded, "PNGDATA");
    TContact contact;
    contact.userName = "loader";
    // The bytes still reach the image, but its refusal to decode must come through as the result.
    image.bDecodes = false;
    EXPECT_FALSE(TContact::LoadDisplayPicture(contact, image));
    // No file "no%20picture.png" was stored, so the load fails before the image is called.
    EXPECT_FALSE(LoadContactDisplayPicture("no picture", image));
}

TEST(DisplayPictureTest, FollowsNoLinks)
{
    const std::string sTarget = PictureFolder() + "/../outside.png";
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sTarget, "SECRET", sError)) << sError;
    const std::string sLink = GetDisplayPicturePath("linked");
    // A link left by an earlier run would make symlink fail; removing a name that is not there is
    // no error.
    std::filesystem::remove(sLink);
    ASSERT_EQ(::symlink(sTarget.c_str(), sLink.c_str()), 0);
    CFakeImage image;
    EXPECT_FALSE(LoadContactDisplayPicture("linked", image));
    // Empty content shows that the open was refused and that no bytes reached the image.
    EXPECT_TRUE(image.loaded.empty());
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t uiSum = 1;
    EXPECT_FALSE(ComputeFileByteSum(sLink, uiSum));
    EXPECT_EQ(uiSum, 0u);
}

TEST(DisplayPictureTest, SumsTheBytesOfAFile)
{
    const std::string sPath = PictureFolder() + "/sum.bin";
    // 3001 bytes need more than one pass of the 1024-byte buffer, and the 0xFF bytes would lower
    // the sum if taken as signed. The total is 3000 * 255 + 1 = 765001.
    std::string sContent(3000, '\xFF');
    sContent += '\x01';
    std::string sError;
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, sContent, sError)) << sError;
    uint32_t uiSum = 0;
    EXPECT_TRUE(ComputeFileByteSum(sPath, uiSum));
    EXPECT_EQ(uiSum, 3000u * 255u + 1u);
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, "", sError)) << sError;
    // An empty file opens but has no content: the result is false and the sum of the previous file
    // is gone.
    EXPECT_FALSE(ComputeFileByteSum(sPath, uiSum));
    EXPECT_EQ(uiSum, 0u);
    EXPECT_FALSE(ComputeFileByteSum(PictureFolder() + "/missing", uiSum));
}

} // namespace
} // namespace Zeq::Ng
