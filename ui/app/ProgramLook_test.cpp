// What a person judges at a glance, on every dialog template and on the
// main window's skin layout at the default font (offscreen): every text
// fits its control, every text and link stands out from what lies behind
// it (contrast 4.5:1 at least), and no picture is a placeholder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

#include "client/kernel/CommandLine.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageCodec.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/app/MainWindowLinksTesting.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/SmsTestMoment.h"
#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/ResourceEnumeration.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// A contrast of exactly this value passes, since the checks report only what lies below it.
constexpr double kMinContrast = 4.5;

// Turns an 8-bit sRGB channel into linear light from 0 to 1. Dark values take the straight part of
// the curve, the others the power part: 10 gives 0.039 and is divided, 11 gives 0.043 and goes
// through the power.
double Channel(int iValue)
{
    const double c = iValue / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Weighs the linear channels by how bright the eye finds them, so full green gives 0.7152 and full
// blue just 0.0722. The weights add up to 1, which makes white 1.0. Alpha plays no part.
double Luminance(QRgb colour)
{
    return 0.2126 * Channel(qRed(colour)) + 0.7152 * Channel(qGreen(colour)) + 0.0722 * Channel(qBlue(colour));
}

// The order of the two colours does not matter, as the lighter one goes on top. The 0.05 keeps
// black from dividing by zero and sets the range: black on white gives 1.05 / 0.05 = 21, equal
// colours give 1.
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ProgramLookMeasureTest, ContrastFollowsTheRelativeLuminance)
{
    EXPECT_NEAR(Contrast(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(qRgb(255, 255, 255), qRgb(255, 255, 255)), 1.0, 1e-9);
    // Blue on the skin's dark blue, as the links were drawn.
    EXPECT_LT(Contrast(qRgb(0, 0, 255), qRgb(0x1A, 0x2F, 0x4A)), kMinContrast);
    // This grey lies just above the limit, at about 4.54, so a small error in the formula shows
    // here; the blue pair above comes to about 1.6.
    EXPECT_GT(Contrast(qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255)), kMinContrast);
}

// The text with its mnemonic marks taken out ("&&" shows one '&').
QString Shown(QString sText)
{
    // The doubled marks are parked on a private-use character first, or the removal of single
    // marks would take them too: "Save && &Exit" becomes "Save & Exit".
    sText.replace("&&", QChar(0xE000));
    sText.remove('&');
    sText.replace(QChar(0xE000), '&');
    return sText;
}

// Names the control by its Qt class and text, so that a fault can be traced to it in the joined
// report.
std::string Describe(const QWidget* pWidget, const QString& sText)
{
    return std::string(pWidget->metaObject()->className()) + " \"" + sText.toStdString() + "\"";
}

// Owner-drawn controls paint their own text, or none (a skinned button
// shows its picture); the skin's buttons are checked by their caption.
bool IsOwnerDrawn(QWidget* pWidget)
{
    const CWindowRecord* pRecord = CWindowRecord::FromWidget(pWidget);
    // A widget without a window record has no style bits to ask, so it counts as drawn by Qt and
    // stays in the checks.
    if (pRecord == nullptr)
        return false;
    // The button type is a number in the masked bits, not a flag, so it is compared as a whole.
    // The low five bits do the same for a static control below.
    if (qobject_cast<const QAbstractButton*>(pWidget) != nullptr)
        return (pRecord->m_dwStyle & BS_TYPEMASK) == BS_OWNERDRAW;
    return qobject_cast<const QLabel*>(pWidget) != nullptr && (pRecord->m_dwStyle & 0x1F) == SS_OWNERDRAW;
}

