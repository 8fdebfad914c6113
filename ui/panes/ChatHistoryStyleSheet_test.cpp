/*
 * Checks the style sheet by running it: a small history goes through the XSLT transform, and the
 * HTML that comes out is cut into columns, headings and rows for comparison. The headings come
 * from the shared string table, which the tests replace and the fixture puts back to English. The
 * writing side is checked on real files in temporary folders, with one table row for each starting
 * state of file, recorded revision and force.
 */
#include "ui/panes/ChatHistoryStyleSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/xslt/XslTransform.h"
#include "ui/panes/ChatHistory.h"

namespace Zeq::Ng {
namespace {

// Two conversations whose lines interleave in the file, as two open chat
// windows write them.
constexpr const char* kHistory
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n"
      "<Log Username=\"bob\" LastHistoryID=\"2\">\r\n"
      "<Message Date=\"05-03-2024\" Time=\"14:07:09\" HistoryID=\"1\">\r\n<From>\r\n<User DisplayName=\"Al &quot;A&quot;\"/>\r\n"
      "</From>\r\n<To>\r\n<User DisplayName=\"Bob\"/>\r\n</To>\r\n"
      "<Text Style=\"font-family:Microsoft Sans Serif; color:#000000;\">a &lt;b&gt; &amp; c</Text>\r\n</Message>\r\n"
      "<Message Date=\"05-03-2024\" Time=\"14:08:00\" HistoryID=\"2\">\r\n<From>\r\n<User DisplayName=\"Bob\"/>\r\n"
      "</From>\r\n<To>\r\n<User DisplayName=\"Al\"/>\r\n</To>\r\n"
      "<Text Style=\"font-family:Microsoft Sans Serif; color:#000000;\">second</Text>\r\n</Message>\r\n"
      "<Message Date=\"05-03-2024\" Time=\"14:09:00\" HistoryID=\"1\">\r\n<From>\r\n<User DisplayName=\"Bob\"/>\r\n"
      "</From>\r\n<To>\r\n<User DisplayName=\"Al\"/>\r\n<User DisplayName=\"Cy\"/>\r\n</To>\r\n"
      "<Text Style=\"font-family:Microsoft Sans Serif; color:#000000;\">third</Text>\r\n</Message>\r\n"
      "</Log>\r\n";

class ChatHistoryStyleSheetTest : public ::testing::Test
{
protected:
    // Without this, the headings one test installs would still be there for the next.
    void TearDown() override { InstallStringTable(GetEnglishStringTable()); }

