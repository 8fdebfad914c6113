#pragma once
// For composite controls whose pieces must show the backgrounds of the
// controls they sit in: each piece links to the mixin of its container, and
// paints the containers' backgrounds outermost first, each moved by the
// piece's place in that container, before its own.
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CPaintBackground
{
public:
    explicit CPaintBackground(Platform::CWnd* pOwner);
    virtual ~CPaintBackground() = default;

    void SetParentBackground(CPaintBackground* pParent);
    void PaintParentBackgrounds(Platform::CDC& dc);
    // Paints the owner's background in the owner's client coordinates.
    virtual void PaintBackground(Platform::CDC& dc) = 0;

private:
    Platform::CWnd* m_pOwner;
    CPaintBackground* m_pParentBackground = nullptr;
    // Rebuilt at every paint: outermost first, this one not in it.
    std::vector<CPaintBackground*> m_backgrounds;
};

} // namespace Zeq::Ng