// Texts whose lines are wider or taller than what their control shows.
void CheckTextsFit(const QWidget* pRoot, const std::string& sWhere, std::vector<std::string>& faults)
{
    for (QWidget* pWidget : pRoot->findChildren<QWidget*>()) {
        // Visibility is asked relative to the root, which leaves out controls hidden within it
        // without depending on whether the root itself is on screen.
        if (!pWidget->isVisibleTo(pRoot) || IsOwnerDrawn(pWidget))
            continue;
        const QFontMetrics metrics = pWidget->fontMetrics();
        if (const auto* pLabel = qobject_cast<const QLabel*>(pWidget)) {
            const QString sText = pLabel->text();
            if (sText.isEmpty() || !pLabel->pixmap().isNull())
                continue;
            const QRect rcShown = pLabel->contentsRect();
            // A wrapping label is measured at its own width with almost unlimited height, so too
            // much text shows up as height and a single overlong word as width. Without wrapping
            // both sides are open, and line breaks in the text still count towards the height.
            const QRect rcNeeded = pLabel->wordWrap()
                ? metrics.boundingRect(QRect(0, 0, rcShown.width(), 100000), Qt::TextWordWrap, sText)
                : metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, sText);
            if (rcNeeded.width() > rcShown.width() || rcNeeded.height() > rcShown.height())
                faults.push_back(sWhere + ": " + Describe(pWidget, sText) + " needs "
                    + std::to_string(rcNeeded.width()) + "x" + std::to_string(rcNeeded.height()) + ", has "
                    + std::to_string(rcShown.width()) + "x" + std::to_string(rcShown.height()));
        } else if (const auto* pButton = qobject_cast<const QAbstractButton*>(pWidget)) {
            const QString sText = Shown(pButton->text());
            if (sText.isEmpty())
                continue;
            // The room for the caption starts as the full width and is then cut to what the style
            // leaves for text. A check box 100 wide with a 13 pixel indicator and a spacing of 6
            // has 81 left.
            int iRoom = pButton->width();
            if (qobject_cast<const QCheckBox*>(pButton) != nullptr || qobject_cast<const QRadioButton*>(pButton) != nullptr) {
                iRoom -= pButton->style()->pixelMetric(QStyle::PM_IndicatorWidth)
                    + pButton->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            } else {
                // The style works out the contents rectangle from the button's current size and
                // state, which initFrom copies into the option.
                QStyleOptionButton option;
                option.initFrom(pButton);
                iRoom = pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pButton).width();
            }
            const QRect rcNeeded = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, sText);
            // The width is held against the caption's room, but the height against the whole
            // button, frame included.
            if (rcNeeded.width() > iRoom || rcNeeded.height() > pButton->height())
                faults.push_back(sWhere + ": " + Describe(pWidget, sText) + " needs " + std::to_string(rcNeeded.width())
                    + " pixels, has " + std::to_string(iRoom));
        }
    }
}

// The contrast of a text as drawn: the background is the pixel of median
// lightness in the control's rectangle (text covers the lesser part, and a
// gradient or rounded corners move the median little), the text the pixel
// that stands out most from it.
double DrawnContrast(const QImage& image, const QRect& rc)
{
    std::vector<QRgb> pixels;
    // The part of a control outside the picture is cut off, since reading pixels there is not
    // valid.
    const QRect inside = rc.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            pixels.push_back(image.pixel(x, y) | 0xFF000000);
    // Nothing of the control lies in the picture, so the highest possible contrast is returned and
    // no fault is reported.
    if (pixels.empty())
        return 21.0;
    const auto median = pixels.begin() + static_cast<std::ptrdiff_t>(pixels.size() / 2);
    // A full sort is not needed: nth_element puts the right pixel in the middle and leaves the
    // rest in loose order. With 100 pixels that is index 50. The loop below visits all the pixels,
    // so their new order does not matter.
    std::nth_element(pixels.begin(), median, pixels.end(),
        [](QRgb a, QRgb b) { return Luminance(a) < Luminance(b); });
    const QRgb background = *median;
    // Starts at 1, the contrast of a colour with itself. A single pixel sets the result, so
    // smoothed letter edges do not lower it as long as one pixel has the full text colour.
    double dBest = 1.0;
    for (QRgb colour : pixels)
        dBest = std::max(dBest, Contrast(colour, background));
    return dBest;
}

// Reports the enabled, visible labels and buttons under the root whose drawn text is too faint.
// The root is drawn once and each control is looked up in that one picture, so a control is judged
// with whatever its parents paint behind it.
void CheckContrast(QWidget* pRoot, const std::string& sWhere, std::vector<std::string>& faults)
{
    const QImage image = pRoot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QWidget* pWidget : pRoot->findChildren<QWidget*>()) {
        // Disabled controls are left out, as their text is greyed on purpose.
        if (!pWidget->isVisibleTo(pRoot) || !pWidget->isEnabled() || IsOwnerDrawn(pWidget))
            continue;
        QString sText;
        if (const auto* pLabel = qobject_cast<const QLabel*>(pWidget); pLabel != nullptr && pLabel->pixmap().isNull())
            sText = pLabel->text();
        else if (const auto* pButton = qobject_cast<const QAbstractButton*>(pWidget))
            sText = Shown(pButton->text());
        // A caption of blanks draws nothing, and its even background would measure as contrast 1.
        if (sText.trimmed().isEmpty())
            continue;
        // The picture has the root's coordinates, so the control's corner is mapped through all
        // parents in between.
        const QRect rc(pWidget->mapTo(pRoot, QPoint(0, 0)), pWidget->size());
        const double dContrast = DrawnContrast(image, rc);
        if (dContrast < kMinContrast)
            faults.push_back(sWhere + ": " + Describe(pWidget, sText) + " contrast " + std::to_string(dContrast));
    }
}

