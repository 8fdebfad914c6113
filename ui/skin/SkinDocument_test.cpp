/*
 * Exercises the skin holder against real archives, folders and pictures. The fixture installs the
 * program's resources, empties the command line and keeps the process-wide archive folder, so that
 * a test's loads do not leak into the next. Tests pick a source through the profile or hand layout
 * text in directly, then check the queries, the decoded pictures, the version and the folder. Load
 * comes first in each of them, since parsing fails without a document. Many checks preset an
 * output to show whether a failed call left it alone.
 */
#include "ui/skin/SkinDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/kernel/CommandLine.h"
#include "platform/TestFolder.h"
#include "resources/ClientResources.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "ui/skin/tools/SkinZipWriter.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A 2 x 2 picture, 24 bits, bottom row first, rows padded to 4 bytes.
std::string TinyBmp()
{
    // Two pixels of 3 bytes make 6, padded to 8 per row, so two rows take 16 bytes and the whole
    // file 14 + 40 + 16 = 70.
    std::string s = "BM";
    const auto put = [&s](uint32_t uiValue, int iBytes) {
        // Lowest byte first, as the format stores its numbers: put(70, 4) appends 46 00 00 00 in
        // hex.
        for (int i = 0; i < iBytes; ++i)
            s += static_cast<char>(uiValue >> (8 * i));
    };
    // File header: total size 70, a reserved zero, then the pixels' offset 54. The order of the
    // calls is the file's layout.
    put(14 + 40 + 16, 4), put(0, 4), put(14 + 40, 4);
    // Info header: its own size, width, height, one plane, 24 bits, no compression, 16 bytes of
    // pixels. The positive height is what makes the bottom row come first.
    put(40, 4), put(2, 4), put(2, 4), put(1, 2), put(24, 2), put(0, 4), put(16, 4), put(0, 4), put(0, 4);
    put(0, 4), put(0, 4);
    s += std::string(16, '\x7f');
    return s;
}

// A missing or unreadable bitmap gives -1 by -1, which matches no expected size, so the comparison
// fails instead of reading an unset structure.
SIZE BitmapSize(HBITMAP hBitmap)
{
    BITMAP info;
    if (hBitmap == nullptr || GetObject(hBitmap, sizeof(info), &info) == 0)
        return {-1, -1};
    return {info.bmWidth, info.bmHeight};
}

class SkinDocumentTest : public ::testing::Test
{
protected:
    SkinDocumentTest()
    {
        Resources::InstallClientResources();
        // The switches decide whether the profile's choice counts, so a test starts without one
        // and sets its own.
        SetCommandLine({});
    }
    ~SkinDocumentTest() override
    {
        SetCommandLine({});
        // Loading an archive changes this shared folder, so the value from before the test goes
        // back.
        SkinArchiveFolder() = m_sSavedFolder;
    }

    // Takes effect only at a later Load under an edit switch. A failed assertion here leaves just
    // this helper, and the calling test goes on.
    void ChooseSkin(int32_t iSource, const std::string& sPath)
    {
        ASSERT_TRUE(AppRegWriteDword(kActiveSkinSection, kSkinSourceValue, static_cast<uint32_t>(iSource)));
        ASSERT_TRUE(AppRegWriteString(kActiveSkinSection, kSkinPathValue, sPath));
    }

    std::string Width(const std::string& sView)
    {
        std::string sValue = "<none>";
        m_document.GetAttribute("skin/view", sView, "width", sValue);
        return sValue;
    }

    CTestRegistry m_registry;
    // Initialised before the test body runs, thus before a Load can change the folder.
    std::string m_sSavedFolder = SkinArchiveFolder();
    SkinDocument m_document;
};