    // The HTML without its line breaks.
    static std::string Render(const std::string& sStyleSheet)
    {
        std::string sHtml, sError;
        // EXPECT, as ASSERT does not compile in a function that returns a value. After a failure
        // the caller compares whatever sHtml holds.
        EXPECT_TRUE(Platform::TransformXml(kHistory, sStyleSheet, sHtml, sError)) << sError;
        // Lets the expected HTML be written without regard to where the output breaks its lines.
        std::erase(sHtml, '\n');
        return sHtml;
    }
    // Every text between sBefore and the next sAfter.
    static std::vector<std::string> All(const std::string& sText, const std::string& sBefore, const std::string& sAfter)
    {
        std::vector<std::string> found;
        // The search goes on right behind the last sBefore, not behind sAfter. For example,
        // "[a][b]" with the marks "[" and "]" gives "a" and "b".
        for (size_t pos = sText.find(sBefore); pos != std::string::npos; pos = sText.find(sBefore, pos)) {
            pos += sBefore.size();
            const size_t end = sText.find(sAfter, pos);
            // An opening mark without an end stops the search, and the rest is not reported.
            if (end == std::string::npos)
                break;
            found.push_back(sText.substr(pos, end - pos));
        }
        return found;
    }
};

TEST_F(ChatHistoryStyleSheetTest, RendersTheHistoryAsATableInTheUsersLanguage)
{
    // A copy of the English table, so ids the test does not set keep their text.
    TStringTable german = GetEnglishStringTable();
    german[631] = "Datum";
    german[632] = "Uhrzeit";
    german[633] = "Von";
    german[634] = "An";
    german[635] = "Nachricht";
    InstallStringTable(german);
    const std::string sHtml = Render(TranslateChatHistoryStyleSheet());

    EXPECT_NE(sHtml.find("<title>Message Log for bob</title>"), std::string::npos) << sHtml;
    EXPECT_NE(sHtml.find("<html dir=\"ltr\">"), std::string::npos);
    EXPECT_NE(sHtml.find("<body style=\"margin:0\"><table cellspacing=\"0\" style=\"font-family:Verdana; "
                         "font-size:67%; text-align:left; vertical-align:top; table-layout:fixed\">"),
        std::string::npos);
    // Nine columns: five of data with four gutters between them. The SID column and its gutter are
    // absent because Debug is 0.
    EXPECT_EQ(All(sHtml, "<col style=\"", "\">"),
        (std::vector<std::string> {"width:16ex", "width:2ex", "width:16ex", "width:2ex", "width:30ex", "width:2ex",
            "width:30ex", "width:2ex", "width:100ex"}));
    // The empty gutter cells carry no style, so this mark passes over them.
    EXPECT_EQ(All(sHtml, "<th style=\"border-bottom:1 solid black\">", "</th>"),
        (std::vector<std::string> {"Datum", "Uhrzeit", "Von", "An", "Nachricht"}));
    // Conversations in id order, each in file order; odd ids striped; names
    // joined with ", "; text shown literally.
    const std::string sCells = "<td></td><td><span style=\"font-family:Microsoft Sans Serif; color:#000000;\">";
    // The mark stops before the end of the tag, so a striped row starts with its style attribute
    // and a plain one with ">". The file holds conversations 1, 2, 1; the rows come as 1, 1, 2,
    // since the lines have no DateTime and equal keys keep file order.
    EXPECT_EQ(All(sHtml, "<tr", "</tr>"),
        (std::vector<std::string> {"><th style=\"border-bottom:1 solid black\">Datum</th><th></th>"
                                   "<th style=\"border-bottom:1 solid black\">Uhrzeit</th><th></th>"
                                   "<th style=\"border-bottom:1 solid black\">Von</th><th></th>"
                                   "<th style=\"border-bottom:1 solid black\">An</th><th></th>"
                                   "<th style=\"border-bottom:1 solid black\">Nachricht</th>",
            " style=\"background-color:#e0edff\"><td>05-03-2024</td><td></td><td>14:07:09</td><td></td>"
            "<td>Al \"A\"</td><td></td><td>Bob</td>" + sCells + "a &lt;b&gt; &amp; c</span></td>",
            " style=\"background-color:#e0edff\"><td>05-03-2024</td><td></td><td>14:09:00</td><td></td>"
            "<td>Bob</td><td></td><td>Al, Cy</td>" + sCells + "third</span></td>",
            "><td>05-03-2024</td><td></td><td>14:08:00</td><td></td><td>Bob</td><td></td><td>Al</td>" + sCells
                + "second</span></td>"}));
}

TEST_F(ChatHistoryStyleSheetTest, TranslationsThatLookLikeMarkupStayText)
{
    TStringTable table = GetEnglishStringTable();
    table[631] = "D&T <1>";
    table[635] = "";
    InstallStringTable(table);
    const std::string sHtml = Render(TranslateChatHistoryStyleSheet());
    // The text is escaped for the style sheet, read back by the transform and escaped again in the
    // HTML, so one level shows. Unescaped, "<1>" would make the style sheet malformed.
    EXPECT_EQ(All(sHtml, "<th style=\"border-bottom:1 solid black\">", "</th>"),
        (std::vector<std::string> {"D&amp;T &lt;1&gt;", "Time", "From", "To", ""}));
    // The English built-in one renders as it stands.
    EXPECT_NE(Render(std::string(GetBuiltInChatHistoryStyleSheet())).find(">Message</th>"), std::string::npos);
}

TEST_F(ChatHistoryStyleSheetTest, WritesWhenMissingStaleOrForced)
{
    const struct
    {
        const char* pszName;
        bool bExists;
        // Revision the settings hold before the call, to be compared with the current 2.
        int iRevision;
        bool bForce;
        bool bWritten;
    } cases[] = {
        {"missing", false, 2, false, true},
        {"current", true, 2, false, false},
        {"newer", true, 3, false, false},
        {"older revision", true, 1, false, true},
        {"forced", true, 2, true, true},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no sheet from the case before is found.
        Platform::CTestFolder folder;
        const std::string sPath = folder / kChatHistoryStyleSheetName;
        std::string sError, sContent;
        if (c.bExists) {
            ASSERT_TRUE(Platform::SaveFileAtomically(sPath, "old", sError)) << sError;
        }
        CSettingsZeriDarevo settings;
        settings.SetChatHistoryStyleSheet(c.iRevision);
        // Each case starts with settings that have no unsaved change, although the line above has
        // just set one.
        settings.ClearDirty();

        EXPECT_EQ(WriteChatHistoryStyleSheet(folder.Path(), c.bForce, settings), c.bWritten) << c.pszName;
        ASSERT_TRUE(Platform::ReadWholeFile(sPath, sContent, sError)) << c.pszName << sError;
        // "old" cannot be mistaken for a style sheet, so the content shows whether the call wrote.
        EXPECT_EQ(sContent, c.bWritten ? TranslateChatHistoryStyleSheet() : "old") << c.pszName;
        // A write raises 1 to 2; a newer 3 stays, as that case writes nothing.
        EXPECT_EQ(settings.GetChatHistoryStyleSheet(), std::max(c.iRevision, 2)) << c.pszName;
    }
    CSettingsZeriDarevo settings;
    // Force skips the check of revision and file, but it does not replace a folder name or make up
    // for a failed save.
    EXPECT_FALSE(WriteChatHistoryStyleSheet("", true, settings));
    EXPECT_FALSE(WriteChatHistoryStyleSheet("/nonexistent-folder", true, settings));
}

} // namespace
} // namespace Zeq::Ng