// A placeholder picture: a flat coloured square (corners may be rounded)
// with a white mark in it, a letter in place of a picture.
bool IsLetterSquare(const QImage& source)
{
    // One fixed format lets the pixels be compared as whole numbers, alpha included.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.width() < 12 || image.height() < 12)
        return false;
    const int w = image.width();
    const int h = image.height();
    // The sample is taken in the middle column but near the top, above where a centred mark would
    // be. In a 32x32 picture that is (16, 4). A see-through or pure white sample cannot be the
    // coloured square.
    const QRgb fill = image.pixel(w / 2, h / 7);
    if (qAlpha(fill) < 255 || fill == 0xFFFFFFFF)
        return false;
    // The square reaches near its corners, where a disc does not.
    for (const QPoint& probe : {QPoint(w / 7, h / 7), QPoint(w - 1 - w / 7, h / 7), QPoint(w / 7, h - 1 - h / 7),
             QPoint(w - 1 - w / 7, h - 1 - h / 7), QPoint(w / 14, h / 2), QPoint(w - 1 - w / 14, h / 2)})
        if (image.pixel(probe) != fill)
            return false;
    int iFill = 0;
    int iWhite = 0;
    int iOpaque = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Mostly clear pixels, such as those outside rounded corners, do not count towards the
            // total.
            if (qAlpha(pixel) < 128)
                continue;
            ++iOpaque;
            iFill += pixel == fill;
            iWhite += pixel == 0xFFFFFFFF;
        }
    // Some white must be there, and fill and white together must make up 95 percent of the opaque
    // pixels, which leaves room for smoothed edges: of 1024 pixels, 972 are enough. Fill is not
    // white, so no pixel counts twice.
    return iWhite > 0 && iFill + iWhite >= iOpaque * 95 / 100;
}

// Image buttons as small as an icon that show letters instead of a picture.
void CheckSkinButtons(
    const CWnd& parent, QWidget* pRoot, const QImage& image, const std::string& sWhere, std::vector<std::string>& faults)
{
    for (CWnd* pChild = parent.GetWindow(GW_CHILD); pChild != nullptr; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
        // The recursion comes before the type and visibility tests, so buttons nested in panes and
        // other plain windows are reached too.
        CheckSkinButtons(*pChild, pRoot, image, sWhere, faults);
        const auto* pButton = dynamic_cast<const CSkinButton2*>(pChild);
        if (pButton == nullptr || !pButton->IsWindowVisible())
            continue;
        RECT client;
        pButton->GetClientRect(&client);
        const RECT& extent = pButton->GetTextExtent();
        const std::string sText = pButton->GetWindowText();
        // A button counts as an icon button when it has a picture for its disabled state and is at
        // most 40 pixels wide; a text extent above 0 then means letters.
        if (pButton->GetDisabledImage() != nullptr && client.Width() <= 40 && extent.Width() > 0)
            faults.push_back(sWhere + ": the icon button " + pButton->GetSkinId() + " shows the letters \"" + sText + "\"");
        QWidget* pWidget = WidgetOf(*pButton);
        if (extent.Width() > 0 && pButton->IsWindowEnabled()) {
            const double dContrast = DrawnContrast(image, QRect(pWidget->mapTo(pRoot, QPoint(0, 0)), pWidget->size()));
            if (dContrast < kMinContrast)
                faults.push_back(sWhere + ": the button " + pButton->GetSkinId() + " \"" + sText + "\" contrast "
                    + std::to_string(dContrast));
        }
        // Unlike the contrast, the size is checked for disabled buttons as well, since a cut-off
        // caption stays cut off.
        if (extent.Width() > client.Width() || extent.Height() > client.Height())
            faults.push_back(sWhere + ": the button " + pButton->GetSkinId() + " \"" + sText + "\" needs "
                + std::to_string(extent.Width()) + "x" + std::to_string(extent.Height()) + ", has "
                + std::to_string(client.Width()) + "x" + std::to_string(client.Height()));
    }
}

std::string Joined(const std::vector<std::string>& faults)
{
    std::string sAll;
    for (const std::string& sFault : faults)
        sAll += sFault + "\n";
    return sAll;
}

