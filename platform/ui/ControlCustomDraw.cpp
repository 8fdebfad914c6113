// Custom draw of buttons and trackbars: the parent (or the control, by
// reflection) paints on the control first, then the style draws the parts
// it leaves to the default.
#include <optional>
#include <utility>

#include <QAbstractButton>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/QtSurface.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Rebuilds by hand the option that the style needs both to measure and to draw the slider, so that
// the part rectangles handed to the parent and the parts painted afterwards come from the same
// state.
QStyleOptionSlider SliderOption(const QSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    // The style counts a vertical slider as upside down when its maximum is at the top, which is
    // its ordinary look. Vertical and not inverted gives false != true, so true; horizontal and
    // not inverted gives false != false, so false.
    option.upsideDown = slider.invertedAppearance() != (slider.orientation() == Qt::Vertical);
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.subControls = QStyle::SC_All;
    return option;
}

} // namespace

// Returns true when nothing is left for the default painting, either because the handler took it
// all, the parts were drawn here, or the window is gone. False asks the caller to paint the
// control as usual.
bool CWindowRecord::PaintCustomDrawn()
{
    auto* pButton = qobject_cast<QAbstractButton*>(m_pWidget);
    auto* pSlider = qobject_cast<QSlider*>(m_pWidget);
    if (pButton == nullptr && pSlider == nullptr)
        return false;
    // Kept in a local because a handler may destroy the window while it answers; after that the
    // members of this record must not be read.
    const HWND hWnd = m_hWnd;
    std::optional<CQtSurface> surface(std::in_place, *m_pWidget, m_paintRegion);
    std::optional<CDC> dc(std::in_place, *surface);
    NMCUSTOMDRAW draw;
    draw.hdr.code = NM_CUSTOMDRAW;
    draw.hdc = &*dc;
    // Taken once, before the first notification, so all stages of one paint report the same state.
    draw.uItemState = (pButton != nullptr && pButton->isDown() ? CDIS_SELECTED : 0)
        | (m_pWidget->hasFocus() ? CDIS_FOCUS : 0);
    bool bGone = false;
    // Sends one stage through the shared draw structure and then looks the handle up again. Each
    // call must be followed by a test of bGone before the widget or the record is touched.
    auto ask = [&](DWORD dwStage, DWORD_PTR item, const RECT& rect) {
        draw.dwDrawStage = dwStage;
        draw.dwItemSpec = item;
        draw.rc = rect;
        const LRESULT lAnswer = NotifyParent(draw.hdr);
        bGone = Find(hWnd) != this;
        return lAnswer;
    };
    const RECT client {0, 0, m_pWidget->width(), m_pWidget->height()};
    if (pButton != nullptr) {
        ask(CDDS_PREERASE, 0, client);
        if (bGone)
            return true;
        // The call stands on the left of || because it is what sets bGone; the other way round, a
        // window destroyed in this stage would go unnoticed.
        return (ask(CDDS_PREPAINT, 0, client) & CDRF_SKIPDEFAULT) != 0 || bGone;
    }
    const LRESULT lPrepaint = ask(CDDS_PREPAINT, 0, client);
    if (bGone || (lPrepaint & CDRF_SKIPDEFAULT) != 0)
        return true;
    if ((lPrepaint & CDRF_NOTIFYITEMDRAW) == 0)
        return false;
    // The channel first, so that a fill there lies under the tics and thumb.
    const QStyleOptionSlider option = SliderOption(*pSlider);
    const std::pair<DWORD_PTR, QStyle::SubControl> parts[] = {{TBCD_CHANNEL, QStyle::SC_SliderGroove},
        {TBCD_TICS, QStyle::SC_SliderTickmarks}, {TBCD_THUMB, QStyle::SC_SliderHandle}};
    QStyle::SubControls drawn = QStyle::SC_None;
    for (const auto& [item, subControl] : parts) {
        // Here the answer is read for one part only. If the handler skips just the thumb, drawn
        // ends as groove and tick marks, and the thumb stays as the handler left it.
        const LRESULT lAnswer = ask(CDDS_ITEMPREPAINT, item,
            FromQRect(pSlider->style()->subControlRect(QStyle::CC_Slider, &option, subControl, pSlider)));
        if (bGone)
            return true;
        if ((lAnswer & CDRF_SKIPDEFAULT) == 0)
            drawn |= subControl;
    }
    if (drawn == (QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks | QStyle::SC_SliderHandle))
        return false;
    // A part the answer skipped is left as the handler painted it.
    QStyleOptionSlider partial = option;
    partial.subControls = drawn;
    // Qt lets only one painter work on a widget at a time, so the handler's drawing context goes
    // first, then the surface it was built on, before a new painter is opened.
    dc.reset();
    surface.reset();
    QPainter painter(pSlider);
    pSlider->style()->drawComplexControl(QStyle::CC_Slider, &partial, &painter, pSlider);
    return true;
}

} // namespace Zeq::Platform