TEST_F(SkinDocumentTest, BuiltInSkinAnswersTheQueries)
{
    ASSERT_TRUE(m_document.Load());
    EXPECT_TRUE(m_document.IsLoaded());
    // A new document starts at 0 and stays there when nothing was parsed, so 1 shows that the
    // layout was really read.
    EXPECT_EQ(m_document.GetVersion(), 1);
    // Empty because the built-in layout lies at the archive's top level.
    EXPECT_EQ(SkinArchiveFolder(), "");
    EXPECT_EQ(Width("MainView"), "435");

    COLORREF colour = 0;
    EXPECT_TRUE(m_document.GetColor("skin/view", "MainView", "bkColor", colour));
    // A COLORREF holds blue, green, red from the high byte down: red 0x2B, green 0x4A, blue 0x6F.
    EXPECT_EQ(colour, 0x6F4A2Bu);
    bool bCaption = false;
    EXPECT_TRUE(m_document.GetBool("skin/view", "MainView", "caption", bCaption));
    EXPECT_TRUE(bCaption);
    int iHeight = 0;
    EXPECT_TRUE(m_document.GetInt("skin/view/view", "ActiveCalls", "height", iHeight));
    EXPECT_EQ(iHeight, 260);
    std::vector<std::string> ids;
    EXPECT_TRUE(m_document.GetChildIds("skin/view", "MainView", "image", ids));
    EXPECT_EQ(ids, std::vector<std::string> {"header"});
    // The direct queries are case-sensitive.
    std::string sWidth;
    EXPECT_FALSE(m_document.GetAttribute("Skin/View", "MainView", "width", sWidth));

    // These panes are views nested in another view, hence the longer path "skin/view/view".
    const std::vector<std::string> panes = {"Start", "contacts", "numpad", "DirectCall", "Sms", "CallList",
        "ActiveCalls"};
    for (const std::string& sPane : panes) {
        COLORREF paneColour = CLR_INVALID;
        EXPECT_TRUE(m_document.GetColor("skin/view/view", sPane, "bkColor", paneColour)) << sPane;
    }
    // Does by hand in two steps what LoadCtrlImage does in one: read the element's "bitmap"
    // attribute, then load the picture of that name.
    for (const char* pszCtrl : {"TaskBarWnd", "TaskBarWnd.Answer", "TaskBarWnd.Hangup", "TaskBarWnd.Call"}) {
        std::string sBitmap;
        EXPECT_TRUE(m_document.GetAttribute("skin/view/ctrl", pszCtrl, "bitmap", sBitmap)) << pszCtrl;
        HBITMAP hBitmap = nullptr;
        EXPECT_TRUE(m_document.LoadSkinImage(sBitmap, &hBitmap)) << sBitmap;
        DeleteObject(hBitmap);
    }
}

// The taskbar pop-up's pictures by their elements' ids.
TEST_F(SkinDocumentTest, CtrlImagesLoadByTheElementsId)
{
    ASSERT_TRUE(m_document.Load());
    for (const char* pszCtrl : {"TaskBarWnd", "TaskBarWnd.Answer", "TaskBarWnd.Hangup", "TaskBarWnd.Call"}) {
        HBITMAP hBitmap = nullptr;
        EXPECT_TRUE(m_document.LoadCtrlImage(pszCtrl, &hBitmap)) << pszCtrl;
        EXPECT_NE(hBitmap, nullptr) << pszCtrl;
        DeleteObject(hBitmap);
    }
    HBITMAP hBitmap = nullptr;
    // No element has this id, so there is no picture name to load and the null handle stays.
    EXPECT_FALSE(m_document.LoadCtrlImage("TaskBarWnd.Missing", &hBitmap));
    EXPECT_EQ(hBitmap, nullptr);
}

TEST_F(SkinDocumentTest, SkinImagesDecodeFromTheArchive)
{
    ASSERT_TRUE(m_document.Load());
    // The first two cases differ only in letter case and must find the same archive entry.
    const struct
    {
        const char* pszName;
        SIZE size;
    } cases[] = {{"main.bmp", {435, 560}}, {"MAIN.BMP", {435, 560}}, {"header.png", {435, 64}},
        {"TaskbarWnd.bmp", {200, 150}}, {"answer.bmp", {30, 30}}, {"Splash.bmp", {420, 300}}};
    for (const auto& c : cases) {
        HBITMAP hBitmap = nullptr;
        ASSERT_TRUE(m_document.LoadSkinImage(c.pszName, &hBitmap)) << c.pszName;
        EXPECT_EQ(BitmapSize(hBitmap).cx, c.size.cx) << c.pszName;
        EXPECT_EQ(BitmapSize(hBitmap).cy, c.size.cy) << c.pszName;
        DeleteObject(hBitmap);
    }
    // Without an output the bitmap is freed at once.
    EXPECT_TRUE(m_document.LoadSkinImage("call.bmp", nullptr));

    // A made-up handle, only compared and never used, shows that a failure writes nothing to the
    // output.
    HBITMAP hUnchanged = reinterpret_cast<HBITMAP>(0x1234);
    EXPECT_FALSE(m_document.LoadSkinImage("missing.png", &hUnchanged));
    // The entry exists in the archive but is no picture, so here the decoding fails, not the
    // lookup.
    EXPECT_FALSE(m_document.LoadSkinImage("skin.xml", &hUnchanged));
    EXPECT_EQ(hUnchanged, reinterpret_cast<HBITMAP>(0x1234));
}

