#pragma once
// For tests: the options sheet run modally with a test acting inside it.
#include <functional>
#include <memory>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/dialogs/OptionsSheetV2.h"

namespace Zeq::Ng {

// Runs the sheet; act runs once it shows, inside its modal loop. A sheet
// that act leaves open ends with IDABORT.
inline Platform::INT_PTR RunOptionsSheet(COptionsSheetV2& sheet, const std::function<void()>& act)
{
    const auto pRunning = std::make_shared<bool>(true);
    QTimer::singleShot(0, [&sheet, act, pRunning] {
        if (sheet.GetSafeHwnd() == Platform::kNoWindow)
            return;
        act();
        QTimer::singleShot(0, [&sheet, pRunning] {
            if (*pRunning && sheet.GetSafeHwnd() != Platform::kNoWindow)
                sheet.EndDialog(Platform::IDABORT);
        });
    });
    const Platform::INT_PTR iResult = sheet.DoModal();
    *pRunning = false;
    return iResult;
}

// The shown dialog of that class (a sheet, or a dialog one of its pages
// opened), or nullptr.
template<class TDialog> TDialog* FindShownDialog()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        Platform::CWindowRecord* pRecord = pWidget->isVisible() ? Platform::CWindowRecord::FromWidget(pWidget) : nullptr;
        if (auto* pDialog = pRecord != nullptr ? dynamic_cast<TDialog*>(pRecord->Object()) : nullptr)
            return pDialog;
    }
    return nullptr;
}

// A left click near the left end of a dialog's control, where a check
// box's box and a link's text lie.
inline void ClickItem(Platform::CWnd& dialog, Platform::UINT uiId)
{
    QWidget* pWidget = Platform::WidgetOf(*dialog.GetDlgItem(uiId));
    QTest::mouseClick(pWidget, Qt::LeftButton, Qt::NoModifier, QPoint(6, pWidget->height() / 2));
    Platform::PumpUntilIdle();
}

} // namespace Zeq::Ng
