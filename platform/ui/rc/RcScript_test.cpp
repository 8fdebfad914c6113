/*
 * Pins down the way from resource script to generated sources: the parser fills a TRcScript,
 * LookUpRcName gives names their numbers, and GenerateRcSources turns the parsed script into C++
 * and assembly text. One sample script feeds both the parsing test and the generator test, so an
 * edit to it can shift expectations in either. The other two tests walk tables of cases: faulty
 * scripts with the exact message expected, and names with their values.
 */
#include "platform/ui/rc/RcScript.h"

#include <gtest/gtest.h>

#include "platform/ui/rc/RcGenerate.h"

namespace Zeq::Platform {
namespace {

constexpr const char* kScript = R"(// The simple message box and a few more.
STRINGTABLE
BEGIN
    278 "Original text"
    279, "Say ""hi""\r\n"
END

1112 DIALOGEX 0, 0, 304, 98
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Attention"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    CONTROL "Close", IDOK, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 126, 76, 50, 15
    CONTROL "", 1288, "Static", SS_LEFT, 7, 7, 290, 61
    CONTROL "", IDC_STATIC, "Static", SS_ETCHEDHORZ | NOT WS_VISIBLE, 0, 70, 304, 1, WS_EX_STATICEDGE
END

200 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 101
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 102, GRAYED
    END
    MENUITEM "&Help", 103, CHECKED
END

812 BITMAP "splash.bmp"
871 SKIN "skin/default.zip"
)";

TEST(RcScriptTest, ReadsStringsDialogsMenusAndFiles)
{
    TRcScript script;
    std::string sError;
    ASSERT_TRUE(ParseRcScript(kScript, "client.rc", &script, &sError)) << sError;
    ASSERT_EQ(script.strings.size(), 2u);
    EXPECT_EQ(script.strings[1].uiId, 279u);
    EXPECT_EQ(script.strings[1].sText, "Say \"hi\"\r\n");

    ASSERT_EQ(script.dialogs.size(), 1u);
    const TRcDialog& dialog = script.dialogs[0];
    EXPECT_EQ(dialog.uiId, 1112u);
    EXPECT_EQ(dialog.cx, 304);
    EXPECT_EQ(dialog.cy, 98);
    // WS_POPUP 0x80000000, WS_CAPTION 0x00C00000, WS_SYSMENU 0x00080000 and DS_MODALFRAME 0x80
    // joined; no further bit may be added to a dialog's style here.
    EXPECT_EQ(dialog.dwStyle, 0x80C80080u);
    EXPECT_EQ(dialog.sCaption, "Attention");
    EXPECT_EQ(dialog.sFont, "MS Shell Dlg");
    EXPECT_EQ(dialog.iPointSize, 8);
    ASSERT_EQ(dialog.controls.size(), 3u);
    const TRcControl& close = dialog.controls[0];
    EXPECT_EQ(close.sClass, "Button");
    EXPECT_EQ(close.uiId, 1u);
    // The script gives only BS_DEFPUSHBUTTON (1) and WS_TABSTOP (0x00010000). The parser must add
    // WS_CHILD (0x40000000) and WS_VISIBLE (0x10000000) to a control by itself.
    EXPECT_EQ(close.dwStyle, 0x50010001u) << "a visible child";
    EXPECT_EQ(close.x, 126);
    EXPECT_EQ(close.y, 76);
    EXPECT_EQ(close.cx, 50);
    EXPECT_EQ(close.cy, 15);
    EXPECT_EQ(dialog.controls[2].uiId, 0xFFFFu);
    // SS_ETCHEDHORZ gives 0x10 and the implied WS_CHILD 0x40000000; the implied visible bit
    // 0x10000000 must be gone.
    EXPECT_EQ(dialog.controls[2].dwStyle, 0x40000010u) << "NOT takes the bit away";
    EXPECT_EQ(dialog.controls[2].dwExStyle, 0x00020000u);

    ASSERT_EQ(script.menus.size(), 1u);
    const std::vector<TRcMenuItem>& items = script.menus[0].items;
    // The list is flat: the popup, its three entries and Help make five. The popup's END leaves no
    // item of its own; it shows only in items[4] being back at level 0.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].uiFlags, kRcMenuPopup);
    EXPECT_EQ(items[1].iLevel, 1);
    EXPECT_EQ(items[1].uiId, 101u);
    EXPECT_EQ(items[2].uiFlags, kRcMenuSeparator);
    EXPECT_EQ(items[3].uiFlags, kRcMenuGrayed);
    EXPECT_EQ(items[4].iLevel, 0);
    EXPECT_EQ(items[4].uiFlags, kRcMenuChecked);

    ASSERT_EQ(script.files.size(), 2u);
    EXPECT_EQ(script.files[1].sType, "SKIN");
    EXPECT_EQ(script.files[1].uiId, 871u);
    EXPECT_EQ(script.files[1].sPath, "skin/default.zip");
    EXPECT_EQ(script.files[1].iLine, 30);
}

TEST(RcScriptTest, FaultsNameTheFileAndLine)
{
    struct TCase
    {
        const char* pszScript;
        const char* pszError;
    };
    const TCase cases[] = {
        {"\n100 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n", "a.rc:2: unknown keyword DIALOG"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "a.rc:4: duplicate string id 1"},
        {"5 DIALOGEX 0, 0, 9, 9\nBEGIN\n CONTROL \"\", 7, \"Edit\", 0, 0, 0, 1, 1\n"
         " CONTROL \"\", 7, \"Edit\", 0, 0, 0, 1, 1\nEND\n",
            "a.rc:4: duplicate control id 7"},
        {"5 DIALOGEX 0, 0, 9, 9\nBEGIN\nEND\n5 DIALOGEX 0, 0, 9, 9\nBEGIN\nEND\n", "a.rc:4: duplicate dialog id 5"},
        {"1 BITMAP \"a.bmp\"\n1 BITMAP \"b.bmp\"\n", "a.rc:2: duplicate BITMAP id 1"},
        {"5 DIALOGEX 0, 0, 9, 9\nSTYLE WS_CHILD | WS_NOSUCH\nBEGIN\nEND\n", "a.rc:2: unknown name WS_NOSUCH"},
        {"5 DIALOGEX 0, 0, 9, 9\nBEGIN\n LTEXT \"x\", 1, 0, 0, 5, 5\nEND\n", "a.rc:3: unknown keyword LTEXT"},
        {"STRINGTABLE\nBEGIN\n 1 \"open\n", "a.rc:3: unterminated string"},
        {"7 MENU\nBEGIN\n MENUITEM \"a\", 1\n", "a.rc:4: MENU without END"},
        {"1 WAVE 12\n", "a.rc:1: expected a string"},
        {"1 BITMAP \"a\" $\n", "a.rc:1: unexpected character '$'"},
        {"12x BITMAP \"a\"\n", "a.rc:1: malformed number '12x'"},
    };
    for (const TCase& test : cases) {
        TRcScript script;
        std::string sError;
        EXPECT_FALSE(ParseRcScript(test.pszScript, "a.rc", &script, &sError)) << test.pszScript;
        EXPECT_EQ(sError, test.pszError) << test.pszScript;
    }
}

TEST(RcScriptTest, TheNamesHaveTheSystemsValues)
{
    struct TCase
    {
        const char* pszName;
        uint32_t uiValue;
    };
    const TCase cases[] = {{"IDOK", 1}, {"IDCANCEL", 2}, {"WS_POPUP", 0x80000000u}, {"WS_CHILD", 0x40000000u},
        {"WS_VISIBLE", 0x10000000u}, {"WS_CAPTION", 0x00C00000u}, {"WS_SYSMENU", 0x00080000u},
        {"WS_TABSTOP", 0x00010000u}, {"WS_GROUP", 0x00020000u}, {"DS_MODALFRAME", 0x80},
        {"BS_DEFPUSHBUTTON", 1}, {"BS_AUTOCHECKBOX", 3}, {"BS_AUTORADIOBUTTON", 9}, {"BS_OWNERDRAW", 0xB},
        {"SS_NOTIFY", 0x100}, {"ES_PASSWORD", 0x20}, {"ES_AUTOHSCROLL", 0x80}, {"CBS_DROPDOWNLIST", 3},
        {"LBS_NOTIFY", 1}, {"LVS_REPORT", 1}, {"LVS_OWNERDRAWFIXED", 0x400}, {"WS_EX_CLIENTEDGE", 0x200}};
    for (const TCase& test : cases) {
        uint32_t uiValue = 0;
        ASSERT_TRUE(LookUpRcName(test.pszName, &uiValue)) << test.pszName;
        EXPECT_EQ(uiValue, test.uiValue) << test.pszName;
    }
    uint32_t uiValue = 0;
    // Names are case-sensitive: WS_POPUP is known above, its lower-case spelling is not.
    EXPECT_FALSE(LookUpRcName("ws_popup", &uiValue));
}

TEST(RcScriptTest, TheGeneratedTablesEscapeTextsAndEmbedFilesByAbsolutePath)
{
    TRcScript script;
    std::string sError;
    ASSERT_TRUE(ParseRcScript(kScript, "client.rc", &script, &sError)) << sError;
    // Added after parsing to reach the escapes the sample lacks. The accented letter is the UTF-8
    // bytes C3 A9, expected as octal \303\251; the backslash is doubled, and the question mark
    // becomes \077, which cannot take part in a trigraph.
    script.strings.push_back({5, "caf\xC3\xA9 \\ ?"});
    const TRcOutput out = GenerateRcSources(script, "/src/resources");
    EXPECT_NE(out.sCpp.find("{279, \"Say \\\"hi\\\"\\015\\012\"},"), std::string::npos);
    EXPECT_NE(out.sCpp.find("{5, \"caf\\303\\251 \\\\ \\077\"},"), std::string::npos);
    EXPECT_NE(out.sCpp.find("{\"Button\", \"Close\", 1, 0x50010001u, 0x00000000u, 126, 76, 50, 15},"),
        std::string::npos);
    EXPECT_NE(out.sCpp.find("{{0, \"SKIN\"}, {871, \"\"}"), std::string::npos);
    EXPECT_NE(out.sAssembly.find(".incbin \"/src/resources/skin/default.zip\""), std::string::npos);
    EXPECT_NE(out.sAssembly.find(".note.GNU-stack"), std::string::npos);
}

} // namespace
} // namespace Zeq::Platform
