/*
 * Checks the HTML view through its public methods and through the QTextBrowser found inside the
 * host widget. The tests cover layout and read-only state, the handing over of clicked links, and
 * the refusal to load images.
 */
#include "platform/ui/HtmlTextView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/TestFolder.h"
#include "platform/ui/testing/WidgetOf.h"

namespace Zeq::Platform {
namespace {

class HtmlTextViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.CreateEx(0, "ZdTestWindow", "History", 0, RECT {0, 0, 400, 300}, nullptr, 0));
        ASSERT_TRUE(m_view.Create(m_host));
        m_host.ShowWindow(SW_SHOWNORMAL);
        m_pBrowser = WidgetOf(m_host)->findChild<QTextBrowser*>();
        ASSERT_NE(m_pBrowser, nullptr);
    }

    CWnd m_host;
    CHtmlTextView m_view;
    QTextBrowser* m_pBrowser = nullptr;
};

TEST_F(HtmlTextViewTest, ShowsTheHtmlReadOnlyOverTheHostAndFollowsItsSize)
{
    m_view.SetHtml("<table><tr><td>a &lt;b&gt;</td><td>c</td></tr></table>");
    // Entities are decoded, and each table cell comes out as a line of its own.
    EXPECT_EQ(m_view.GetPlainText(), "\na <b>\nc\n");
    EXPECT_TRUE(m_pBrowser->isReadOnly());
    EXPECT_EQ(m_pBrowser->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(m_pBrowser->geometry(), WidgetOf(m_host)->rect());
    m_host.MoveWindow(0, 0, 500, 200);
    EXPECT_EQ(m_pBrowser->geometry(), WidgetOf(m_host)->rect());
    // Refused because the view already has a browser.
    EXPECT_FALSE(m_view.Create(m_host));
}

// A clicked link goes to the owner; the view stays on its page.
TEST_F(HtmlTextViewTest, HandsLinksToTheOwnerInsteadOfFollowingThem)
{
    std::vector<std::string> clicked;
    m_view.SetLinkHandler([&](const std::string& sUrl) { clicked.push_back(sUrl); });
    m_view.SetHtml("<p>before <a href=\"https://example.invalid/x\">link</a></p>");
    QTextCursor cursor = m_pBrowser->document()->find("link");
    ASSERT_FALSE(cursor.isNull());
    // Moves one character into the word and drops the selection, so the caret lies between "l" and
    // "i" and the click lands inside the link. cursorRect is in viewport coordinates, hence the
    // click on the viewport.
    cursor.setPosition(cursor.selectionStart() + 1);
    const QPoint at = m_pBrowser->cursorRect(cursor).center();
    QTest::mouseClick(m_pBrowser->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked, std::vector<std::string> {"https://example.invalid/x"});
    EXPECT_EQ(m_view.GetPlainText(), "before link");
    // An empty source shows that the browser went to no page.
    EXPECT_TRUE(m_pBrowser->source().isEmpty());
}

// An image the HTML names stays unloaded, even one on the local disk.
TEST_F(HtmlTextViewTest, LoadsNothingTheHtmlNames)
{
    CTestFolder folder;
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(folder / "big.png")));
    // Names the picture both as a file URL and as a plain path.
    m_view.SetHtml("<p>x</p><img src=\"file://" + (folder / "big.png") + "\"><img src=\"" + (folder / "big.png")
        + "\">");
    // The picture is 300 pixels high, so loading it would push the document well past 100.
    EXPECT_LT(m_pBrowser->document()->size().height(), 100);
}

} // namespace
} // namespace Zeq::Platform
