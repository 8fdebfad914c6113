#pragma once
// What the option pages share: their pictures, loaded from PNG resources
// into image controls, their group labels, and number fields that tell
// which one could not be read. GUI thread.
#include <span>

#include "platform/ui/Dialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

struct TPagePicture
{
    Platform::UINT uiControl;
    Platform::UINT uiPng;
};

// Binds each image control to its template control (during data exchange).
void BindPagePictures(
    Platform::CDataExchange* pDX, std::span<CGdiImageCtrl> controls, std::span<const TPagePicture> pictures);
// Loads each control's picture; a missing resource leaves the control empty.
void LoadPagePictures(std::span<CGdiImageCtrl> controls, std::span<const TPagePicture> pictures);

// Binds the group labels to their template controls (during data exchange).
void BindGroupLabels(
    Platform::CDataExchange* pDX, std::span<CStaticAdvanced> labels, std::span<const Platform::UINT> ids);
void SetGroupLabelsBold(std::span<CStaticAdvanced> labels);

// A number field's exchange. When it is the first field whose text is no
// number, its id goes to uiUnread, for the sheet to show the user.
void ExchangeNumber(Platform::CDataExchange* pDX, Platform::UINT uiId, int& iValue, Platform::UINT& uiUnread);

} // namespace Zeq::Ng
