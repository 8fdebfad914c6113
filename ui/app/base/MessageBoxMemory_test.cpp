/*
 * Exercises MemoryMessageBox against a scripted IMessageBoxes, and once against a real Qt box, to
 * show when an answer is stored and when it comes back without a box. The fixture installs the
 * script before a test and takes it out afterwards, so calls land in m_shown while replies come
 * from m_iAnswer and m_bTick. Answers go to the real application profile, which outlives a test,
 * so they are wiped before and after each one.
 */
#include "ui/app/base/MessageBoxMemory.h"

#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/Dialog.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Platform;

// Answers as a person would: the scripted answer, ticking the box when told.
class CMessageBoxMemoryScriptedBoxes : public IMessageBoxes
{
public:
    // Records an empty check text, which is how a test sees that no tick was offered.
    int MessageBox(CWnd*, std::string_view sText, std::string_view sCaption, UINT uiType) override
    {
        m_shown.push_back({std::string(sText), std::string(sCaption), uiType, ""});
        return m_iAnswer;
    }
    int MessageBoxWithCheck(CWnd*, std::string_view sText, std::string_view sCaption, UINT uiType,
        std::string_view sCheckText, bool* pbChecked) override
    {
        // The tick is reported whatever the answer is, Cancel included, so dropping it is left to
        // the function under test.
        m_shown.push_back({std::string(sText), std::string(sCaption), uiType, std::string(sCheckText)});
        *pbChecked = m_bTick;
        return m_iAnswer;
    }
    struct TShown
    {
        std::string sText;
        std::string sCaption;
        UINT uiType;
        std::string sCheckText;
    };
    // Grows by one for each box shown; a remembered answer leaves its size unchanged.
    std::vector<TShown> m_shown;
    int m_iAnswer = IDYES;
    bool m_bTick = false;
};

// Removes the whole section, so the keys of all tests go together.
void ForgetAnswers()
{
    CRegistryKey app;
    if (app.OpenAppKey())
        app.DeleteSubKey(kMessageBoxMemorySection);
}

class MessageBoxMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ForgetAnswers();
        SetMessageBoxes(&m_boxes);
    }
    void TearDown() override
    {
        // m_boxes dies with the fixture, so the pointer to it must be withdrawn here first.
        SetMessageBoxes(nullptr);
        ForgetAnswers();
    }
    CMessageBoxMemoryScriptedBoxes m_boxes;
};

constexpr UINT kQuestion = MB_YESNO | MB_ICONQUESTION | MB_DONOTASKAGAIN;

TEST_F(MessageBoxMemoryTest, ATickedAnswerIsReturnedLaterWithoutABox)
{
    m_boxes.m_iAnswer = IDNO;
    m_boxes.m_bTick = true;
    EXPECT_EQ(MemoryMessageBox(nullptr, "ClearHistory", "Are you sure you want to clear the history ?",
                  "Clear history", kQuestion),
        IDNO);
    ASSERT_EQ(m_boxes.m_shown.size(), 1u);
    EXPECT_EQ(m_boxes.m_shown[0].sCheckText, "Don't tell me again");
    EXPECT_EQ(m_boxes.m_shown[0].uiType, MB_YESNO | MB_ICONQUESTION) << "the kit's option is not the desktop's";

    // The script would now say Yes, so IDNO can only come from the stored answer. The changed text
    // shows that the key alone decides.
    m_boxes.m_iAnswer = IDYES;
    EXPECT_EQ(MemoryMessageBox(nullptr, "ClearHistory", "again?", "Clear history", kQuestion), IDNO);
    EXPECT_EQ(m_boxes.m_shown.size(), 1u) << "no second box";

    // The tick keeps its own key only.
    EXPECT_EQ(MemoryMessageBox(nullptr, "OtherPartyNotFound", "Search?", "", kQuestion), IDYES);
    // m_bTick is still set, so this Yes is stored too and the section ends up with two values.
    EXPECT_EQ(m_boxes.m_shown.size(), 2u);
    CRegistryKey memory;
    ASSERT_TRUE(memory.OpenAppSubKey(kMessageBoxMemorySection));
    // The default 0 differs from IDNO and IDYES, so a missing value fails the comparison.
    EXPECT_EQ(memory.GetDwordDefault("ClearHistory", 0), static_cast<uint32_t>(IDNO));
    EXPECT_EQ(memory.GetDwordDefault("OtherPartyNotFound", 0), static_cast<uint32_t>(IDYES));
    EXPECT_EQ(memory.GetValueCount(), 2u);
}

