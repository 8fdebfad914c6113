#pragma once
// A date of birth picked from three combo boxes: day ("dd", 1 to 31), month
// ("mm", the translated month names) and year ("yyyy", 1900 up to 14 years
// before the current year). 1900-01-01 stands for no date. UI thread only.
#include <cstdint>

#include "client/stores/Contact.h"
#include "platform/ui/Controls.h"

namespace Zeq::Ng {

void FillDateComboBoxes(Platform::CComboBox& day, Platform::CComboBox& month, Platform::CComboBox& year,
    const TBirthDate& date, uint16_t uiCurrentYear);
// The current year from the local clock.
void FillDateComboBoxes(
    Platform::CComboBox& day, Platform::CComboBox& month, Platform::CComboBox& year, const TBirthDate& date);

// The chosen date; 1900-01-01 unless all three boxes name a valid date.
TBirthDate ReadDateComboBoxes(
    const Platform::CComboBox& day, const Platform::CComboBox& month, const Platform::CComboBox& year);

} // namespace Zeq::Ng
