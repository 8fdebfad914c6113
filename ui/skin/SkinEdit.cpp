/*
 * Prepares three kinds of skinned field as they are subclassed, with styles first, then the base
 * class's setup, then an own copy of the font, and writes times as text that sorts by date.
 */
#include "ui/skin/SkinEdit.h"

#include <cstdio>

namespace Zeq::Ng {

void CSkinEdit::PreSubclassWindow()
{
    ApplyFieldStyles();
    CEdit::PreSubclassWindow();
    CopyWindowFont();
}

void CSkinComboV2::PreSubclassWindow()
{
    ApplyFieldStyles();
    CHistoryCombo::PreSubclassWindow();
    CopyWindowFont();
}

void CSkinDateTimePicker::PreSubclassWindow()
{
    ApplyFieldStyles();
    CDateTimeCtrl::PreSubclassWindow();
    CopyWindowFont();
}

std::string FormatDateTime(const Platform::TLocalTime& time)
{
    // The usual text takes 19 characters and a terminator.
    char szText[48];
    std::snprintf(szText, sizeof szText, "%04d-%02d-%02d %02d:%02d:%02d", time.uiYear, time.uiMonth, time.uiDay,
        time.uiHour, time.uiMinute, time.uiSecond);
    return szText;
}

} // namespace Zeq::Ng
