#pragma once
// A static made a title bar: a horizontal gradient from the highlight colour
// to the button face, with the static's text in an extra-bold font in the
// highlight-text colour, 10 pixels in from the left. The static's own
// alignment style places the text; the control draws itself as owner-drawn.
// GUI thread only.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CGradientTitle : public Platform::CStatic
{
public:
    static constexpr int32_t kTextInset = 10;

    CGradientTitle();
    ~CGradientTitle() override;

    // Arial, 14 pixels high, extra-bold; repainted at once when asked.
    void SetArialFont(bool bRedraw);
    void DrawItem(Platform::LPDRAWITEMSTRUCT pDrawItem) override;

    const Platform::CFont* GetTitleFont() const { return m_pTitleFont.get(); }

protected:
    void PreSubclassWindow() override;

private:
    Platform::UINT TextFormat(const std::string& sText) const;

    // The style before the static became owner-drawn: its alignment.
    Platform::DWORD m_dwTextStyle = 0;
    std::unique_ptr<Platform::CFont> m_pTitleFont;
};

} // namespace Zeq::Ng