class ProgramLookTest : public ::testing::Test {
protected:
    // The tables and the skin are shared by the process, so each test sets them up anew. The
    // English texts are fixed here because the measured widths depend on them.
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        SkinDocument::GetInstance().Load();
        SetCommandLine({});
    }
};

// Every template opened bare, as its class lays it out before filling it.
TEST_F(ProgramLookTest, EveryDialogTemplate)
{
    const TResourceTables* pTables = GetResourceTables();
    ASSERT_NE(pTables, nullptr);
    // Faults are gathered over all templates and reported together at the end, so one run shows
    // every one of them.
    std::vector<std::string> faults;
    for (size_t i = 0; i < pTables->uiDialogs; ++i) {
        const TDialogTemplate& dialogTemplate = pTables->pDialogs[i];
        // The main window takes its look from the skin (below).
        if (dialogTemplate.uiId == CZeriDarevoDlg::kTemplateId)
            continue;
        const std::string sWhere = "template " + std::to_string(dialogTemplate.uiId);
        CWnd host;
        CDialog dialog(dialogTemplate.uiId);
        CWnd* pParent = nullptr;
        // A child template cannot stand on its own, so it gets a plain popup of 1000x800 as its
        // parent. Other templates open without one.
        if ((dialogTemplate.dwStyle & WS_CHILD) != 0) {
            ASSERT_TRUE(host.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, RECT {0, 0, 1000, 800}, nullptr, 0));
            pParent = &host;
        }
        if (!dialog.Create(dialogTemplate.uiId, pParent)) {
            faults.push_back(sWhere + ": does not open");
            continue;
        }
        dialog.ShowWindow(SW_SHOW);
        // Pending layout and paint events must run first, or the sizes and the picture would be
        // those of a half-built dialog.
        PumpUntilIdle();
        QWidget* pWidget = WidgetOf(dialog);
        CheckTextsFit(pWidget, sWhere, faults);
        CheckContrast(pWidget, sWhere, faults);
        // This takes in hidden labels too, as a picture may be shown later.
        for (const QLabel* pLabel : pWidget->findChildren<QLabel*>())
            if (!pLabel->pixmap().isNull() && IsLetterSquare(pLabel->pixmap().toImage()))
                faults.push_back(sWhere + ": a letter square in place of a picture");
        // The dialog goes before the host, which may be its parent. The host has a window only
        // when the template was a child.
        dialog.DestroyWindow();
        if (host.GetSafeHwnd() != kNoWindow)
            host.DestroyWindow();
    }
    EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// The main window on the built-in skin, off line and on line with each pane.
TEST_F(ProgramLookTest, EverySkinLayoutOfTheMainWindow)
{
    CRegistryKey app;
    // Clears what an earlier run may have stored under this key before the window is created, so
    // that the layout does not depend on it.
    if (app.OpenAppKey())
        app.DeleteSubKey("CallHistory");
    std::vector<std::string> log;
    // The log, links and profile are declared before the window that is given them, so they
    // outlive it.
    CRecordingMainWindowLinks links{log};
    CMemoryProfile profile;
    CZeriDarevoDlg window{links, profile};
    ASSERT_TRUE(window.Create(CZeriDarevoDlg::kTemplateId, nullptr));
    PumpUntilIdle();
    std::vector<std::string> faults;
    // Lets the window settle, then runs the three checks on its current state. The skin's buttons
    // need their own check, since the general ones pass over owner-drawn controls.
    auto check = [&](const std::string& sWhere) {
        PumpUntilIdle();
        CheckTextsFit(WidgetOf(window), sWhere, faults);
        CheckContrast(WidgetOf(window), sWhere, faults);
        QWidget* pRoot = WidgetOf(window);
        CheckSkinButtons(window, pRoot, pRoot->grab().toImage().convertToFormat(QImage::Format_RGB32), sWhere, faults);
    };
    window.LayoutCreditRow();
    check("main window off line");
    window.GoOnline();
    // A fixed clock keeps the date and time texts, and so their widths, the same on any day the
    // test runs.
    const std::time_t noon = SmsTestMoment();
    window.GetSmsPane().SetClock([noon] { return noon; });
    for (const CZeriDarevoDlg::TPaneInfo& pane : CZeriDarevoDlg::kPanes) {
        window.ShowPane(int(pane.uiButton));
        check("main window pane " + std::to_string(pane.uiButton));
    }
    EXPECT_TRUE(faults.empty()) << Joined(faults);
    window.DestroyWindow();
    PumpUntilIdle();
    // The list is shared by the process, so it is replaced by an empty one for the tests that
    // follow, after the window is gone and its last events have run.
    CPhoneInfoList::GetInstance() = CPhoneInfoList();
}