TEST_F(SkinDocumentTest, ProfileChoiceCountsOnlyWithTheEditSwitch)
{
    const CTestFolder folder;
    std::string sError;
    // The layout's name is in capitals and lies in a subfolder, so finding it needs the search by
    // any case and any folder.
    ASSERT_TRUE(WriteSkinZip(folder / "other.skin",
        {{"skin/SKIN.XML", "<skin version=\"7\"><view id=\"MainView\" width=\"300\"/></skin>"},
            {"skin/logo.bmp", TinyBmp()}},
        sError))
        << sError;
    ChooseSkin(SkinSourceZipFile, folder / "other.skin");

    // The profile already names the other skin, yet without a switch the built-in one loads:
    // version 1 and width 435, not 7 and 300.
    ASSERT_TRUE(m_document.Load());
    EXPECT_EQ(m_document.GetVersion(), 1);
    EXPECT_EQ(Width("MainView"), "435");

    // Both switches count, with either prefix and in any case.
    for (const char* pszSwitch : {"-skinedit", "/EditSkin"}) {
        SetCommandLine({pszSwitch});
        // A fresh document per switch, so that the second round cannot pass on what the first one
        // loaded.
        SkinDocument document;
        ASSERT_TRUE(document.Load()) << pszSwitch;
        EXPECT_EQ(document.GetVersion(), 7) << pszSwitch;
        EXPECT_EQ(SkinArchiveFolder(), "skin/") << pszSwitch;
        std::string sWidth;
        EXPECT_TRUE(document.GetAttribute("skin/view", "MainView", "width", sWidth));
        EXPECT_EQ(sWidth, "300");
        // Image names are looked up as given, without the archive's folder.
        HBITMAP hBitmap = nullptr;
        EXPECT_FALSE(document.LoadSkinImage("logo.bmp", &hBitmap));
        ASSERT_TRUE(document.LoadSkinImage("skin/logo.bmp", &hBitmap));
        EXPECT_EQ(BitmapSize(hBitmap).cx, 2);
        DeleteObject(hBitmap);
    }
}

TEST_F(SkinDocumentTest, FolderSourceReadsTheLayoutAndItsPictures)
{
    const CTestFolder folder;
    // The temporary stream closes at the end of the statement, so the file is complete before Load
    // reads it.
    std::ofstream(folder / "skin.xml") << "<skin version=\"3\"><view id=\"MainView\" width=\"200\"/></skin>";
    // Binary mode keeps the picture's bytes from being changed as line ends.
    std::ofstream(folder / "logo.bmp", std::ios::binary) << TinyBmp();
    ChooseSkin(SkinSourceFolder, folder.Path());
    SetCommandLine({"+skinedit"});

    ASSERT_TRUE(m_document.Load());
    EXPECT_EQ(m_document.GetVersion(), 3);
    EXPECT_EQ(m_document.GetSkinFolder(), folder.Path());
    EXPECT_EQ(Width("MainView"), "200");
    HBITMAP hBitmap = nullptr;
    ASSERT_TRUE(m_document.LoadSkinImage("logo.bmp", &hBitmap));
    EXPECT_EQ(BitmapSize(hBitmap).cy, 2);
    DeleteObject(hBitmap);
    EXPECT_FALSE(m_document.LoadSkinImage("none.bmp", nullptr));
    // Takes a full path, where LoadSkinImage takes a name inside the skin.
    EXPECT_TRUE(m_document.LoadImageFile(folder / "logo.bmp", nullptr));
    // Names are spelled as on the system the skin was made on, and stay in
    // the skin's folder.
    EXPECT_TRUE(m_document.LoadSkinImage("Logo.BMP", nullptr));
    // For a folder /tmp/abc the name is "../abc/logo.bmp", which leads back to the existing
    // picture. It fails because it climbs out of the folder, not because the file is absent.
    EXPECT_FALSE(m_document.LoadSkinImage("../" + folder.Path().substr(folder.Path().rfind('/') + 1) + "/logo.bmp",
        nullptr));
}

