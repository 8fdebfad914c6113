// Frame controls and themed parts from the application's style (Fusion),
// drawn with the fixed palette so they look the same on every machine.
#include <QApplication>
#include <QStyle>
#include <QStyleOption>

#include "platform/ui/QtSurface.h"

namespace Zeq::Platform {
namespace {

// Both drawing paths start from this: an enabled control with the application palette. The
// direction is set here because a new QStyleOption takes over the application's own, which may be
// right to left.
QStyleOption BaseOption(const QRect& rect)
{
    QStyleOption option;
    option.rect = rect;
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    option.direction = Qt::LeftToRight;
    return option;
}

// The inset of two pixels a side gives a 17 by 17 button a 13 by 13 arrow area. It is made on a
// copy, so base keeps the button's rectangle.
void DrawArrow(QStyle& style, QPainter& painter, QStyle::PrimitiveElement arrow, const QStyleOption& base)
{
    QStyleOption option = base;
    option.rect = base.rect.adjusted(2, 2, -2, -2);
    style.drawPrimitive(arrow, &option, &painter);
}

// Adds either the sunken or the raised bit, so bPushed must agree with any State_Sunken already in
// option. The callers here derive both from the same test.
void DrawButtonPanel(QStyle& style, QPainter& painter, QStyleOption option, bool bPushed)
{
    QStyleOptionButton button;
    static_cast<QStyleOption&>(button) = option;
    if (bPushed)
        button.state |= QStyle::State_Sunken;
    else
        button.state |= QStyle::State_Raised;
    style.drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter);
}

// Exactly one of State_On and State_Off is set; hot, pressed and disabled come from the bits
// already in option.
void DrawIndicator(QStyle& style, QPainter& painter, QStyleOption option, bool bRadio, bool bChecked)
{
    QStyleOptionButton button;
    static_cast<QStyleOption&>(button) = option;
    button.state |= bChecked ? QStyle::State_On : QStyle::State_Off;
    style.drawPrimitive(bRadio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &button, &painter);
}

// With DFCS_FLAT the panel appears only while hot or pushed, and otherwise the cross stands alone.
void DrawCaptionClose(QStyle& style, QPainter& painter, const QStyleOption& option, UINT uiState)
{
    const QRect rect = option.rect;
    if ((uiState & DFCS_FLAT) == 0 || (uiState & (DFCS_HOT | DFCS_PUSHED)) != 0)
        DrawButtonPanel(style, painter, option, (uiState & DFCS_PUSHED) != 0);
    // The cross: two diagonals, a quarter in from each side.
    const int iInset = std::max(3, rect.width() / 4);
    QPen pen(option.palette.color((uiState & DFCS_INACTIVE) != 0 ? QPalette::Disabled : QPalette::Active,
        QPalette::ButtonText));
    pen.setWidth(std::max(1, rect.width() / 8));
    painter.save();
    painter.setPen(pen);
    // A pushed button moves the whole cross one pixel right and down. In a 16 pixel rectangle at 0
    // the inset is 4, so the cross spans 4 to 11, or 5 to 12 when pushed.
    const int iShift = (uiState & DFCS_PUSHED) != 0 ? 1 : 0;
    const QRect cross = rect.adjusted(iInset + iShift, iInset + iShift, -iInset + iShift, -iInset + iShift);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

// Translates the DFCS_ flags into style state before looking at the type, so the controls below
// share one mapping. An unknown type draws nothing.
void DrawFrameControl(QStyle& style, QPainter& painter, const TStyledPart& part)
{
    QStyleOption option = BaseOption(ToQRect(part.rect));
    const UINT uiState = part.uiState;
    if ((uiState & DFCS_INACTIVE) != 0)
        option.state &= ~QStyle::State_Enabled;
    if ((uiState & DFCS_HOT) != 0)
        option.state |= QStyle::State_MouseOver;
    if ((uiState & DFCS_PUSHED) != 0)
        option.state |= QStyle::State_Sunken;
    switch (part.uiType) {
    case DFC_CAPTION:
        DrawCaptionClose(style, painter, option, uiState);
        return;
    case DFC_BUTTON:
        // The low five bits are compared as one kind, apart from the flags above them. What is
        // neither a push nor a radio button is drawn as a check box.
        if ((uiState & 0x1F) == DFCS_BUTTONPUSH)
            DrawButtonPanel(style, painter, option, (uiState & DFCS_PUSHED) != 0);
        else
            DrawIndicator(style, painter, option, (uiState & 0x1F) == DFCS_BUTTONRADIO, (uiState & DFCS_CHECKED) != 0);
        return;
    case DFC_SCROLL: {
        const UINT uiKind = uiState & 0x1F;
        if (uiKind == DFCS_SCROLLSIZEGRIP) {
            QStyleOptionSizeGrip grip;
            static_cast<QStyleOption&>(grip) = option;
            grip.corner = Qt::BottomRightCorner;
            style.drawControl(QStyle::CE_SizeGrip, &grip, &painter);
            return;
        }
        DrawButtonPanel(style, painter, option, (uiState & DFCS_PUSHED) != 0);
        // Down is the fallback, so a kind not named here gets the down arrow too.
        const QStyle::PrimitiveElement arrow = uiKind == DFCS_SCROLLUP ? QStyle::PE_IndicatorArrowUp
            : uiKind == DFCS_SCROLLLEFT                                ? QStyle::PE_IndicatorArrowLeft
            : uiKind == DFCS_SCROLLRIGHT                               ? QStyle::PE_IndicatorArrowRight
                                                                       : QStyle::PE_IndicatorArrowDown;
        DrawArrow(style, painter, arrow, option);
        return;
    }
    default:
        return;
    }
}

void DrawThemePart(QStyle& style, QPainter& painter, const TStyledPart& part)
{
    QStyleOption option = BaseOption(ToQRect(part.rect));
    // For theme parts uiState is a state number, not a set of flags.
    const int iState = static_cast<int>(part.uiState);
    if (static_cast<EThemeClass>(part.uiType) == EThemeClass::Button) {
        // States 1-4 unchecked, 5-8 checked: normal, hot, pressed, disabled.
        const int iKind = (iState - 1) % 4;
        // State 7 gives (7 - 1) % 4 = 2, pressed, and lies in the checked half. State 0 gives -1,
        // which matches no branch and is drawn as normal.
        if (iKind == 1)
            option.state |= QStyle::State_MouseOver;
        else if (iKind == 2)
            option.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
        else if (iKind == 3)
            option.state &= ~QStyle::State_Enabled;
        if (part.iPart == BP_PUSHBUTTON) {
            DrawButtonPanel(style, painter, option, iKind == 2);
            return;
        }
        DrawIndicator(style, painter, option, part.iPart == BP_RADIOBUTTON, iState >= CBS_CHECKEDNORMAL);
        return;
    }
    // Trackbar: a sunken channel, and a raised thumb (hot, pressed, disabled).
    if (part.iPart == TKP_TRACK) {
        QStyleOptionFrame frame;
        static_cast<QStyleOption&>(frame) = option;
        frame.state |= QStyle::State_Sunken;
        frame.lineWidth = 1;
        style.drawPrimitive(QStyle::PE_Frame, &frame, &painter);
        return;
    }
    // Any part but the track is drawn as the thumb. Its states are compared by name, without the
    // button arithmetic above.
    if (iState == TUS_HOT)
        option.state |= QStyle::State_MouseOver;
    else if (iState == TUS_PRESSED)
        option.state |= QStyle::State_MouseOver | QStyle::State_Sunken;
    else if (iState == TUS_DISABLED)
        option.state &= ~QStyle::State_Enabled;
    DrawButtonPanel(style, painter, option, iState == TUS_PRESSED);
}

} // namespace

// Check boxes and radio buttons take their size from the style that draws them, so callers can
// reserve matching room. Other parts and classes get a default SIZE; a push button simply fills
// the rectangle it is given.
SIZE GetThemedPartSize(EThemeClass themeClass, int iPart)
{
    QStyle* pStyle = QApplication::style();
    if (pStyle == nullptr || themeClass != EThemeClass::Button)
        return {};
    if (iPart == BP_CHECKBOX)
        return {pStyle->pixelMetric(QStyle::PM_IndicatorWidth), pStyle->pixelMetric(QStyle::PM_IndicatorHeight)};
    if (iPart == BP_RADIOBUTTON)
        return {pStyle->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth),
            pStyle->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight)};
    return {};
}

// Save and restore keep the style's painter changes out of the caller's later drawing. A kind
// other than FrameControl takes the theme path, where a class other than Button counts as a
// trackbar.
void DrawStyledPart(QPainter& painter, const TStyledPart& part)
{
    QStyle* pStyle = QApplication::style();
    if (pStyle == nullptr)
        return;
    painter.save();
    if (part.kind == EStyledKind::FrameControl)
        DrawFrameControl(*pStyle, painter, part);
    else
        DrawThemePart(*pStyle, painter, part);
    painter.restore();
}

} // namespace Zeq::Platform
