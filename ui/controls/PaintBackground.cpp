/*
 * Paints the backgrounds of the containers around a control. The parent links form a chain that is
 * walked outwards at each paint, then painted in reverse.
 */
#include "ui/controls/PaintBackground.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CPaintBackground::CPaintBackground(CWnd* pOwner)
    : m_pOwner(pOwner)
{
}

void CPaintBackground::SetParentBackground(CPaintBackground* pParent)
{
    // Not owned: it must stay valid while linked, and a chain that led back here would never end.
    m_pParentBackground = pParent;
}

void CPaintBackground::PaintParentBackgrounds(CDC& dc)
{
    m_backgrounds.clear();
    for (CPaintBackground* pBackground = m_pParentBackground; pBackground != nullptr;
         pBackground = pBackground->m_pParentBackground)
        m_backgrounds.insert(m_backgrounds.begin(), pBackground);

    RECT client;
    m_pOwner->GetClientRect(&client);
    m_pOwner->ClientToScreen(&client);
    for (CPaintBackground* pBackground : m_backgrounds) {
        RECT inOwner = client;
        pBackground->m_pOwner->ScreenToClient(&inOwner);
        // Puts the container's point under the owner's corner at 0,0; undone after painting, so
        // shifts do not add up.
        dc.OffsetViewportOrg(-inOwner.left, -inOwner.top);
        pBackground->PaintBackground(dc);
        dc.OffsetViewportOrg(inOwner.left, inOwner.top);
    }
}

} // namespace Zeq::Ng
