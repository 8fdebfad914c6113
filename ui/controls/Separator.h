#pragma once
// A static drawn as an etched line: vertical when taller than wide, else
// horizontal with the static's text set into the line (left, centred or
// right by the static's alignment). GUI thread only.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CSeparator : public Platform::CStatic
{
public:
    CSeparator();
    ~CSeparator() override;

    // The text in a bold or a normal copy of the current font.
    void SetBold(bool bBold);
    // The control as a paint draws it, into dc.
    void Paint(Platform::CDC& dc);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<Platform::CFont> m_pSeparatorFont;
};

} // namespace Zeq::Ng