TEST_F(SkinDocumentTest, EachLoadTakesItsPicturesFromItsOwnSource)
{
    // The built-in archive first, then a folder whose picture has a name
    // the archive also holds, then the archive again.
    ASSERT_TRUE(m_document.Load());
    const CTestFolder folder;
    std::ofstream(folder / "answer.bmp", std::ios::binary) << TinyBmp();
    // The built-in archive was loaded before, so this shows that a remembered folder takes
    // precedence over it.
    ASSERT_TRUE(m_document.LoadXml("<skin/>", folder.Path()));
    HBITMAP hBitmap = nullptr;
    ASSERT_TRUE(m_document.LoadSkinImage("answer.bmp", &hBitmap));
    EXPECT_EQ(BitmapSize(hBitmap).cx, 2) << "the folder's, not the archive's 30 x 30";
    DeleteObject(hBitmap);

    CZipArchive archive;
    ASSERT_TRUE(OpenSkinResource(kBuiltInSkinResource, archive));
    ASSERT_TRUE(m_document.LoadXmlFromArchive("<skin/>", archive));
    // The folder must be emptied here, or picture names would still be looked up in it.
    EXPECT_EQ(m_document.GetSkinFolder(), "");
    ASSERT_TRUE(m_document.LoadSkinImage("answer.bmp", &hBitmap));
    EXPECT_EQ(BitmapSize(hBitmap).cx, 30);
    DeleteObject(hBitmap);
}

TEST_F(SkinDocumentTest, MissingSourcesParseNothingButLoad)
{
    const CTestFolder folder;
    const std::string sNoLayout = folder / "empty.zip";
    std::string sError;
    ASSERT_TRUE(WriteSkinZip(sNoLayout, {{"readme.txt", "no layout"}}, sError)) << sError;
    // In turn: no file, an archive without a layout, a file that was never written, no folder, a
    // folder without skin.xml, and a source number outside the enumeration.
    const struct
    {
        int32_t iSource;
        std::string sPath;
    } cases[] = {{SkinSourceZipFile, folder / "missing.zip"}, {SkinSourceZipFile, sNoLayout},
        {SkinSourceZipFile, folder / "skin.xml"}, {SkinSourceFolder, folder / "missing"},
        {SkinSourceFolder, folder.Path()}, {5, folder.Path()}};
    // Without the switch the choices below would be ignored and the built-in skin would load with
    // version 1.
    SetCommandLine({"-skinedit"});
    for (const auto& c : cases) {
        ChooseSkin(c.iSource, c.sPath);
        SkinDocument document;
        EXPECT_TRUE(document.Load()) << c.sPath;
        EXPECT_TRUE(document.IsLoaded());
        // Nothing was parsed, so the version keeps its initial 0 although the document exists.
        EXPECT_EQ(document.GetVersion(), 0);
        std::string sValue;
        EXPECT_FALSE(document.GetValue("skin", "version", sValue)) << c.sPath;
        EXPECT_FALSE(document.LoadSkinImage("main.bmp", nullptr));
    }
}

