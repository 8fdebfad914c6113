/*
 * Fills three combo boxes for a date of birth and turns their selections back into a date. Index 0
 * of each box is a heading, so an index of 1 or more maps straight to a day or month, and to a
 * year by an offset from 1900. Filling and reading must use the same offsets. The default
 * TBirthDate serves as "no date" in both directions.
 */
#include "ui/app/base/DateComboBoxes.h"

#include <string>

#include "client/kernel/TranslatedStrings.h"
#include "platform/LocalTime.h"

namespace Zeq::Ng {
namespace {

constexpr uint32_t IDS_JANUARY = 775;
constexpr int kFirstYear = 1900;
constexpr int kYoungestAge = 14;
constexpr int kVisibleItems = 13;

bool IsLeapYear(int iYear)
{
    return (iYear % 4 == 0 && iYear % 100 != 0) || iYear % 400 == 0;
}

int DaysInMonth(int iYear, int iMonth)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table is indexed by iMonth - 1, so the month must be 1 to 12; IsValidDate checks that
    // before it calls here.
    return iMonth == 2 && IsLeapYear(iYear) ? 29 : days[iMonth - 1];
}

bool IsValidDate(int iYear, int iMonth, int iDay)
{
    return iYear >= kFirstYear && iMonth >= 1 && iMonth <= 12 && iDay >= 1 && iDay <= DaysInMonth(iYear, iMonth);
}

bool IsNoDate(const TBirthDate& date)
{
    return date == TBirthDate {};
}

// The box's entry for the value, or the heading when out of its range.
void Select(Platform::CComboBox& box, int iIndex)
{
    // Index 0 is refused as an entry but is also the fallback, so a value outside the list shows
    // the heading.
    box.SetCurSel(iIndex >= 1 && iIndex < box.GetCount() ? iIndex : 0);
}

} // namespace

void FillDateComboBoxes(Platform::CComboBox& day, Platform::CComboBox& month, Platform::CComboBox& year,
    const TBirthDate& date, uint16_t uiCurrentYear)
{
    day.ResetContent();
    day.AddString("dd");
    for (int i = 1; i <= 31; ++i)
        day.AddString(std::to_string(i));
    month.ResetContent();
    month.AddString("mm");
    for (uint32_t i = 0; i < 12; ++i)
        month.AddString(LoadTranslatedString(IDS_JANUARY + i));
    year.ResetContent();
    year.AddString("yyyy");
    // For 2026 the last entry is 2012, which gives 113 years plus the heading. A current year
    // before 1914 leaves the heading alone.
    for (int i = kFirstYear; i <= uiCurrentYear - kYoungestAge; ++i)
        year.AddString(std::to_string(i));

    const bool bDate = !IsNoDate(date);
    Select(day, bDate ? date.day : 0);
    Select(month, bDate ? date.month : 0);
    // The year 1984 becomes index 85; a year before 1900 gives 0 or less, and Select then shows
    // the heading.
    Select(year, bDate ? date.year - kFirstYear + 1 : 0);
    for (Platform::CComboBox* pBox : {&day, &month, &year})
        pBox->SetMinVisibleItems(kVisibleItems);
}

void FillDateComboBoxes(
    Platform::CComboBox& day, Platform::CComboBox& month, Platform::CComboBox& year, const TBirthDate& date)
{
    FillDateComboBoxes(day, month, year, date, Platform::GetLocalTime().uiYear);
}

TBirthDate ReadDateComboBoxes(
    const Platform::CComboBox& day, const Platform::CComboBox& month, const Platform::CComboBox& year)
{
    const int iDay = day.GetCurSel();
    const int iMonth = month.GetCurSel();
    // Undoes the offset used when filling: index 85 gives 1984. With the heading selected this is
    // 1899, which the check below turns away.
    const int iYear = year.GetCurSel() + kFirstYear - 1;
    // The tests for less than 1 catch the heading as well as -1, the usual value for no selection.
    if (iDay < 1 || iMonth < 1 || year.GetCurSel() < 1 || !IsValidDate(iYear, iMonth, iDay))
        return TBirthDate {};
    return TBirthDate {static_cast<uint16_t>(iYear), static_cast<uint16_t>(iMonth), static_cast<uint16_t>(iDay)};
}

} // namespace Zeq::Ng
