/*
 * Checks CXmlDocument by parsing short texts and comparing the events of its walk with lists
 * written by hand. WalkText loads a text, walks it with Record as the callback and returns the
 * collected events; gtest compares them through TEvent's equality and prints them through its
 * stream operator. The other tests drive a document directly, for failed loads, for files and for
 * a very deep tree.
 */
#include "ui/skin/base/XmlDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/TestFolder.h"

namespace Zeq::Ng {
namespace {

// One call of the walk callback. The members stand in the callback's argument order, so the
// expected lists below read like the calls; the strings are copies, as the callback only gets
// references.
struct TEvent
{
    int iEvent;
    std::string sPath, sName, sParentId, sAttribute, sValue;
    bool bFlag;

    bool operator==(const TEvent&) const = default;
};

// Lets gtest print the events of a failed comparison as text instead of raw bytes; it must stay in
// TEvent's namespace to be found.
std::ostream& operator<<(std::ostream& out, const TEvent& e)
{
    return out << "{" << e.iEvent << ", \"" << e.sPath << "\", \"" << e.sName << "\", \"" << e.sParentId << "\", \""
               << e.sAttribute << "\", \"" << e.sValue << "\", " << e.bFlag << "}";
}

void Record(void* pData, int iEvent, const std::string& sPath, const std::string& sName, const std::string& sParentId,
    const std::string& sAttribute, const std::string& sValue, bool bFlag)
{
    static_cast<std::vector<TEvent>*>(pData)->push_back({iEvent, sPath, sName, sParentId, sAttribute, sValue, bFlag});
}

std::vector<TEvent> WalkText(const std::string& sText, bool bFlag = true)
{
    CXmlDocument document;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // one. A failed load therefore still reaches Walk, which then gives no events, so callers
    // check the size before they index.
    EXPECT_TRUE(document.LoadXml(sText));
    std::vector<TEvent> events;
    document.Walk(&events, Record, bFlag);
    return events;
}

TEST(XmlDocumentTest, WalkReportsNodesAttributesAndTheEndInDocumentOrder)
{
    const std::vector<TEvent> events = WalkText(
        "<skin version=\"1\"><view id=\"Main\" width=\"435\"><!-- note --><button ID=\"Ok\" x=\"1\">Go</button>"
        "<panel><image src=\"a.bmp\"/></panel></view></skin>");
    // Comment and text nodes appear under "#comment" and "#text", without their content. The text
    // "Go" has the parent id "Ok" from an attribute spelled "ID", so the id is found without
    // regard to case while the attribute's own event keeps its spelling.
    const std::vector<TEvent> expected = {
        {0, "", "skin", "", "", "", true},
        {1, "skin", "skin", "", "version", "1", true},
        {0, "skin", "view", "", "", "", true},
        {1, "skin\\view", "view", "", "id", "Main", true},
        {1, "skin\\view", "view", "", "width", "435", true},
        {0, "skin\\view", "#comment", "Main", "", "", true},
        {0, "skin\\view", "button", "Main", "", "", true},
        {1, "skin\\view\\button", "button", "Main", "ID", "Ok", true},
        {1, "skin\\view\\button", "button", "Main", "x", "1", true},
        {0, "skin\\view\\button", "#text", "Ok", "", "", true},
        {0, "skin\\view", "panel", "Main", "", "", true},
        // The parent id is the closest element's only: panel has none.
        {0, "skin\\view\\panel", "image", "", "", "", true},
        {1, "skin\\view\\panel\\image", "image", "", "src", "a.bmp", true},
        {2, "", "", "", "", "", true},
    };
    EXPECT_EQ(events, expected);
}

TEST(XmlDocumentTest, ElementsWithoutIdsGiveEmptyParentIdsAndTheFlagPassesThrough)
{
    for (const TEvent& event : WalkText("<a><b><c k=\"v\"/></b></a>", false)) {
        EXPECT_EQ(event.sParentId, "");
        EXPECT_FALSE(event.bFlag);
    }
}

TEST(XmlDocumentTest, DeclaredWindows1252TextIsConvertedToUtf8)
{
    // In Windows-1252 the byte E9 is U+00E9 and 80 is the euro sign, U+20AC. In UTF-8 they take
    // two and three bytes. Latin-1 has no euro sign at 80, so this byte tells the two code pages
    // apart.
    const std::vector<TEvent> events
        = WalkText("<?xml version=\"1.0\" encoding=\"Windows-1252\"?><t caption=\"Caf\xE9 \x80\"/>");
    // The element, its attribute and the end: the XML declaration gives no event of its own.
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[1].sValue, "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(XmlDocumentTest, ParseFailureFillsTheReportWithLineAndColumn)
{
    CXmlDocument document;
    EXPECT_FALSE(document.LoadXml("<a>\n  <b></a>"));
    const std::string& sReport = document.GetErrorReport();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(sReport.rfind("Error loading XML:\n\nerror: ", 0), 0U) << sReport;
    EXPECT_NE(sReport.find("\nline: 2\n"), std::string::npos) << sReport;
    // One space follows the colon and the other two are the source line's own indent, which the
    // report keeps.
    EXPECT_NE(sReport.find("\nsrctext:   <b></a>"), std::string::npos) << sReport;

    // Nothing to walk: the callback gets no event, not even the end.
    std::vector<TEvent> events;
    document.Walk(&events, Record, true);
    EXPECT_TRUE(events.empty());
    // The same object loads again after a failure, and the old report must be gone.
    EXPECT_TRUE(document.LoadXml("<ok/>"));
    EXPECT_EQ(document.GetErrorReport(), "");
}

TEST(XmlDocumentTest, DocumentWithoutElementOrWithADoctypeLoadsNothingFromOutside)
{
    CXmlDocument empty;
    std::vector<TEvent> events;
    empty.Walk(&events, Record, true);
    EXPECT_TRUE(events.empty());

    // The entity is declared but not used; the text holds only the predefined amp. The doctype
    // gives no event, which leaves the element, its text and the end.
    const std::vector<TEvent> withDoctype = WalkText(
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&amp;</a>");
    ASSERT_EQ(withDoctype.size(), 3U);
    EXPECT_EQ(withDoctype[1].sName, "#text");
}

TEST(XmlDocumentTest, LoadFileReadsAFileAndNamesItInTheReport)
{
    const Platform::CTestFolder folder;
    // Each temporary stream is closed at the end of its statement, so the content is on disk
    // before LoadFile reads it.
    std::ofstream(folder / "skin.xml") << "<skin version=\"1\"/>";
    std::ofstream(folder / "bad.xml") << "<skin";
    CXmlDocument document;
    EXPECT_TRUE(document.LoadFile(folder / "skin.xml"));
    EXPECT_FALSE(document.LoadFile(folder / "bad.xml"));
    EXPECT_EQ(document.GetErrorReport().rfind("Error loading XML file:", 0), 0U);
    EXPECT_NE(document.GetErrorReport().find("url: " + folder / "bad.xml"), std::string::npos);
    EXPECT_FALSE(document.LoadFile(folder / "missing.xml"));
}

TEST(XmlDocumentTest, DeepNestingWalksWithoutRecursion)
{
    std::string sText;
    for (int i = 0; i < 100000; ++i)
        sText += "<a>";
    for (int i = 0; i < 100000; ++i)
        sText += "</a>";
    CXmlDocument document;
    ASSERT_TRUE(document.LoadXml(sText));
    size_t uiCount = 0;
    // A lambda without captures converts to the plain function pointer Walk takes, so the counter
    // has to travel through pData.
    document.Walk(&uiCount,
        [](void* pData, int, const std::string&, const std::string&, const std::string&, const std::string&,
            const std::string&, bool) { ++*static_cast<size_t*>(pData); },
        true);
    // One event for each of the 100000 elements, which have no attributes, and one for the end.
    EXPECT_EQ(uiCount, 100001U);
}

} // namespace
} // namespace Zeq::Ng