// Each case asks twice with the same key. Had the first answer been kept, the second call would
// show nothing and m_shown would hold one entry instead of two. The third case has the option but
// no key, the fourth a key but no option, and neither offers the tick.
TEST_F(MessageBoxMemoryTest, UntickedCancelledOrUnkeyedAnswersAreNotKept)
{
    const struct
    {
        const char* pszKey;
        UINT uiStyle;
        int iAnswer;
        bool bTick;
        bool bCheckOffered;
    } cases[] = {
        {"Exit", MB_OKCANCEL | MB_ICONQUESTION | MB_DONOTASKAGAIN, IDOK, false, true},
        {"Exit", MB_OKCANCEL | MB_ICONQUESTION | MB_DONOTASKAGAIN, IDCANCEL, true, true},
        {"", MB_OK | MB_ICONERROR | MB_DONOTSHOWAGAIN, IDOK, true, false},
        {"Exit", MB_OKCANCEL, IDOK, true, false},
    };
    for (const auto& c : cases) {
        m_boxes.m_iAnswer = c.iAnswer;
        m_boxes.m_bTick = c.bTick;
        EXPECT_EQ(MemoryMessageBox(nullptr, c.pszKey, "Exit application?", "Exit application", c.uiStyle), c.iAnswer);
        EXPECT_EQ(MemoryMessageBox(nullptr, c.pszKey, "Exit application?", "Exit application", c.uiStyle), c.iAnswer);
        ASSERT_EQ(m_boxes.m_shown.size(), 2u) << c.pszKey << " asked twice";
        EXPECT_EQ(m_boxes.m_shown[0].sCheckText.empty(), !c.bCheckOffered);
        // The count of two is per case, so the record starts empty again.
        m_boxes.m_shown.clear();
    }
}

TEST_F(MessageBoxMemoryTest, AnEmptyCaptionShowsError)
{
    MemoryMessageBox(nullptr, "", "Sorry", "", MB_OK);
    ASSERT_EQ(m_boxes.m_shown.size(), 1u);
    EXPECT_EQ(m_boxes.m_shown[0].sCaption, "Error");
}

TEST(MessageBoxMemoryQt, TheDesktopsBoxOffersTheTickAndReportsIt)
{
    ForgetAnswers();
    QString sCheckText;
    QString sShown;
    // Queued before the call because the modal box blocks; the timer then fires inside the box's
    // own event loop, where the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(pBox, nullptr);
        ASSERT_NE(pBox->checkBox(), nullptr);
        sCheckText = pBox->checkBox()->text();
        sShown = pBox->text();
        // The tick has to be set before the click, which closes the box.
        pBox->checkBox()->setChecked(true);
        pBox->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(MemoryMessageBox(nullptr, "OtherPartyNotFound", "<b>anna</b> was not found. Search?", "", kQuestion),
        IDYES);
    EXPECT_EQ(sCheckText.toStdString(), "Don't tell me again");
    EXPECT_EQ(sShown.toStdString(), "<b>anna</b> was not found. Search?");
    // Kept: the second call shows nothing; a box that showed would be closed
    // by the guard, which ends with the test.
    bool bShownAgain = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            bShownAgain = true;
            pModal->close();
        }
    });
    // The timeout needs a running event loop. A remembered answer returns without starting one, so
    // bShownAgain stays false.
    guard.start(0);
    EXPECT_EQ(MemoryMessageBox(nullptr, "OtherPartyNotFound", "again", "", kQuestion), IDYES);
    EXPECT_FALSE(bShownAgain);
    // This test has no fixture, so it clears the stored answer itself.
    ForgetAnswers();
}

} // namespace
} // namespace Zeq::Ng