TEST_F(SkinDocumentTest, QueriesFailAndKeepTheirOutputs)
{
    EXPECT_FALSE(m_document.ParseXml("<skin version=\"2\"/>")) << "no document before Load";
    ASSERT_TRUE(m_document.Load());
    ASSERT_TRUE(m_document.LoadXml("<skin version=\"4\"><button id=\"b\" n=\"abc\" y=\"YES\" o=\"1\" "
                                   "c=\"#GG0000\" d=\"208,134,137\"/></skin>",
        "/nowhere"));
    EXPECT_EQ(m_document.GetVersion(), 4);

    // One preset value serves all four failing queries, so a write by any of them shows in the
    // check after them.
    std::string sValue = "kept";
    EXPECT_FALSE(m_document.GetValue("skin/none", "id", sValue));
    EXPECT_FALSE(m_document.GetAttribute("skin/button", "b", "missing", sValue));
    // The apostrophe ends the quoted id early: the expression becomes skin/button[@id='it's'].
    EXPECT_FALSE(m_document.GetAttribute("skin/button", "it's", "n", sValue)) << "an expression that does not compile";
    // The expression is valid but yields a number, so there is no node to take an attribute from.
    EXPECT_FALSE(m_document.GetValue("count(skin)", "id", sValue)) << "an expression that selects no nodes";
    EXPECT_EQ(sValue, "kept");

    int iValue = 5;
    // Text that is no number still counts as found and reads as 0, so true does not mean that the
    // value was numeric.
    EXPECT_TRUE(m_document.GetInt("skin/button", "b", "n", iValue));
    EXPECT_EQ(iValue, 0);
    bool bValue = false;
    EXPECT_TRUE(m_document.GetBool("skin/button", "b", "y", bValue));
    EXPECT_TRUE(bValue);
    // "1" is found but is neither "true" nor "yes". The variable held true from the call before,
    // so the false was really written.
    EXPECT_TRUE(m_document.GetBool("skin/button", "b", "o", bValue));
    EXPECT_FALSE(bValue);
    COLORREF colour = 0x123456;
    // G is no hexadecimal digit, so the colour does not read and the preset stays.
    EXPECT_FALSE(m_document.GetColor("skin/button", "b", "c", colour));
    EXPECT_EQ(colour, 0x123456u);
    EXPECT_TRUE(m_document.GetColor("skin/button", "b", "d", colour));
    // 208, 134, 137 are 0xD0, 0x86, 0x89 as red, green, blue, which makes 0x8986D0 with red in the
    // low byte.
    EXPECT_EQ(colour, 0x8986D0u);
    // The result tells whether this call appended something, not whether the list holds anything,
    // and earlier entries are kept.
    std::vector<std::string> ids = {"earlier"};
    EXPECT_FALSE(m_document.GetChildIds("skin", "none", "button", ids));
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(SkinDocumentTest, ParsesReplaceTheContentAndKeepOrSetTheVersion)
{
    ASSERT_TRUE(m_document.Load());
    // A root spelled otherwise has no version for the "skin" expression.
    ASSERT_TRUE(m_document.LoadXml("<Skin version=\"9\"><view id=\"v\" width=\"1\"/></Skin>", "/a"));
    // The 1 is left from the built-in skin: a layout without a readable version does not reset it.
    EXPECT_EQ(m_document.GetVersion(), 1);
    EXPECT_EQ(m_document.GetSkinFolder(), "/a");

    // A broken text leaves nothing to query and keeps the folder.
    EXPECT_FALSE(m_document.LoadXml("<skin version=\"5\"><view", "/b"));
    EXPECT_EQ(m_document.GetSkinFolder(), "/a");
    std::string sValue;
    // The text before had this attribute, so the failed parse has dropped the old content too.
    EXPECT_FALSE(m_document.GetValue("Skin", "version", sValue));
    EXPECT_EQ(m_document.GetVersion(), 1);

    CZipArchive closed;
    // Parsing comes before the archive is reopened, so the call answers false but the new content
    // and its version 6 are already in place.
    EXPECT_FALSE(m_document.LoadXmlFromArchive("<skin version=\"6\"/>", closed)) << "the copy fails";
    EXPECT_EQ(m_document.GetVersion(), 6);

    m_document.Unload();
    EXPECT_FALSE(m_document.IsLoaded());
    // Back from 6 to 1, not to the 0 of a new document.
    EXPECT_EQ(m_document.GetVersion(), 1);
    EXPECT_EQ(m_document.GetSkinFolder(), "");
    EXPECT_FALSE(m_document.LoadSkinImage("main.bmp", nullptr));
    // After Unload a new Load is needed before anything can be parsed.
    EXPECT_FALSE(m_document.ParseXml("<skin/>"));
}

} // namespace
} // namespace Zeq::Ng
