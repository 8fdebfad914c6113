/*
 * Pairs controls with template ids or PNG resources by their position in two spans, stopping at
 * the end of the shorter one, and notes which number field failed to read.
 */
#include "ui/dialogs/OptionsPageParts.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

void BindPagePictures(CDataExchange* pDX, std::span<CGdiImageCtrl> controls, std::span<const TPagePicture> pictures)
{
    for (size_t i = 0; i < controls.size() && i < pictures.size(); ++i)
        DDX_Control(pDX, pictures[i].uiControl, controls[i]);
}

void LoadPagePictures(std::span<CGdiImageCtrl> controls, std::span<const TPagePicture> pictures)
{
    for (size_t i = 0; i < controls.size() && i < pictures.size(); ++i)
        controls[i].LoadFromResource(pictures[i].uiPng, "PNG");
}

void BindGroupLabels(CDataExchange* pDX, std::span<CStaticAdvanced> labels, std::span<const UINT> ids)
{
    for (size_t i = 0; i < labels.size() && i < ids.size(); ++i)
        DDX_Control(pDX, ids[i], labels[i]);
}

void SetGroupLabelsBold(std::span<CStaticAdvanced> labels)
{
    for (CStaticAdvanced& label : labels)
        label.SetFontBold(true);
}

void ExchangeNumber(CDataExchange* pDX, UINT uiId, int& iValue, UINT& uiUnread)
{
    // The failure flag covers the whole exchange, so its former state is kept to tell whether this
    // field set it. With two unreadable fields, the second finds it already set and the first id
    // stays in uiUnread.
    const bool bFailedBefore = pDX->m_bFailed;
    DDX_Text(pDX, uiId, iValue);
    if (pDX->m_bSaveAndValidate && pDX->m_bFailed && !bFailedBefore)
        uiUnread = uiId;
}

} // namespace Zeq::Ng
