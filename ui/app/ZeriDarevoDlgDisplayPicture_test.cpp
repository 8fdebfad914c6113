/*
 * Checks how the window applies a display picture chosen by name: the file's size, the log-on
 * state and the name itself decide whether the setting changes and what is logged. The fixture
 * writes picture files into the own pictures' folder, and its one test runs a table of cases
 * against them, comparing the shared log and the stored setting after each.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "client/kernel/SettingsZeriDarevo.h"
#include "platform/Folders.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/panes/ChatDlg.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class DisplayPictureTest : public KernelEventsTest
{
protected:
    void TearDown() override
    {
        GetSettingsZeriDarevo().SetMyDisplayPicture("");
        KernelEventsTest::TearDown();
    }
    // A picture file of that many bytes, each 1, in the own pictures' folder.
    static void PutPicture(const std::string& sName, size_t uiBytes)
    {
        std::string sFolder;
        std::string sError;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(GetFolder(EFolder::Data, sFolder, sError));
        sFolder += std::string("/") + kOwnPictureFolder;
        ASSERT_TRUE(CreateFolders(sFolder, sError));
        std::ofstream(sFolder + "/" + sName + ".png", std::ios::binary) << std::string(uiBytes, '\x01');
    }
};

TEST_F(DisplayPictureTest, APictureBelow50KByteIsTakenAndAnnouncedALargerOneIsRefused)
{
    const std::string sTooBig = "MessageBox 16 : The picture you selected is too big. Please select a displaypicture "
                                "that is less than 50 kByte in size.";
    struct TCase
    {
        const char* pszName;
        size_t uiBytes;
        bool bLoggedOn;
        std::vector<std::string> log;
        const char* pszStored;
    };
    // The limit is 50 * 1024 = 51200 bytes, and the limit itself is refused: 51199 passes, 51200
    // does not. A name with a folder part changes nothing and logs nothing.
    const TCase cases[] = {
        {"small", 51199, true, {"SendDisplayPictureChecksum 51199"}, "small"},
        {"large", 51200, true, {sTooBig}, "before"},
        {"missing", 0, true,
            {"MessageBox 16 : Failed to change your displaypicture.\r\nThe file size could not be retrieved, please "
             "select another picture."},
            "before"},
        {"small", 51199, false,
            {"MessageBox 16 : Failed to change your picture.\r\nYou are not logged on anymore, please relogon first"},
            "before"},
        {"../small", 51199, true, {}, "before"},
    };
    PutPicture("small", 51199);
    PutPicture("large", 51200);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + (c.bLoggedOn ? " logged on" : " logged off"));
        // A known value before each case tells a refused picture, which must leave it, from a
        // stored one.
        GetSettingsZeriDarevo().SetMyDisplayPicture("before");
        links.kernelUi.sLoggedOnUser = c.bLoggedOn ? "alice" : "";
        log.clear();
        pWindow->ApplyDisplayPicture(c.pszName);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(GetSettingsZeriDarevo().GetMyDisplayPicture(), c.pszStored);
    }
}

} // namespace
} // namespace Zeq::Ng