// The program's built-in pictures by resource, decoded where Qt reads them.
std::vector<std::pair<std::string, QImage>> ProgramPictures()
{
    std::vector<std::pair<std::string, QImage>> pictures;
    CRes res;
    // On failure the list stays empty, which the test below notices by its minimum count.
    if (!res.LoadModule() || !res.EnumResources())
        return pictures;
    for (const TResInfo& info : res.GetResources()) {
        // Only names made of digits are taken, because they are turned into numbers below. The
        // empty name needs its own test: all_of accepts it, but stoi would throw.
        if (info.sName.empty() || !std::all_of(info.sName.begin(), info.sName.end(), ::isdigit))
            continue;
        // A resource type is either a name or a number, and the lookup needs it in the matching
        // field.
        TResourceId type;
        if (info.iTypeIsName != 0)
            type.sName = info.sType;
        else
            type.uiId = static_cast<uint16_t>(std::stoi(info.sType));
        if (!res.Find(static_cast<uint16_t>(std::stoi(info.sName)), type) || !res.Load())
            continue;
        const std::string_view data = res.GetLoadedHandle()->data;
        QImage image = QImage::fromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()));
        // No list of picture types is needed: data that Qt cannot decode gives a null image and is
        // dropped. The label joins type and name, as in "PNG 935".
        if (!image.isNull())
            pictures.emplace_back(info.sType + " " + info.sName, std::move(image));
    }
    return pictures;
}

// Gives a null image when the resource is not found or does not decode; the caller asserts on
// that.
QImage PngResource(uint16_t uiId)
{
    std::vector<uint8_t> bytes;
    if (!LoadResourceBytes(uiId, TResourceId {0, "PNG"}, bytes))
        return {};
    return QImage::fromData(bytes.data(), int(bytes.size()));
}

// The program's pictures: none is a letter square, and the contact list's
// presence pictures differ in shape, not only in colour.
TEST_F(ProgramLookTest, PicturesAreNoPlaceholders)
{
    const std::vector<std::pair<std::string, QImage>> pictures = ProgramPictures();
    // Without a minimum the check below would pass on an empty list, for example if the resources
    // failed to load.
    EXPECT_GT(pictures.size(), 50u);
    std::vector<std::string> faults;
    for (const auto& [sName, image] : pictures)
        if (IsLetterSquare(image))
            faults.push_back(sName + " is a letter square");
    EXPECT_TRUE(faults.empty()) << Joined(faults);

    // Bases (online, offline) and marks (online, away, not available, busy,
    // unreachable, reachable by phone).
    const std::vector<std::vector<uint16_t>> groups = {{935, 934}, {930, 926, 928, 927, 929, 954}};
    // Pictures are compared within their group: one pair of bases and 15 pairs of the six marks.
    for (const std::vector<uint16_t>& group : groups) {
        std::vector<QImage> shapes;
        for (uint16_t uiId : group) {
            const QImage image = PngResource(uiId);
            ASSERT_FALSE(image.isNull()) << uiId;
            shapes.push_back(image.convertToFormat(QImage::Format_ARGB32));
        }
        // Seen without colour: clear, near white, or ink.
        auto kind = [](QRgb pixel) {
            if (qAlpha(pixel) < 128)
                return 0;
            // All three channels must be above 220 to count as near white, so (221, 221, 221)
            // gives 1 and a bright yellow gives 2.
            return qRed(pixel) > 220 && qGreen(pixel) > 220 && qBlue(pixel) > 220 ? 1 : 2;
        };
        for (size_t i = 0; i < shapes.size(); ++i)
            for (size_t j = i + 1; j < shapes.size(); ++j) {
                // Counts the places where the two pictures differ in kind. A red and a green disc
                // of one outline are ink in the same places, so they give 0 and fail; 8 differing
                // pixels are the least accepted.
                int iDiffering = 0;
                for (int y = 0; y < shapes[i].height(); ++y)
                    for (int x = 0; x < shapes[i].width(); ++x)
                        iDiffering += kind(shapes[i].pixel(x, y)) != kind(shapes[j].pixel(x, y));
                EXPECT_GE(iDiffering, 8) << group[i] << " and " << group[j] << " have one shape";
            }
    }
}

} // namespace
} // namespace Zeq::Ng
